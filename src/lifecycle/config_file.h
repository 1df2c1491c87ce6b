// The per-instance configuration file: CPU slots per PLC number and the two address options.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zelmpi/driver_context.h"

namespace zelmpi {

// A line holds at most 135 characters including its line end, plus the terminating zero.
inline constexpr int kConfigLineSize = 136;

// "ravUDE" + the widest int (INT_MIN) + ".int" + terminating zero.
inline constexpr int kConfigFileNameSize = 24;

// What the file sets beyond the context block, which has no room for it.
struct InstanceOptions {
    uint32_t offlineRetryMs = 0;  // OFFLINE_RETRY: the back-off for offline PLCs; 0: none
};

// An open configuration file with what its log lines name: the file and the current line.
struct ConfigFile {
    FILE* stream;
    const char* name;
    int lineNumber;  // physical lines read so far
};

// Writes the name of the instance's file, "ravUDE%.2d.int", into name.
void FormatConfigFileName(int instance, char (&name)[kConfigFileNameSize]);

// Reads the next line that is not a comment into line (with its line end); false at the end
// of the file or on a read error. A line too long for the buffer is skipped whole and logged.
bool NextConfigLine(ConfigFile& file, char (&line)[kConfigLineSize]);

// Applies every line of the open file to the context, the scan starting afresh at its first
// line, and returns the options beyond it. A read error ends the reading as the end of the
// file does, and is logged.
InstanceOptions ApplyConfigFile(DriverContext& context, ConfigFile& file);

// Clears both address options, then applies the instance's file to the context and returns the
// options beyond it. A missing file is logged and leaves the defaults; so is a directory or a
// file that cannot be read, with one more line that says what stands in the way.
InstanceOptions ReadConfigFile(DriverContext& context, int instance);

}  // namespace zelmpi
