// The columns of a poll record, for the writer and for the chart that reads them back.
//
// "time" (ISO 8601, local time with milliseconds and UTC offset), then per tag of the list its
// value columns and its result column. A tag of one element has one value column,
// "NAME (TYPE)"; a block of N elements has N, "NAME[0] (TYPE)" to "NAME[N-1] (TYPE)". The
// result column "NAME result" holds OK, FAILED, OFFLINE (or REFUSED for a tag the module did
// not accept); the value columns are empty unless the result is OK.
#pragma once

#include <string>
#include <string_view>

namespace zelhost {

inline constexpr std::string_view kTimeColumn = "time";

// "NAME (TYPE)" for a tag of one element, "NAME[element] (TYPE)" in a block.
std::string ValueColumn(std::string_view name, std::string_view type, int element, int count);
std::string ResultColumn(std::string_view name);

// The tag a result column belongs to; false when the column is no result column.
bool IsResultColumn(std::string_view column, std::string_view& name);

// A value column's tag name without the element index, and its type (empty when the column
// does not name one).
void SplitValueColumn(std::string_view column, std::string& name, std::string& type);

}  // namespace zelhost
