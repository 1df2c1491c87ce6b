// The PLC's side of a connection as bytes in memory: what it answers is given up front, what the
// client sends is kept. When the answers run out the peer closes (or stays silent, which times
// out at once: no waiting in memory).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "backends/ethernet/transport.h"

namespace s7ethernet {

class MemoryTransport final : public Transport {
  public:
    enum class AtEnd : uint8_t { Close, Silence };

    explicit MemoryTransport(std::span<const uint8_t> answers, AtEnd atEnd = AtEnd::Close)
        : answers_(answers), atEnd_(atEnd) {}

    // The next Connect fails as the system says (IoStatus::Failed), or succeeds again with Done.
    void FailConnect(IoStatus status) { connectStatus_ = status; }

    IoResult Connect(const char* address, int port, const Deadline& deadline) override;
    IoResult Send(std::span<const uint8_t> bytes, const Deadline& deadline) override;
    IoResult Receive(std::span<uint8_t> bytes, const Deadline& deadline) override;
    void Close() override { open_ = false; }

    const std::vector<uint8_t>& sent() const { return sent_; }
    int connects() const { return connects_; }
    bool open() const { return open_; }

  private:
    std::span<const uint8_t> answers_;
    AtEnd atEnd_;
    IoStatus connectStatus_ = IoStatus::Done;
    bool open_ = false;
    int connects_ = 0;
    std::vector<uint8_t> sent_;
};

}  // namespace s7ethernet
