#include "addressing/string_tag_length.h"

#include "context/context_access.h"

namespace zelmpi {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int FirstLengthPosition(bool longDb) {
    return longDb ? 12 : 11;
}

// The two positions as typed (not normalised); a blank on either side of the digits is
// ignored. A NUL is no digit, so nothing past the string's end is read once the string is
// known to reach the first position.
int LengthField(const char* addressText, int first) {
    int value = 0;
    int position = first;
    if (addressText[position] == ' ') ++position;
    for (; position < first + 2 && IsDigit(addressText[position]); ++position) {
        value = value * 10 + (addressText[position] - '0');
    }
    return value;
}

const char* AddressTextOf(const DriverRequest* request) {
    return *static_cast<const char* const*>(request->params);
}

}  // namespace

// Stops at the string's end, so a short string is never read past its NUL; a missing string
// declares nothing.
int DeclaredStringLength(const char* addressText, bool longDb) {
    if (addressText == nullptr) return 0;
    const int first = FirstLengthPosition(longDb);
    for (int i = 0; i < first; ++i) {
        if (addressText[i] == '\0') return 0;
    }
    return LengthField(addressText, first);
}

int StringTagLength(const DriverRequest* request) {
    return DeclaredStringLength(AddressTextOf(request), ContextOf(request).longDb != 0);
}

// A declared length of 1 or more puts a digit at the first or second position of the field, so
// the string reaches its first position (and the second is at worst its NUL).
int AcceptedStringTagLength(const DriverRequest* request) {
    return LengthField(AddressTextOf(request), FirstLengthPosition(ContextOf(request).longDb != 0));
}

}  // namespace zelmpi
