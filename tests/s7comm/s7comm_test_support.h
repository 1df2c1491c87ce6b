// Frames written as hex in the tests' tables, and the results they expect.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "s7comm/result.h"

namespace s7comm {

// So that a failed comparison names the fault.
inline void PrintTo(const Result& result, std::ostream* out) {
    // Indexing by the numeric outcome assumes Outcome's values are 0, 1 and 2 in this order.
    static const char* const kOutcomes[] = {"ok", "malformed", "refused"};
    *out << kOutcomes[static_cast<int>(result.outcome)];
    if (result.outcome == Outcome::Malformed) *out << " (" << FaultName(result.fault) << ")";
    // A refusal prints the PLC's code in hex, while a malformed result names its fault instead.
    if (result.outcome == Outcome::Refused) *out << " 0x" << std::hex << result.plcCode;
}

}  // namespace s7comm

namespace s7comm_test {

using Bytes = std::vector<uint8_t>;

// "03 00 00 07" -> bytes; blanks are ignored.
inline Bytes FromHex(std::string_view hex) {
    // high holds a pending first digit, or -1 when none is pending, and two digits make one byte:
    // 'A' then 'B' give 0xAB. Any non-hex character is skipped, so blanks may fall anywhere.
    Bytes bytes;
    int high = -1;
    for (const char c : hex) {
        int nibble = -1;
        if (c >= '0' && c <= '9') nibble = c - '0';
        if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
        if (nibble < 0) continue;
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    // An odd count leaves a digit in high that never reaches the result, and the calling test
    // fails.
    EXPECT_EQ(high, -1) << "odd number of hex digits in " << hex;
    return bytes;
}

inline constexpr s7comm::Result Bad(s7comm::Fault fault) {
    return s7comm::Result::Bad(fault);
}
inline constexpr s7comm::Result Good() {
    return s7comm::Result::Good();
}
inline constexpr s7comm::Result Refused(uint16_t code) {
    return s7comm::Result::Refusal(code);
}

}  // namespace s7comm_test
