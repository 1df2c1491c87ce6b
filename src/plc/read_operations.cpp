// OP_READ_BLOCK and OP_READ_ONE.
#include "plc/host_values.h"
#include "plc/link_lock.h"
#include "plc/link_transfers.h"
#include "plc/plc_operations.h"
#include "plc/transfer.h"
#include "plc/transfer_check.h"
#include "plc/typed_reads.h"
#include "zelmpi/results.h"

namespace zelmpi {

int ReadBlockOnLink(DriverRequest* request) {
    return TransferWithOneRetry(request, ReadRoutineFor(TransferOf(request).tag.accessCode));
}

// A bit tag gets the bit alone (also after a failed read: the host looks at the result first).
int ReadOneOnLink(DriverRequest* request) {
    TagTransfer transfer = TransferOf(request);
    transfer.elementCount = 1;
    if (IsSixteenBitKind(transfer.tag.accessCode)) {
        transfer.values = static_cast<uint8_t*>(transfer.values) + sizeof(uint16_t);
    }
    DriverRequest onCopy = RequestWithTransfer(request, transfer);
    const int result = ReadBlockOnLink(&onCopy);
    const int32_t bit = transfer.tag.bitNumber;
    if (bit != kNoBit) {
        const uint16_t element = LoadHostElement<uint16_t>(transfer.values, 0);
        StoreHostElement<uint16_t>(transfer.values, 0, static_cast<uint16_t>((element >> bit) & 1));
    }
    return result;
}

int ReadBlock(DriverRequest* request) {
    if (!AcceptTransfer(request)) return DRV_FAILED;
    return HoldingLink(ReadBlockOnLink, request);
}

// One element; a 16-bit value lands in the second element of the host's array.
int ReadOne(DriverRequest* request) {
    if (request->params == nullptr) return ReadBlock(request);  // refused there
    TransferOf(request).elementCount = 1;
    if (!AcceptTransfer(request) || !AcceptBitNumber(request)) return DRV_FAILED;
    return HoldingLink(ReadOneOnLink, request);
}

}  // namespace zelmpi
