/*
 * Checks a TPKT header for version 3 and a zero reserved byte, and reads its big-endian length,
 * which is accepted only from kSmallestFrame up to largestFrame. On any fault frameLength stays 0.
 */
#include "s7comm/tpkt.h"

namespace s7comm {

Result DecodeTpktHeader(std::span<const uint8_t> header, size_t largestFrame, size_t& frameLength) {
    frameLength = 0;
    if (header.size() < kTpktHeaderSize) return Result::Bad(Fault::Truncated);
    if (header[0] != 3 || header[1] != 0) return Result::Bad(Fault::TpktHeader);
    const size_t length = static_cast<size_t>(header[2] << 8 | header[3]);
    if (length < kSmallestFrame || length > largestFrame) return Result::Bad(Fault::TpktLength);
    frameLength = length;
    return Result::Good();
}

}  // namespace s7comm
