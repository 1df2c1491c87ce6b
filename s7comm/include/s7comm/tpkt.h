// TPKT (ISO transport over TCP): a 4-byte header, version 3, then the length of the whole frame.
// Every frame of the connection starts with one; a receiver reads the header, checks the length
// against its buffer, then reads the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/result.h"

namespace s7comm {

inline constexpr size_t kTpktHeaderSize = 4;
// The header, a COTP length indicator, its kind and one more byte: nothing shorter is a TPDU.
inline constexpr size_t kSmallestFrame = kTpktHeaderSize + 3;
// The largest TPDU we ask for and accept: its COTP size code and bytes (header included).
inline constexpr uint8_t kTpduSizeCode = 0x0A;
inline constexpr size_t kLargestTpdu = 1024;
// Receive buffers of this size hold any frame a peer may send once the TPDU size is agreed; a
// connection request or confirm is smaller (its header length is one byte).
inline constexpr size_t kLargestFrame = kTpktHeaderSize + kLargestTpdu;

// Checks a frame's first kTpktHeaderSize bytes and gives the whole frame's length, refused when
// below kSmallestFrame or above largestFrame (what the receiver can hold).
Result DecodeTpktHeader(std::span<const uint8_t> header, size_t largestFrame, size_t& frameLength);

}  // namespace s7comm
