// Item addresses and data items on the wire, shared by the read and write encoders and
// decoders of both sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_cursor.h"
#include "s7comm/items.h"
#include "s7comm/result.h"

namespace s7comm {

void WriteItemAddress(ByteWriter& out, const Item& item);
Result ReadItemAddress(ByteReader& in, Item& item);

// A data item with its fill byte when its length is odd and another item follows.
void WriteItemData(ByteWriter& out, uint8_t returnCode, DataSize size,
                   std::span<const uint8_t> data, bool last);

struct RawItemData {
    uint8_t returnCode = 0;
    DataSize size = DataSize::Null;
    uint16_t length = 0;  // as sent, in the unit of size
    std::span<const uint8_t> data;
};
Result ReadItemData(ByteReader& in, bool last, RawItemData& item);

// Whether a data item carries exactly what an item asks for (else Fault::ItemLength), in a unit
// that fits its type (else Fault::TransportSize): Fault::None when it does.
Fault CheckItemData(const Item& item, const RawItemData& data);

}  // namespace s7comm
