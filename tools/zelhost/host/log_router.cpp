/*
 * Sends two line sources, the host runtime's log (through the HuxStandin calls) and the PLC
 * library's trace, either straight to the destination (the file, or standard error) or into an
 * in-memory hold that Drain empties. Hold, Release, SetTrace and UseFile each change a flag or the
 * destination and then call Route, which rewires the runtime log and then, through RoutePlcTrace,
 * the trace. As a result the callbacks always match the current state. Keep can run on any thread,
 * so held_ is guarded by heldMutex_, and heldCount_ mirrors its size for Drain's lock-free check.
 */
#include "host/log_router.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/plc_library.h"
#include "hux_standin.h"

namespace zelhost {

// Whatever logs after zelhost is done (a worker thread that outlives it) goes to standard
// error, neither to this object nor to the file it closes.
LogRouter::~LogRouter() {
    // Detaching every callback first means no thread can reach Keep or WriteThrough on this object
    // while it is being torn down.
    HuxStandinSetLogSink(nullptr, nullptr);
    HuxStandinSetLogStream(nullptr);
    // With trace_ false, RoutePlcTrace detaches both the trace sink and the trace stream.
    trace_ = false;
    RoutePlcTrace();
    // Lines held but never drained reach the destination before the file is closed.
    for (const std::string& line : Drain()) Forward(line);
    if (destination_ != nullptr) std::fclose(destination_);
}

bool LogRouter::UseFile(const std::filesystem::path& path, std::string& error) {
    // Opened in append mode, so an existing log keeps its earlier content.
    std::FILE* file = std::fopen(path.string().c_str(), "a");
    if (file == nullptr) {
        error = "cannot open the log file " + path.string();
        return false;
    }
    // The new file is routed before the old one is closed, so neither sink is ever left pointing
    // at a closed stream.
    std::FILE* previous = destination_;
    destination_ = file;
    destinationPath_ = path;
    Route();
    if (previous != nullptr) std::fclose(previous);
    return true;
}

bool LogRouter::CheckWrites(std::string& error) {
    if (destination_ == nullptr) return true;
    // errno is cleared so that reason reflects only this flush; ferror also catches earlier writes
    // that failed, since the error flag stays set.
    errno = 0;
    const bool flushed = std::fflush(destination_) == 0;
    const int reason = errno;
    if (flushed && std::ferror(destination_) == 0) return true;
    error = "cannot write the log file " + destinationPath_.string();
    // With errno still 0 the message gives no cause.
    if (reason != 0) error += std::string(": ") + std::strerror(reason);
    return false;
}

void LogRouter::SetTimestamps(bool on) {
    HuxStandinSetLogTimestamps(on ? 1 : 0);
}

void LogRouter::SetTrace(bool on) {
    trace_ = on;
    Route();
}

void LogRouter::Route() {
    // While holding, the runtime log goes to Keep; otherwise its sink is removed and its stream
    // set to destination_.
    if (holding_) {
        HuxStandinSetLogSink(&LogRouter::Keep, this);
    } else {
        HuxStandinSetLogSink(nullptr, nullptr);
        HuxStandinSetLogStream(destination_);
    }
    RoutePlcTrace();
}

// The simulated library writes its trace to a stream itself; the Ethernet library hands each
// line to a sink.
void LogRouter::RoutePlcTrace() {
    const PlcLibraryCalls& plc = PlcLibrary();
    // A library without setTraceSink gets no trace routing at all, even if it has a trace stream.
    if (plc.setTraceSink == nullptr) return;
    if (!trace_) {
        plc.setTraceSink(nullptr, nullptr);
        if (plc.setTraceStream != nullptr) plc.setTraceStream(nullptr);
    } else if (holding_) {
        plc.setTraceSink(&LogRouter::Keep, this);
    } else if (plc.setTraceStream != nullptr) {
        // The simulated library writes to the stream itself, which is standard error when no file
        // is set; the Ethernet library gets WriteThrough, which forwards each line.
        plc.setTraceStream(Destination());
    } else {
        plc.setTraceSink(&LogRouter::WriteThrough, this);
    }
}

void LogRouter::WriteThrough(void* router, const char* line) {
    static_cast<LogRouter*>(router)->Forward(line);
}

void LogRouter::Keep(void* router, const char* line) {
    auto& self = *static_cast<LogRouter*>(router);
    std::lock_guard lock(self.heldMutex_);
    // The line is copied, so the caller may reuse its buffer as soon as Keep returns.
    self.held_.emplace_back(line);
    // Stored under the lock after the push, with release order, so a nonzero count seen by Drain
    // means held_ already holds the line.
    self.heldCount_.store(self.held_.size(), std::memory_order_release);
}

void LogRouter::Hold() {
    holding_ = true;
    Route();
}

std::vector<std::string> LogRouter::Drain() {
    std::vector<std::string> lines;
    // A zero count returns an empty vector without locking; a line kept just after this check
    // stays held for the next call.
    if (heldCount_.load(std::memory_order_acquire) == 0) return lines;
    std::lock_guard lock(heldMutex_);
    // The swap hands over the whole vector in one step and leaves held_ empty for new lines.
    lines.swap(held_);
    heldCount_.store(0, std::memory_order_release);
    return lines;
}

void LogRouter::Release() {
    // Release without a Hold does nothing; held lines stay until Drain takes them.
    if (!holding_) return;
    holding_ = false;
    Route();
}

void LogRouter::Forward(const std::string& line) {
    std::FILE* out = Destination();
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    // Each line is flushed at once, so it is written out before Forward returns.
    std::fflush(out);
}

}  // namespace zelhost
