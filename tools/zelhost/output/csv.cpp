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
    if (field.size() >= 2 && field.front() == '\'' && StartsLikeAFormula(field.substr(1))) {
        field.remove_prefix(1);
    }
    return field;
}

CsvReader::CsvReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kUtf8Bom.size()) == kUtf8Bom) text_.remove_prefix(kUtf8Bom.size());
}

bool CsvReader::Next(CsvRecord& record) {
    const std::string_view text = text_;
    size_t& i = at_;
    // A blank line is no record.
    while (i < text.size() &&
           (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))) {
        i += text[i] == '\r' ? 2u : 1u;
        ++line_;
    }
    if (i >= text.size() || !error_.empty()) return false;
    record.line = line_;
    size_t count = 0;
    for (;;) {
        if (count == record.fields.size()) record.fields.emplace_back();
        std::string& field = record.fields[count++];
        field.clear();
        if (i < text.size() && text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    error_ =
                        "line " + std::to_string(record.line) + ": a quoted field is not closed";
                    return false;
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
                if (c == '\n') ++line_;
                field += c;
            }
            if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                error_ =
                    "line " + std::to_string(line_) + ": text after the closing quote of a field";
                return false;
            }
        } else {
            const size_t start = i;
            while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
                   !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
                ++i;
            }
            field.assign(text.substr(start, i - start));
        }
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') {
            ++i;
            ++line_;
        }
        record.fields.resize(count);
        return true;
    }
}

CsvDocument ParseCsv(std::string_view text) {
    CsvDocument document;
    CsvReader reader(text);
    CsvRecord record;
    while (reader.Next(record)) document.records.push_back(record);
    document.error = reader.Error();
    return document;
}

}  // namespace zelhost
