/*
 * Writes CSV fields with quoting and a formula guard, and parses CSV text into records that
 * remember the line they start on. AppendCsvText quotes by the same rule as AppendCsvField and
 * puts an apostrophe before a leading '=', '+', '-' or '@'. It also converts bytes above 0x7F from
 * code page 437 to UTF-8, unless UTF-8 may pass and the whole text is valid UTF-8. CsvTextValue
 * strips that apostrophe again after reading. ParseCsv stops at the first malformed quoted field
 * and returns the records collected so far together with the error.
 */
#include "csv.h"

#include "cp437.h"
#include "utf8.h"

namespace zelhost {

namespace {

bool NeedsQuotes(std::string_view field) {
    // An empty field is written as nothing, with no quotes.
    if (field.empty()) return false;
    // Leading or trailing blanks are quoted so that readers that trim fields keep them.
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
        // Each quote is doubled: a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsvText(std::string& out, std::string_view text, bool utf8Passes) {
    // Code page 437 keeps ASCII as it is, so the converted text needs quotes just when the
    // original does; the apostrophe goes only before '=', '+', '-' or '@', never before a blank.
    const bool quoted = NeedsQuotes(text);
    // The choice is made for the whole text, so one invalid sequence makes every byte above 0x7F
    // go through code page 437.
    const bool keepBytes = utf8Passes && IsValidUtf8(text);
    if (quoted) out += '"';
    // The apostrophe is written after the opening quote, e.g. -5,2 becomes "'-5,2".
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
    // A lone apostrophe, or one followed by ordinary text such as 'abc, is kept; only the guard
    // AppendCsvText adds is removed.
    if (field.size() >= 2 && field.front() == '\'' && StartsLikeAFormula(field.substr(1))) {
        field.remove_prefix(1);
    }
    return field;
}

CsvDocument ParseCsv(std::string_view text) {
    CsvDocument document;
    // A leading UTF-8 byte order mark is skipped and is not part of the first field.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    size_t i = 0;
    int line = 1;
    while (i < text.size()) {
        // A blank line is no record.
        if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            i += text[i] == '\r' ? 2u : 1u;
            ++line;
            continue;
        }
        CsvRecord record;
        record.line = line;
        std::string field;
        bool recordEnded = false;
        while (!recordEnded) {
            field.clear();
            if (i < text.size() && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= text.size()) {
                        document.error = "line " + std::to_string(record.line) +
                                         ": a quoted field is not closed";
                        return document;
                    }
                    const char c = text[i++];
                    if (c == '"') {
                        if (i < text.size() && text[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // Line breaks inside a quoted field advance the counter, so later errors name
                    // the right line while record.line keeps the line the record started on.
                    if (c == '\n') ++line;
                    field += c;
                }
                // After the closing quote only a comma or a line end may follow, e.g. "ab"c is an
                // error.
                if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    document.error = "line " + std::to_string(line) +
                                     ": text after the closing quote of a field";
                    return document;
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
                       !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
                    field += text[i++];
                }
            }
            record.fields.push_back(field);
            // A comma at the very end of the text still starts one more field, so a, gives the
            // fields "a" and "".
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') {
                ++i;
                ++line;
            }
            // A last record with no line break after it ends at the end of the text.
            recordEnded = true;
        }
        document.records.push_back(std::move(record));
    }
    return document;
}

}  // namespace zelhost
