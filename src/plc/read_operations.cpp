// OP_READ_BLOCK and OP_READ_ONE.
#include "plc/link_lock.h"
#include "plc/link_transfers.h"
#include "plc/plc_operations.h"
#include "plc/transfer.h"
#include "plc/transfer_check.h"
#include "zelmpi/results.h"

namespace zelmpi {

int ReadBlock(DriverRequest* request) {
    if (!AcceptTransfer(request)) return DRV_FAILED;
    return HoldingLink(ReadBlockOnLink, request);
}

// One element; a 16-bit value lands in the second element of the host's array.
int ReadOne(DriverRequest* request) {
    if (request->params == nullptr) return ReadBlock(request);  // refused there
    // The host's block says one element, so that the checks measure what is read.
    TransferOf(request).elementCount = 1;
    if (!AcceptTransfer(request) || !AcceptBitNumber(request)) return DRV_FAILED;
    return HoldingLink(ReadOneOnLink, request);
}

}  // namespace zelmpi
