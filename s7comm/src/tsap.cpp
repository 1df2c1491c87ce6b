/*
 * Packs a connection type, rack and slot into a remote TSAP and unpacks it: the type goes in the
 * high byte, the rack in bits 5 to 7 and the slot in bits 0 to 4.
 */
#include "s7comm/tsap.h"

namespace s7comm {

std::optional<uint16_t> RemoteTsap(ConnectionType type, int rack, int slot) {
    if (rack < 0 || rack > kHighestRack || slot < 0 || slot > kHighestSlot) return std::nullopt;
    return static_cast<uint16_t>(static_cast<unsigned>(type) << 8 |
                                 static_cast<unsigned>(rack) << 5 | static_cast<unsigned>(slot));
}

TsapTarget SplitRemoteTsap(uint16_t tsap) {
    return {static_cast<uint8_t>(tsap >> 8), (tsap >> 5) & 7, tsap & 31};
}

}  // namespace s7comm
