// The record of a poll run: a CSV file with one row a cycle, written and flushed as each cycle
// ends, so that a run that is interrupted keeps every cycle it finished. Its columns:
// output/record_columns.h.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tags/tag_list.h"
#include "tags/value_array.h"

namespace zelhost {

enum class RecordMode {
    New,      // a file that exists is refused
    Append,   // rows go after those of a file recorded with the same columns
    Replace,  // a file that exists starts afresh
};

class RecordWriter {
  public:
    RecordWriter() = default;
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    ~RecordWriter();

    // Opens the file for the tags and writes the header unless it is there already. False,
    // with the reason, when the file exists and the mode forbids it, when it holds other
    // columns, or when it cannot be opened.
    bool Open(const std::string& path, RecordMode mode, const std::vector<TagEntry>& tags,
              std::string& error);
    bool IsOpen() const { return file_ != nullptr; }

    // One row: the cycle's time, then each tag in the order of the header.
    void BeginRow(std::chrono::system_clock::time_point time);
    // The tag's result and, when values is not null, its elements from index first on
    // (strings: at most maxChars characters).
    void AddTag(const TagEntry& tag, std::string_view result, const ValueArray* values,
                size_t first, size_t maxChars);
    // Writes the row at once. False, with the reason, when the file does not take it.
    bool EndRow(std::string& error);

    // The header line the tags make, without its line end.
    static std::string Header(const std::vector<TagEntry>& tags);

  private:
    void AppendValue(ValueType type, const ValueArray& values, size_t index, size_t maxChars);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string row_;  // reused from row to row
};

}  // namespace zelhost
