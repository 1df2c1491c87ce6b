/*
 * Turns the words after the program name into an Options value and an error message, and builds
 * the usage text. Help and version are looked for first; if neither is found, the words are sorted
 * into one command, its options and its positional arguments. Each option is then applied through
 * its table entry, which carries a mask of the commands it applies to and a setter that converts
 * and stores the value. Cross-option checks and the command's argument count follow, and the first
 * failure is the error returned. The usage text is built from the same command table, so its
 * synopses and the usage errors always agree.
 */
#include "commands/command_line.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "tags/tag_list.h"

namespace zelhost {

namespace {

// Which commands take which option.
enum : unsigned {
    // Each command has one bit, and an option's commands mask ORs the bits of the commands it
    // applies to. kAll leaves out plot and serve, so the general options are refused for those
    // two; only --trace adds kServe.
    kDescribe = 1u << 0,
    kCheck = 1u << 1,
    kRead = 1u << 2,
    kWrite = 1u << 3,
    kPoll = 1u << 4,
    kPlot = 1u << 5,
    kServe = 1u << 6,
    kAll = kDescribe | kCheck | kRead | kWrite | kPoll,
    kInstance = kCheck | kRead | kWrite | kPoll,
};

// bit must equal the command's enum bit. The argument bounds are checked after options are
// applied, and the synopsis doubles as the usage error.
struct CommandEntry {
    const char* name;
    Command command;
    unsigned bit;
    size_t minArguments;
    size_t maxArguments;
    const char* synopsis;
    const char* summary;  // for the usage text; lines end with '\n'
};

// Write takes this as its upper bound, so any number of values past the address is allowed.
constexpr size_t kMany = std::numeric_limits<size_t>::max();

// The order of this table is the order of the usage text. Serve takes zero or one argument, the
// plant.
constexpr CommandEntry kCommands[] = {
    {"describe", Command::Describe, kDescribe, 0, 0, "describe",
     "driver code, device name and banner\n"},
    {"check", Command::Check, kCheck, 1, 1, "check TAGFILE",
     "define every tag of the list; report each refusal\n"},
    {"read", Command::Read, kRead, 1, 1, "read ADDRESS [--type T] [--count N]",
     "read one tag once\n"},
    {"write", Command::Write, kWrite, 2, kMany, "write ADDRESS VALUE... [--type T]",
     "write one tag once (several values: a block)\n"},
    {"poll", Command::Poll, kPoll, 1, 1,
     "poll TAGFILE [--interval MS] [--cycles N] [--record FILE.csv [--append|--force]]",
     "read the tags cyclically until Ctrl-C or N cycles\n"},
    {"plot", Command::Plot, kPlot, 1, 1, "plot FILE.csv [--tags NAME,...] [--output FILE.svg]",
     "draw a record of poll as a trend chart (SVG)\n"},
    {"serve", Command::Serve, kServe, 0, 1,
     "serve [PLANT] [--port BASE] [--bind ADDRESS] [--write-map FILE] [--answer-delay MS]",
     "serve the plant's PLCs over ISO-on-TCP (S7comm), PLC n\n"
     "on port BASE + n, until Ctrl-C; prints the station map\n"},
};

bool ParseInt32(std::string_view text, int32_t& value) {
    // The whole text must parse: from_chars takes no leading '+' or spaces, so "12abc" fails on
    // the end check and an overflow fails on the error code. "-5" parses. Empty text is refused
    // explicitly.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "a,b,c": the names in order; an empty name is an error.
std::string ParseTagNames(std::string_view text, std::vector<std::string>& names) {
    // The text is parsed by a walk over its commas. "a,b" gives {a, b}, while "a,,b", "a," and ""
    // each meet an empty name and fail. On the last name comma is npos, and substr clamps the
    // length to the rest of the text.
    names.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string_view name = text.substr(start, comma - start);
        if (name.empty())
            return "--tags needs tag names separated by commas, not '" + std::string(text) + "'";
        names.emplace_back(name);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
}

std::string Needs(std::string_view name, const std::string& what, const std::string& value) {
    // Needs("--cycles", "a whole number of 1 or more", "0") gives "--cycles needs a whole number
    // of 1 or more, not '0'".
    return std::string(name) + " needs " + what + ", not '" + value + "'";
}

// Applies one option's value; returns an error message or nothing.
using Setter = std::string (*)(std::string_view name, const std::string& value, Options& options);

// Member is a pointer to a member of Options, so each instantiation is a plain function that fits
// Setter. SetText accepts an empty value.
template <auto Member>
std::string SetText(std::string_view, const std::string& value, Options& options) {
    options.*Member = value;
    return {};
}

template <auto Member>
std::string SetFileName(std::string_view name, const std::string& value, Options& options) {
    // "--record=" is refused here, unlike a SetText option.
    if (value.empty()) return std::string(name) + " needs a file name";
    options.*Member = value;
    return {};
}

template <auto Member>
std::string SetFlag(std::string_view, const std::string&, Options& options) {
    options.*Member = true;
    return {};
}

// A value that fails to parse yields the "needs a whole number" message.
template <auto Member>
std::string SetWholeNumber(std::string_view name, const std::string& value, Options& options) {
    return ParseInt32(value, options.*Member) ? std::string()
                                              : Needs(name, "a whole number", value);
}

struct OptionEntry {
    const char* name;
    unsigned commands;
    bool takesValue;
    Setter set;
};

// Lookup is by exact name, with no abbreviations, so no two entries may share a name.
const OptionEntry kOptions[] = {
    {"--module", kAll, true, SetText<&Options::modulePath>},
    {"--sim", kAll, true, SetText<&Options::simPath>},
    {"--link", kAll, true,
     [](std::string_view, const std::string& value, Options& options) -> std::string {
         if (value == "sim") {
             options.link = PlcLink::Simulated;
         } else if (value == "ethernet") {
             options.link = PlcLink::Ethernet;
         } else {
             return "--link is sim or ethernet, not '" + value + "'";
         }
         return {};
     }},
    {"--stations", kAll, true, SetFileName<&Options::stationsPath>},
    {"--log", kAll, true, SetText<&Options::logPath>},
    {"--format", kAll, true,
     [](std::string_view, const std::string& value, Options& options) -> std::string {
         if (value == "json") {
             options.format = OutputFormat::Json;
         } else if (value == "text") {
             options.format = OutputFormat::Text;
         } else {
             return "--format is text or json, not '" + value + "'";
         }
         return {};
     }},
    {"--timestamps", kAll, false, SetFlag<&Options::timestamps>},
    {"--trace", kAll | kServe, false, SetFlag<&Options::trace>},
    {"--instance", kInstance, true, SetWholeNumber<&Options::instance>},
    {"--start-value", kInstance, true, SetWholeNumber<&Options::startValue>},
    {"--timeout", kInstance, true,
     [](std::string_view name, const std::string& value, Options& options) -> std::string {
         if (ParseInt32(value, options.readTimeout)) return {};
         return Needs(name, "a whole number (10 ms units)", value);
     }},
    {"--type", kRead | kWrite, true,
     [](std::string_view, const std::string& value, Options& options) -> std::string {
         // type is assigned even when the name is unknown; the check right after turns that into
         // the error.
         options.type = TypeFromName(value);
         if (options.type) return {};
         return "unknown type '" + value + "' (types: " + TypeNameList() + ")";
     }},
    {"--count", kRead, true,
     [](std::string_view name, const std::string& value, Options& options) -> std::string {
         if (ParseCount(value, options.count)) return {};
         return Needs(name, "a whole number from 1 to " + std::to_string(kMaxElementCount), value);
     }},
    {"--interval", kPoll, true,
     [](std::string_view name, const std::string& value, Options& options) -> std::string {
         int32_t interval = 0;
         // 3600000 ms is one hour; 0 is allowed.
         if (!ParseInt32(value, interval) || interval < 0 || interval > 3600000) {
             return Needs(name, "milliseconds from 0 to 3600000", value);
         }
         options.intervalMs = interval;
         return {};
     }},
    {"--cycles", kPoll, true,
     [](std::string_view name, const std::string& value, Options& options) -> std::string {
         int32_t cycles = 0;
         if (!ParseInt32(value, cycles) || cycles < 1) {
             return Needs(name, "a whole number of 1 or more", value);
         }
         options.cycles = cycles;
         return {};
     }},
    {"--record", kPoll, true, SetFileName<&Options::recordPath>},
    {"--append", kPoll, false, SetFlag<&Options::recordAppend>},
    {"--force", kPoll, false, SetFlag<&Options::recordForce>},
    {"--tags", kPlot, true,
     [](std::string_view, const std::string& value, Options& options) {
         return ParseTagNames(value, options.plotTags);
     }},
    {"--output", kPlot, true, SetFileName<&Options::outputPath>},
    {"--port", kServe, true,
     [](std::string_view name, const std::string& value, Options& options) -> std::string {
         int32_t port = 0;
         // The upper bound keeps BASE + 126 within 65535.
         if (!ParseInt32(value, port) || port < 0 || port > 65535 - 126) {
             return Needs(name, "a port from 0 to 65409 (PLC n listens on it + n)", value);
         }
         options.servePort = port;
         return {};
     }},
    {"--bind", kServe, true, SetText<&Options::serveAddress>},
    {"--write-map", kServe, true, SetFileName<&Options::mapOutPath>},
    {"--answer-delay", kServe, true,
     [](std::string_view name, const std::string& value, Options& options) -> std::string {
         int32_t delay = 0;
         // The range is 0 to 60000 ms, that is up to one minute.
         if (!ParseInt32(value, delay) || delay < 0 || delay > 60000) {
             return Needs(name, "milliseconds from 0 to 60000", value);
         }
         options.answerDelayMs = delay;
         return {};
     }},
};

// value is empty for flags.
struct GivenOption {
    const OptionEntry* entry;
    std::string value;
};

// What the words say before they are checked against each other.
struct Words {
    const CommandEntry* command = nullptr;
    std::vector<GivenOption> options;
    std::vector<std::string> arguments;
};

// --help and --version win wherever they stand before "--".
std::optional<Command> HelpOrVersion(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // Anything after "--" is an argument, even "--help". Before it, "--help" wins even where
        // it would be an option's value, as in "--log --help".
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") return Command::Help;
        if (argument == "--version") return Command::Version;
    }
    return std::nullopt;
}

// The table is searched linearly for the first exact name match, giving nullptr when there is
// none; it serves both tables because both entry types have a name.
template <typename Entry, size_t N>
const Entry* FindByName(const Entry (&table)[N], std::string_view name) {
    for (const Entry& entry : table) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// The option at arguments[i], "--name" or "--name=value"; a separate value moves i on.
std::string ReadOption(const std::vector<std::string>& arguments, size_t& i, Words& words) {
    const std::string& argument = arguments[i];
    // The name ends at the first '=', and everything after it, including any further '=', is the
    // value. "--log=" gives an empty value. A separate value is taken as it stands, even "--x".
    const size_t equals = argument.find('=');
    const std::string_view name = std::string_view(argument).substr(0, equals);
    const OptionEntry* entry = FindByName(kOptions, name);
    if (entry == nullptr) return "unknown option " + std::string(name);
    std::string value;
    if (equals != std::string::npos) {
        if (!entry->takesValue) return std::string(name) + " takes no value";
        value = argument.substr(equals + 1);
    } else if (entry->takesValue) {
        if (i + 1 >= arguments.size()) return std::string(name) + " needs a value";
        value = arguments[++i];
    }
    words.options.push_back({entry, value});
    return {};
}

// Sorts the words into the command, its options and its arguments.
std::string ReadWords(const std::vector<std::string>& arguments, Words& words) {
    bool optionsEnded = false;  // after "--" every argument is positional
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            std::string error = ReadOption(arguments, i, words);
            if (!error.empty()) return error;
        } else if (words.command == nullptr) {
            words.command = FindByName(kCommands, argument);
            if (words.command == nullptr) return "unknown command '" + argument + "'";
        } else {
            words.arguments.push_back(argument);
        }
    }
    return words.command == nullptr ? "no command given" : std::string();
}

std::string ApplyOptions(const Words& words, Options& options) {
    // Options are applied in the order given. A repeated option's later value replaces the earlier
    // one, and --tags clears its list first. The first error stops the loop. words.command is
    // non-null here, because ReadWords failed otherwise.
    for (const GivenOption& option : words.options) {
        if ((option.entry->commands & words.command->bit) == 0)
            return std::string(option.entry->name) + " does not apply to " + words.command->name;
        std::string error = option.entry->set(option.entry->name, option.value, options);
        if (!error.empty()) return error;
    }
    return {};
}

std::string CheckRecordOptions(const Options& options) {
    // With both flags given and no --record, the message names --append.
    if ((options.recordAppend || options.recordForce) && !options.recordPath)
        return std::string(options.recordAppend ? "--append" : "--force") +
               " goes with --record FILE";
    if (options.recordAppend && options.recordForce)
        return "--append and --force exclude each other";
    return {};
}

// The simulated library's plant and the Ethernet library's station map exclude each other.
std::string CheckLinkOptions(const Options& options) {
    // The test uses options.Link(), not only what --link said.
    if (options.stationsPath && options.Link() == PlcLink::Simulated)
        return "--stations goes with --link ethernet";
    if (options.simPath && options.Link() == PlcLink::Ethernet)
        return "--sim goes with --link sim (the Ethernet library reaches the PLCs of its "
               "station map)";
    return {};
}

std::string CheckArgumentCount(const CommandEntry& command, size_t count) {
    // For example, read with two arguments gives "usage: zelhost read ADDRESS [--type T] [--count
    // N]".
    if (count >= command.minArguments && count <= command.maxArguments) return {};
    return std::string("usage: zelhost ") + command.synopsis;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    Options& options = parsed.options;
    // Help or version returns with no error, and no other word is checked.
    if (const std::optional<Command> early = HelpOrVersion(arguments)) {
        options.command = *early;
        return parsed;
    }
    Words words;
    parsed.error = ReadWords(arguments, words);
    if (!parsed.error.empty()) return parsed;
    // The command and arguments are stored before the option checks, so they are set even when an
    // error is returned. Each later check runs only while there is no error, so only the first is
    // reported.
    options.command = words.command->command;
    options.arguments = std::move(words.arguments);
    parsed.error = ApplyOptions(words, options);
    if (parsed.error.empty()) parsed.error = CheckRecordOptions(options);
    if (parsed.error.empty()) parsed.error = CheckLinkOptions(options);
    if (parsed.error.empty())
        parsed.error = CheckArgumentCount(*words.command, options.arguments.size());
    return parsed;
}

namespace {

// Summaries start at this column, counted from the line start including the two-space indent.
constexpr size_t kSummaryColumn = 35;

// Each command's synopsis, its summary beside it or, when the synopsis is longer, below it.
std::string CommandsText() {
    std::string text = "Commands:\n";
    for (const CommandEntry& command : kCommands) {
        std::string line = std::string("  ") + command.synopsis;
        std::string_view summary = command.summary;
        // For example, "  describe" is padded to 35 characters and its summary appended. The poll
        // synopsis is longer than the column, so it gets its own line and the summary is padded
        // below it. Each '\n'-ended piece of serve's summary goes on its own line at the column.
        while (!summary.empty()) {
            if (line.size() >= kSummaryColumn) {
                text += line + "\n";
                line.clear();
            }
            line.resize(kSummaryColumn, ' ');
            // Every summary piece must end with '\n': without it, find yields npos, end wraps to
            // 0, and the loop never advances.
            const size_t end = summary.find('\n') + 1;
            line += summary.substr(0, end);
            summary.remove_prefix(end);
            text += line;
            line.clear();
        }
    }
    return text;
}

}  // namespace

const std::string& UsageText() {
    // The text is built once, on the first call. The default port and bind address come from the
    // softplc constants, so the usage text follows them.
    static const std::string text = std::string(R"(usage: zelhost COMMAND [ARGUMENTS] [OPTIONS]

Loads the zelmpi driver module and drives it as the SCADA host does, against simulated PLCs
or, through the Ethernet PLC library, real S7 PLCs (or soft PLCs) over ISO-on-TCP.

)") + CommandsText() + "\n" + R"(Options:
  --module PATH      the driver module (default: zelmpi next to zelhost, or the build's)
  --sim FILE         the simulated PLCs (default: the demo plant)
  --link L           the PLC library: sim (simulated PLCs, default) or ethernet (S7 PLCs
                     over ISO-on-TCP; docs/ethernet-plcs.md)
  --stations FILE    the Ethernet library's station map (implies --link ethernet; default:
                     $ZELMPI_STATIONS, or w95_s7_stations.txt beside the library)
  --log FILE         append the module's log to FILE instead of standard error
  --format json      machine-readable output (poll: one JSON object a cycle)
  --timestamps       prefix each log line with the time of day
  --trace            log each call of the PLC library, where it happens; serve: each
                     connection refused or closed by the soft PLCs
  --instance N       instance number; selects the file ravUDE<NN>.int (default 1)
  --start-value V    start value of OP_INIT; 0 leaves the instance unstarted (default 1)
  --timeout T        COM port read time-out of OP_INIT, 10 ms units (default 100)
  --type T           bit, byte, word, int16, int32, uint32, float, string
                     (default: what the address names)
  --count N          elements to read as one block (default 1)
  --interval MS      time from one poll cycle to the next (default 1000)
  --cycles N         stop after N cycles (default: run until Ctrl-C)
  --record FILE.csv  poll: one CSV row a cycle (time, values, results); an existing file
                     needs --append (add rows) or --force (start afresh)
  --tags A,B         plot: only these tags (default: every tag of the record)
  --output FILE.svg  plot: where the chart goes (default: the record's name with .svg;
                     - for standard output)
  --port BASE        serve: PLC n listens on BASE + n (default )" +
                                    std::to_string(softplc::kDefaultBasePort) + R"(; 0: free ports)
  --bind ADDRESS     serve: the IPv4 address to listen on (default )" +
                                    softplc::kDefaultServeAddress + R"()
  --write-map FILE   serve: write the station map to FILE as well
  --answer-delay MS  serve: hold each read's and write's answer back MS milliseconds, as a
                     CPU's scan does (other connections are served meanwhile; default 0)

Exit status: 0 ok, 1 a tag refused or an access failed, 2 usage or input file error, or a
file or the output that cannot be written, 3 the module cannot be loaded or has no ZelMain.
)";
    return text;
}

}  // namespace zelhost
