// How a call of the S7 client ended, as the library must react, and why, for the trace and the
// note a user reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "s7comm/result.h"

namespace s7ethernet {

enum class Outcome : uint8_t {
    Done,
    Refused,    // the PLC answered with an error for the job: the connection stays
    LinkLost,   // no connection, or the peer closed it: worth one reconnect
    TimedOut,   // no (whole) answer in time: a late answer would pair with the next request
    Malformed,  // an answer that is not what was asked for
};

// Where it happened: the TSAP from rack and slot, the three steps of a connect, or a read or
// write.
enum class Step : uint8_t { None, Tsap, Tcp, Iso, Setup, Exchange };

struct ClientFailure {
    Outcome outcome = Outcome::Done;
    Step step = Step::None;
    int systemError = 0;                        // LinkLost: what the system said, if anything
    bool peerClosed = false;                    // LinkLost: the peer closed or reset
    s7comm::Fault fault = s7comm::Fault::None;  // Malformed; Disconnected for a COTP DR
    uint16_t plcCode = 0;                       // Refused: header error or item return code

    bool Ok() const { return outcome == Outcome::Done; }
    // The peer answered our ISO connection request with a disconnect request, or closed.
    bool IsoRefused() const {
        return step == Step::Iso && outcome == Outcome::LinkLost &&
               (fault == s7comm::Fault::Disconnected || peerClosed);
    }
};

// "ISO connection: refused by the PLC (disconnect request)", "read: malformed answer (PDU
// reference)", "TCP connect: error 111 (Connection refused)"; always terminated.
void DescribeFailure(const ClientFailure& failure, char* text, size_t size);

}  // namespace s7ethernet
