// A tag's value as a JSON value, for --format json.
#pragma once

#include <cstddef>
#include <string>

#include "tags/value_array.h"
#include "tags/value_type.h"

namespace zelhost {

// The element at index as JSON: numbers as FormatValue writes them (null for a float that is
// not finite), strings from the start of the array, at most maxChars characters, as JSON
// strings.
std::string FormatValueJson(ValueType type, const ValueArray& array, size_t index, size_t maxChars);

}  // namespace zelhost
