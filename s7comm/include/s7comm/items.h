// The items of read var and write var: an any-pointer (syntax id S7ANY) in the job, and in the
// answer or the write job's data a return code, a data transport size and a length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace s7comm {

enum class Area : uint8_t {
    Peripheral = 0x80,
    Inputs = 0x81,
    Outputs = 0x82,
    Markers = 0x83,
    DataBlock = 0x84,
    InstanceDataBlock = 0x85,
    Counters = 0x1C,
    Timers = 0x1D
};

// The element type an item addresses.
enum class TransportSize : uint8_t {
    Bit = 0x01,
    Byte = 0x02,
    Char = 0x03,
    Word = 0x04,
    Int = 0x05,
    DWord = 0x06,
    DInt = 0x07,
    Real = 0x08,
    Counter = 0x1C,
    Timer = 0x1D
};

// The data transport size before an item's data; it gives the unit of the length after it.
enum class DataSize : uint8_t {
    Null = 0x00,
    Bit = 0x03,          // length in bits
    Bytes = 0x04,        // byte, word, double word: length in bits
    Integer = 0x05,      // length in bits
    DInteger = 0x06,     // length in bytes
    Real = 0x07,         // length in bytes
    OctetString = 0x09,  // length in bytes
};

// An item's return code in an answer.
namespace return_code {
inline constexpr uint8_t kReserved = 0x00;  // what a write job puts in front of its data
inline constexpr uint8_t kHardwareFault = 0x01;
inline constexpr uint8_t kAccessDenied = 0x03;
inline constexpr uint8_t kAddressOutOfRange = 0x05;
inline constexpr uint8_t kTypeNotSupported = 0x06;
inline constexpr uint8_t kTypeInconsistent = 0x07;
inline constexpr uint8_t kObjectMissing = 0x0A;
inline constexpr uint8_t kSuccess = 0xFF;
}  // namespace return_code

struct Item {
    TransportSize transportSize = TransportSize::Byte;
    uint16_t count = 0;  // elements of transportSize
    uint16_t dbNumber = 0;
    Area area = Area::DataBlock;
    uint32_t byteAddress = 0;
    uint8_t bit = 0;  // 0..7, for bit items
};

// One item of an answer: its code and its bytes. Reserved (0) until an answer gave it.
struct ItemData {
    uint8_t returnCode = return_code::kReserved;
    std::span<const uint8_t> data;
};

// The S7ANY address of an item: 0x12, 0x0A, 0x10, then ten bytes.
inline constexpr size_t kItemAddressSize = 12;
// A data item's header: return code, data transport size, length.
inline constexpr size_t kItemDataHeaderSize = 4;
// Items one job may carry: what S7-300/400 CPUs serve.
inline constexpr size_t kMaxItems = 20;
// The any-pointer holds a bit address in 24 bits.
inline constexpr uint32_t kLargestByteAddress = 0x1FFFFF;

// The bytes an item addresses, 0 when its transport size is not one we carry or its count is 0
// (a bit item addresses one bit, carried in one byte, and has count 1).
size_t ItemByteCount(const Item& item);

// The data transport size in front of an item's data.
DataSize DataSizeFor(TransportSize transportSize);

// Whether we can put an item on the wire: a byte count, a bit number only for bit items, an
// address within the any-pointer.
bool ItemEncodable(const Item& item);

}  // namespace s7comm
