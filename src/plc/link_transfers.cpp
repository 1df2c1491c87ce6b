/*
 * Carries out accepted reads and writes while the caller holds the link. Each checks the station,
 * runs the access code's routine, retries once on failure and records the outcome. Single reads
 * work on a request copy narrowed to one element.
 */
#include "plc/link_transfers.h"

#include "plc/host_values.h"
#include "plc/station_manager.h"
#include "plc/transfer.h"
#include "plc/typed_reads.h"
#include "plc/typed_writes.h"
#include "zelmpi/results.h"

namespace zelmpi {

int TransferWithOneRetry(DriverRequest* request, TransferRoutine routine) {
    const uint8_t station = EnsureStation(request);
    if (station != DRV_OK) return station;

    int result = routine(request);
    // The second attempt's result, good or bad, is the one RecordOutcome keeps and the caller
    // gets.
    if (result != DRV_OK) result = routine(request);
    RecordOutcome(request, static_cast<uint8_t>(result));
    return result;
}

int ReadBlockOnLink(DriverRequest* request) {
    return TransferWithOneRetry(request, ReadRoutineFor(TransferOf(request).tag.accessCode));
}

// A bit tag gets the bit alone (also after a failed read: the host looks at the result first).
int ReadOneOnLink(DriverRequest* request) {
    TagTransfer transfer = TransferOf(request);
    transfer.elementCount = 1;
    if (IsSixteenBitKind(transfer.tag.accessCode)) {
        // A sixteen-bit value lands in the host's second element, since the pointer moves by two
        // bytes.
        transfer.values = static_cast<uint8_t*>(transfer.values) + sizeof(uint16_t);
    }
    DriverRequest onCopy = RequestWithTransfer(request, transfer);
    const int result = ReadBlockOnLink(&onCopy);
    const int32_t bit = transfer.tag.bitNumber;
    if (bit != kNoBit) {
        const uint16_t element = LoadHostElement<uint16_t>(transfer.values, 0);
        // Worked example: with bit 3, an element of 0x0008 becomes 1 and one of 0x0007 becomes 0.
        StoreHostElement<uint16_t>(transfer.values, 0, static_cast<uint16_t>((element >> bit) & 1));
    }
    return result;
}

int WriteBlockOnLink(DriverRequest* request) {
    return TransferWithOneRetry(request, WriteRoutineFor(TransferOf(request).tag.accessCode));
}

}  // namespace zelmpi
