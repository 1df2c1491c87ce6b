// The per-instance configuration file: name, comments, keys, slot lines, carried values.
#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "context/context_access.h"
#include "lifecycle/config_file.h"
#include "plc/station_manager.h"
#include "unit/lifecycle_test_support.h"

namespace {

using namespace zelmpi;
using lifecycle_test::FillContext;
using Strings = std::vector<std::string>;
using Slots = std::map<int, int>;  // PLC number -> slot, for the entries that are not 2

// Each test runs in a temporary current directory where ReadConfigFile looks up its file by name,
// and the fixture keeps one context that the cases reuse.
class ConfigFileTest : public lifecycle_test::TemporaryCurrentDirectory {
  protected:
    void SetUp() override {
        TemporaryCurrentDirectory::SetUp();
        // After the 0xEE fill and the reset, every slot holds its default of 2 while the two flags
        // still read 0xEE, so any test that checks them proves that the read itself set them.
        FillContext(context, 0xEE);
        ResetStations(context);
    }
    // Writes content under the file name that the instance maps to, then reads it; the context is
    // changed in place, and the options the read reports are returned.
    InstanceOptions Read(const std::string& content, int instance = 1) {
        char name[kConfigFileNameSize];
        FormatConfigFileName(instance, name);
        WriteFile(name, content);
        return ReadConfigFile(context, instance);
    }
    // Compares every entry of the slot table with expected, where a PLC number missing from the
    // map must still hold the default slot 2.
    void ExpectSlots(const Slots& expected) {
        for (int plc = 0; plc < kSlotTableEntries; ++plc) {
            const auto found = expected.find(plc);
            EXPECT_EQ(context.SlotTable[plc], found == expected.end() ? 2 : found->second)
                << "PLC " << plc;
        }
    }
    DriverContext context;
};

// The flags are set to 1 first to show that even a read that finds no file clears them to 0.
TEST_F(ConfigFileTest, MissingFileLogsOnceAndLeavesTheDefaults) {
    context.longDb = 1;
    context.floatOddAddress = 1;
    ReadConfigFile(context, 1);
    // Instance 1 gives the two-digit name ravUDE01.int in the message.
    EXPECT_EQ(fakes::LogLines(), Strings{"RavUDE : File ravUDE01.int not found !"});
    ExpectSlots({});
    EXPECT_EQ(context.longDb, 0);
    EXPECT_EQ(context.floatOddAddress, 0);
}

// A name that is there but gives no text keeps the host's "not found" line and adds the cause.
TEST_F(ConfigFileTest, DirectoryOrUnopenableFileKeepsTheDefaultsAndSaysWhy) {
    // A directory with the file's name exists but yields no text, so the read logs the usual
    // not-found line and then a second line naming the cause.
    std::filesystem::create_directory("ravUDE01.int");
    context.longDb = 1;
    ReadConfigFile(context, 1);
    EXPECT_EQ(fakes::LogLines(),
              (Strings{"RavUDE : File ravUDE01.int not found !",
                       "RavUDE : ravUDE01.int is a directory, not a file: defaults used !"}));
    EXPECT_EQ(context.longDb, 0);
    ExpectSlots({});
#if !defined(_WIN32)
    // A link to itself cannot be opened whatever the user's rights.
    fakes::ClearCalls();
    // A link that points at itself exists as a name but cannot be opened; the second line carries
    // the system's error text in parentheses, so only its start and its end are checked.
    std::filesystem::create_symlink("ravUDE02.int", "ravUDE02.int");
    ReadConfigFile(context, 2);
    const Strings log = fakes::LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "RavUDE : File ravUDE02.int not found !");
    // rfind from position 0 returns 0 only when log[1] starts with the given text.
    EXPECT_EQ(log[1].rfind("RavUDE : File ravUDE02.int exists but cannot be read (", 0), 0u)
        << log[1];
    EXPECT_NE(log[1].find("): defaults used !"), std::string::npos) << log[1];
#endif
}

TEST_F(ConfigFileTest, FileNameFollowsTheInstanceNumberWhateverItsSize) {
    // Numbers 0 to 9 get a leading zero, -1 is written as -01, and larger numbers in either
    // direction keep all their digits, INT_MAX and INT_MIN included.
    const std::pair<int, std::string> cases[] = {
        {0, "ravUDE00.int"},          {7, "ravUDE07.int"},
        {12, "ravUDE12.int"},         {123, "ravUDE123.int"},
        {123456, "ravUDE123456.int"}, {INT_MAX, "ravUDE2147483647.int"},
        {-1, "ravUDE-01.int"},        {INT_MIN, "ravUDE-2147483648.int"},
    };
    // For each instance the read first runs without a file and then with one, so the name that is
    // reported missing is also the name that gets opened.
    for (const auto& [instance, name] : cases) {
        fakes::ClearCalls();
        ReadConfigFile(context, instance);
        EXPECT_EQ(fakes::LogLines(), Strings{"RavUDE : File " + name + " not found !"}) << instance;
        WriteFile(name, "5=4\n");
        fakes::ClearCalls();
        ReadConfigFile(context, instance);
        EXPECT_EQ(fakes::LogLines(), Strings{"RavUDE: Set Plc 5 to Slot # 4"}) << instance;
    }
}

// One single-line file and what it must leave behind: both flags, the slots that differ from 2,
// and the exact log.
struct SingleLineCase {
    std::string line;
    uint8_t longDb;
    uint8_t floatOddAddress;
    Slots slots;
    Strings log;
};

// Keys count only in upper case and only before their value, as "YES LONG_DB" and "long_db=yes"
// show; a line that names LONG_DB never sets the float flag as well, even when
// FLOAT_ODD_ADDRESS=YES comes first.
TEST_F(ConfigFileTest, EachSingleLineHasItsEffect) {
    const std::string longDb = "RAVUDE: Set long DB to YES (4 digits)";
    const std::string oddFloat = "RAVUDE : Odd address are allowed for float tags";
    // Slots are kept in one byte, so 300 becomes 44 (300 − 256) and -1 becomes 255; PLC numbers
    // outside 0 to 98 are dropped with no log line, including 2^32 + 5 and −(2^32 − 5), which
    // would become 5 if cut to 32 bits; a tab after the '=' leaves the slot unread, so the
    // starting slot 99 is used; comment lines change nothing; a missing line end or a CRLF one
    // parses the same as LF.
    const SingleLineCase cases[] = {
        {"LONG_DB = YES\n", 1, 0, {}, {longDb}},
        {"FLOAT_ODD_ADDRESS=YES\n", 0, 1, {}, {oddFloat}},
        {"LONG_DB=NO\n", 0, 0, {}, {}},
        {"YES LONG_DB\n", 0, 0, {}, {}},
        {"long_db=yes\n", 0, 0, {}, {}},
        {"LONG_DB=YES FLOAT_ODD_ADDRESS=YES\n", 1, 0, {}, {longDb}},
        {"FLOAT_ODD_ADDRESS=YES LONG_DB=NO\n", 0, 0, {}, {}},
        {"5 = 4\n", 0, 0, {{5, 4}}, {"RavUDE: Set Plc 5 to Slot # 4"}},
        {"98=8\n", 0, 0, {{98, 8}}, {"RavUDE: Set Plc 98 to Slot # 8"}},
        {"3=11\n", 0, 0, {{3, 11}}, {"RavUDE: Set Plc 3 to Slot # 11"}},
        {"0=0\n", 0, 0, {{0, 0}}, {"RavUDE: Set Plc 0 to Slot # 0"}},
        {"7=300\n", 0, 0, {{7, 44}}, {"RavUDE: Set Plc 7 to Slot # 44"}},
        {"7=-1\n", 0, 0, {{7, 255}}, {"RavUDE: Set Plc 7 to Slot # 255"}},
        {"99=2\n", 0, 0, {}, {}},
        {"-1=2\n", 0, 0, {}, {}},
        {"4294967301=3\n", 0, 0, {}, {}},   // never wraps round to PLC 5
        {"-4294967291=3\n", 0, 0, {}, {}},  // nor to PLC 5 from below
        {" // note\n", 0, 0, {}, {}},
        {"// 5=4\n", 0, 0, {}, {}},
        {";5=4\n", 0, 0, {}, {}},
        {"3\t=\t2\n", 0, 0, {{3, 99}}, {"RavUDE: Set Plc 3 to Slot # 99"}},
        {"\t+6=\t5\n", 0, 0, {{6, 5}}, {"RavUDE: Set Plc 6 to Slot # 5"}},
        {"5=4", 0, 0, {{5, 4}}, {"RavUDE: Set Plc 5 to Slot # 4"}},
        {"5=4\r\n", 0, 0, {{5, 4}}, {"RavUDE: Set Plc 5 to Slot # 4"}},
        {"\n", 0, 0, {}, {}},
        {"", 0, 0, {}, {}},
    };
    // Resetting the stations and clearing the calls keeps each case's slots and log apart; the
    // flags need no reset because every read clears them.
    for (const SingleLineCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        ResetStations(context);
        fakes::ClearCalls();
        Read(c.line);
        EXPECT_EQ(context.longDb, c.longDb);
        EXPECT_EQ(context.floatOddAddress, c.floatOddAddress);
        ExpectSlots(c.slots);
        EXPECT_EQ(fakes::LogLines(), c.log);
    }
}

// OFFLINE_RETRY=<ms>: recognised after the two address options and before the slot scan, so it
// never applies a carried PLC number again. A value the file cannot mean is logged with its line
// and leaves the setting as it was; one beyond an hour is clamped to an hour.
TEST_F(ConfigFileTest, OfflineRetryLines) {
    const std::string refused = "wants 0 to 3600000 milliseconds, line ignored !";
    // A whole file's text, the offlineRetryMs that the read must return, and the full log it must
    // produce.
    struct Case {
        std::string file;
        uint32_t offlineRetryMs;
        Strings log;
    };
    // Builds the refusal message for the given line number of ravUDE01.int.
    const auto Refused = [&](int line) {
        return "RavUDE : File ravUDE01.int, line " + std::to_string(line) +
               ": OFFLINE_RETRY=<ms> " + refused;
    };
    // Spaces inside the number are dropped ("2 50" gives 250) and leading zeros are allowed; 0
    // turns the retry off; anything above 3600000, even a number too big for any integer type, is
    // clamped with its own log line; a sign, an empty value, a unit, hex, a second '=', a ':' or a
    // prefix on the key is refused; a later bad line keeps the earlier value, while a later 0
    // replaces it.
    const Case cases[] = {
        {"OFFLINE_RETRY=5000\n", 5000, {"RAVUDE: Set offline retry to 5000 ms"}},
        {" OFFLINE_RETRY = 2 50 \r\n", 250, {"RAVUDE: Set offline retry to 250 ms"}},
        {"\tOFFLINE_RETRY=007", 7, {"RAVUDE: Set offline retry to 7 ms"}},
        {"OFFLINE_RETRY=0\n", 0, {"RAVUDE: Set offline retry off"}},
        {"OFFLINE_RETRY=3600000\n", 3600000, {"RAVUDE: Set offline retry to 3600000 ms"}},
        {"OFFLINE_RETRY=3600001\n",
         3600000,
         {"RavUDE : File ravUDE01.int, line 1: OFFLINE_RETRY above 3600000 ms, set to 3600000 "
          "ms !"}},
        {"OFFLINE_RETRY=99999999999999999999999\n",
         3600000,
         {"RavUDE : File ravUDE01.int, line 1: OFFLINE_RETRY above 3600000 ms, set to 3600000 "
          "ms !"}},
        {"OFFLINE_RETRY=-5\n", 0, {Refused(1)}},
        {"OFFLINE_RETRY=+5\n", 0, {Refused(1)}},
        {"OFFLINE_RETRY=\n", 0, {Refused(1)}},
        {"OFFLINE_RETRY\n", 0, {Refused(1)}},
        {"OFFLINE_RETRY=5s\n", 0, {Refused(1)}},
        {"OFFLINE_RETRY=0x10\n", 0, {Refused(1)}},
        {"OFFLINE_RETRY=5=3\n", 0, {Refused(1)}},
        {"OFFLINE_RETRY:5000\n", 0, {Refused(1)}},
        {"MY_OFFLINE_RETRY=5000\n", 0, {Refused(1)}},
        {"offline_retry=5000\n", 0, {}},  // keys are upper case: a slot line that applies nothing
        {"LONG_DB=YES OFFLINE_RETRY=5000\n", 0, {"RAVUDE: Set long DB to YES (4 digits)"}},
        {"OFFLINE_RETRY=5000\nOFFLINE_RETRY=later\n",
         5000,
         {"RAVUDE: Set offline retry to 5000 ms", Refused(2)}},
        {"OFFLINE_RETRY=5000\nOFFLINE_RETRY=0\n",
         0,
         {"RAVUDE: Set offline retry to 5000 ms", "RAVUDE: Set offline retry off"}},
        {"3=4\nOFFLINE_RETRY=5000\n",
         5000,
         {"RavUDE: Set Plc 3 to Slot # 4", "RAVUDE: Set offline retry to 5000 ms"}},
        {"3=4\nOFFLINE_RETRY=x\n", 0, {"RavUDE: Set Plc 3 to Slot # 4", Refused(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        ResetStations(context);
        fakes::ClearCalls();
        // The retry setting comes back in the returned options rather than being stored in the
        // context.
        EXPECT_EQ(Read(c.file).offlineRetryMs, c.offlineRetryMs);
        EXPECT_EQ(fakes::LogLines(), c.log);
    }
    fakes::ClearCalls();
    // Instance 2 has no file, so its options carry 0, which means off.
    EXPECT_EQ(ReadConfigFile(context, 2).offlineRetryMs, 0u);  // no file: off
}

TEST_F(ConfigFileTest, ScanValuesCarryFromLineToLine) {
    // The second line parses to nothing and applies PLC 3, slot 2 again from the values the first
    // line left.
    Read("3=2\nhello\n");
    EXPECT_EQ(fakes::LogLines(),
              (Strings{"RavUDE: Set Plc 3 to Slot # 2", "RavUDE: Set Plc 3 to Slot # 2"}));

    ResetStations(context);
    fakes::ClearCalls();
    // A bare number sets a new PLC but keeps the slot carried from the line before, so PLC 7 also
    // gets slot 5.
    Read("3=5\n7\n");
    ExpectSlots({{3, 5}, {7, 5}});

    ResetStations(context);
    fakes::ClearCalls();
    Read("hello\n7\n");  // nothing before a PLC number; then slot 99 for it
    ExpectSlots({{7, 99}});
    EXPECT_EQ(fakes::LogLines(), Strings{"RavUDE: Set Plc 7 to Slot # 99"});
}

TEST_F(ConfigFileTest, CommentsAnywhereAndEveryKindOfLineInOneFile) {
    Read(
        "// slots of the line\n"
        ";old=1\n"
        "1=3\n"
        "//2=9\n"
        "  LONG_DB  =  YES\n"
        "; FLOAT_ODD_ADDRESS=YES\n"
        "FLOAT_ODD_ADDRESS = YES\n"
        "2=4");
    // The ';' and '//' lines are skipped, even the one that holds a valid slot line; spaces around
    // '=' do not stop a key; the last line needs no line end, and the log follows file order.
    ExpectSlots({{1, 3}, {2, 4}});
    EXPECT_EQ(context.longDb, 1);
    EXPECT_EQ(context.floatOddAddress, 1);
    EXPECT_EQ(fakes::LogLines(),
              (Strings{"RavUDE: Set Plc 1 to Slot # 3", "RAVUDE: Set long DB to YES (4 digits)",
                       "RAVUDE : Odd address are allowed for float tags",
                       "RavUDE: Set Plc 2 to Slot # 4"}));
}

// A flag that one read set is cleared at the start of the next read, so a later file without the
// key turns it off again.
TEST_F(ConfigFileTest, FlagsAreClearedByEveryRead) {
    Read("LONG_DB=YES\nFLOAT_ODD_ADDRESS=YES\n");
    ASSERT_EQ(context.longDb, 1);
    Read("LONG_DB=NO\n");
    EXPECT_EQ(context.longDb, 0);
    EXPECT_EQ(context.floatOddAddress, 0);
}

// A line holds at most 135 characters with its line end. A longer one is skipped whole with one
// log line; neither its head nor its tail is applied.
TEST_F(ConfigFileTest, OverLongLineIsSkippedWholeAndLogged) {
    const std::string longest = "5=4" + std::string(131, ' ') + "\n";  // 135 characters
    ASSERT_EQ(longest.size(), 135u);
    const std::string tooLong = "8=6" + std::string(132, ' ') + "9=7\n";  // 139 characters
    const std::string oneOver = "6=1" + std::string(132, ' ') + "\n";     // 136 characters
    Read("// first\n" + longest + tooLong + oneOver + "2=3\n" + "// " + std::string(300, 'c') +
         "\n" + std::string(500, '1') + "=1");
    ExpectSlots({{5, 4}, {2, 3}});
    EXPECT_EQ(
        fakes::LogLines(),
        (Strings{"RavUDE: Set Plc 5 to Slot # 4",
                 "RavUDE : File ravUDE01.int, line 3 longer than 135 characters, line ignored !",
                 "RavUDE : File ravUDE01.int, line 4 longer than 135 characters, line ignored !",
                 "RavUDE: Set Plc 2 to Slot # 3",
                 "RavUDE : File ravUDE01.int, line 7 longer than 135 characters, line ignored !"}));
}

// Lines that start with ';' or '//' are skipped, but a single '/' is not; each returned line keeps
// its '\n'.
TEST_F(ConfigFileTest, NextConfigLineSkipsCommentsAndReportsTheEnd) {
    WriteFile("lines.int", ";a\n//b\nc\n/d\n;e");
    FILE* stream = std::fopen("lines.int", "r");
    ASSERT_NE(stream, nullptr);
    // The count starts at 0 and advances for every line read, comments included.
    ConfigFile file{stream, "lines.int", 0};
    char line[kConfigLineSize];
    ASSERT_TRUE(NextConfigLine(file, line));
    EXPECT_STREQ(line, "c\n");
    ASSERT_TRUE(NextConfigLine(file, line));
    EXPECT_STREQ(line, "/d\n");
    EXPECT_FALSE(NextConfigLine(file, line));
    // Asking again after the end still reports false and leaves the count at 5, the number of
    // lines in the file.
    EXPECT_FALSE(NextConfigLine(file, line));
    EXPECT_EQ(file.lineNumber, 5);
    std::fclose(stream);
}

}  // namespace
