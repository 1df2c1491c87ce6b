/*
 * Maps an item's transport size to its byte length and to the data-size code its data travels
 * with, and decides whether an item can go into a request. The byte count is the shared check: a
 * zero means the item cannot be sent or answered.
 */
#include "s7comm/items.h"

namespace s7comm {

size_t ItemByteCount(const Item& item) {
    size_t elementSize = 0;
    switch (item.transportSize) {
        case TransportSize::Bit:
            // A bit item counts as one byte, and only a count of 1 is allowed; a count of 2 gives
            // 0, the same result as an unknown transport size.
            return item.count == 1 ? 1 : 0;
        case TransportSize::Byte:
        case TransportSize::Char:
            elementSize = 1;
            break;
        case TransportSize::Word:
        case TransportSize::Int:
        case TransportSize::Counter:
        case TransportSize::Timer:
            elementSize = 2;
            break;
        case TransportSize::DWord:
        case TransportSize::DInt:
        case TransportSize::Real:
            elementSize = 4;
            break;
        default:
            return 0;
    }
    // Example: three Real values give 4 * 3 = 12. A count of 0 gives 0, which callers treat as not
    // encodable.
    return elementSize * item.count;
}

DataSize DataSizeFor(TransportSize transportSize) {
    switch (transportSize) {
        case TransportSize::Bit:
            return DataSize::Bit;
        case TransportSize::Int:
        case TransportSize::DInt:
            return DataSize::Integer;
        case TransportSize::Real:
            return DataSize::Real;
        case TransportSize::Counter:
        case TransportSize::Timer:
            return DataSize::OctetString;
        default:
            return DataSize::Bytes;
    }
}

bool ItemEncodable(const Item& item) {
    if (ItemByteCount(item) == 0 || item.byteAddress > kLargestByteAddress) return false;
    // A bit offset other than 0 is accepted only for bit items, and never above 7.
    return item.bit <= 7 && (item.bit == 0 || item.transportSize == TransportSize::Bit);
}

}  // namespace s7comm
