// Write var: a job of one or more items with their bytes, answered with a return code each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/items.h"
#include "s7comm/result.h"

namespace s7comm {

// Client: the job's frame; data[i] must hold ItemByteCount(items[i]) bytes. 0 when the items
// are none, more than kMaxItems, one is not encodable or its data has another length, or the
// frame does not fit.
size_t EncodeWriteRequest(std::span<uint8_t> frame, uint16_t pduReference,
                          std::span<const Item> items,
                          std::span<const std::span<const uint8_t>> data);

// Client: the answer to a job of itemCount items; returnCodes (at least itemCount) gets each
// item's code (0 when the answer gives none). A header error, or the first item not written,
// gives Refused with its code.
Result DecodeWriteAnswer(std::span<const uint8_t> pdu, uint16_t pduReference, size_t itemCount,
                         std::span<uint8_t> returnCodes);

// Server: the answer, one return code per item of the job.
size_t EncodeWriteAnswer(std::span<uint8_t> frame, uint16_t pduReference,
                         std::span<const uint8_t> returnCodes);

}  // namespace s7comm
