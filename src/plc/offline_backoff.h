// The back-off for PLCs that do not answer, an option of each instance (OFFLINE_RETRY in its
// configuration file): while a PLC is marked offline and its last failed attempt is younger
// than the instance's interval, its requests answer DRV_OFFLINE at once, without a reload, the
// wait or a select. The host's context block has no room for it, so the module keeps it, one
// record per instance that uses it, keyed by the context. Without the option the station
// manager makes exactly the calls it makes without this file, and reads no clock.
#pragma once

#include <cstdint>

#include "zelmpi/driver_context.h"

namespace zelmpi {

// Instances that can use the back-off at once; a further one runs without it (logged).
inline constexpr int kMaxBackoffInstances = 32;

// The longest interval the configuration file may set: beyond it the value is clamped.
inline constexpr uint32_t kMaxOfflineRetryMs = 3600000;  // one hour

// Gives the instance of context the interval (0: no back-off) and forgets its attempts. Returns
// false when the interval is on but every record is taken: the instance then has no back-off.
// Takes the link lock.
bool SetOfflineRetry(const DriverContext& context, uint32_t intervalMs);

// The instance goes without a back-off from now on; its record is free for another. Called with
// the link held.
void ForgetOfflineRetry(const DriverContext& context);

// True when plc, marked offline, must be answered DRV_OFFLINE without an attempt: the instance
// has an interval and plc's last failed attempt is younger than it. Called with the link held.
bool HoldsOffline(const DriverContext& context, int plc);

// Notes that an attempt to reach plc has just failed and marked it offline. Called with the
// link held.
void NoteOfflineAttempt(const DriverContext& context, int plc);

}  // namespace zelmpi
