// The reads and writes once their request is accepted, for callers that hold the link
// (link_lock.h): a bit write reads the element and writes it back without another request in
// between.
#pragma once

#include <cstdint>

#include "zelmpi/driver_request.h"
#include "zelmpi/tag_address.h"

namespace zelmpi {

// The request with its transfer block replaced by transfer, a copy the single-value operations
// adjust (value pointer, bit number) so that the host's own block never changes.
inline DriverRequest RequestWithTransfer(const DriverRequest* request, TagTransfer& transfer) {
    DriverRequest copy = *request;
    copy.params = &transfer;
    return copy;
}

using TransferRoutine = int (*)(DriverRequest* request);

// One library transfer through routine for the whole block, one more attempt at once when it
// fails, and the final result kept as the PLC's link state; 2 without an attempt when the
// station is not there.
int TransferWithOneRetry(DriverRequest* request, TransferRoutine routine);

// OP_READ_BLOCK after AcceptTransfer.
int ReadBlockOnLink(DriverRequest* request);

// OP_READ_ONE after its checks: one element, a 16-bit value in the second element of the
// host's array, a bit tag reduced to its bit.
int ReadOneOnLink(DriverRequest* request);

// OP_WRITE_BLOCK after AcceptTransfer.
int WriteBlockOnLink(DriverRequest* request);

}  // namespace zelmpi
