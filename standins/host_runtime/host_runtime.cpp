// The stand-in host runtime: a log and message clients that wait for the host's shutdown.
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "hux_standin.h"
#include "platform/host_runtime.h"

#if defined(_WIN32)
#define HUX_EXPORT __declspec(dllexport)
#else
#define HUX_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// All of the runtime's state, guarded by mutex: the client counters, where log lines go and the
// shutdown flag that waiting clients watch.
struct HostRuntime {
    std::mutex mutex;
    std::condition_variable shutdownAnnounced;
    bool shuttingDown = false;
    // The id the next HuxMkClient hands out, always from 1 to 255.
    int nextClientId = 1;
    // Clients registered and not yet removed; clientsCreated only grows until HuxStandinReset.
    int clientsAlive = 0;
    int clientsCreated = 0;
    FILE* log = nullptr;  // nullptr: standard error
    bool ownsLog = false;
    HuxStandinLogSink sink = nullptr;  // when set, lines go here instead of log
    void* sinkContext = nullptr;
    bool timestamps = false;
};

// Never destroyed: a worker thread may still wait on it while the host program exits.
HostRuntime& Runtime() {
    static HostRuntime* const runtime = new HostRuntime;
    return *runtime;
}

// Only a file that HuxStandinSetLogFile opened is closed; a stream the caller gave is just
// forgotten.
void CloseOwnedLog(HostRuntime& runtime) {
    if (runtime.ownsLog && runtime.log != nullptr) std::fclose(runtime.log);
    runtime.log = nullptr;
    runtime.ownsLog = false;
}

// Returns what snprintf returns; a call at 9:05:03 and 42 ms writes "09:05:03.042 ", 13 characters
// and a space included.
int FormatTimeOfDay(char* out, size_t size) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The milliseconds within the current second, for example 1700000000042 % 1000 = 42.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return std::snprintf(out, size, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min,
                         local.tm_sec, static_cast<int>(millis));
}

// One line, as a stream would have got it, in one call of the sink.
void PassToSink(const HostRuntime& runtime, const char* line, bool cut) {
    // Room for a stamp of at most 32 bytes, a line of up to 1023 characters, the "..." marker and
    // the terminating zero.
    char text[32 + 1024 + 4];
    int used = runtime.timestamps ? FormatTimeOfDay(text, 32) : 0;
    // A failed stamp (negative count) is treated as no stamp, so the line starts at the buffer's
    // beginning.
    used = used < 0 ? 0 : used;
    std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s%s", line,
                  cut ? "..." : "");  // said, not hidden
    runtime.sink(runtime.sinkContext, text);
}

}  // namespace

extern "C" {

#if defined(__GNUC__)
HUX_EXPORT int err(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif

// The level is ignored. The line is cut at 1023 characters, and the returned length is what
// vsnprintf would have written, so a length of 1024 or more means the line was cut.
HUX_EXPORT int err(int level, const char* format, ...) {
    (void)level;
    char line[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    if (runtime.sink != nullptr) {
        // With a sink set, the line goes only to the sink; no stream sees it.
        PassToSink(runtime, line, length >= static_cast<int>(sizeof line));
        return length;
    }
    FILE* out = runtime.log != nullptr ? runtime.log : stderr;
    if (runtime.timestamps) {
        char stamp[32];
        FormatTimeOfDay(stamp, sizeof stamp);
        std::fputs(stamp, out);
    }
    std::fputs(line, out);
    if (length >= static_cast<int>(sizeof line)) std::fputs("...", out);  // said, not hidden
    std::fputc('\n', out);
    // Flushing after each line makes every line visible at once, even if the process ends
    // abruptly.
    std::fflush(out);
    return length;
}

HUX_EXPORT int HuxMkClient(const char* name, int mode, int flags, int* clientId) {
    (void)name;
    (void)mode;
    (void)flags;
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    const int id = runtime.nextClientId;
    // Ids cycle through 1 to 255: after 255 comes 255 % 255 + 1 = 1, so an id is never 0.
    runtime.nextClientId = runtime.nextClientId % 255 + 1;  // ids travel as one byte
    ++runtime.clientsAlive;
    ++runtime.clientsCreated;
    if (clientId != nullptr) *clientId = id;
    return 0;
}

// Blocks until the host program announces shutdown, then answers 0.
HUX_EXPORT int HuxWaitMsg(unsigned char clientId, void* message, int timeout) {
    (void)clientId;
    (void)message;
    (void)timeout;
    HostRuntime& runtime = Runtime();
    std::unique_lock lock(runtime.mutex);
    // The predicate covers an announcement made before this wait began, as well as spurious
    // wake-ups.
    runtime.shutdownAnnounced.wait(lock, [&] { return runtime.shuttingDown; });
    return 0;
}

HUX_EXPORT int HuxRmClient(unsigned char clientId) {
    (void)clientId;
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    // Removing more clients than were made leaves the count at 0 rather than below it.
    if (runtime.clientsAlive > 0) --runtime.clientsAlive;
    return 0;
}

HUX_EXPORT int HuxStandinSetLogFile(const char* path) {
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    if (path == nullptr) {
        CloseOwnedLog(runtime);
        return 0;
    }
    // The new file is opened before the old log is closed, so a failed open leaves logging where
    // it was.
    FILE* file = std::fopen(path, "a");
    if (file == nullptr) return -1;
    CloseOwnedLog(runtime);
    runtime.log = file;
    runtime.ownsLog = true;
    return 0;
}

HUX_EXPORT void HuxStandinSetLogStream(FILE* stream) {
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    CloseOwnedLog(runtime);
    // After CloseOwnedLog, ownsLog is false, so the runtime never closes this stream.
    runtime.log = stream;
}

HUX_EXPORT void HuxStandinSetLogSink(HuxStandinLogSink sink, void* context) {
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    runtime.sink = sink;
    runtime.sinkContext = context;
}

HUX_EXPORT void HuxStandinSetLogTimestamps(int on) {
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    runtime.timestamps = on != 0;
}

HUX_EXPORT void HuxStandinAnnounceShutdown(void) {
    HostRuntime& runtime = Runtime();
    {
        std::lock_guard lock(runtime.mutex);
        // The flag is set under the lock before notify_all, so a client between its check and its
        // wait cannot miss the announcement.
        runtime.shuttingDown = true;
    }
    runtime.shutdownAnnounced.notify_all();
}

HUX_EXPORT int HuxStandinClientCount(void) {
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    return runtime.clientsAlive;
}

HUX_EXPORT int HuxStandinClientsCreated(void) {
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    return runtime.clientsCreated;
}

HUX_EXPORT void HuxStandinReset(void) {
    HostRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.mutex);
    // The next client id, the log destination, the sink and the timestamp setting stay as they
    // were.
    runtime.shuttingDown = false;
    runtime.clientsAlive = 0;
    runtime.clientsCreated = 0;
}

}  // extern "C"
