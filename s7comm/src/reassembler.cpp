/*
 * Collects the data of consecutive COTP data TPDUs into one buffer until a fragment marked last
 * arrives. Start must be called before each PDU. After completion or any failure, every further
 * Add fails until the next Start.
 */
#include "s7comm/reassembler.h"

#include <algorithm>
#include <cstring>

#include "s7comm/cotp.h"

namespace s7comm {

void Reassembler::Start(size_t largestPdu) {
    // The limit never exceeds the storage, so the room check in Add also keeps the copy in bounds.
    limit_ = std::min(largestPdu, storage_.size());
    size_ = 0;
    complete_ = false;
    failed_ = false;
}

Result Reassembler::Add(std::span<const uint8_t> frame) {
    if (complete_ || failed_) {
        failed_ = true;
        return Result::Bad(Fault::TrailingBytes);
    }
    Tpdu tpdu;
    Result decoded = DecodeTpdu(frame, tpdu);
    if (decoded.Ok() && tpdu.kind != TpduKind::Data) {
        decoded = Result::Bad(tpdu.kind == TpduKind::DisconnectRequest ? Fault::Disconnected
                                                                       : Fault::CotpType);
    } else if (decoded.Ok() && tpdu.data.empty() && !tpdu.lastFragment) {
        decoded = Result::Bad(Fault::EmptyFragment);
    } else if (decoded.Ok() && tpdu.data.size() > limit_ - size_) {
        decoded = Result::Bad(Fault::TooLarge);
    }
    if (!decoded.Ok()) {
        failed_ = true;
        return decoded;
    }
    if (!tpdu.data.empty())
        std::memcpy(storage_.data() + size_, tpdu.data.data(), tpdu.data.size());
    size_ += tpdu.data.size();
    complete_ = tpdu.lastFragment;
    return Result::Good();
}

}  // namespace s7comm
