// What every answer to one of our jobs must be before its parameters are read.
#pragma once

#include <cstdint>

#include "s7comm/result.h"
#include "s7comm/s7_header.h"

namespace s7comm {

// Decodes an answer PDU: an Ack or AckData to our PDU reference, refused with the header error
// when it carries one, otherwise an AckData whose parameters start with the job's function.
inline Result DecodeAnswer(std::span<const uint8_t> bytes, uint16_t pduReference, Function function,
                           Pdu& pdu) {
    if (const Result decoded = DecodePdu(bytes, pdu); !decoded.Ok()) return decoded;
    const Header& header = pdu.header;
    if (header.rosctr != Rosctr::Ack && header.rosctr != Rosctr::AckData) {
        return Result::Bad(Fault::Rosctr);
    }
    if (header.pduReference != pduReference) return Result::Bad(Fault::PduReference);
    if (HeaderError(header) != 0) return Result::Refusal(HeaderError(header));
    if (header.rosctr != Rosctr::AckData) return Result::Bad(Fault::Rosctr);
    if (pdu.parameters.empty()) return Result::Bad(Fault::HeaderLength);
    if (pdu.parameters[0] != static_cast<uint8_t>(function)) return Result::Bad(Fault::Function);
    return Result::Good();
}

}  // namespace s7comm
