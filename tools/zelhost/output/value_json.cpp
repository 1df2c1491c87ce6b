/*
 * Turns one tag element into JSON text, leaving numbers to FormatValue except where JSON has no
 * form for them.
 */
#include "output/value_json.h"

#include <cmath>

#include "output/json_writer.h"
#include "tags/values.h"

namespace zelhost {

std::string FormatValueJson(ValueType type, const ValueArray& array, size_t index,
                            size_t maxChars) {
    // A string is one value read from the array's start, so index plays no part for it.
    if (type == ValueType::String) return JsonString(array.LoadChars(maxChars));
    if (type == ValueType::Float && !std::isfinite(array.LoadFloat(index))) return "null";
    return FormatValue(type, array, index, maxChars);
}

}  // namespace zelhost
