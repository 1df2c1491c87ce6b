// What a decode tells its caller: the frame is good, the peer sent something we do not accept
// (and why), or the PLC refused the job with its own code. Never an exception.
#pragma once

#include <cstdint>

namespace s7comm {

enum class Outcome : uint8_t { Ok, Malformed, Refused };

// Why bytes were not accepted. Callers treat every one alike (a fresh connection); the name is
// for logs and tests.
enum class Fault : uint8_t {
    None,
    Truncated,           // fewer bytes than a header or a declared length needs
    TrailingBytes,       // more bytes than the headers declare
    TpktHeader,          // version not 3 or reserved byte not 0
    TpktLength,          // frame length outside what the receiver allows
    CotpLength,          // length indicator inconsistent with the frame
    CotpType,            // a TPDU kind not expected here
    CotpClass,           // not class 0 without options
    CotpParameter,       // a CR/CC parameter of bad length, repeated or out of range
    CotpMismatch,        // a confirm that does not answer our request
    Disconnected,        // the peer sent a disconnect request
    EmptyFragment,       // a data TPDU without payload that is not the last
    TooLarge,            // a PDU beyond the negotiated or buffered size
    ProtocolId,          // S7 protocol id not 0x32
    Rosctr,              // a PDU type not expected here
    PduReference,        // an answer to another job
    HeaderLength,        // parameter or data length inconsistent with the PDU
    Function,            // a function code not expected here
    ItemCount,           // item count 0, beyond our limit, or different from the job's
    ItemAddress,         // item address marker, its length or syntax id not S7ANY
    TransportSize,       // a transport size that does not fit the item asked
    ItemLength,          // an item's data length different from what was asked
    ReturnCode,          // an item return code of 0 (reserved) in an answer
    PduSize,             // a negotiated PDU size or job queue out of bounds
    UnsupportedFunction  // a well-formed job we do not serve
};

struct Result {
    Outcome outcome = Outcome::Ok;
    Fault fault = Fault::None;
    // A refusal's code: header error class << 8 | error code, or an item's return code.
    uint16_t plcCode = 0;

    static constexpr Result Good() { return {}; }
    static constexpr Result Bad(Fault why) { return {Outcome::Malformed, why, 0}; }
    static constexpr Result Refusal(uint16_t code) { return {Outcome::Refused, Fault::None, code}; }
    constexpr bool Ok() const { return outcome == Outcome::Ok; }
    constexpr bool operator==(const Result&) const = default;
};

// A short English name of a fault ("truncated", "PDU reference"), for logs.
const char* FaultName(Fault fault);

}  // namespace s7comm
