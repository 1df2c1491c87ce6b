/*
 * Parses CSV text in place over a string_view, so the text must outlive the reader. Next skips
 * blank lines, then reads fields with ReadField or ReadQuotedField until one ends at a line end,
 * moving at_ and counting line_ as it goes. A fault stores error_ and ends every later Next, and
 * ParseCsv collects records until Next stops.
 */
#include "plot/csv_reader.h"

#include "output/csv.h"

namespace zelhost {

CsvReader::CsvReader(std::string_view text) : text_(text) {
    // The byte-order mark that spreadsheets put first is dropped so it does not join the first
    // header cell.
    if (text_.substr(0, kUtf8Bom.size()) == kUtf8Bom) text_.remove_prefix(kUtf8Bom.size());
}

namespace {

// LF, or CRLF; a CR alone is text.
bool LineEndAt(std::string_view text, size_t at) {
    // at must lie inside text.
    return text[at] == '\n' || (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
}

}  // namespace

bool CsvReader::Next(CsvRecord& record) {
    SkipBlankLines();
    // After a fault no more records are read, even while text remains.
    if (at_ >= text_.size() || !error_.empty()) return false;
    record.line = line_;
    size_t count = 0;
    for (;;) {
        // Strings are reused from the previous record and added only as needed; the resize below
        // trims those left over. Example: a record of 5 fields read after one of 7 keeps 5.
        if (count == record.fields.size()) record.fields.emplace_back();
        if (!ReadField(record.fields[count++], record.line)) return false;
        if (at_ < text_.size() && text_[at_] == ',') {
            ++at_;
            continue;
        }
        SkipLineEnd();
        record.fields.resize(count);
        return true;
    }
}

void CsvReader::SkipBlankLines() {
    while (at_ < text_.size() && LineEndAt(text_, at_)) {
        // A line end found at a CR is a CRLF, two bytes long.
        at_ += text_[at_] == '\r' ? 2u : 1u;
        ++line_;
    }
}

void CsvReader::SkipLineEnd() {
    if (at_ < text_.size() && text_[at_] == '\r') ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') {
        ++at_;
        ++line_;
    }
}

bool CsvReader::ReadField(std::string& field, int recordLine) {
    field.clear();
    if (at_ < text_.size() && text_[at_] == '"') return ReadQuotedField(field, recordLine);
    // An unquoted field ends at a comma or at LF or CRLF; a lone CR and any quotes inside it stay
    // in the text.
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] != ',' && !LineEndAt(text_, at_)) ++at_;
    field.assign(text_.substr(start, at_ - start));
    return true;
}

bool CsvReader::ReadQuotedField(std::string& field, int recordLine) {
    ++at_;  // the opening quote
    for (;;) {
        if (at_ >= text_.size()) {
            error_ = "line " + std::to_string(recordLine) + ": a quoted field is not closed";
            return false;
        }
        const char c = text_[at_++];
        if (c == '"') {
            // A doubled quote is one quote in the field, and a single one closes it. Example:
            // "a""b" reads as a"b.
            if (at_ < text_.size() && text_[at_] == '"') {
                field += '"';
                ++at_;
                continue;
            }
            break;
        }
        // A line break inside quotes still advances line_, so later messages name the physical
        // line while the record keeps the line it starts on.
        if (c == '\n') ++line_;
        field += c;
    }
    // After the closing quote only a comma, a line end or the end of the text may follow.
    if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n' && text_[at_] != '\r') {
        error_ = "line " + std::to_string(line_) + ": text after the closing quote of a field";
        return false;
    }
    return true;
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
