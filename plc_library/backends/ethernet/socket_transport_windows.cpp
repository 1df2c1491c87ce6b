// Winsock 2 calls only from what Windows 95 with Winsock 2 and NT 4 have (no WSAPoll,
// inet_pton or getaddrinfo).
#include <winsock2.h>

#include "backends/ethernet/socket_transport.h"

namespace s7ethernet {
namespace {

SOCKET Handle(uintptr_t socket) {
    return static_cast<SOCKET>(socket);
}

// Winsock is started once for the process and stays: the library has no unload hook.
bool WinsockStarted() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

IoResult FromError(int error) {
    if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN ||
        error == WSAESHUTDOWN) {
        return {IoStatus::Closed, error};
    }
    return {IoStatus::Failed, error};
}

// An fd_set of one socket: a count and a list.
fd_set Only(SOCKET socket) {
    fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = socket;
    return set;
}

}  // namespace

IoResult SocketTransport::WaitFor(Wait what, const Deadline& deadline) {
    const SOCKET socket = Handle(socket_);
    const int left = deadline.RemainingMs();
    if (left == 0) return {IoStatus::TimedOut, 0};
    fd_set ready = Only(socket);
    // A failed connect shows in the exception set, not the write set.
    fd_set failed = Only(socket);
    timeval wait{left / 1000, (left % 1000) * 1000};
    const bool reading = what == Wait::Readable;
    const int count = ::select(0, reading ? &ready : nullptr, reading ? nullptr : &ready,
                               reading ? nullptr : &failed, &wait);
    if (count == 0) return {IoStatus::TimedOut, 0};
    if (count == SOCKET_ERROR) return FromError(WSAGetLastError());
    return {};
}

IoResult SocketTransport::Connect(const char* address, int port, const Deadline& deadline) {
    Close();
    if (!WinsockStarted()) return {IoStatus::Failed, WSANOTINITIALISED};
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    peer.sin_addr.s_addr = inet_addr(address);
    if (peer.sin_addr.s_addr == INADDR_NONE) return {IoStatus::Failed, WSAEINVAL};
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return {IoStatus::Failed, WSAGetLastError()};
    socket_ = static_cast<uintptr_t>(socket);
    u_long nonBlocking = 1;
    BOOL on = TRUE;
    // FIONBIO is an unsigned constant of the signed command type.
    if (::ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking) != 0) {
        const IoResult failed{IoStatus::Failed, WSAGetLastError()};
        Close();
        return failed;
    }
    // Requests are small and answered at once: no waiting for more bytes to send.
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            Close();
            return {IoStatus::Failed, error};
        }
        return AwaitConnected(deadline);
    }
    return {};
}

int SocketTransport::PendingError() {
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(Handle(socket_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                     &size) != 0) {
        return WSAGetLastError();
    }
    return error;
}

SocketTransport::Moved SocketTransport::SendSome(std::span<const uint8_t> bytes) {
    const int now = ::send(Handle(socket_), reinterpret_cast<const char*>(bytes.data()),
                           static_cast<int>(bytes.size()), 0);
    if (now > 0) return {static_cast<size_t>(now), false, {}};
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return {0, false, FromError(error)};
    return {0, true, {}};
}

SocketTransport::Moved SocketTransport::ReceiveSome(std::span<uint8_t> bytes) {
    const int now = ::recv(Handle(socket_), reinterpret_cast<char*>(bytes.data()),
                           static_cast<int>(bytes.size()), 0);
    if (now > 0) return {static_cast<size_t>(now), false, {}};
    if (now == 0) return {0, false, {IoStatus::Closed, 0}};
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return {0, false, FromError(error)};
    return {0, true, {}};
}

void SocketTransport::Close() {
    if (socket_ == kNoSocket) return;
    ::closesocket(Handle(socket_));
    socket_ = kNoSocket;
}

}  // namespace s7ethernet
