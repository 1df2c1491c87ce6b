#include "plc/offline_backoff.h"

#include "platform/kernel.h"
#include "plc/link_lock.h"

namespace zelmpi {
namespace {

constexpr int kPlcNumbersInTags = kHighestPlc + 1;  // a tag names PLC 0..99

struct BackoffRecord {
    const DriverContext* context = nullptr;  // nullptr: free
    uint32_t intervalMs = 0;
    bool attempted[kPlcNumbersInTags]{};
    DWORD lastAttempt[kPlcNumbersInTags]{};  // tick count at the end of the last failed attempt
};

// Accessed with the link held only.
constinit BackoffRecord records[kMaxBackoffInstances];

BackoffRecord* RecordOf(const DriverContext& context) {
    for (BackoffRecord& record : records) {
        if (record.context == &context) return &record;
    }
    return nullptr;
}

BackoffRecord* FreeRecord() {
    for (BackoffRecord& record : records) {
        if (record.context == nullptr) return &record;
    }
    return nullptr;
}

bool IsTagPlc(int plc) {
    return plc >= 0 && plc < kPlcNumbersInTags;
}

}  // namespace

bool SetOfflineRetry(const DriverContext& context, uint32_t intervalMs) {
    LockLink();
    ForgetOfflineRetry(context);
    BackoffRecord* record = intervalMs == 0 ? nullptr : FreeRecord();
    if (record != nullptr) {
        *record = BackoffRecord{};
        record->context = &context;
        record->intervalMs = intervalMs;
    }
    UnlockLink();
    return intervalMs == 0 || record != nullptr;
}

void ForgetOfflineRetry(const DriverContext& context) {
    if (BackoffRecord* record = RecordOf(context); record != nullptr) record->context = nullptr;
}

bool HoldsOffline(const DriverContext& context, int plc) {
    const BackoffRecord* record = RecordOf(context);
    if (record == nullptr || !IsTagPlc(plc) || !record->attempted[plc]) return false;
    // Unsigned: right across the count's wrap. After 49.7 days without a request for the PLC
    // the difference wraps as well, which at worst delays one attempt by an interval.
    return GetTickCount() - record->lastAttempt[plc] < record->intervalMs;
}

void NoteOfflineAttempt(const DriverContext& context, int plc) {
    BackoffRecord* record = RecordOf(context);
    if (record == nullptr || !IsTagPlc(plc)) return;
    record->attempted[plc] = true;
    record->lastAttempt[plc] = GetTickCount();
}

}  // namespace zelmpi
