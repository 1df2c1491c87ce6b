/*
 * Sorts a failed connect into a ConnectFailure and words it as advice: which station map field, or
 * the driver's instance configuration, to check. ClassifyConnectFailure decides by the failure's
 * step and then its outcome. ExplainConnectFailure starts every message with "PLC n at
 * address:port", and writes one sentence for each class. For Other it wraps DescribeFailure's text
 * in parentheses. The refused-connection error number is the platform's own, so the TCP case can
 * tell a closed port from no answer.
 */
#include "backends/ethernet/connect_failure.h"

#include <cerrno>
#include <cstdio>

namespace s7ethernet {

namespace {

#if defined(_WIN32)
constexpr int kConnectionRefused = 10061;  // WSAECONNREFUSED
#else
// On POSIX the connect reports errno values, so the refusal is compared with ECONNREFUSED.
constexpr int kConnectionRefused = ECONNREFUSED;
#endif

const char* TypeName(ConnectionType type) {
    switch (type) {
        case ConnectionType::OP:
            return "OP";
        case ConnectionType::Basic:
            return "basic";
        // Every type other than OP and Basic is printed as PG.
        default:
            return "PG";
    }
}

}  // namespace

ConnectFailure ClassifyConnectFailure(const ClientFailure& failure) {
    switch (failure.step) {
        case Step::Tsap:
            return ConnectFailure::BadTsap;
        case Step::Tcp:
            return ConnectFailure::NoTcpConnection;
        case Step::Iso:
            // A refusal is a disconnect request where the confirm belongs, or the peer closing.
            if (failure.IsoRefused()) return ConnectFailure::IsoRefused;
            // TCP is up but the ISO confirm never came. A malformed answer or any other ISO
            // failure falls to Other.
            if (failure.outcome == Outcome::TimedOut) return ConnectFailure::IsoNotAnswered;
            return ConnectFailure::Other;
        case Step::Setup:
            // At the S7 set-up, a PLC error answer, the peer closing, or a disconnect request all
            // count as a refusal. A time-out or a malformed answer falls to Other.
            if (failure.outcome == Outcome::Refused ||
                (failure.outcome == Outcome::LinkLost &&
                 (failure.peerClosed || failure.fault == s7comm::Fault::Disconnected))) {
                return ConnectFailure::SetupRefused;
            }
            return ConnectFailure::Other;
        // Step::None and Step::Exchange are not steps of a connect.
        default:
            return ConnectFailure::Other;
    }
}

void ExplainConnectFailure(int plc, int slot, const Endpoint& endpoint,
                           const ClientFailure& failure, char* text, size_t size) {
    // snprintf cuts a long address at 63 characters and still terminates the prefix.
    char where[64];
    std::snprintf(where, sizeof where, "PLC %d at %s:%d", plc, endpoint.address, endpoint.port);
    switch (ClassifyConnectFailure(failure)) {
        case ConnectFailure::BadTsap:
            std::snprintf(text, size,
                          "%s: rack %d, slot %d do not fit in a TSAP (rack 0 to 7, slot 0 to 31): "
                          "check the rack in the station map and the CPU slot in the driver's "
                          "instance configuration",
                          where, endpoint.rack, slot);
            return;
        case ConnectFailure::NoTcpConnection:
            if (failure.systemError == kConnectionRefused) {
                std::snprintf(text, size,
                              "%s: the port refuses TCP connections: check the address and port "
                              "in the station map",
                              where);
            } else {
                // Any other TCP error, a time-out included, is reported against the endpoint's
                // connect time-out.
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
    // The failure's own wording is cut to 255 characters, and the whole message is then cut to
    // size.
    char why[256];
    DescribeFailure(failure, why, sizeof why);
    std::snprintf(text, size, "%s: no connection (%s)", where, why);
}

}  // namespace s7ethernet
