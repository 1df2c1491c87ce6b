/*
 * Plays the PLC from bytes given up front and records what the client sends; only a Connect that
 * returns Done opens it, and every attempt is counted.
 */
#include "backends/ethernet/memory_transport.h"

#include <cstring>

namespace s7ethernet {

IoResult MemoryTransport::Connect(const char*, int, const Deadline&) {
    ++connects_;
    open_ = connectStatus_ == IoStatus::Done;
    return {connectStatus_, 0};
}

IoResult MemoryTransport::Send(std::span<const uint8_t> bytes, const Deadline&) {
    if (!open_) return {IoStatus::Closed, 0};
    sent_.insert(sent_.end(), bytes.begin(), bytes.end());
    return {};
}

IoResult MemoryTransport::Receive(std::span<uint8_t> bytes, const Deadline&) {
    if (!open_) return {IoStatus::Closed, 0};
    // A receive is all or nothing: asking for more than is left drops the rest, as a peer that
    // closed or went silent would.
    if (answers_.size() < bytes.size()) {
        answers_ = {};
        return {atEnd_ == AtEnd::Close ? IoStatus::Closed : IoStatus::TimedOut, 0};
    }
    if (!bytes.empty()) std::memcpy(bytes.data(), answers_.data(), bytes.size());
    answers_ = answers_.subspan(bytes.size());
    return {};
}

}  // namespace s7ethernet
