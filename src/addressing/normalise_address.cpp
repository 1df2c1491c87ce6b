#include "addressing/normalised_address.h"

namespace zelmpi {

namespace {

char NormaliseCharacter(char character) {
    // The signed comparison keeps bytes 0x80-0xFF as they are.
    const auto code = static_cast<signed char>(character);
    if (code >= 0x61) return static_cast<char>(code - 0x20);
    return character;
}

// Blanks up to position 12, NUL beyond: what every position holds past the host's string.
constexpr NormalisedAddress kPadding{' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' '};

}  // namespace

std::size_t NormaliseAndMeasure(const char* addressText, NormalisedAddress& normalised) {
    normalised = kPadding;  // one store of the whole copy
    std::size_t length = 0;
    for (; length < kExaminedPositions; ++length) {
        const char character = addressText[length];
        if (character == '\0') return length;
        normalised[length] = NormaliseCharacter(character);
    }
    return addressText[kExaminedPositions] == '\0' ? length : kLongerThanExamined;
}

void NormaliseAddress(const char* addressText, NormalisedAddress& normalised) {
    NormaliseAndMeasure(addressText, normalised);
}

}  // namespace zelmpi
