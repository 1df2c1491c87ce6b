// Collects the data TPDUs of one S7 PDU into a caller's buffer, refusing a PDU beyond a bound
// instead of writing past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/result.h"

namespace s7comm {

class Reassembler {
  public:
    // storage: where the PDU is collected; it bounds every PDU.
    explicit Reassembler(std::span<uint8_t> storage) : storage_(storage), limit_(storage.size()) {}

    // Starts a new PDU of at most largestPdu bytes (and at most the storage).
    void Start(size_t largestPdu);

    // Takes one whole received frame. A data TPDU adds its bytes (Complete() after the last
    // fragment); a disconnect request is Fault::Disconnected, any other TPDU Fault::CotpType, a
    // fragment after the last one or an empty fragment that is not the last is malformed, and
    // bytes beyond the bound are Fault::TooLarge. After a fault, Start again.
    Result Add(std::span<const uint8_t> frame);

    bool Complete() const { return complete_; }
    // The PDU once complete; empty before.
    std::span<const uint8_t> Pdu() const {
        return complete_ ? std::span<const uint8_t>(storage_.first(size_))
                         : std::span<const uint8_t>();
    }

  private:
    std::span<uint8_t> storage_;
    size_t limit_ = 0;
    size_t size_ = 0;
    bool complete_ = false;
    bool failed_ = false;
};

}  // namespace s7comm
