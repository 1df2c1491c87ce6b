// Comma-separated values as spreadsheets read them: fields quoted when they hold a comma, a
// double quote, a line break or blanks at either end, with quotes doubled inside. Text is
// written as UTF-8; text that a spreadsheet would take for a formula is kept as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelhost {

// The byte-order mark that tells spreadsheets the file is UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Appends one field, quoted when it needs to be. The text goes in unchanged.
void AppendCsvField(std::string& out, std::string_view field);

// Appends a field of text from the PLC or the user: bytes from the PLC's code page 437 become
// UTF-8 (valid UTF-8 passes unchanged when utf8Passes), and a leading '=', '+', '-' or '@'
// gets an apostrophe in front, so that a spreadsheet shows the text instead of running it
// as a formula.
void AppendCsvText(std::string& out, std::string_view text, bool utf8Passes);

// The text back from a field AppendCsvText wrote: without the apostrophe it added.
std::string_view CsvTextValue(std::string_view field);

struct CsvRecord {
    std::vector<std::string> fields;
    int line = 0;  // where the record starts, from 1
};

// Reads the records of a CSV text one at a time: a leading byte-order mark is skipped, records
// end at LF or CRLF outside quotes, and quoted fields may hold commas, doubled quotes and line
// breaks. Blank lines are skipped.
class CsvReader {
  public:
    explicit CsvReader(std::string_view text);

    // The next record into record, whose strings are reused. False at the end of the text, or
    // at a fault, which Error then names.
    bool Next(CsvRecord& record);
    const std::string& Error() const { return error_; }

  private:
    std::string_view text_;
    size_t at_ = 0;
    int line_ = 1;
    std::string error_;
};

struct CsvDocument {
    std::vector<CsvRecord> records;
    std::string error;  // empty when the text is well formed; else where it is not
};

// Every record of a CSV text at once.
CsvDocument ParseCsv(std::string_view text);

}  // namespace zelhost
