/*
 * Converts between the text users type for tag values and the bits held in a ValueArray.
 * ParseValue checks the text against the type's range and yields a HostValue, StoreValue writes it
 * with the type's layout, and FormatValue reads an element back as text. Integers travel as a
 * 32-bit two's complement pattern, floats as their bit pattern and strings as text. QuoteText
 * escapes string values for display, and DeclaredStringLength reads the length digits of a string
 * address.
 */
#include "tags/values.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zelhost {

namespace {

struct Range {
    int64_t low;
    int64_t high;
};

// Inclusive limits for the integer types; ParseValue handles Float and String before it gets here,
// so the default serves Uint32.
Range RangeOf(ValueType type) {
    switch (type) {
        case ValueType::Bit:
            return {0, 1};
        case ValueType::Byte:
            return {0, 255};
        case ValueType::Word:
            return {0, 65535};
        case ValueType::Int16:
            return {-32768, 32767};
        case ValueType::Int32:
            return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        default:
            return {0, std::numeric_limits<uint32_t>::max()};
    }
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Decimal with an optional sign, or hexadecimal with 0x; the whole text must be the number.
bool ParseInteger(std::string_view text, int64_t& number, bool& tooLarge) {
    tooLarge = false;
    bool negative = false;
    std::string_view digits = text;
    // The sign comes before any 0x prefix, so -0x10 parses as -16.
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // The prefix needs at least one digit after it; a bare 0x stays decimal and then fails on the
    // x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) return false;
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // Any character from_chars does not consume fails the parse, including a second sign, since an
    // unsigned from_chars takes no sign.
    if (end != digits.data() + digits.size()) return false;
    // Magnitudes above 2^40 count as too large, which is far beyond every range checked later and
    // keeps the negation below within int64. Returning true with tooLarge lets the caller report
    // out of range rather than not a whole number.
    if (error == std::errc::result_out_of_range || magnitude > (uint64_t{1} << 40)) {
        tooLarge = true;
        return true;
    }
    if (error != std::errc()) return false;
    number = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool ParseFloat(std::string_view text, float& number, std::string& error) {
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), number);
    // An out-of-range result still consumes the whole text, so it passes this test and gets the
    // range message below.
    if (text.empty() || end != text.data() + text.size() ||
        (result != std::errc() && result != std::errc::result_out_of_range)) {
        error = Quoted(text) + " is not a number";
        return false;
    }
    // from_chars also reads inf and nan, and the isfinite test gives them the range message.
    if (result == std::errc::result_out_of_range || !std::isfinite(number)) {
        error = Quoted(text) + " is out of range for float";
        return false;
    }
    return true;
}

std::string FormatFloat(float number) {
    char text[32];
    // to_chars without a format gives the shortest text that reads back to the same float.
    const auto [end, result] = std::to_chars(text, text + sizeof text, number);
    if (result != std::errc()) return "?";
    return std::string(text, end);
}

std::string FormatNumber(ValueType type, const ValueArray& array, size_t index) {
    switch (type) {
        case ValueType::Bit:
        case ValueType::Byte:
        case ValueType::Word:
            // Bit, byte and word all print as unsigned 16-bit values.
            return std::to_string(array.Load16(index));
        case ValueType::Int16:
            // Casting back to int16 turns the stored pattern 0xFFFF into -1.
            return std::to_string(static_cast<int16_t>(array.Load16(index)));
        case ValueType::Int32:
            return std::to_string(static_cast<int32_t>(array.Load32(index)));
        case ValueType::Uint32:
            return std::to_string(array.Load32(index));
        case ValueType::Float:
            return FormatFloat(array.LoadFloat(index));
        case ValueType::String:
            break;
    }
    return {};
}

}  // namespace

bool ParseValue(ValueType type, std::string_view text, HostValue& value, std::string& error) {
    // The value is reset first, so a failed parse leaves an empty HostValue.
    value = HostValue{};
    if (type == ValueType::String) {
        value.text = std::string(text);
        return true;
    }
    if (type == ValueType::Float) {
        float number = 0;
        if (!ParseFloat(text, number, error)) return false;
        // The float's bit pattern travels in bits and is written by Store32, so LoadFloat reads
        // back the same float.
        value.bits = std::bit_cast<uint32_t>(number);
        return true;
    }
    int64_t number = 0;
    bool tooLarge = false;
    if (!ParseInteger(text, number, tooLarge)) {
        error = Quoted(text) + " is not a whole number";
        return false;
    }
    const Range range = RangeOf(type);
    // Example: 300 for byte is above 255 and gives "'300' is out of range for byte (0 to 255)".
    if (tooLarge || number < range.low || number > range.high) {
        error = Quoted(text) + " is out of range for " + std::string(TypeName(type)) + " (" +
                std::to_string(range.low) + " to " + std::to_string(range.high) + ")";
        return false;
    }
    // For int16, -1 becomes 0xFFFFFFFF here, and StoreValue keeps the low 16 bits, 0xFFFF.
    value.bits = static_cast<uint32_t>(number);  // two's complement bit pattern
    return true;
}

void StoreValue(ValueType type, const HostValue& value, ValueArray& array, size_t index) {
    switch (LayoutOf(type)) {
        case ElementLayout::Bits16:
            array.Store16(index, static_cast<uint16_t>(value.bits));
            break;
        case ElementLayout::Bits32:
        case ElementLayout::Float32:
            array.Store32(index, value.bits);
            break;
        case ElementLayout::Chars:
            // A string always goes to the start of the array; index is not used.
            array.StoreChars(value.text);
            break;
    }
}

std::string FormatValue(ValueType type, const ValueArray& array, size_t index, size_t maxChars) {
    // For strings the index is not used: the text is read from the start and cut at maxChars or
    // the first NUL.
    if (type == ValueType::String) return QuoteText(array.LoadChars(maxChars));
    return FormatNumber(type, array, index);
}

int DeclaredStringLength(std::string_view address, bool longDb) {
    // The length digits sit at the same columns as a bit number in TypeOfAddress: 11 and 12, or 12
    // and 13 for the long layout.
    const size_t first = longDb ? 12 : 11;
    int length = 0;
    for (size_t i = first; i < first + 2 && i < address.size(); ++i) {
        const char c = address[i];
        if (c >= '0' && c <= '9') {
            length = length * 10 + (c - '0');
        } else if (c != ' ') {
            break;
        }
    }
    return length;
}

std::string QuoteText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Quote and backslash get a backslash so the quoted text stays unambiguous. Other bytes
        // outside printable ASCII become \xHH, so a newline becomes \x0A.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            quoted += escape;
        }
    }
    return quoted + "\"";
}

}  // namespace zelhost
