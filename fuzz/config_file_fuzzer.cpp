// libFuzzer harness: arbitrary bytes as an instance's configuration file. Besides the
// sanitizers' checks it asserts what the instance relies on: both options 0 or 1, the slot
// table touched only through logged assignments, an offline retry within its bound and set only
// by a logged line, and every log line one the reader writes.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_require.h"
#include "lifecycle/config_file.h"
#include "platform/host_runtime.h"
#include "plc/offline_backoff.h"
#include "plc/station_manager.h"

namespace {

int loggedLines = 0;
int slotLines = 0;
int retryLines = 0;
bool loggedForeignLine = false;

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

size_t PhysicalLines(const uint8_t* data, size_t size) {
    size_t lines = 0;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n' ? 1 : 0;
    return size > 0 && data[size - 1] != '\n' ? lines + 1 : lines;
}

}  // namespace

// The host's log: counts lines and checks that each is one of the reader's lines.
extern "C" int err(int level, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ++loggedLines;
    if (StartsWith(text, "RavUDE: Set Plc ")) ++slotLines;
    const bool retry = StartsWith(text, "RAVUDE: Set offline retry ") ||
                       (StartsWith(text, "RavUDE : File fuzz.int, line ") &&
                        std::strstr(text, ": OFFLINE_RETRY above ") != nullptr);
    if (retry) ++retryLines;
    const bool known = retry || StartsWith(text, "RavUDE: Set Plc ") ||
                       StartsWith(text, "RAVUDE: Set long DB to YES") ||
                       StartsWith(text, "RAVUDE : Odd address are allowed") ||
                       StartsWith(text, "RavUDE : File fuzz.int, line ");
    if (level != zelmpi::kLogLevel || !known || length < 0 ||
        static_cast<size_t>(length) >= sizeof text) {
        loggedForeignLine = true;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelmpi;
    if (size == 0) return 0;  // fmemopen wants at least one byte
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    Require(stream != nullptr, "fmemopen");

    DriverContext context{};
    ResetStations(context);
    loggedLines = 0;
    slotLines = 0;
    retryLines = 0;
    loggedForeignLine = false;
    ConfigFile file{stream, "fuzz.int", 0};
    const InstanceOptions options = ApplyConfigFile(context, file);
    std::fclose(stream);

    Require(!loggedForeignLine, "a line the reader does not write");
    Require(static_cast<size_t>(loggedLines) <= PhysicalLines(data, size), "more lines than read");
    Require(static_cast<size_t>(file.lineNumber) == PhysicalLines(data, size), "line count");
    Require(context.longDb <= 1 && context.floatOddAddress <= 1, "option out of 0..1");
    int changedSlots = 0;
    for (const uint8_t slot : context.SlotTable) changedSlots += slot != 2 ? 1 : 0;
    Require(changedSlots <= slotLines, "a slot changed without its log line");
    Require(options.offlineRetryMs <= kMaxOfflineRetryMs, "offline retry beyond its bound");
    Require(options.offlineRetryMs == 0 || retryLines > 0, "offline retry set without its line");
    return 0;
}
