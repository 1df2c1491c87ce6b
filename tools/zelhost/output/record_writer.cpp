/*
 * Writes a poll record as CSV. Open checks or creates the file and its header line. Each cycle
 * then builds a row in row_ through BeginRow, one AddTag per tag in header order, and EndRow,
 * which writes the row in one unbuffered write. The text that Header builds is also what Append
 * mode compares against the file's first line, so a record grows only with the same tag list.
 */
#include "output/record_writer.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "output/csv.h"
#include "output/iso_time.h"
#include "output/record_columns.h"

namespace zelhost {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

template <typename Number>
void AppendNumber(std::string& out, Number number) {
    char text[32];
    // to_chars writes the shortest text for the number; if it fails, the field stays empty.
    const auto [end, result] = std::to_chars(text, text + sizeof text, number);
    if (result == std::errc()) out.append(text, end);
}

std::string Reason() {
    return std::strerror(errno);
}

// The file's first line without its line end and without a byte-order mark, and whether the
// file ends with a line end.
bool ReadFirstLineAndEnd(const std::string& path, std::string& firstLine, bool& endsWithLineEnd) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::getline(file, firstLine);
    // getline stops at '\n', so a CRLF first line keeps its '\r', which is dropped here so the
    // line can match the header.
    if (!firstLine.empty() && firstLine.back() == '\r') firstLine.pop_back();
    if (firstLine.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) firstLine.erase(0, kUtf8Bom.size());
    file.clear();
    // Only the last byte is read; if it cannot be read, the file counts as ending with a line end.
    file.seekg(-1, std::ios::end);
    char last = '\n';
    endsWithLineEnd = !file.get(last) || last == '\n';
    return true;
}

}  // namespace

RecordWriter::~RecordWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

std::string RecordWriter::Header(const std::vector<TagEntry>& tags) {
    std::string header(kTimeColumn);
    for (const TagEntry& tag : tags) {
        for (int i = 0; i < tag.count; ++i) {
            header += ',';
            AppendCsvText(header, ValueColumn(tag.name, TypeName(tag.type), i, tag.count), true);
        }
        header += ',';
        AppendCsvText(header, ResultColumn(tag.name), true);
    }
    return header;
}

bool RecordWriter::Open(const std::string& path, RecordMode mode, const std::vector<TagEntry>& tags,
                        std::string& error) {
    path_ = path;
    const std::string header = Header(tags);
    std::error_code ignored;
    const bool exists = std::filesystem::exists(path, ignored);
    const bool hasContent = exists && std::filesystem::file_size(path, ignored) > 0;
    if (exists && mode == RecordMode::New) {
        error = "the record " + path + " exists; --append adds to it, --force replaces it";
        return false;
    }
    std::string prefix;
    // Appending to a nonempty file writes no header. A new or empty file gets the byte-order mark
    // and header, and is opened with "wb" like a fresh record.
    if (mode == RecordMode::Append && hasContent) {
        std::string firstLine;
        bool endsWithLineEnd = true;
        if (!ReadFirstLineAndEnd(path, firstLine, endsWithLineEnd)) {
            error = "cannot read the record " + path + ": " + Reason();
            return false;
        }
        if (firstLine != header) {
            error = "the record " + path +
                    " has other columns than this tag list makes; --force replaces it";
            return false;
        }
        // A row cut short by a crash stays a row of its own; the new rows start on a new line.
        if (!endsWithLineEnd) prefix = kLineEnd;
    } else {
        prefix = std::string(kUtf8Bom) + header + std::string(kLineEnd);
    }
    const bool append = mode == RecordMode::Append && hasContent;
    file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (file_ == nullptr) {
        error = "cannot write the record " + path + ": " + Reason();
        return false;
    }
    // Each row goes to the file in one write, so that a row is there whole or not at all.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!prefix.empty() && std::fwrite(prefix.data(), 1, prefix.size(), file_) != prefix.size()) {
        error = "cannot write the record " + path + ": " + Reason();
        return false;
    }
    row_.reserve(header.size() * 2);
    return true;
}

void RecordWriter::BeginRow(std::chrono::system_clock::time_point time) {
    // BeginRow must come before AddTag and EndRow; clearing row_ keeps the capacity it had from
    // earlier rows.
    row_.clear();
    AppendIsoTime(row_, time);
}

void RecordWriter::AppendValue(ValueType type, const ValueArray& values, size_t index,
                               size_t maxChars) {
    switch (type) {
        case ValueType::Bit:
        case ValueType::Byte:
        case ValueType::Word:
            // Bit, Byte and Word are written as unsigned 16-bit values, while Int16 reads the same
            // bits as signed, so 0xFFFF prints as 65535 or -1.
            AppendNumber(row_, values.Load16(index));
            break;
        case ValueType::Int16:
            AppendNumber(row_, static_cast<int16_t>(values.Load16(index)));
            break;
        case ValueType::Int32:
            AppendNumber(row_, static_cast<int32_t>(values.Load32(index)));
            break;
        case ValueType::Uint32:
            AppendNumber(row_, values.Load32(index));
            break;
        case ValueType::Float:
            AppendNumber(row_, values.LoadFloat(index));
            break;
        case ValueType::String:
            // With utf8Passes false, every byte of 0x80 or above is taken as code page 437, even
            // when the text would pass as UTF-8.
            AppendCsvText(row_, values.Chars(maxChars), false);
            break;
    }
}

void RecordWriter::AddTag(const TagEntry& tag, std::string_view result, const ValueArray* values,
                          size_t first, size_t maxChars) {
    for (size_t i = 0; i < static_cast<size_t>(tag.count); ++i) {
        row_ += ',';
        // A null values pointer leaves the tag's value columns empty but keeps their commas, so
        // the row still lines up with the header. result is appended as given, without quoting.
        if (values != nullptr) AppendValue(tag.type, *values, first + i, maxChars);
    }
    row_ += ',';
    row_ += result;
}

bool RecordWriter::EndRow(std::string& error) {
    row_ += kLineEnd;
    // row_ keeps its contents after the write; only the next BeginRow clears it.
    if (std::fwrite(row_.data(), 1, row_.size(), file_) != row_.size() || std::fflush(file_) != 0) {
        error = "cannot write the record " + path_ + ": " + Reason();
        return false;
    }
    return true;
}

}  // namespace zelhost
