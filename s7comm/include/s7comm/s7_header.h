// The S7 PDU: header (protocol id 0x32, PDU type, reference, parameter and data lengths, and in
// answers the error class and code), then the parameters, then the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/result.h"

namespace s7comm {

inline constexpr uint8_t kProtocolId = 0x32;
inline constexpr size_t kJobHeaderSize = 10;
inline constexpr size_t kAnswerHeaderSize = 12;

// The PDU type (ROSCTR).
enum class Rosctr : uint8_t { Job = 1, Ack = 2, AckData = 3, UserData = 7 };

enum class Function : uint8_t { ReadVar = 0x04, WriteVar = 0x05, SetupCommunication = 0xF0 };

struct Header {
    Rosctr rosctr = Rosctr::Job;
    uint16_t pduReference = 0;
    uint16_t parameterLength = 0;
    uint16_t dataLength = 0;
    uint8_t errorClass = 0;  // Ack and AckData only
    uint8_t errorCode = 0;
};

struct Pdu {
    Header header;
    std::span<const uint8_t> parameters;  // within the decoded bytes
    std::span<const uint8_t> data;
};

// Decodes a whole reassembled PDU: the protocol id, a known PDU type, and parameter and data
// lengths that add up to exactly the bytes given.
Result DecodePdu(std::span<const uint8_t> bytes, Pdu& pdu);

// The header error of an answer as one code (class << 8 | code), 0 when there is none.
constexpr uint16_t HeaderError(const Header& header) {
    return static_cast<uint16_t>(header.errorClass << 8 | header.errorCode);
}

}  // namespace s7comm
