// The command line: commands, their arguments, and which options apply where.
#include <gtest/gtest.h>

#include "commands/command_line.h"

namespace {

using namespace zelhost;

// Turns the literal words into the vector of strings that ParseCommandLine takes.
ParsedCommandLine Parse(std::initializer_list<const char*> words) {
    return ParseCommandLine(std::vector<std::string>(words.begin(), words.end()));
}

// --module comes before the command and the rest after it. --cycles=3 shows the joined form, and
// the others take their value from the next word.
TEST(CommandLine, TakesOptionsBeforeAndAfterTheCommand) {
    const auto parsed = Parse({"--module", "m.so", "poll", "plant.tags", "--cycles=3", "--interval",
                               "250", "--instance", "7", "--format", "json"});
    ASSERT_EQ(parsed.error, "");
    const Options& o = parsed.options;
    EXPECT_EQ(o.command, Command::Poll);
    // Only positional words end up in arguments; options and their values do not.
    EXPECT_EQ(o.arguments, std::vector<std::string>{"plant.tags"});
    EXPECT_EQ(o.modulePath, "m.so");
    EXPECT_EQ(o.cycles, 3);
    EXPECT_EQ(o.intervalMs, 250);
    EXPECT_EQ(o.instance, 7);
    EXPECT_EQ(o.format, OutputFormat::Json);
}

// "-5" is taken as a value, not an option. After "--" even "--7" is a value, while --type before
// "--" is still parsed as an option.
TEST(CommandLine, WriteTakesNegativeValuesAndValuesAfterDoubleDash) {
    const auto parsed = Parse({"write", "01DW0100020", "-5", "--type", "int16", "--", "--7"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.arguments, (std::vector<std::string>{"01DW0100020", "-5", "--7"}));
    EXPECT_EQ(parsed.options.type, ValueType::Int16);
}

// One refused command line and the exact error text it must produce.
struct BadCommandLine {
    std::vector<const char*> words;
    const char* error;
};

class CommandLineFault : public testing::TestWithParam<BadCommandLine> {};

// The whole error text is compared, so any change in wording fails the case. A line that parses
// leaves the error empty.
TEST_P(CommandLineFault, IsRefusedWithAReason) {
    const auto& words = GetParam().words;
    EXPECT_EQ(ParseCommandLine(std::vector<std::string>(words.begin(), words.end())).error,
              GetParam().error);
}

// These cases cover unknown commands and options and missing values. They also cover ranges,
// options used with a command they do not apply to, options that need or exclude another, and
// wrong positional counts. The ranges show as refusals just outside them: --count 0, --interval -1
// (upper limit 3600000 ms, one hour), --port 65410 and --answer-delay 60001.
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandLineFault,
    testing::Values(
        BadCommandLine{{"frobnicate"}, "unknown command 'frobnicate'"},
        BadCommandLine{{"--log", "x"}, "no command given"},
        BadCommandLine{{"check"}, "usage: zelhost check TAGFILE"},
        BadCommandLine{{"write", "01DW0100020"},
                       "usage: zelhost write ADDRESS VALUE... [--type T]"},
        BadCommandLine{{"read", "a", "b"}, "usage: zelhost read ADDRESS [--type T] [--count N]"},
        BadCommandLine{{"read", "a", "--colour"}, "unknown option --colour"},
        BadCommandLine{{"read", "a", "--type"}, "--type needs a value"},
        BadCommandLine{
            {"read", "a", "--type", "real"},
            "unknown type 'real' (types: bit, byte, word, int16, int32, uint32, float, string)"},
        BadCommandLine{{"read", "a", "--count", "0"},
                       "--count needs a whole number from 1 to 65535, not '0'"},
        BadCommandLine{{"poll", "t", "--cycles", "0"},
                       "--cycles needs a whole number of 1 or more, not '0'"},
        BadCommandLine{{"poll", "t", "--interval", "-1"},
                       "--interval needs milliseconds from 0 to 3600000, not '-1'"},
        BadCommandLine{{"check", "t", "--instance", "x1"},
                       "--instance needs a whole number, not 'x1'"},
        BadCommandLine{{"check", "t", "--format", "xml"}, "--format is text or json, not 'xml'"},
        BadCommandLine{{"check", "t", "--count", "2"}, "--count does not apply to check"},
        BadCommandLine{{"describe", "--instance", "2"}, "--instance does not apply to describe"},
        BadCommandLine{{"check", "t", "--timestamps=yes"}, "--timestamps takes no value"},
        BadCommandLine{{"poll", "t", "--append"}, "--append goes with --record FILE"},
        BadCommandLine{{"poll", "t", "--record", "r.csv", "--append", "--force"},
                       "--append and --force exclude each other"},
        BadCommandLine{{"read", "a", "--record", "r.csv"}, "--record does not apply to read"},
        BadCommandLine{{"plot", "r.csv", "--interval", "5"}, "--interval does not apply to plot"},
        BadCommandLine{{"plot", "r.csv", "--module", "m.so"}, "--module does not apply to plot"},
        BadCommandLine{{"plot", "r.csv", "--tags", "a,,b"},
                       "--tags needs tag names separated by commas, not 'a,,b'"},
        BadCommandLine{{"plot"},
                       "usage: zelhost plot FILE.csv [--tags NAME,...] [--output FILE.svg]"},
        BadCommandLine{{"read", "a", "--link", "tcp"}, "--link is sim or ethernet, not 'tcp'"},
        BadCommandLine{{"read", "a", "--stations", "m.txt", "--link", "sim"},
                       "--stations goes with --link ethernet"},
        BadCommandLine{{"read", "a", "--stations="}, "--stations needs a file name"},
        BadCommandLine{{"poll", "t", "--sim", "p.sim", "--link", "ethernet"},
                       "--sim goes with --link sim (the Ethernet library reaches the PLCs of its "
                       "station map)"},
        BadCommandLine{{"poll", "t", "--sim", "p.sim", "--stations", "m.txt"},
                       "--sim goes with --link sim (the Ethernet library reaches the PLCs of its "
                       "station map)"},
        BadCommandLine{{"serve", "--port", "65410"},
                       "--port needs a port from 0 to 65409 (PLC n listens on it + n), not "
                       "'65410'"},
        BadCommandLine{{"serve", "--port", "-1"},
                       "--port needs a port from 0 to 65409 (PLC n listens on it + n), not '-1'"},
        BadCommandLine{{"serve", "--port", "ten"},
                       "--port needs a port from 0 to 65409 (PLC n listens on it + n), not "
                       "'ten'"},
        BadCommandLine{{"read", "a", "--port", "0"}, "--port does not apply to read"},
        BadCommandLine{{"poll", "t", "--write-map", "m.txt"}, "--write-map does not apply to poll"},
        BadCommandLine{{"serve", "--answer-delay", "60001"},
                       "--answer-delay needs milliseconds from 0 to 60000, not '60001'"},
        BadCommandLine{{"serve", "--answer-delay", "-5"},
                       "--answer-delay needs milliseconds from 0 to 60000, not '-5'"},
        BadCommandLine{{"read", "a", "--answer-delay", "5"},
                       "--answer-delay does not apply to read"},
        BadCommandLine{{"serve", "a.sim", "b.sim"},
                       "usage: zelhost serve [PLANT] [--port BASE] [--bind ADDRESS] "
                       "[--write-map FILE] [--answer-delay MS]"}));

// With no link option the link is Simulated. --stations alone implies Ethernet, and stationsPath
// is set only when --stations is given.
TEST(CommandLine, ChoosesThePlcLink) {
    struct Case {
        std::vector<const char*> words;
        PlcLink link;
        std::optional<std::string> stations;
    };
    const Case cases[] = {
        {{"read", "a"}, PlcLink::Simulated, std::nullopt},
        {{"read", "a", "--link", "sim", "--sim", "p.sim"}, PlcLink::Simulated, std::nullopt},
        {{"read", "a", "--link", "ethernet"}, PlcLink::Ethernet, std::nullopt},
        {{"poll", "t", "--stations", "m.txt"}, PlcLink::Ethernet, "m.txt"},
        {{"poll", "t", "--link=ethernet", "--stations=m.txt"}, PlcLink::Ethernet, "m.txt"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> words(c.words.begin(), c.words.end());
        // On a failure, the trace prints the words of the failing case.
        SCOPED_TRACE(testing::PrintToString(words));
        const auto parsed = ParseCommandLine(words);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.Link(), c.link);
        EXPECT_EQ(parsed.options.stationsPath, c.stations);
    }
}

// A bare serve uses port 10200 and binds 127.0.0.1. It writes no map, adds no answer delay and
// does not trace.
TEST(CommandLine, ServeTakesItsPortAddressAndMapFile) {
    const auto plain = Parse({"serve"});
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.options.command, Command::Serve);
    EXPECT_EQ(plain.options.servePort, 10200);
    EXPECT_EQ(plain.options.serveAddress, "127.0.0.1");
    EXPECT_FALSE(plain.options.mapOutPath);

    const auto chosen =
        Parse({"serve", "plant.sim", "--port", "0", "--bind", "0.0.0.0", "--write-map", "map.txt"});
    ASSERT_EQ(chosen.error, "");
    EXPECT_EQ(chosen.options.arguments, std::vector<std::string>{"plant.sim"});
    EXPECT_EQ(chosen.options.servePort, 0);
    EXPECT_EQ(chosen.options.serveAddress, "0.0.0.0");
    EXPECT_EQ(chosen.options.mapOutPath, "map.txt");
    // 65409 is the highest port accepted, one below the refused 65410.
    EXPECT_EQ(Parse({"serve", "--port", "65409"}).options.servePort, 65409);
    EXPECT_EQ(plain.options.answerDelayMs, 0);
    EXPECT_FALSE(plain.options.trace);
    const auto slow = Parse({"serve", "--answer-delay", "5", "--trace"});
    ASSERT_EQ(slow.error, "");
    EXPECT_EQ(slow.options.answerDelayMs, 5);
    EXPECT_TRUE(slow.options.trace);
}

// --tags is split at its commas in order, and --output=- keeps "-" as the path.
TEST(CommandLine, PollRecordsAndPlotDrawsChosenTags) {
    const auto poll = Parse({"poll", "t.tags", "--record", "run.csv", "--append"});
    ASSERT_EQ(poll.error, "");
    EXPECT_EQ(poll.options.recordPath, "run.csv");
    EXPECT_TRUE(poll.options.recordAppend);
    EXPECT_FALSE(poll.options.recordForce);

    const auto plot = Parse({"plot", "run.csv", "--tags", "level,pump_speed", "--output=-"});
    ASSERT_EQ(plot.error, "");
    EXPECT_EQ(plot.options.command, Command::Plot);
    EXPECT_EQ(plot.options.plotTags, (std::vector<std::string>{"level", "pump_speed"}));
    EXPECT_EQ(plot.options.outputPath, "-");
}

// --help wins even over --bogus, which alone would be refused as an unknown option.
TEST(CommandLine, HelpWinsOverEverythingElse) {
    EXPECT_EQ(Parse({"read", "--bogus", "--help"}).options.command, Command::Help);
}

}  // namespace
