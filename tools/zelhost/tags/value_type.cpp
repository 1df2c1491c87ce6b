/*
 * Maps the user's value type names to the host type codes and element layouts the module uses. It
 * also relates types to decoded access codes and to raw address text. kTypes is indexed directly
 * by ValueType. kAccessCodes lists which non-bit types each access code accepts, and
 * TypeFitsAddress and KindOfAccessCode look codes up there, falling back to an entry with no
 * types. TypeOfAddress derives a type from fixed character positions in the address text.
 */
#include "tags/value_type.h"

#include <array>
#include <cctype>
#include <span>

namespace zelhost {

namespace {

// One row per ValueType: the name users type, the host type code given to the parser, and the
// element layout.
struct TypeEntry {
    ValueType type;
    std::string_view name;
    int32_t hostType;
    ElementLayout layout;
};

// Code 1 stands for the host's ordinary integer types: nothing ties it to the address.
constexpr int32_t kOrdinaryHostType = 1;

// EntryOf indexes this array by the enum's value, so the row order must match the order of
// ValueType.
constexpr std::array<TypeEntry, 8> kTypes{{
    {ValueType::Bit, "bit", zelmpi::HOST_TYPE_BIT, ElementLayout::Bits16},
    {ValueType::Byte, "byte", kOrdinaryHostType, ElementLayout::Bits16},
    {ValueType::Word, "word", kOrdinaryHostType, ElementLayout::Bits16},
    {ValueType::Int16, "int16", kOrdinaryHostType, ElementLayout::Bits16},
    {ValueType::Int32, "int32", zelmpi::HOST_TYPE_SIGNED32, ElementLayout::Bits32},
    {ValueType::Uint32, "uint32", zelmpi::HOST_TYPE_UNSIGNED32, ElementLayout::Bits32},
    {ValueType::Float, "float", zelmpi::HOST_TYPE_FLOAT, ElementLayout::Float32},
    {ValueType::String, "string", zelmpi::HOST_TYPE_STRING, ElementLayout::Chars},
}};

// Each access code the parser gives, what it reads, and the types (besides bit, which goes
// by the bit number) whose elements the module lays out for it.
struct AccessCodeEntry {
    int32_t accessCode;
    std::string_view name;
    std::span<const ValueType> types;
};

// Word codes accept word and int16 but not byte, and double-word codes accept both 32-bit integer
// types.
constexpr ValueType kWordTypes[] = {ValueType::Word, ValueType::Int16};
constexpr ValueType kByteTypes[] = {ValueType::Byte};
constexpr ValueType kDoubleWordTypes[] = {ValueType::Int32, ValueType::Uint32};
constexpr ValueType kFloatTypes[] = {ValueType::Float};
constexpr ValueType kStringTypes[] = {ValueType::String};

constexpr AccessCodeEntry kAccessCodes[] = {
    {zelmpi::ACCESS_WORD_EVEN, "a data-block word", kWordTypes},
    {zelmpi::ACCESS_WORD_ODD, "a data-block word", kWordTypes},
    {zelmpi::ACCESS_BYTE, "a data-block byte", kByteTypes},
    {zelmpi::ACCESS_INPUT, "an input byte", kByteTypes},
    {zelmpi::ACCESS_OUTPUT, "an output byte", kByteTypes},
    {zelmpi::ACCESS_MARKER, "a marker byte", kByteTypes},
    {zelmpi::ACCESS_DWORD, "a data-block double word", kDoubleWordTypes},
    {zelmpi::ACCESS_DWORD_HIGH, "a data-block double word", kDoubleWordTypes},
    {zelmpi::ACCESS_FLOAT, "a data-block float", kFloatTypes},
    {zelmpi::ACCESS_FLOAT_HIGH, "a data-block float", kFloatTypes},
    {zelmpi::ACCESS_STRING, "a data-block string", kStringTypes},
};
// An empty type list makes TypeFitsAddress false for every non-bit type on an unknown code.
constexpr AccessCodeEntry kUnknownAccessCode{0, "an address of an unknown kind", {}};

const AccessCodeEntry& EntryOfAccessCode(int32_t accessCode) {
    for (const AccessCodeEntry& entry : kAccessCodes) {
        if (entry.accessCode == accessCode) return entry;
    }
    return kUnknownAccessCode;
}

const TypeEntry& EntryOf(ValueType type) {
    return kTypes[static_cast<size_t>(type)];
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsBlankOrEnd(std::string_view text, size_t position) {
    return position >= text.size() || text[position] == ' ';
}

}  // namespace

std::string_view TypeName(ValueType type) {
    return EntryOf(type).name;
}

std::optional<ValueType> TypeFromName(std::string_view name) {
    for (const TypeEntry& entry : kTypes) {
        // Lengths are compared first, then the letters without regard to case, so "Float" finds
        // float.
        if (entry.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = Upper(entry.name[i]) == Upper(name[i]);
        if (same) return entry.type;
    }
    return std::nullopt;
}

std::string TypeNameList() {
    std::string list;
    for (const TypeEntry& entry : kTypes) {
        if (!list.empty()) list += ", ";
        list += entry.name;
    }
    return list;
}

int32_t HostTypeCode(ValueType type) {
    return EntryOf(type).hostType;
}

ElementLayout LayoutOf(ValueType type) {
    return EntryOf(type).layout;
}

size_t ElementSize(ElementLayout layout) {
    switch (layout) {
        case ElementLayout::Bits16:
            return 2;
        case ElementLayout::Bits32:
        case ElementLayout::Float32:
            return 4;
        case ElementLayout::Chars:
            return 1;
    }
    // Reached only by a value outside the enum.
    return 1;
}

bool TypeFitsAddress(ValueType type, const zelmpi::TagAddress& address) {
    // A bit tag fits any access code as long as the address carries a bit number; the code itself
    // is not checked.
    if (type == ValueType::Bit) return address.bitNumber != zelmpi::kNoBit;
    const AccessCodeEntry& entry = EntryOfAccessCode(address.accessCode);
    for (ValueType fitting : entry.types) {
        if (fitting == type) return true;
    }
    return false;
}

AccessCodeKind KindOfAccessCode(int32_t accessCode) {
    const AccessCodeEntry& entry = EntryOfAccessCode(accessCode);
    AccessCodeKind kind{entry.name, {}};
    for (ValueType type : entry.types) {
        if (!kind.types.empty()) kind.types += " or ";
        kind.types += TypeName(type);
    }
    // An unknown code has no types, so its list reads none.
    if (kind.types.empty()) kind.types = "none";
    return kind;
}

std::optional<ValueType> TypeOfAddress(std::string_view address, bool longDb) {
    // The area letter is at position 2 and the type letter at position 3, so text shorter than
    // four characters gives no type.
    if (address.size() < 4) return std::nullopt;
    const char area = Upper(address[2]);
    const char letter = Upper(address[3]);
    // An S as the area, or an S type letter in a D or X area, means string whatever follows.
    if (area == 'S' || (letter == 'S' && (area == 'D' || area == 'X'))) return ValueType::String;
    if (area == 'I' || area == 'Q' || area == 'M') {
        // Byte address in 4..7; a bit number fills 8 and 9.
        return IsBlankOrEnd(address, 8) ? ValueType::Byte : ValueType::Bit;
    }
    if (area != 'D' && area != 'X') return std::nullopt;
    // The long data-block layout moves the bit position one column right, from 11 to 12.
    const size_t bitPosition = longDb ? 12 : 11;
    const bool hasBit = !IsBlankOrEnd(address, bitPosition);
    switch (letter) {
        case 'B':
            return hasBit ? ValueType::Bit : ValueType::Byte;
        case 'W':
            return hasBit ? ValueType::Bit : ValueType::Word;
        case 'D':
            // Double words and floats have no bit form here, so a character at the bit position
            // does not change their type.
            return ValueType::Int32;
        case 'F':
            return ValueType::Float;
        default:
            return std::nullopt;
    }
}

}  // namespace zelhost
