// Setup communication: the first job of a connection, which agrees on the parallel jobs each
// side may have open and the largest PDU either may send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/result.h"

namespace s7comm {

// The PDU size we ask for; a PLC answers this or less.
inline constexpr uint16_t kRequestedPdu = 480;
// Below this no useful job fits (no S7 device uses so small a PDU).
inline constexpr uint16_t kSmallestPdu = 64;

struct SetupParameters {
    uint16_t maxAmqCalling = 1;  // jobs the client may have open
    uint16_t maxAmqCalled = 1;   // jobs the server may have open
    uint16_t pduSize = kRequestedPdu;
};

size_t EncodeSetupRequest(std::span<uint8_t> frame, uint16_t pduReference,
                          const SetupParameters& asked);

// Client: the answer to our request. The agreed PDU lies between kSmallestPdu and what we asked,
// and each side may have at least one job open.
Result DecodeSetupAnswer(std::span<const uint8_t> pdu, uint16_t pduReference,
                         const SetupParameters& asked, SetupParameters& agreed);

// Server: what to agree to: the client's values, capped by ours.
SetupParameters AgreeSetup(const SetupParameters& asked, const SetupParameters& ours);

size_t EncodeSetupAnswer(std::span<uint8_t> frame, uint16_t pduReference,
                         const SetupParameters& agreed);

}  // namespace s7comm
