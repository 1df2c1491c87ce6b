// COTP class 0 (ISO 8073) as S7 uses it: connection request and confirm with the TPDU size and
// the two TSAPs, data TPDUs (fragments of an S7 PDU, the last one marked), disconnect request.
// Every function works on whole TPKT frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/result.h"
#include "s7comm/tpkt.h"

namespace s7comm {

enum class TpduKind : uint8_t {
    ConnectionRequest = 0xE0,
    ConnectionConfirm = 0xD0,
    DisconnectRequest = 0x80,
    Data = 0xF0
};

// The fields of a connection request or confirm. TSAPs are two bytes for S7.
struct ConnectionParameters {
    uint16_t destinationReference = 0;
    uint16_t sourceReference = 0;
    uint8_t tpduSizeCode = 0;  // 0x07 (128 bytes) to 0x0D (8192); 0 when not given
    bool hasCallingTsap = false;
    bool hasCalledTsap = false;
    uint16_t callingTsap = 0;  // the sender's own
    uint16_t calledTsap = 0;   // the one it asks for
};

struct Tpdu {
    TpduKind kind = TpduKind::Data;
    ConnectionParameters connection;  // CR, CC; a DR's references too
    uint8_t disconnectReason = 0;     // DR
    bool lastFragment = false;        // DT: the end of the S7 PDU
    std::span<const uint8_t> data;    // DT: this fragment's bytes, within the frame
};

// A data frame's TPKT header and data TPDU header, in front of the S7 PDU.
inline constexpr size_t kDataFrameHeaderSize = 7;

// The bytes of a TPDU size code, 0 for a code outside 0x07..0x0D.
size_t TpduSizeBytes(uint8_t code);

// The TPDU size a confirm agrees on, in bytes (128 when it names none).
size_t NegotiatedTpduBytes(const ConnectionParameters& confirm);

// Encoders write one whole frame and return its length, 0 when it does not fit in frame.
size_t EncodeConnectionRequest(std::span<uint8_t> frame, const ConnectionParameters& request);
size_t EncodeConnectionConfirm(std::span<uint8_t> frame, const ConnectionParameters& confirm);
size_t EncodeDisconnectRequest(std::span<uint8_t> frame, uint16_t destinationReference,
                               uint16_t sourceReference, uint8_t reason);
size_t EncodeDataFrame(std::span<uint8_t> frame, std::span<const uint8_t> data, bool last);

// Decodes one whole frame (TPKT header included, its length equal to frame.size()).
Result DecodeTpdu(std::span<const uint8_t> frame, Tpdu& tpdu);

// Client: whether a confirm answers our request (our reference, a TPDU size not above ours, the
// TSAPs unchanged where it repeats them).
Result CheckConfirm(const ConnectionParameters& request, const ConnectionParameters& confirm);

// Server: the confirm to a request, with our reference, the TPDU size capped at ours and the
// TSAPs repeated.
ConnectionParameters ConfirmFor(const ConnectionParameters& request, uint16_t ourReference);

}  // namespace s7comm
