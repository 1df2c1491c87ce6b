// The transport on a TCP socket: non-blocking, every wait bounded by the deadline. POSIX waits
// with poll(), which has no limit on descriptor numbers; Windows with select() on the one
// socket (its fd_set is a list of sockets, not a bit set, so any socket fits).
#pragma once

#include <cstdint>

#include "backends/ethernet/transport.h"

namespace s7ethernet {

class SocketTransport final : public Transport {
  public:
    SocketTransport() = default;
    ~SocketTransport() override { Close(); }
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    IoResult Connect(const char* address, int port, const Deadline& deadline) override;
    IoResult Send(std::span<const uint8_t> bytes, const Deadline& deadline) override;
    IoResult Receive(std::span<uint8_t> bytes, const Deadline& deadline) override;
    void Close() override;

  private:
    enum class Wait : uint8_t { Readable, Writable };
    IoResult WaitFor(Wait what, const Deadline& deadline);

    // A POSIX descriptor or a Windows SOCKET; kNoSocket when closed.
    static constexpr uintptr_t kNoSocket = ~uintptr_t{0};
    uintptr_t socket_ = kNoSocket;
};

}  // namespace s7ethernet
