/*
 * Builds and takes apart the column names of a poll record: a value column is the name, an
 * optional [element] and a (type), and a result column is the name plus " result".
 */
#include "output/record_columns.h"

namespace zelhost {

namespace {

constexpr std::string_view kResultSuffix = " result";

}  // namespace

std::string ValueColumn(std::string_view name, std::string_view type, int element, int count) {
    std::string column(name);
    if (count > 1) column += "[" + std::to_string(element) + "]";
    return column + " (" + std::string(type) + ")";
}

std::string ResultColumn(std::string_view name) {
    return std::string(name) + std::string(kResultSuffix);
}

bool IsResultColumn(std::string_view column, std::string_view& name) {
    if (column.size() < kResultSuffix.size() ||
        column.substr(column.size() - kResultSuffix.size()) != kResultSuffix) {
        return false;
    }
    name = column.substr(0, column.size() - kResultSuffix.size());
    return true;
}

void SplitValueColumn(std::string_view column, std::string& name, std::string& type) {
    type.clear();
    // The type is the text between the last " (" and the closing ")": "speed[2] (INT)" gives the
    // type "INT" and leaves "speed[2]".
    if (column.size() > 3 && column.back() == ')') {
        const size_t open = column.rfind(" (");
        if (open != std::string_view::npos) {
            type = std::string(column.substr(open + 2, column.size() - open - 3));
            column = column.substr(0, open);
        }
    }
    if (!column.empty() && column.back() == ']') {
        const size_t open = column.rfind('[');
        // open > 0 keeps a column that is only "[...]" whole instead of leaving an empty name.
        if (open != std::string_view::npos && open > 0) column = column.substr(0, open);
    }
    name = std::string(column);
}

}  // namespace zelhost
