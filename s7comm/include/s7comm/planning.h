// How much one job may carry for a negotiated PDU: a read is bounded by its answer, a write by
// its request (and both by the TPDU when a PLC agreed to a small one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/items.h"

namespace s7comm {

// The largest PDU each way, in bytes.
struct PduLimits {
    size_t request = 0;  // what we send: the agreed PDU, and no more than one data TPDU holds
    size_t answer = 0;   // what the peer may send: the agreed PDU
};

PduLimits LimitsFor(uint16_t agreedPdu, size_t tpduBytes);

// The size of each PDU (header included) for these items, and, for ItemsThatFit, how many from
// the front fit in one job and its answer (at most kMaxItems; 0 when not even the first does).
size_t ReadRequestSize(size_t itemCount);
size_t ReadAnswerSize(std::span<const Item> items);
size_t WriteRequestSize(std::span<const Item> items);
size_t WriteAnswerSize(size_t itemCount);
size_t ReadItemsThatFit(std::span<const Item> items, const PduLimits& limits);
size_t WriteItemsThatFit(std::span<const Item> items, const PduLimits& limits);

// The most bytes one item of one job can read or write (0 when the limits hold none).
size_t LargestRead(const PduLimits& limits);
size_t LargestWrite(const PduLimits& limits);

}  // namespace s7comm
