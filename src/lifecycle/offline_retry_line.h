// The value of an OFFLINE_RETRY line of the configuration file.
#pragma once

#include <cstdint>

namespace zelmpi {

inline constexpr char kOfflineRetryKey[] = "OFFLINE_RETRY";

enum class OfflineRetryValue {
    Valid,    // milliseconds within 0..kMaxOfflineRetryMs
    Clamped,  // a larger number: milliseconds is kMaxOfflineRetryMs
    Invalid,  // not "OFFLINE_RETRY=<digits>" with nothing after but the line end
};

// Reads a line stripped of its spaces: white space, "OFFLINE_RETRY=<decimal digits>", then
// nothing but white space (the line end). milliseconds is set unless Invalid.
OfflineRetryValue ScanOfflineRetry(const char* line, uint32_t& milliseconds);

}  // namespace zelmpi
