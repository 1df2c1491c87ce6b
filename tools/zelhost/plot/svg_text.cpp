/*
 * Formats numbers and text for the SVG trend chart: SvgNumber keeps attribute values short,
 * TextWidth estimates label widths by counting code points, and XmlText makes any bytes usable as
 * SVG text by escaping markup and putting U+FFFD where XML or UTF-8 allows no character.
 */
#include "plot/svg_text.h"

#include <cstdio>

#include "output/utf8.h"

namespace zelhost {

namespace {

constexpr double kCharWidth = 7.0;  // of the 12-unit font, on average

}  // namespace

std::string SvgNumber(double value) {
    char text[48];
    // '%.2f' always yields a decimal point, so trimming zeros below stops at it at the latest.
    // Example: 100 gives '100.00', then '100.', then '100'; -0.001 gives '-0.00', then '-0', then
    // '0'.
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    if (number == "-0") number = "0";
    return number;
}

double TextWidth(std::string_view text) {
    size_t characters = 0;
    // Counts each byte that is not a 10xxxxxx continuation byte, which is one per code point of
    // valid UTF-8. Example: 'A€' is 4 bytes but 2 characters, so 14 units.
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return static_cast<double>(characters) * kCharWidth;
}

std::string XmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = Utf8SequenceLength(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        // An invalid byte becomes one U+FFFD and decoding resumes at the next byte, so one bad
        // byte never swallows the valid text after it.
        if (length == 0) {
            AppendUtf8(out, 0xFFFD);
            text.remove_prefix(1);
            continue;
        }
        if (length == 1) {
            switch (text[0]) {
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '&':
                    out += "&amp;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                default:
                    // XML 1.0 allows no control characters but tab, line feed and return.
                    if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') {
                        AppendUtf8(out, 0xFFFD);
                    } else {
                        out += text[0];
                    }
            }
        } else if (text.substr(0, 3) == "\xEF\xBF\xBE" || text.substr(0, 3) == "\xEF\xBF\xBF") {
            AppendUtf8(out, 0xFFFD);  // U+FFFE and U+FFFF are no characters
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace zelhost
