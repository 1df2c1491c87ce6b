// The record of a poll run: its columns, how values, results and text land in CSV cells, and
// what happens to a file that is there already.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "output/csv.h"
#include "output/iso_time.h"
#include "output/record_writer.h"
#include "plot/csv_reader.h"
#include "tags/values.h"

namespace {

using namespace zelhost;

// Builds a tag entry with only name, type and count set; no test here gives an address, so the
// header and cells depend on these three fields alone.
TagEntry Tag(const char* name, ValueType type, int count = 1) {
    TagEntry tag;
    tag.name = name;
    tag.type = type;
    tag.count = count;
    return tag;
}

// One tag's part of a row: its result and, for OK, the values as the user types them.
struct Cell {
    TagEntry tag;
    // The read's result text; only the exact text "OK" hands the values to the writer, and any
    // other result writes empty value cells.
    const char* result;
    // Typed text, one entry per element, parsed with ParseValue; left empty for a result other
    // than OK.
    std::vector<std::string> values;
};

// The tag's value array as the module leaves it after a read.
ValueArray ArrayOf(const Cell& cell) {
    // Bit values sit one slot in, at index 1, matching the first index of 1 that RecordOneRow
    // hands AddTag for bits; every other type starts at slot 0.
    const size_t first = cell.tag.type == ValueType::Bit ? 1 : 0;
    // A string always gets 81 bytes whatever its count; other types get 4 bytes per slot including
    // the skipped bit slot, e.g. a bit tag of count 1 needs 4 * (1 + 1) = 8 bytes and a 3-element
    // byte block 12.
    const size_t bytes =
        cell.tag.type == ValueType::String ? 81 : 4 * (first + static_cast<size_t>(cell.tag.count));
    ValueArray array(bytes);
    // Each typed value must parse for its type, else the case fails here rather than in the row;
    // StoreValue then puts it in slot first + i.
    for (size_t i = 0; i < cell.values.size(); ++i) {
        HostValue value;
        std::string error;
        EXPECT_TRUE(ParseValue(cell.tag.type, cell.values[i], value, error)) << error;
        StoreValue(cell.tag.type, value, array, first + i);
    }
    return array;
}

// Gives each test its own directory under the system temp path, removed with everything in it
// after the test; the fixture also holds the fixed row time the expectations use.
class TempDir : public testing::Test {
  protected:
    void SetUp() override {
        // Two random numbers in the name make a clash between runs that share the temp directory
        // unlikely.
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() /
               ("zelhost-record-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string PathOf(const char* name) const { return (dir_ / name).string(); }

    // Reads in binary so the CRLF line ends and the byte order mark come back exactly as written,
    // with no newline translation.
    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Writes in binary so a prepared file keeps its LF or CRLF line ends byte for byte.
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Opens a record for the cells' tags, writes one row of them at the given time and returns
    // the row as written (without the time and the line end).
    std::string RecordOneRow(const std::vector<Cell>& cells, std::string& header) {
        std::vector<TagEntry> tags;
        for (const Cell& cell : cells) tags.push_back(cell.tag);
        const std::string path = PathOf("row.csv");
        // Removes the previous call's file so RecordMode::New never meets an existing file; each
        // call writes a fresh record of exactly one row.
        std::filesystem::remove(path);
        RecordWriter writer;
        std::string error;
        EXPECT_TRUE(writer.Open(path, RecordMode::New, tags, error)) << error;
        writer.BeginRow(kTime);
        for (const Cell& cell : cells) {
            const ValueArray array = ArrayOf(cell);
            // Only the exact text "OK" passes the array; anything else passes nullptr, which the
            // cases expect to come out as one empty cell per element, as in ",OFFLINE".
            const bool ok = std::string(cell.result) == "OK";
            // The fourth argument mirrors ArrayOf's bit offset, so the writer reads bits from slot
            // 1 and everything else from slot 0.
            writer.AddTag(cell.tag, cell.result, ok ? &array : nullptr,
                          cell.tag.type == ValueType::Bit ? 1 : 0, 80);
        }
        EXPECT_TRUE(writer.EndRow(error)) << error;
        const std::string text = Read(path);
        // The file must begin with the UTF-8 byte order mark; the header runs from after its 3
        // bytes to the first CRLF.
        EXPECT_EQ(text.substr(0, 3), kUtf8Bom);
        const size_t headerEnd = text.find("\r\n");
        header = text.substr(3, headerEnd - 3);
        std::string row = text.substr(headerEnd + 2);
        // The single row must end in CRLF, the same line end the header uses.
        EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
        const size_t timeEnd = row.find(',');
        EXPECT_EQ(row.substr(0, timeEnd), TimeText());
        // Cuts the time and its comma from the front and the CRLF from the back: for "T,1,OK\r\n"
        // timeEnd is 1 and size 8, so it keeps 8 - 1 - 3 = 4 characters, "1,OK".
        return row.substr(timeEnd + 1, row.size() - timeEnd - 3);
    }

    // The expected time text for kTime, built with the two-argument AppendIsoTime, against which
    // the row's first cell is compared.
    static std::string TimeText() {
        std::string text;
        AppendIsoTime(text, kTime);
        return text;
    }

    // A fixed instant with milliseconds; at an offset of +60 minutes it reads
    // 2026-03-14T10:26:53.589+01:00, as the IsoTime test checks.
    static inline const std::chrono::system_clock::time_point kTime =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1773480413589));
    std::filesystem::path dir_;
};

using Record = TempDir;

// Each case records one row and compares the header after "time," and the row after the time; the
// cases show a value and a result column per tag, element columns such as recipe[0] plus one
// result for a block, doubled quotes with quoting for commas, quotes, line breaks and edge spaces,
// and an apostrophe in front of text starting with =, -, @ or +.
TEST_F(Record, WritesEachTagsValuesAndResult) {
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        const char* header;  // after "time,"
        const char* row;     // after the time
    };
    // Floats print in a short form, so -1e-7 comes out as -1e-07 and 22.01 unchanged; "a=b" gets
    // no apostrophe as only its first character counts, and the apostrophe-led HYPERLINK text is
    // then quoted because it holds quotes.
    const Case cases[] = {
        {"numbers of every type",
         {{Tag("w", ValueType::Word), "OK", {"65535"}},
          {Tag("i", ValueType::Int16), "OK", {"-5"}},
          {Tag("d", ValueType::Int32), "OK", {"-100000"}},
          {Tag("u", ValueType::Uint32), "OK", {"4294967295"}},
          {Tag("f", ValueType::Float), "OK", {"22.01"}},
          {Tag("g", ValueType::Float), "OK", {"-1e-7"}},
          {Tag("b", ValueType::Bit), "OK", {"1"}}},
         "w (word),w result,i (int16),i result,d (int32),d result,u (uint32),u result,"
         "f (float),f result,g (float),g result,b (bit),b result",
         "65535,OK,-5,OK,-100000,OK,4294967295,OK,22.01,OK,-1e-07,OK,1,OK"},
        {"a read that did not answer OK has no values",
         {{Tag("level", ValueType::Float), "OFFLINE", {}},
          {Tag("pump", ValueType::Word), "FAILED", {}},
          {Tag("ghost", ValueType::Word), "REFUSED", {}}},
         "level (float),level result,pump (word),pump result,ghost (word),ghost result",
         ",OFFLINE,,FAILED,,REFUSED"},
        {"a block has a column per element and one result",
         {{Tag("recipe", ValueType::Byte, 3), "OK", {"1", "2", "255"}},
          {Tag("pair", ValueType::Word, 2), "OFFLINE", {}}},
         "recipe[0] (byte),recipe[1] (byte),recipe[2] (byte),recipe result,"
         "pair[0] (word),pair[1] (word),pair result",
         "1,2,255,OK,,,OFFLINE"},
        {"strings quoted as spreadsheets read them",
         {{Tag("a", ValueType::String), "OK", {"Tank 1, left"}},
          {Tag("b", ValueType::String), "OK", {"say \"hi\""}},
          {Tag("c", ValueType::String), "OK", {"two\r\nlines"}},
          {Tag("d", ValueType::String), "OK", {" padded "}},
          {Tag("e", ValueType::String), "OK", {""}},
          {Tag("f", ValueType::String), "OK", {"cr\ronly"}}},
         "a (string),a result,b (string),b result,c (string),c result,d (string),d result,"
         "e (string),e result,f (string),f result",
         "\"Tank 1, left\",OK,\"say \"\"hi\"\"\",OK,\"two\r\nlines\",OK,\" padded \",OK,,OK,"
         "\"cr\ronly\",OK"},
        {"strings a spreadsheet would run as formulas stay text",
         {{Tag("a", ValueType::String), "OK", {"=HYPERLINK(\"x\")"}},
          {Tag("b", ValueType::String), "OK", {"-5 V"}},
          {Tag("c", ValueType::String), "OK", {"@x"}},
          {Tag("d", ValueType::String), "OK", {"a=b"}},
          {Tag("e", ValueType::String), "OK", {"+1 bar"}}},
         "a (string),a result,b (string),b result,c (string),c result,d (string),d result,"
         "e (string),e result",
         "\"'=HYPERLINK(\"\"x\"\")\",OK,'-5 V,OK,'@x,OK,a=b,OK,'+1 bar,OK"},
        {"PLC text in code page 437 becomes UTF-8",
         {{Tag("s", ValueType::String),
           "OK",
           {"F\x81llstand 3\xF8"
            "C \xE1"}}},
         "s (string),s result",
         "Füllstand 3°C ß,OK"},
        {"tag names: quoted when needed, UTF-8 kept, other bytes from code page 437",
         {{Tag("a,b", ValueType::Word), "OK", {"1"}},
          {Tag("Füllstand", ValueType::Word), "OK", {"2"}},
          {Tag("Gr\x94\xE1"
               "e",
               ValueType::Word),
           "OK",
           {"3"}},
          {Tag("=x", ValueType::Word), "OK", {"4"}}},
         "\"a,b (word)\",\"a,b result\",Füllstand (word),Füllstand result,"
         "Größe (word),Größe result,'=x (word),'=x result",
         "1,OK,2,OK,3,OK,4,OK"},
    };
    // SCOPED_TRACE names the failing case, since every case writes the same row.csv.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string header;
        EXPECT_EQ(RecordOneRow(c.cells, header), c.row);
        EXPECT_EQ(header, std::string("time,") + c.header);
    }
}

// A record read back cell by cell: what the quoting put in comes out unchanged.
TEST(Csv, ReadsBackWhatTheWriterQuoted) {
    // Texts that need quoting, that the writer marks as formulas, an empty one and each kind of
    // line break, all of which must survive a write and a parse.
    const std::vector<std::string> texts{"plain", "a,b",  "say \"hi\"", "two\r\nlines", " x ",
                                         "",      "=1+1", "two\nlines", "cr\ronly",     "+1"};
    std::string text = std::string(kUtf8Bom);
    for (const std::string& cell : texts) {
        // Each cell goes through AppendCsvText and then a comma, so the record ends with an
        // unquoted "end" field, hence one field more than texts.
        AppendCsvText(text, cell, true);
        text += ',';
    }
    // After the first record a blank CRLF line follows, which the parser skips, then a second
    // record ended by a bare LF.
    text += "end\r\n\r\nnext,row\n";
    const CsvDocument document = ParseCsv(text);
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.records.size(), 2u);
    const std::vector<std::string>& fields = document.records[0].fields;
    ASSERT_EQ(fields.size(), texts.size() + 1);
    // ParseCsv leaves fields raw; CsvTextValue must undo whatever AppendCsvText added, so "=1+1"
    // and "+1" come back exactly as they went in.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(CsvTextValue(fields[i]), texts[i]) << i;
    EXPECT_EQ(document.records[1].fields, (std::vector<std::string>{"next", "row"}));
    EXPECT_EQ(document.records[1].line, 5);  // after a field with two line breaks and a blank line

    EXPECT_EQ(ParseCsv("a,\"b\nc").error, "line 1: a quoted field is not closed");
    EXPECT_EQ(ParseCsv("a,\"b\"c").error, "line 1: text after the closing quote of a field");
}

// Each case formats an instant at an offset and parses it back to the same instant and offset:
// 1773480413589 is 09:26:53.589 UTC, shown as 10:26:53.589 at +60 minutes and 03:56:53.589 at
// -330; -1 ms lands before 1970, and one millisecond before 951868800000 lands on the leap day.
TEST(IsoTime, WritesLocalTimeWithItsOffsetAndReadsItBack) {
    struct Case {
        int64_t unixMs;
        int offsetMinutes;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00.000+00:00"},
        {1773480413589, 60, "2026-03-14T10:26:53.589+01:00"},
        {1773480413589, -330, "2026-03-14T03:56:53.589-05:30"},
        {951868800000 - 1, 0, "2000-02-29T23:59:59.999+00:00"},
        {-1, 0, "1969-12-31T23:59:59.999+00:00"},
    };
    for (const Case& c : cases) {
        std::string text;
        AppendIsoTime(text, c.unixMs, c.offsetMinutes);
        EXPECT_EQ(text, c.text);
        IsoTime back;
        ASSERT_TRUE(ParseIsoTime(text, back)) << text;
        EXPECT_EQ(back.unixMs, c.unixMs) << text;
        EXPECT_EQ(back.offsetMinutes, c.offsetMinutes) << text;
    }
    IsoTime time;
    // A Z suffix reads as UTC, and seconds without a fraction give a whole second.
    EXPECT_TRUE(ParseIsoTime("2026-03-14T09:26:53Z", time));
    EXPECT_EQ(time.unixMs, 1773480413000);
    // A space may stand for the T, one fractional digit means tenths (.5 is 500 ms), and this text
    // without an offset gives the same instant as the Z form plus 500 ms.
    EXPECT_TRUE(ParseIsoTime("2026-03-14 09:26:53.5", time));
    EXPECT_EQ(time.unixMs, 1773480413500);
    // Refused: no time part, month 13, a dot without digits, an offset without minutes, and a
    // space before Z.
    for (const char* bad : {"", "2026-03-14", "2026-13-14T09:26:53", "2026-03-14T09:26:53.",
                            "2026-03-14T09:26:53+1", "2026-03-14T09:26:53 Z", "time"}) {
        EXPECT_FALSE(ParseIsoTime(bad, time)) << bad;
    }
}

// A file that is there already: refused, added to, or replaced, as the user said.
TEST_F(Record, TreatsAnExistingFileAsTheModeSays) {
    // Header gives the header line without the byte order mark or line end; the expected files add
    // both themselves.
    const std::vector<TagEntry> tags{Tag("level", ValueType::Float)};
    const std::string header = RecordWriter::Header(tags);
    const std::string bomHeader = std::string(kUtf8Bom) + header + "\r\n";
    const std::string oldRow = "2026-03-14T09:26:52.000+01:00,1.5,OK\r\n";
    // The one row each opened case writes: the time, an empty value and OFFLINE.
    const std::string newRow = TimeText() + ",,OFFLINE\r\n";
    struct Case {
        const char* what;
        const char* existing;  // nullptr: no file
        RecordMode mode;
        std::string error;  // empty: opens
        std::string after;  // the file after one row, or untouched when refused
    };
    // A record as the writer itself leaves it: mark, header and one earlier row.
    const std::string existing = bomHeader + oldRow;
    // Appending accepts a header saved without the mark and with LF, adds a CRLF after a row cut
    // short, and matches the whole header, so one that only starts like ours or stops early is
    // refused; an empty file gets mark and header, and a refused open leaves the file as it was.
    const Case cases[] = {
        {"new file", nullptr, RecordMode::New, "", bomHeader + newRow},
        {"new file, append", nullptr, RecordMode::Append, "", bomHeader + newRow},
        {"existing file, no mode", existing.c_str(), RecordMode::New,
         "the record PATH exists; --append adds to it, --force replaces it", existing},
        {"append to the same columns", existing.c_str(), RecordMode::Append, "", existing + newRow},
        {"append after a spreadsheet saved it without the mark and with LF",
         "time,level (float),level result\n1.5,OK\n", RecordMode::Append, "",
         "time,level (float),level result\n1.5,OK\n" + newRow},
        {"append after a row cut short", "time,level (float),level result\r\n2026-03",
         RecordMode::Append, "", "time,level (float),level result\r\n2026-03\r\n" + newRow},
        {"append to other columns", "time,pressure (float),pressure result\r\n", RecordMode::Append,
         "the record PATH has other columns than this tag list makes; --force replaces it",
         "time,pressure (float),pressure result\r\n"},
        {"append to a header that only starts like ours",
         "time,level (float),level result,pressure (float),pressure result\r\n", RecordMode::Append,
         "the record PATH has other columns than this tag list makes; --force replaces it",
         "time,level (float),level result,pressure (float),pressure result\r\n"},
        {"append to a header that is ours cut short", "time,level (float)\r\n", RecordMode::Append,
         "the record PATH has other columns than this tag list makes; --force replaces it",
         "time,level (float)\r\n"},
        {"append to an empty file", "", RecordMode::Append, "", bomHeader + newRow},
        {"replace", existing.c_str(), RecordMode::Replace, "", bomHeader + newRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf("run.csv");
        std::filesystem::remove(path);
        // nullptr means the case starts with no file at all, which the cases treat apart from an
        // empty file.
        if (c.existing != nullptr) Write(path, c.existing);
        std::string error;
        {
            RecordWriter writer;
            const bool opened = writer.Open(path, c.mode, tags, error);
            EXPECT_EQ(opened, c.error.empty());
            if (opened) {
                writer.BeginRow(kTime);
                // With nullptr values and an OFFLINE result the tag writes an empty value cell,
                // giving newRow's ",,OFFLINE" after the time.
                writer.AddTag(tags[0], "OFFLINE", nullptr, 0, 0);
                EXPECT_TRUE(writer.EndRow(error)) << error;
            }
        }
        // Messages name the real temp path, so the PATH placeholder in the expectation is swapped
        // for it before comparing; a case that opens expects an empty error.
        std::string expectedError = c.error;
        if (const size_t at = expectedError.find("PATH"); at != std::string::npos) {
            expectedError.replace(at, 4, path);
        }
        EXPECT_EQ(error, expectedError);
        EXPECT_EQ(Read(path), c.after);
    }
}

#ifndef _WIN32
// POSIX only: both failures expect the system's message after the path, and /dev/full, where every
// write fails for lack of space, must make Open itself return false, so Open already writes to the
// file; the same writer is reused after the first failed Open.
TEST_F(Record, SaysWhyAFileDoesNotTakeTheRecord) {
    RecordWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Open(PathOf("no/such/dir/run.csv"), RecordMode::New,
                             {Tag("x", ValueType::Word)}, error));
    EXPECT_EQ(error, "cannot write the record " + PathOf("no/such/dir/run.csv") +
                         ": No such file or directory");
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(
            writer.Open("/dev/full", RecordMode::Replace, {Tag("x", ValueType::Word)}, error));
        EXPECT_EQ(error, "cannot write the record /dev/full: No space left on device");
    }
}
#endif

}  // namespace
