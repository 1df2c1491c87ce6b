#include "backends/ethernet/connect_failure.h"

#include <cstdio>

#include "backends/ethernet/plc_connection.h"

namespace s7ethernet {

namespace {

const char* TypeName(ConnectionType type) {
    switch (type) {
        case ConnectionType::OP:
            return "OP";
        case ConnectionType::Basic:
            return "basic";
        default:
            return "PG";
    }
}

}  // namespace

ConnectFailure ClassifyConnectFailure(int snap7Code) {
    const auto code = static_cast<longword>(snap7Code);
    const longword iso = code & errIsoMask;
    const longword tcp = code & errIsoBase;
    if ((code & errCliMask) == errNegotiatingPDU) return ConnectFailure::SetupRefused;
    if (iso == 0 && (code & errCliMask) == 0) return ConnectFailure::NoTcpConnection;
    // A refusal is a disconnect request where the confirm belongs, or the peer closing at once.
    if (iso == errIsoInvalidPDU) return ConnectFailure::IsoRefused;
    if (iso == errIsoRecvPacket && tcp == WSAECONNRESET) return ConnectFailure::IsoRefused;
    if (iso == errIsoRecvPacket && tcp == WSAETIMEDOUT) return ConnectFailure::IsoNotAnswered;
    return ConnectFailure::Other;
}

void ExplainConnectFailure(int plc, int slot, const Endpoint& endpoint, int snap7Code, char* text,
                           size_t size) {
    char where[64];
    std::snprintf(where, sizeof where, "PLC %d at %s:%d", plc, endpoint.address, endpoint.port);
    switch (ClassifyConnectFailure(snap7Code)) {
        case ConnectFailure::NoTcpConnection:
            if (snap7Code == WSAECONNREFUSED) {
                std::snprintf(text, size,
                              "%s: the port refuses TCP connections: check the address and port "
                              "in the station map",
                              where);
            } else {
                std::snprintf(text, size,
                              "%s: no TCP connection within %d ms: check the address in the "
                              "station map, and that the PLC is switched on and reachable",
                              where, endpoint.connectMs);
            }
            return;
        case ConnectFailure::IsoRefused:
            std::snprintf(text, size,
                          "%s refused the ISO connection for rack %d, slot %d, type %s: check "
                          "the rack and connection type in the station map and the CPU slot in "
                          "the driver's instance configuration",
                          where, endpoint.rack, slot, TypeName(endpoint.type));
            return;
        case ConnectFailure::IsoNotAnswered:
            std::snprintf(text, size,
                          "%s accepted the TCP connection but did not answer the ISO connection "
                          "request within %d ms: check that an S7 PLC listens at that port",
                          where, endpoint.connectMs);
            return;
        case ConnectFailure::SetupRefused:
            std::snprintf(text, size,
                          "%s accepted the ISO connection but refused the S7 communication "
                          "set-up: check the connection type and the CPU's free connections",
                          where);
            return;
        case ConnectFailure::Other:
            break;
    }
    char snap7Text[256];
    ErrCliText(snap7Code, snap7Text, sizeof snap7Text);
    std::snprintf(text, size, "%s: no connection (snap7 0x%08X: %s)", where,
                  static_cast<unsigned>(snap7Code), snap7Text);
}

}  // namespace s7ethernet
