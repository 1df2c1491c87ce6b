/*
 * Computes how large S7 read and write requests and answers become, and how many items fit within
 * limits taken from the negotiated PDU size and the COTP data unit size. The size functions follow
 * the layout the encoders write: header, function and count bytes, then per item either an address
 * or a data header with its bytes and fill. The fit functions grow the item list one item at a
 * time and stop at the first item that overflows either the request or the answer.
 */
#include "s7comm/planning.h"

#include <algorithm>

#include "s7comm/cotp.h"
#include "s7comm/s7_header.h"

namespace s7comm {
namespace {

constexpr size_t kFunctionAndCount = 2;
constexpr size_t kCotpDataHeader = kDataFrameHeaderSize - kTpktHeaderSize;

// An item's data in a read answer or write job: its header, its bytes, and a fill byte when odd
// and not the last.
size_t DataItemSize(const Item& item, bool last) {
    const size_t bytes = ItemByteCount(item);
    return kItemDataHeaderSize + bytes + (!last && bytes % 2 != 0 ? 1 : 0);
}

}  // namespace

PduLimits LimitsFor(uint16_t agreedPdu, size_t tpduBytes) {
    // The request must fit in one TPDU after its COTP data header, while the answer is bounded
    // only by the agreed PDU size. A TPDU no larger than that header leaves a request room of 0.
    const size_t tpduRoom = tpduBytes > kCotpDataHeader ? tpduBytes - kCotpDataHeader : 0;
    return {std::min<size_t>(agreedPdu, tpduRoom), agreedPdu};
}

size_t ReadRequestSize(size_t itemCount) {
    return kJobHeaderSize + kFunctionAndCount + itemCount * kItemAddressSize;
}

size_t ReadAnswerSize(std::span<const Item> items) {
    size_t size = kAnswerHeaderSize + kFunctionAndCount;
    for (size_t i = 0; i < items.size(); ++i) size += DataItemSize(items[i], i + 1 == items.size());
    return size;
}

size_t WriteRequestSize(std::span<const Item> items) {
    size_t size = ReadRequestSize(items.size());
    for (size_t i = 0; i < items.size(); ++i) size += DataItemSize(items[i], i + 1 == items.size());
    return size;
}

size_t WriteAnswerSize(size_t itemCount) {
    // A write answer carries one return-code byte per item.
    return kAnswerHeaderSize + kFunctionAndCount + itemCount;
}

size_t ReadItemsThatFit(std::span<const Item> items, const PduLimits& limits) {
    size_t count = 0;
    // Stops at the first item that does not fit, so later, smaller items are not tried; the result
    // is always the length of a prefix of items.
    while (count < std::min(items.size(), kMaxItems)) {
        const auto taken = items.first(count + 1);
        if (ReadRequestSize(taken.size()) > limits.request ||
            ReadAnswerSize(taken) > limits.answer) {
            break;
        }
        ++count;
    }
    return count;
}

size_t WriteItemsThatFit(std::span<const Item> items, const PduLimits& limits) {
    size_t count = 0;
    while (count < std::min(items.size(), kMaxItems)) {
        const auto taken = items.first(count + 1);
        if (WriteRequestSize(taken) > limits.request ||
            WriteAnswerSize(taken.size()) > limits.answer) {
            break;
        }
        ++count;
    }
    return count;
}

size_t LargestRead(const PduLimits& limits) {
    const size_t overhead = kAnswerHeaderSize + kFunctionAndCount + kItemDataHeaderSize;
    // A single read's answer holds one item header, and whatever remains of the answer limit is
    // the largest byte count it can return.
    if (ReadRequestSize(1) > limits.request || limits.answer <= overhead) return 0;
    return limits.answer - overhead;
}

size_t LargestWrite(const PduLimits& limits) {
    const size_t overhead = ReadRequestSize(1) + kItemDataHeaderSize;
    // A single write's request holds one address and one item header; the rest of the request
    // limit is the largest payload.
    if (WriteAnswerSize(1) > limits.answer || limits.request <= overhead) return 0;
    return limits.request - overhead;
}

}  // namespace s7comm
