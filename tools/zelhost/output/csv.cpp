/*
 * Writes CSV fields into a caller's string. NeedsQuotes decides whether a field goes in double
 * quotes, and AppendCsvField copies it with inner quotes doubled. AppendCsvText also turns bytes
 * of 0x80 and above into UTF-8 through the code page 437 table, and puts an apostrophe before text
 * that starts like a formula. CsvTextValue takes that apostrophe off again when a field is read
 * back.
 */
#include "output/csv.h"

#include "output/cp437.h"
#include "output/utf8.h"

namespace zelhost {

namespace {

bool NeedsQuotes(std::string_view field) {
    if (field.empty()) return false;
    if (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' ||
        field.back() == '\t') {
        return true;
    }
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

bool StartsLikeAFormula(std::string_view text) {
    return !text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                             text.front() == '@');
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view field) {
    if (!NeedsQuotes(field)) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsvText(std::string& out, std::string_view text, bool utf8Passes) {
    // Code page 437 keeps ASCII as it is, so the converted text needs quotes just when the
    // original does; the apostrophe goes only before '=', '+', '-' or '@', never before a blank.
    const bool quoted = NeedsQuotes(text);
    const bool keepBytes = utf8Passes && IsValidUtf8(text);
    if (quoted) out += '"';
    if (StartsLikeAFormula(text)) out += '\'';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' && quoted) out += '"';
        if (keepBytes || byte < 0x80) {
            out += c;
        } else {
            AppendUtf8(out, Cp437CodePoint(byte));
        }
    }
    if (quoted) out += '"';
}

std::string_view CsvTextValue(std::string_view field) {
    // The apostrophe is removed only when a formula character follows it: "'=1" gives "=1", while
    // "'abc" keeps its apostrophe.
    if (field.size() >= 2 && field.front() == '\'' && StartsLikeAFormula(field.substr(1))) {
        field.remove_prefix(1);
    }
    return field;
}

}  // namespace zelhost
