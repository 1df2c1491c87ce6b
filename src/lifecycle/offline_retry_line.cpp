/*
 * Parses an OFFLINE_RETRY line already stripped of spaces. It accepts line white space, the key,
 * '=', at least one digit, then only white space. It reports a number above kMaxOfflineRetryMs as
 * Clamped to that limit.
 */
#include "lifecycle/offline_retry_line.h"

#include <cstring>

#include "plc/offline_backoff.h"

namespace zelmpi {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLineSpace(char c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

OfflineRetryValue ScanOfflineRetry(const char* line, uint32_t& milliseconds) {
    while (IsLineSpace(*line)) ++line;  // an indented key
    const size_t keyLength = std::strlen(kOfflineRetryKey);
    if (std::strncmp(line, kOfflineRetryKey, keyLength) != 0) return OfflineRetryValue::Invalid;
    const char* cursor = line + keyLength;
    if (*cursor != '=') return OfflineRetryValue::Invalid;
    ++cursor;
    if (!IsDigit(*cursor)) return OfflineRetryValue::Invalid;
    uint64_t value = 0;
    for (; IsDigit(*cursor); ++cursor) {
        // Saturates just above the limit, however many digits follow.
        if (value <= kMaxOfflineRetryMs) value = value * 10 + static_cast<uint64_t>(*cursor - '0');
    }
    while (IsLineSpace(*cursor)) ++cursor;
    // A trailing letter, as in "OFFLINE_RETRY=5s", makes the whole line Invalid.
    if (*cursor != '\0') return OfflineRetryValue::Invalid;
    // Worked example: "OFFLINE_RETRY=99999999" stops growing at 9999999, the first value past
    // 3600000, so it comes back Clamped.
    if (value > kMaxOfflineRetryMs) {
        milliseconds = kMaxOfflineRetryMs;
        return OfflineRetryValue::Clamped;
    }
    milliseconds = static_cast<uint32_t>(value);
    return OfflineRetryValue::Valid;
}

}  // namespace zelmpi
