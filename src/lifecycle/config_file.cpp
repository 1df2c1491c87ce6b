#include "lifecycle/config_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lifecycle/offline_retry_line.h"
#include "lifecycle/slot_scan.h"
#include "platform/host_runtime.h"
#include "plc/offline_backoff.h"

namespace zelmpi {
namespace {

// The scan starts from PLC number 99, which is outside SlotTable, and slot 99.
constexpr int kNoScanValue = 99;

// The line the host's operators know for a file the instance goes without.
void LogNotFound(const char* name) {
    err(kLogLevel, "RavUDE : File %s not found !", name);
}

bool IsDirectory(const char* name) {
    struct stat status {};
    return stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsComment(const char* line) {
    return (line[0] == '/' && line[1] == '/') || line[0] == ';';
}

// Reads one physical line, line end included, keeping what fits in line. Returns the number of
// characters the line had (0 at the end of the file or on a read error).
size_t ReadPhysicalLine(FILE* stream, char (&line)[kConfigLineSize]) {
    size_t length = 0;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        if (length < kConfigLineSize - 1) line[length] = static_cast<char>(c);
        ++length;
        if (c == '\n') break;
    }
    line[length < kConfigLineSize - 1 ? length : kConfigLineSize - 1] = '\0';
    return length;
}

void StripSpaces(const char* line, char (&stripped)[kConfigLineSize]) {
    size_t out = 0;
    for (const char* c = line; *c != '\0'; ++c) {
        if (*c != ' ') stripped[out++] = *c;
    }
    stripped[out] = '\0';
}

// Recognised before the slot scan, which would otherwise apply the carried PLC number again.
// A bad value leaves the setting as it was, with a line that says why.
void ApplyOfflineRetry(const ConfigFile& file, const char* line, InstanceOptions& options) {
    uint32_t milliseconds = 0;
    switch (ScanOfflineRetry(line, milliseconds)) {
        case OfflineRetryValue::Valid:
            options.offlineRetryMs = milliseconds;
            if (milliseconds == 0) {
                err(kLogLevel, "RAVUDE: Set offline retry off");
            } else {
                err(kLogLevel, "RAVUDE: Set offline retry to %u ms", milliseconds);
            }
            return;
        case OfflineRetryValue::Clamped:
            options.offlineRetryMs = milliseconds;
            err(kLogLevel, "RavUDE : File %s, line %d: OFFLINE_RETRY above %u ms, set to %u ms !",
                file.name, file.lineNumber, milliseconds, milliseconds);
            return;
        case OfflineRetryValue::Invalid:
            err(kLogLevel,
                "RavUDE : File %s, line %d: OFFLINE_RETRY=<ms> wants 0 to %u milliseconds, "
                "line ignored !",
                file.name, file.lineNumber, kMaxOfflineRetryMs);
            return;
    }
}

void ApplyLine(DriverContext& context, const ConfigFile& file, const char* line,
               InstanceOptions& options, int& plc, int& slot) {
    if (const char* key = std::strstr(line, "LONG_DB"); key != nullptr) {
        if (std::strstr(key, "YES") != nullptr) {
            context.longDb = 1;
            err(kLogLevel, "RAVUDE: Set long DB to YES (4 digits)");
        }
        return;
    }
    if (const char* key = std::strstr(line, "FLOAT_ODD_ADDRESS"); key != nullptr) {
        if (std::strstr(key, "YES") != nullptr) {
            context.floatOddAddress = 1;
            err(kLogLevel, "RAVUDE : Odd address are allowed for float tags");
        }
        return;
    }
    if (std::strstr(line, kOfflineRetryKey) != nullptr) {
        ApplyOfflineRetry(file, line, options);
        return;
    }
    ScanSlotAssignment(line, plc, slot);
    if (plc < 0 || plc >= kSlotTableEntries) return;
    context.SlotTable[plc] = static_cast<uint8_t>(slot & 0xFF);
    err(kLogLevel, "RavUDE: Set Plc %d to Slot # %d", plc, context.SlotTable[plc]);
}

}  // namespace

void FormatConfigFileName(int instance, char (&name)[kConfigFileNameSize]) {
    std::snprintf(name, sizeof name, "ravUDE%.2d.int", instance);
}

bool NextConfigLine(ConfigFile& file, char (&line)[kConfigLineSize]) {
    for (;;) {
        if (std::feof(file.stream)) return false;
        const size_t length = ReadPhysicalLine(file.stream, line);
        if (length == 0) return false;
        ++file.lineNumber;
        if (IsComment(line)) continue;
        if (length < kConfigLineSize) return true;
        // Its tail must not pass for a line of its own, nor the line be half applied.
        err(kLogLevel, "RavUDE : File %s, line %d longer than %d characters, line ignored !",
            file.name, file.lineNumber, kConfigLineSize - 1);
    }
}

InstanceOptions ApplyConfigFile(DriverContext& context, ConfigFile& file) {
    InstanceOptions options;
    int plc = kNoScanValue;
    int slot = kNoScanValue;
    char line[kConfigLineSize];
    char stripped[kConfigLineSize];
    while (NextConfigLine(file, line)) {
        StripSpaces(line, stripped);
        ApplyLine(context, file, stripped, options, plc, slot);
    }
    if (std::ferror(file.stream) != 0) {
        err(kLogLevel, "RavUDE : File %s, read error after line %d, rest of the file ignored !",
            file.name, file.lineNumber);
    }
    return options;
}

InstanceOptions ReadConfigFile(DriverContext& context, int instance) {
    context.floatOddAddress = 0;
    context.longDb = 0;

    char name[kConfigFileNameSize];
    FormatConfigFileName(instance, name);
    // The host's operators know the "not found" line; the line after it tells the real cause.
    if (IsDirectory(name)) {
        LogNotFound(name);
        err(kLogLevel, "RavUDE : %s is a directory, not a file: defaults used !", name);
        return {};
    }
    errno = 0;
    FILE* stream = std::fopen(name, "r");
    if (stream == nullptr) {
        const int reason = errno;
        LogNotFound(name);
        if (reason != ENOENT && reason != 0) {
            err(kLogLevel, "RavUDE : File %s exists but cannot be read (%s): defaults used !", name,
                std::strerror(reason));
        }
        return {};
    }
    ConfigFile file{stream, name, 0};
    const InstanceOptions options = ApplyConfigFile(context, file);
    std::fclose(stream);
    return options;
}

}  // namespace zelmpi
