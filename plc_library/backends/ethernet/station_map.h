// The station map: which TCP endpoint serves each PLC number (the MPI address byte of a station
// list entry). Format and examples: docs/ethernet-plcs.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace s7ethernet {

inline constexpr int kHighestMpiAddress = 126;  // a PLC number of the map: an MPI address
inline constexpr int kDefaultPort = 102;
inline constexpr int kDefaultConnectMs = 1000;
inline constexpr int kDefaultReceiveMs = 2000;
inline constexpr int kLongestTimeoutMs = 60000;
inline constexpr int kHighestRack = 7;
// `cache MS`: how old a coalesced read's bytes may be; 0 (the default) reads every tag itself.
inline constexpr int kLongestCacheMs = 60000;
// Lines longer than this are refused rather than cut.
inline constexpr size_t kLongestLine = 512;
// A map is a short text; anything larger is not one.
inline constexpr size_t kLargestMap = 1 << 20;

// The connection types: the remote TSAP's high byte.
enum class ConnectionType : uint8_t { PG = 1, OP = 2, Basic = 3 };

struct Endpoint {
    char address[16] = {};  // dotted IPv4, as written (leading zeros removed)
    int port = kDefaultPort;
    int rack = 0;
    ConnectionType type = ConnectionType::PG;
    int connectMs = kDefaultConnectMs;
    int receiveMs = kDefaultReceiveMs;
    int cacheMs = 0;  // 0: every read reaches the PLC
    int line = 0;     // where the map names it

    // The same TCP peer and TSAP: a connection to one serves the other.
    bool SamePeer(const Endpoint& other) const;
};

struct StationMap {
    std::array<bool, kHighestMpiAddress + 1> present{};
    std::array<Endpoint, kHighestMpiAddress + 1> plc{};

    const Endpoint* Find(int number) const {
        if (number < 0 || number > kHighestMpiAddress || !present[static_cast<size_t>(number)]) {
            return nullptr;
        }
        return &plc[static_cast<size_t>(number)];
    }
};

// Parses the text of a map. On failure returns false, leaves map unspecified and writes
// "<name>:<line>: <reason>" into error (always terminated when errorSize > 0).
bool ParseStationMap(std::string_view text, const char* name, StationMap& map, char* error,
                     size_t errorSize);

}  // namespace s7ethernet
