// TSAPs of S7 connections: ours (the client's) and the remote one, which names the connection
// type and the CPU's rack and slot.
#pragma once

#include <cstdint>
#include <optional>

namespace s7comm {

enum class ConnectionType : uint8_t { PG = 1, OP = 2, Basic = 3 };

// What a client gives as its own TSAP.
inline constexpr uint16_t kLocalTsap = 0x0100;
inline constexpr int kHighestRack = 7;
inline constexpr int kHighestSlot = 31;

struct TsapTarget {
    uint8_t connectionType = 0;
    int rack = 0;
    int slot = 0;
};

// The remote TSAP: connection type in the high byte, rack in bits 5..7, slot in bits 0..4;
// nothing when the rack or slot is out of range.
std::optional<uint16_t> RemoteTsap(ConnectionType type, int rack, int slot);

// A server's reading of the TSAP a client asks for.
TsapTarget SplitRemoteTsap(uint16_t tsap);

}  // namespace s7comm
