/*
 * Writes and reads the parts of read and write PDUs that describe items. The S7ANY item address
 * takes twelve bytes. Each data item holds a return code, a data size, a length, the bytes, and a
 * fill byte where needed. The unit of the length depends on the data size: bits for Bit, Bytes and
 * Integer, bytes for the others. ReadItemData checks only the wire format; CheckItemData then
 * compares a decoded item with the item that asked for it.
 */
#include "item_codec.h"

namespace s7comm {
namespace {

constexpr uint8_t kItemAddressMarker = 0x12;
// Marker, this byte, syntax id, transport size, count (2), DB (2), area (1) and bit address (3)
// make twelve bytes, ten of them after this one.
constexpr uint8_t kAddressLength = 0x0A;  // the bytes after this one
constexpr uint8_t kSyntaxS7Any = 0x10;

// For these sizes the length field counts bits; for the others it counts bytes.
bool LengthInBits(DataSize size) {
    return size == DataSize::Bit || size == DataSize::Bytes || size == DataSize::Integer;
}

bool KnownDataSize(uint8_t size) {
    switch (static_cast<DataSize>(size)) {
        case DataSize::Null:
        case DataSize::Bit:
        case DataSize::Bytes:
        case DataSize::Integer:
        case DataSize::DInteger:
        case DataSize::Real:
        case DataSize::OctetString:
            return true;
    }
    return false;
}

}  // namespace

void WriteItemAddress(ByteWriter& out, const Item& item) {
    out.U8(kItemAddressMarker);
    out.U8(kAddressLength);
    out.U8(kSyntaxS7Any);
    out.U8(static_cast<uint8_t>(item.transportSize));
    out.U16(item.count);
    out.U16(item.dbNumber);
    out.U8(static_cast<uint8_t>(item.area));
    // The address is sent in bits, e.g. byte 10, bit 3 becomes 10 << 3 | 3 = 83.
    out.U24(item.byteAddress << 3 | item.bit);
}

Result ReadItemAddress(ByteReader& in, Item& item) {
    const uint8_t marker = in.U8();
    const uint8_t length = in.U8();
    const uint8_t syntax = in.U8();
    item.transportSize = static_cast<TransportSize>(in.U8());
    item.count = in.U16();
    item.dbNumber = in.U16();
    item.area = static_cast<Area>(in.U8());
    const uint32_t bitAddress = in.U24();
    // Failed reads return zeros, so truncation is checked before any value is judged.
    if (in.Failed()) return Result::Bad(Fault::Truncated);
    if (marker != kItemAddressMarker || length != kAddressLength || syntax != kSyntaxS7Any) {
        return Result::Bad(Fault::ItemAddress);
    }
    // This reverses the encoding: 83 gives byte 10, bit 3.
    item.byteAddress = bitAddress >> 3;
    item.bit = static_cast<uint8_t>(bitAddress & 7);
    return Result::Good();
}

void WriteItemData(ByteWriter& out, uint8_t returnCode, DataSize size,
                   std::span<const uint8_t> data, bool last) {
    out.U8(returnCode);
    out.U8(static_cast<uint8_t>(size));
    // For example, Bytes with 4 bytes gives 32, Real with 4 bytes gives 4, and Bit with one byte
    // gives 1.
    const size_t length =
        size == DataSize::Bit ? data.size() : (LengthInBits(size) ? data.size() * 8 : data.size());
    if (length > 0xFFFF) {
        // Failing the writer makes the whole frame's Size() 0, not just this item.
        out.Fail();
        return;
    }
    out.U16(static_cast<uint16_t>(length));
    out.Bytes(data);
    // Odd data is padded to an even length when another item follows.
    if (!last && data.size() % 2 != 0) out.U8(0);
}

Result ReadItemData(ByteReader& in, bool last, RawItemData& item) {
    item.returnCode = in.U8();
    const uint8_t size = in.U8();
    item.length = in.U16();
    if (in.Failed()) return Result::Bad(Fault::Truncated);
    if (!KnownDataSize(size)) return Result::Bad(Fault::TransportSize);
    item.size = static_cast<DataSize>(size);
    if (item.size == DataSize::Null && item.returnCode != return_code::kSuccess &&
        item.returnCode != return_code::kReserved) {
        // A refused item carries no data; snap7's server puts a length of 4 on it all the same.
        return Result::Good();
    }
    // A successful or reserved Null item must declare no data.
    if (item.size == DataSize::Null && item.length != 0) return Result::Bad(Fault::ItemLength);
    // Bit-unit lengths round up to whole bytes: Bit length 1 takes 1 byte, and Bytes length 32
    // takes 4.
    const size_t bytes = LengthInBits(item.size) ? (item.length + 7u) / 8u : item.length;
    item.data = in.Take(bytes);
    // The fill byte after odd data is skipped, and its value is not checked.
    if (!last && bytes % 2 != 0) in.U8();
    if (in.Failed()) return Result::Bad(Fault::Truncated);
    return Result::Good();
}

Fault CheckItemData(const Item& item, const RawItemData& data) {
    const size_t bytes = ItemByteCount(item);
    // The received bytes must match ItemByteCount exactly, and a count of 0 is refused as
    // ItemLength.
    if (bytes == 0 || data.data.size() != bytes) return Fault::ItemLength;
    size_t expectedLength = 0;
    // A Bit item must be answered in the Bit size with a length of 1.
    if (item.transportSize == TransportSize::Bit) {
        if (data.size != DataSize::Bit) return Fault::TransportSize;
        expectedLength = 1;
    } else {
        switch (data.size) {
            case DataSize::Bytes:
            case DataSize::Integer:
                // For a 4-byte item, a Bytes answer must declare 32, while a Real answer declares
                // 4. Any other size, such as Null or Bit, is a TransportSize fault.
                expectedLength = bytes * 8;
                break;
            case DataSize::DInteger:
            case DataSize::Real:
            case DataSize::OctetString:
                expectedLength = bytes;
                break;
            default:
                return Fault::TransportSize;
        }
    }
    return data.length == expectedLength ? Fault::None : Fault::ItemLength;
}

}  // namespace s7comm
