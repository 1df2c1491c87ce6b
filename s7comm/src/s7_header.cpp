/*
 * Parses the fixed S7 header and splits the remaining bytes into the parameter and data parts it
 * declares. Ack and AckData headers carry two extra error bytes; Job and UserData headers do not.
 * Any other PDU type is rejected.
 */
#include "s7comm/s7_header.h"

#include "byte_cursor.h"

namespace s7comm {

Result DecodePdu(std::span<const uint8_t> bytes, Pdu& pdu) {
    pdu = Pdu{};
    ByteReader in(bytes);
    const uint8_t protocolId = in.U8();
    const uint8_t rosctr = in.U8();
    in.U16();  // redundancy identification: not used by S7
    pdu.header.pduReference = in.U16();
    pdu.header.parameterLength = in.U16();
    pdu.header.dataLength = in.U16();
    // Checked once, after the ten fixed bytes have been read.
    if (in.Failed()) return Result::Bad(Fault::Truncated);
    if (protocolId != kProtocolId) return Result::Bad(Fault::ProtocolId);
    switch (static_cast<Rosctr>(rosctr)) {
        case Rosctr::Job:
        case Rosctr::UserData:
            break;
        case Rosctr::Ack:
        case Rosctr::AckData:
            pdu.header.errorClass = in.U8();
            pdu.header.errorCode = in.U8();
            if (in.Failed()) return Result::Bad(Fault::Truncated);
            break;
        default:
            return Result::Bad(Fault::Rosctr);
    }
    pdu.header.rosctr = static_cast<Rosctr>(rosctr);
    // Summed in size_t so that two lengths of 0xFFFF cannot wrap. The PDU must end exactly where
    // its data ends; for example, 2 parameter bytes and 4 data bytes need exactly 6 bytes left.
    const size_t declared = size_t{pdu.header.parameterLength} + pdu.header.dataLength;
    if (declared > in.Left()) return Result::Bad(Fault::Truncated);
    if (declared < in.Left()) return Result::Bad(Fault::TrailingBytes);
    pdu.parameters = in.Take(pdu.header.parameterLength);
    pdu.data = in.Take(pdu.header.dataLength);
    return Result::Good();
}

}  // namespace s7comm
