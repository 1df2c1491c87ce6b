// What a failed connect means for the user: a TCP endpoint that is not there is a different
// mistake from a PLC that refuses the ISO connection (wrong rack, slot or connection type).
#pragma once

#include <cstddef>

#include "backends/ethernet/client_failure.h"
#include "backends/ethernet/station_map.h"

namespace s7ethernet {

enum class ConnectFailure {
    BadTsap,          // the rack or slot does not fit in a TSAP
    NoTcpConnection,  // nothing listens, or no answer to the TCP connect in time
    IsoRefused,       // the peer answered the ISO connection request with a refusal
    IsoNotAnswered,   // TCP is up, the ISO connection request got no answer in time
    SetupRefused,     // the ISO connection is up, the S7 communication set-up was refused
    Other,
};

// Sorts a failed connect by its step and what went wrong there.
ConnectFailure ClassifyConnectFailure(const ClientFailure& failure);

// "PLC 2 at 10.0.0.5:102 refused the ISO connection for rack 0, slot 3, type PG: check ...".
void ExplainConnectFailure(int plc, int slot, const Endpoint& endpoint,
                           const ClientFailure& failure, char* text, size_t size);

}  // namespace s7ethernet
