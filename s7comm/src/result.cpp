/*
 * Turns a Fault into a short English name for messages. The names are string literals with static
 * storage, so callers may keep the pointer without copying it.
 */
#include "s7comm/result.h"

namespace s7comm {

const char* FaultName(Fault fault) {
    // Each enumerator has its own case and there is no default, so with switch warnings enabled, a
    // Fault added without a name is reported by the compiler.
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::Truncated:
            return "truncated";
        case Fault::TrailingBytes:
            return "trailing bytes";
        case Fault::TpktHeader:
            return "TPKT header";
        case Fault::TpktLength:
            return "TPKT length";
        case Fault::CotpLength:
            return "COTP length";
        case Fault::CotpType:
            return "COTP TPDU kind";
        case Fault::CotpClass:
            return "COTP class";
        case Fault::CotpParameter:
            return "COTP parameter";
        case Fault::CotpMismatch:
            return "COTP confirm does not match the request";
        case Fault::Disconnected:
            return "disconnect request";
        case Fault::EmptyFragment:
            return "empty fragment";
        case Fault::TooLarge:
            return "PDU too large";
        case Fault::ProtocolId:
            return "protocol id";
        case Fault::Rosctr:
            return "PDU type";
        case Fault::PduReference:
            return "PDU reference";
        case Fault::HeaderLength:
            return "parameter or data length";
        case Fault::Function:
            return "function";
        case Fault::ItemCount:
            return "item count";
        case Fault::ItemAddress:
            return "item address";
        case Fault::TransportSize:
            return "transport size";
        case Fault::ItemLength:
            return "item length";
        case Fault::ReturnCode:
            return "return code";
        case Fault::PduSize:
            return "PDU size";
        case Fault::UnsupportedFunction:
            return "unsupported function";
    }
    // Reached only for a value outside the enumerators, such as one cast from a raw number.
    return "unknown";
}

}  // namespace s7comm
