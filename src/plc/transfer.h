// What the reads and writes share: the transfer block behind a request, the tag's kinds,
// data block number and offset, and the sizes of the transfer buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zelmpi/driver_request.h"
#include "zelmpi/tag_address.h"

namespace zelmpi {

// Transfer buffers, local to each call: data blocks, and inputs, outputs and markers.
inline constexpr int kDataBlockBufferBytes = 520;
inline constexpr int kAreaBufferBytes = 260;
// A PLC string's stored form starts with two bytes: maximum length and current length.
inline constexpr int kStringHeaderBytes = 2;

inline TagTransfer& TransferOf(const DriverRequest* request) {
    return *static_cast<TagTransfer*>(request->params);
}

// The host's value array, taken once into a local by each routine (see host_values.h).
inline uint8_t* HostArrayOf(const TagTransfer& transfer) {
    return static_cast<uint8_t*>(transfer.values);
}

inline int DataBlockOf(const TagTransfer& transfer) {
    return DataBlockOfPacked(transfer.tag.packedAddress);
}

// Offset within the data block, in the unit the access code gives.
inline int OffsetOf(const TagTransfer& transfer) {
    return OffsetOfPacked(transfer.tag.packedAddress);
}

// Access codes are characters or 0 and 1: tables by code cover 0 to 127.
inline constexpr std::size_t kAccessCodes = 128;
inline bool IsKnownCodeRange(int32_t accessCode) {
    return static_cast<uint32_t>(accessCode) < kAccessCodes;
}

// The kinds whose host element is 16 bits; their single value sits in the second element.
inline bool IsSixteenBitKind(int32_t accessCode) {
    switch (accessCode) {
        case ACCESS_WORD_EVEN:
        case ACCESS_WORD_ODD:
        case ACCESS_BYTE:
        case ACCESS_INPUT:
        case ACCESS_OUTPUT:
        case ACCESS_MARKER:
            return true;
        default:
            return false;
    }
}

}  // namespace zelmpi
