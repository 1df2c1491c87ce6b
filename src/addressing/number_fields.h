// Reading the number fields of a normalised address. Inline: each field has a fixed width at
// its call, so the reads unroll.
#pragma once

#include <cstddef>

#include "addressing/normalised_address.h"

namespace zelmpi {

struct FieldNumber {
    int value;
    bool present;  // false when the field starts with a character that is no digit
};

namespace number_fields {

inline constexpr int kNotADigit = -1;

inline int DecimalDigitValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    return kNotADigit;
}

// Normalised addresses hold upper-case letters only.
inline int HexadecimalDigitValue(char character) {
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return DecimalDigitValue(character);
}

template <int Base, int (*DigitValue)(char)>
FieldNumber ReadField(const NormalisedAddress& address, std::size_t first, std::size_t width) {
    FieldNumber number{0, false};
    for (std::size_t position = first; position < first + width; ++position) {
        const int digit = DigitValue(address[position]);
        if (digit == kNotADigit) break;
        number.value = number.value * Base + digit;
        number.present = true;
    }
    return number;
}

}  // namespace number_fields

// The number formed by the field's leading digits, at most width of them; the first other
// character ends it.
inline FieldNumber ReadDecimalField(const NormalisedAddress& address, std::size_t first,
                                    std::size_t width) {
    return number_fields::ReadField<10, number_fields::DecimalDigitValue>(address, first, width);
}

inline FieldNumber ReadHexadecimalField(const NormalisedAddress& address, std::size_t first,
                                        std::size_t width) {
    return number_fields::ReadField<16, number_fields::HexadecimalDigitValue>(address, first,
                                                                              width);
}

// A field whose every position a template has already admitted as a decimal digit, and
// nothing else.
inline int ReadDigits(const NormalisedAddress& address, std::size_t first, std::size_t width) {
    int value = 0;
    for (std::size_t position = first; position < first + width; ++position) {
        value = value * 10 + (address[position] - '0');
    }
    return value;
}

// The two-position string length field: a blank on either side of the digits is ignored, and a
// field without a digit counts as 0.
inline int ReadStringLengthField(const NormalisedAddress& address, std::size_t first) {
    constexpr std::size_t kFieldWidth = 2;
    const std::size_t digitsStart = address[first] == ' ' ? first + 1 : first;
    return ReadDecimalField(address, digitsStart, first + kFieldWidth - digitsStart).value;
}

}  // namespace zelmpi
