// Read var: a job of one or more items, answered with each item's return code and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/items.h"
#include "s7comm/result.h"

namespace s7comm {

// Client: the job's frame; 0 when the items are none, more than kMaxItems, one is not
// encodable, or the frame does not fit.
size_t EncodeReadRequest(std::span<uint8_t> frame, uint16_t pduReference,
                         std::span<const Item> items);

// Client: the answer checked against the job's items: as many items, each with the return code
// success and exactly the bytes asked in a unit that fits its type, or a refusal code with no
// data. answers (at least items.size()) get each item; the data point into pdu. A header error,
// or the first refused item, gives Refused with its code. A malformed answer leaves every item
// reserved (code 0) without data.
Result DecodeReadAnswer(std::span<const uint8_t> pdu, uint16_t pduReference,
                        std::span<const Item> items, std::span<ItemData> answers);

// Server: the answer to a job of items; answers[i].data holds ItemByteCount(items[i]) bytes
// when its code is success and is ignored otherwise. 0 when it does not fit.
size_t EncodeReadAnswer(std::span<uint8_t> frame, uint16_t pduReference,
                        std::span<const Item> items, std::span<const ItemData> answers);

}  // namespace s7comm
