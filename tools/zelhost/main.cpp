// zelhost: the host simulator. Loads the driver module at run time and drives it through
// ZelMain as the SCADA host does, against simulated PLCs or S7 PLCs over Ethernet.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "commands/command_line.h"
#include "commands/plot_command.h"
#include "commands/serve_command.h"
#include "commands/session.h"
#include "host/host.h"
#include "host/log_router.h"
#include "host/module_loader.h"
#include "host/plc_library.h"
#include "host/resources.h"
#include "host/simulation.h"
#include "host/stop_signals.h"
#include "tags/tag_list.h"
#include "tags/tag_list_file.h"
#include "zelmpi_version.h"

namespace {

using namespace zelhost;

// Reads and parses the tag list; reports "FILE:LINE: message" for each fault in it.
bool LoadTagList(const std::string& fileName, TagList& list) {
    std::string text;
    std::string problem;
    if (!ReadTagListFile(fileName, text, problem)) {
        ReportError(problem);
        return false;
    }
    list = ParseTagList(text);
    for (const TagListError& error : list.errors) {
        std::fprintf(stderr, "%s:%d: %s\n", fileName.c_str(), error.line, error.message.c_str());
    }
    return list.errors.empty();
}

// The commands that need no module: help, version, plot. Nothing when the command needs one.
std::optional<int> RunWithoutModule(const Options& options) {
    switch (options.command) {
        case Command::Help:
            std::fputs(UsageText().c_str(), stdout);
            return kExitOk;
        case Command::Version:
            std::printf("zelhost %s\n", ZELMPI_VERSION);
            return kExitOk;
        case Command::Plot:
            return RunPlot(options);
        case Command::Serve:
            return RunServe(options);
        default:
            return std::nullopt;
    }
}

ZelMainFunction LoadModule(const Options& options) {
    const std::filesystem::path modulePath =
        options.modulePath ? std::filesystem::path(*options.modulePath) : DefaultModulePath();
    std::string error;
    bool missingEntry = false;
    const ZelMainFunction zelMain = LoadModuleEntry(modulePath, error, missingEntry);
    if (zelMain == nullptr) {
        ReportError(missingEntry
                        ? modulePath.string() + " is not a driver module: it has no ZelMain"
                        : "cannot load the driver module: " + error);
    }
    return zelMain;
}

bool SetUpLog(const Options& options, LogRouter& log) {
    std::string error;
    if (options.logPath && !log.UseFile(*options.logPath, error)) {
        ReportError(error);
        return false;
    }
    log.SetTimestamps(options.timestamps);
    log.SetTrace(options.trace);
    return true;
}

// The chosen PLC library, loaded before the module so that the module's imports bind to it.
bool LoadPlcLink(const Options& options) {
    if (options.stationsPath && !SetStationMapPath(*options.stationsPath)) {
        ReportError("cannot hand the station map " + *options.stationsPath +
                    " to the Ethernet PLC library");
        return false;
    }
    std::string error;
    if (!LoadPlcLibrary(options.Link(), std::nullopt, error)) {
        ReportError(error);
        return false;
    }
    return true;
}

// A bad station map is a fault in an input file like a bad tag list: refused before the module
// is loaded, rather than answered as an unreachable PLC at every access.
bool CheckStationMapFirst(const Options& options) {
    if (options.Link() != PlcLink::Ethernet) return true;
    std::string reason;
    if (CheckStationMap(options.stationsPath, reason)) return true;
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", reason.c_str());
    return false;
}

// Only reads and writes reach a PLC; a file named for the others is still checked. The
// Ethernet library reaches the PLCs of its station map instead.
bool SetUpSimulation(const Options& options) {
    if (options.Link() == PlcLink::Ethernet) return true;
    const bool reachesPlcs = options.command == Command::Read ||
                             options.command == Command::Write || options.command == Command::Poll;
    if (!reachesPlcs && !options.simPath) return true;
    const SimulationChoice simulation = LoadSimulation(options.simPath);
    if (!simulation.ok) {
        ReportError(simulation.error);
        return false;
    }
    if (!simulation.note.empty()) ReportError(simulation.note);
    return true;
}

int RunCommand(Session& session, const TagList& tags) {
    const Options& options = session.options;
    switch (options.command) {
        case Command::Describe:
            return RunDescribe(session);
        case Command::Check:
            return RunCheck(session, options.arguments[0], tags);
        case Command::Read:
            return RunRead(session);
        case Command::Write:
            return RunWrite(session);
        case Command::Poll:
            return RunPoll(session, options.arguments[0], tags);
        default:
            return kExitOk;
    }
}

// The module loaded, its log and the simulated PLCs set up, one instance driven by the
// command.
int RunWithModule(const Options& options, bool& workerStillRunning) {
    TagList tags;
    const bool usesTagList = options.command == Command::Check || options.command == Command::Poll;
    if (usesTagList && !LoadTagList(options.arguments[0], tags)) return kExitUsage;

    if (!LoadPlcLink(options)) return kExitModule;
    if (!CheckStationMapFirst(options)) return kExitUsage;
    const ZelMainFunction zelMain = LoadModule(options);
    if (zelMain == nullptr) return kExitModule;
    LogRouter log;
    if (!SetUpLog(options, log) || !SetUpSimulation(options)) return kExitUsage;

    Host host(zelMain, log);
    const ModuleDescription description = host.Describe();
    std::string error;
    if (!host.AllocateContext(description.contextSize, error)) {
        ReportError(error);
        return kExitModule;
    }

    WatchStopSignals();
    Session session{options, host, log, stdout};
    int status = RunCommand(session, tags);
    workerStillRunning = session.workerStillRunning;
    // A log that did not reach its file is a failure, whatever the command's outcome.
    if (!log.CheckWrites(error)) {
        ReportError(error);
        if (status == kExitOk) status = kExitUsage;
    }
    return status;
}

int Run(const std::vector<std::string>& arguments, bool& workerStillRunning) {
    if (arguments.empty()) {
        std::fputs(UsageText().c_str(), stderr);
        return kExitUsage;
    }
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        ReportError(parsed.error);
        std::fprintf(stderr, "Try 'zelhost --help'.\n");
        return kExitUsage;
    }
    if (const std::optional<int> status = RunWithoutModule(parsed.options)) return *status;
    return RunWithModule(parsed.options, workerStillRunning);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool workerStillRunning = false;
    int status = Run(arguments, workerStillRunning);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        ReportError("cannot write the standard output");
        if (status == kExitOk) status = kExitUsage;
    }
    std::fflush(stderr);
    // A worker thread still inside the module must not see the process tear down its
    // libraries' state under it.
    if (workerStillRunning) std::_Exit(status);
    return status;
}
