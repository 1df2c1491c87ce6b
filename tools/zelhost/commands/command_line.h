// zelhost's command line: a command, its arguments, and options anywhere after the program
// name, as "--name VALUE" or "--name=VALUE".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/plc_library.h"
#include "soft_plc/serve_defaults.h"
#include "tags/value_type.h"

namespace zelhost {

enum class Command { Help, Version, Describe, Check, Read, Write, Poll, Plot, Serve };
enum class OutputFormat { Text, Json };

struct Options {
    Command command = Command::Help;
    std::vector<std::string> arguments;  // after the command: tag file, address, values

    std::optional<std::string> modulePath;
    std::optional<std::string> simPath;
    std::optional<PlcLink> link;              // none: ethernet with --stations, else sim
    std::optional<std::string> stationsPath;  // the Ethernet library's station map
    std::optional<std::string> logPath;
    OutputFormat format = OutputFormat::Text;
    bool timestamps = false;
    bool trace = false;  // the PLC library's calls in the log

    // The instance, as poll starts it (check, read and write start it the same way).
    int32_t instance = 1;
    int32_t startValue = 1;
    int32_t readTimeout = 100;  // 10 ms units

    std::optional<ValueType> type;  // read, write
    int count = 1;                  // read
    int intervalMs = 1000;          // poll
    std::optional<int> cycles;      // poll; none: until Ctrl-C

    std::optional<std::string> recordPath;  // poll: the CSV record
    bool recordAppend = false;              // poll: add to an existing record
    bool recordForce = false;               // poll: replace an existing record

    std::vector<std::string> plotTags;      // plot; empty: every tag
    std::optional<std::string> outputPath;  // plot; none: the record's name with .svg

    int servePort = softplc::kDefaultBasePort;  // serve: PLC n on this + n; 0: free ports
    std::string serveAddress = softplc::kDefaultServeAddress;  // serve
    std::optional<std::string> mapOutPath;  // serve: the station map also to this file
    int answerDelayMs = 0;                  // serve: each answer held back this long

    PlcLink Link() const {
        return link.value_or(stationsPath ? PlcLink::Ethernet : PlcLink::Simulated);
    }
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // empty when the command line is good
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Built once from the commands' table and the defaults.
const std::string& UsageText();

}  // namespace zelhost
