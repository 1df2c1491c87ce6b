#include "plc/link_transfers.h"

#include "plc/station_manager.h"
#include "zelmpi/results.h"

namespace zelmpi {

int TransferWithOneRetry(DriverRequest* request, TransferRoutine routine) {
    const uint8_t station = EnsureStation(request);
    if (station != DRV_OK) return station;

    int result = routine(request);
    if (result != DRV_OK) result = routine(request);
    RecordOutcome(request, static_cast<uint8_t>(result));
    return result;
}

}  // namespace zelmpi
