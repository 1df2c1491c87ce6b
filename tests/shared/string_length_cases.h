// The string length an address declares, as the module reads it from the transfer block and
// as zelhost reads it to size its value array: both must read the same addresses alike.
#pragma once

namespace string_length_cases {

struct Case {
    const char* address;
    bool longDb;
    int expected;
};

inline constexpr Case kCases[] = {
    {"01DS010002010", false, 10},
    {"01SB010002010", false, 10},
    {"01DS010002080", false, 80},
    {"01DS0100020 5", false, 5},
    {"01DS01000205 ", false, 5},
    {"01ds010002007", false, 7},
    {"01DS1234002010", true, 10},
    {"01DS12340020 7", true, 7},
    {"01DS123400207 ", true, 7},
    {"01DS1234002080", true, 80},
    // Nothing beyond the two positions is read.
    {"01DS010002010999", false, 10},
    {"01DS1234002010\xFF\xFF", true, 10},
    // Addresses the parser would refuse: no crash, no read past the end.
    {"01DS0100020", false, 0},
    {"01DS010002", false, 0},
    {"01DS123400201", true, 1},
    {"01DS12340020", true, 0},
    {"01DS1234002", true, 0},
    {"01DS01000201", false, 1},
    {"01DS01000", false, 0},
    {"01DS", false, 0},
    {"", true, 0},
};

}  // namespace string_length_cases
