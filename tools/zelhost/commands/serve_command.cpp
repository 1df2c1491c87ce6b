/*
 * Starts soft PLCs for a plant file or the built-in demo plant, publishes their station map, then
 * serves until a stop signal and reports how many requests each PLC answered. StartSoftPlc turns
 * the command-line options into serve options and picks the plant source. RunServe writes the map
 * to the optional file before printing it to standard output, so a map file that cannot be written
 * ends the command before the map is printed. The stop signal is only seen by polling a flag every
 * 50 ms.
 */
#include "commands/serve_command.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "commands/session.h"
#include "host/resources.h"
#include "host/simulation.h"
#include "host/stop_signals.h"
#include "soft_plc/soft_plc.h"

namespace zelhost {

namespace {

// The named plant file; without one the demo plant, as the simulated PLCs use it.
std::unique_ptr<softplc::SoftPlc> StartSoftPlc(const Options& options, std::string& source,
                                               std::string& error) {
    softplc::ServeOptions serve;
    serve.address = options.serveAddress;
    serve.basePort = options.servePort;
    serve.answerDelayMs = options.answerDelayMs;
    if (options.trace) {
        // From the servers' threads; one whole line per write.
        serve.trace = [](const std::string& line) {
            std::fprintf(stderr, "zelhost: %s\n", line.c_str());
        };
    }
    std::optional<std::filesystem::path> plant;
    if (!options.arguments.empty()) {
        plant = options.arguments[0];
    } else {
        plant = DefaultSimPath();
    }
    // DefaultSimPath may give no path; only then is the embedded demo plant text served.
    if (plant) {
        // source is set before starting, so that on failure the caller's message can name what
        // could not be served.
        source = plant->string();
        return softplc::SoftPlc::StartFile(source, serve, error);
    }
    source = "the demo plant built into zelhost";
    return softplc::SoftPlc::StartText(EmbeddedDemoPlant(), serve, error);
}

bool WriteMap(const std::string& path, const std::string& map, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << map;
    file.close();
    // The stream is checked after close, so a failed open, write or final flush all return false.
    if (file) return true;
    error = "cannot write the station map " + path;
    return false;
}

}  // namespace

int RunServe(const Options& options) {
    std::string source;
    std::string error;
    const std::unique_ptr<softplc::SoftPlc> plcs = StartSoftPlc(options, source, error);
    if (plcs == nullptr) {
        // source is already filled in by StartSoftPlc, even when starting failed.
        ReportError("cannot serve " + source + ": " + error);
        return kExitUsage;
    }
    const std::string map = plcs->StationMapText();
    if (options.mapOutPath && !WriteMap(*options.mapOutPath, map, error)) {
        ReportError(error);
        return kExitUsage;
    }
    std::fputs(map.c_str(), stdout);
    // The map is flushed right away, so a program reading the pipe gets it while this thread sits
    // in the wait loop below.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "zelhost: serving %zu PLC(s) of %s on %s over ISO-on-TCP (S7comm); Ctrl-C "
                 "stops\n",
                 plcs->Plcs().size(), source.c_str(), plcs->Address().c_str());
    if (options.answerDelayMs > 0) {
        std::fprintf(stderr, "zelhost: each read's and write's answer is held back %d ms\n",
                     options.answerDelayMs);
    }

    WatchStopSignals();
    // The signal handler only sets a flag; the servers are stopped from this thread.
    while (!StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string served;
    for (const softplc::ServedPlc& plc : plcs->Plcs()) {
        // The separator goes only between entries, e.g. "PLC 1 12 requests, PLC 2 0 requests".
        served += (served.empty() ? "" : ", ") + std::string("PLC ") + std::to_string(plc.plc) +
                  " " + std::to_string(plcs->Requests(plc.plc)) + " requests";
    }
    std::fprintf(stderr, "zelhost: %s: the soft PLCs stop (served: %s)\n", StopSignalName(),
                 served.c_str());
    return kExitOk;
}

}  // namespace zelhost
