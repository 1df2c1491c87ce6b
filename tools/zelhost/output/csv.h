// Comma-separated values written as spreadsheets read them: fields quoted when they hold a
// comma, a double quote, a line break or blanks at either end, with quotes doubled inside. Text
// is written as UTF-8; text that a spreadsheet would take for a formula is kept as text.
// Reading them back: plot/csv_reader.h.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace zelhost
