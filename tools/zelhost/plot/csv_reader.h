// Comma-separated values read back as output/csv.h writes them and as spreadsheets save them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelhost {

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
    void SkipBlankLines();
    void SkipLineEnd();
    // One field from at_ on, up to the comma or line end that follows it.
    bool ReadField(std::string& field, int recordLine);
    bool ReadQuotedField(std::string& field, int recordLine);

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
