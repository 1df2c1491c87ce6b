// Where the module's log lines go: straight to the destination (standard error, or the --log
// file), or held in memory while zelhost wants them itself, to quote them in its report or to
// show them under the poll table. Held lines come from the host runtime's log and the PLC
// library's trace by callback, from whichever thread writes them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace zelhost {

class LogRouter {
  public:
    LogRouter() = default;
    LogRouter(const LogRouter&) = delete;
    LogRouter& operator=(const LogRouter&) = delete;
    ~LogRouter();

    // Appends the log to the file instead of standard error. False (with the reason) when the
    // file cannot be opened.
    bool UseFile(const std::filesystem::path& path, std::string& error);
    bool WritesToFile() const { return destination_ != nullptr; }

    void SetTimestamps(bool on);
    // Writes a line for each call of the PLC library into the log, where it happens.
    void SetTrace(bool on);

    // Holds the lines until Release; holding needs nothing that can fail.
    void Hold();
    bool Holding() const { return holding_; }
    // Complete lines held since the last call, in the order they were written. Nothing held
    // costs no allocation.
    std::vector<std::string> Drain();
    // Points the log at the destination again. Lines not drained stay held for Drain.
    void Release();

    // Writes one line to the destination, as the module's own lines are written there.
    void Forward(const std::string& line);

    // Flushes the log file; false (with the reason) when any write to it failed.
    bool CheckWrites(std::string& error);

  private:
    std::FILE* Destination() const { return destination_ != nullptr ? destination_ : stderr; }
    // Points the host runtime's log and the PLC trace at the hold or at the destination.
    void Route();
    void RoutePlcTrace();
    // The callback of both: keeps one line.
    static void Keep(void* router, const char* line);
    // The PLC trace's callback when lines go straight to the destination.
    static void WriteThrough(void* router, const char* line);

    std::FILE* destination_ = nullptr;  // nullptr: standard error
    std::filesystem::path destinationPath_;
    bool holding_ = false;
    bool trace_ = false;
    std::mutex heldMutex_;
    std::vector<std::string> held_;
    std::atomic<std::size_t> heldCount_{0};  // lets Drain skip the lock when nothing is held
};

}  // namespace zelhost
