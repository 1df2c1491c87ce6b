// The transport on a TCP socket: non-blocking, every wait bounded by the deadline. POSIX waits
// with poll(), which has no limit on descriptor numbers; Windows with select() on the one
// socket (its fd_set is a list of sockets, not a bit set, so any socket fits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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
    // What one send or receive call did: bytes moved, or that the socket must be waited for,
    // or the failure (a peer that closed: Closed). Nothing of these: call again.
    struct Moved {
        size_t bytes = 0;
        bool mustWait = false;
        IoResult failure;
    };

    // Shared by both systems (socket_transport.cpp): the loop of calls and waits until every
    // byte is moved or the deadline passes, and the end of a connect in progress.
    template <typename Step>
    IoResult MoveAll(size_t size, Wait wait, const Deadline& deadline, Step step);
    IoResult AwaitConnected(const Deadline& deadline);

    // Per system (socket_transport_posix.cpp, socket_transport_windows.cpp).
    IoResult WaitFor(Wait what, const Deadline& deadline);
    Moved SendSome(std::span<const uint8_t> bytes);
    Moved ReceiveSome(std::span<uint8_t> bytes);
    int PendingError();  // a connect's outcome: 0 when it succeeded

    // A POSIX descriptor or a Windows SOCKET; kNoSocket when closed.
    static constexpr uintptr_t kNoSocket = ~uintptr_t{0};
    uintptr_t socket_ = kNoSocket;
};

}  // namespace s7ethernet
