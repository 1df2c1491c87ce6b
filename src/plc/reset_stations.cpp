/*
 * Clears an instance's station table, slots, selection and shutdown flag, then, holding the link,
 * lets its blank bookkeeping describe the shared link.
 */
#include "context/context_access.h"
#include "plc/link_lock.h"
#include "plc/offline_backoff.h"
#include "plc/shared_link.h"
#include "plc/station_manager.h"
#include "zelmpi/results.h"

namespace zelmpi {

void ResetStations(DriverContext& context) {
    for (PlcEntry& entry : context.PlcTable) entry = PlcEntry{0, DRV_OFFLINE};
    for (uint8_t& slot : context.SlotTable) slot = kDefaultSlot;
    context.activePlc = 0;
    context.plcCount = 0;
    SetShutdown(context, 0);
    LockLink();
    // Done under the lock, because the shared link record is only touched with the link held.
    FollowLinkFromBlank(context);
    ForgetOfflineRetry(context);
    UnlockLink();
}

}  // namespace zelmpi
