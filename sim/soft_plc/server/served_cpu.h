// What the S7 server asks of the CPU behind it. Called from the server's own thread only.
#pragma once

#include <cstdint>
#include <span>

#include "s7comm/items.h"

namespace s7server {

class ServedCpu {
  public:
    virtual ~ServedCpu() = default;

    // A CPU that is switched off accepts no connection and drops the ones it has.
    virtual bool Answering() = 0;
    // Whether a client asking for this rack and slot reaches this CPU.
    virtual bool Serves(int rack, int slot) = 0;
    // One item's bytes, ItemByteCount(item) of them (a bit item: the bit in bit 0 of one byte).
    // Return an item return code: success, or the refusal a CPU answers with.
    virtual uint8_t Read(const s7comm::Item& item, std::span<uint8_t> bytes) = 0;
    virtual uint8_t Write(const s7comm::Item& item, std::span<const uint8_t> bytes) = 0;
};

}  // namespace s7server
