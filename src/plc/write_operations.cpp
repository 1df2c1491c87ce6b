// OP_WRITE_BLOCK and OP_WRITE_ONE.
#include "plc/host_values.h"
#include "plc/link_lock.h"
#include "plc/link_transfers.h"
#include "plc/plc_operations.h"
#include "plc/transfer.h"
#include "plc/transfer_check.h"
#include "plc/typed_writes.h"
#include "zelmpi/results.h"

namespace zelmpi {

int WriteBlock(DriverRequest* request) {
    if (!AcceptTransfer(request)) return DRV_FAILED;
    return HoldingLink(WriteBlockOnLink, request);
}

namespace {

// The read-modify-write of a bit: the element's current PLC value with the one bit set or
// cleared, into merged. The caller holds the link.
int MergeBitIntoPlcValue(const DriverRequest* request, uint16_t newValue, uint16_t& merged) {
    TagTransfer wholeElement = TransferOf(request);
    const auto mask = static_cast<uint16_t>(1u << wholeElement.tag.bitNumber);
    uint16_t elements[2] = {0, 0};  // a single 16-bit value is read into the second
    wholeElement.tag.bitNumber = kNoBit;
    wholeElement.values = elements;
    DriverRequest readWholeElement = RequestWithTransfer(request, wholeElement);
    const int result = ReadOneOnLink(&readWholeElement);
    if (result != DRV_OK) return result;
    const bool set = (newValue & 1u) != 0;
    merged = set ? static_cast<uint16_t>(elements[1] | mask)
                 : static_cast<uint16_t>(elements[1] & ~mask);
    return DRV_OK;
}

}  // namespace

// One element: a 16-bit value comes from the second element of the host's array, a bit tag
// changes its one bit in the PLC's current value, holding the link from the read through the
// write. Both work on copies: the host's block and value array stay as they came (elementCount
// is 1).
int WriteOne(DriverRequest* request) {
    if (request->params == nullptr) return WriteBlock(request);  // refused there
    // The host's block says one element, so that the checks measure what is written.
    TransferOf(request).elementCount = 1;
    if (!AcceptTransfer(request) || !AcceptBitNumber(request)) return DRV_FAILED;

    TagTransfer transfer = TransferOf(request);
    uint16_t value = 0;
    if (IsSixteenBitKind(transfer.tag.accessCode)) {
        value = LoadHostElement<uint16_t>(transfer.values, 1);
        transfer.values = &value;
    }
    DriverRequest onCopy = RequestWithTransfer(request, transfer);

    LockLink();
    int result = DRV_OK;
    if (transfer.tag.bitNumber != kNoBit) result = MergeBitIntoPlcValue(&onCopy, value, value);
    if (result == DRV_OK) result = WriteBlockOnLink(&onCopy);
    UnlockLink();
    return result;
}

}  // namespace zelmpi
