/*
 * Runs SocketTransport over a non-blocking IPv4 TCP socket whose descriptor is kept in socket_ as
 * a uintptr_t. Connect starts the connect and hands the wait to AwaitConnected. SendSome and
 * ReceiveSome each make one system call and report the bytes moved, whether the caller must wait,
 * or a result. WaitFor polls until the deadline. Close frees the descriptor and resets socket_ to
 * kNoSocket; Connect calls it first, so a reconnect never keeps the old descriptor open.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "backends/ethernet/socket_transport.h"

namespace s7ethernet {
namespace {

int Descriptor(uintptr_t socket) {
    return static_cast<int>(socket);
}

// A broken connection is a closed one; anything else is the system's failure.
IoResult FromErrno(int error) {
    // These are mapped to Closed, with errno kept in systemError.
    if (error == ECONNRESET || error == EPIPE || error == ENOTCONN) {
        return {IoStatus::Closed, error};
    }
    return {IoStatus::Failed, error};
}

}  // namespace

IoResult SocketTransport::WaitFor(Wait what, const Deadline& deadline) {
    pollfd entry{Descriptor(socket_), static_cast<short>(what == Wait::Readable ? POLLIN : POLLOUT),
                 0};
    for (;;) {
        // The remaining time is taken again on each pass, so a poll interrupted by EINTR never
        // stretches the wait past the deadline.
        const int left = deadline.RemainingMs();
        if (left == 0) return {IoStatus::TimedOut, 0};
        const int ready = ::poll(&entry, 1, left);
        // Poll also returns here for an error or hang-up on the socket, which the next send, recv
        // or PendingError then reports.
        if (ready > 0) return {};
        if (ready < 0 && errno != EINTR) return FromErrno(errno);
    }
}

IoResult SocketTransport::Connect(const char* address, int port, const Deadline& deadline) {
    Close();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    // A bad address fails before any socket exists, so there is nothing to close.
    if (::inet_pton(AF_INET, address, &peer.sin_addr) != 1) return {IoStatus::Failed, EINVAL};
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return {IoStatus::Failed, errno};
    // The descriptor is stored at once so that every later failure path can release it through
    // Close.
    socket_ = static_cast<uintptr_t>(fd);
    // Requests are small and answered at once: no waiting for more bytes to send.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect, and after EINTR the connect
        // still goes on in the background.
        if (errno != EINPROGRESS && errno != EINTR) {
            // errno is copied before Close, which may change it.
            const IoResult failed{IoStatus::Failed, errno};
            Close();
            return failed;
        }
        return AwaitConnected(deadline);
    }
    return {};
}

// Once the socket turns writable after a connect, SO_ERROR holds that connect's outcome; 0 means
// connected.
int SocketTransport::PendingError() {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(Descriptor(socket_), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

SocketTransport::Moved SocketTransport::SendSome(std::span<const uint8_t> bytes) {
    // MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE; the call fails with EPIPE
    // instead, which becomes Closed.
    const ssize_t now = ::send(Descriptor(socket_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (now > 0) return {static_cast<size_t>(now), false, {}};
    if (now < 0 && errno == EINTR) return {};
    if (now < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return {0, false, FromErrno(errno)};
    return {0, true, {}};
}

SocketTransport::Moved SocketTransport::ReceiveSome(std::span<uint8_t> bytes) {
    const ssize_t now = ::recv(Descriptor(socket_), bytes.data(), bytes.size(), 0);
    if (now > 0) return {static_cast<size_t>(now), false, {}};
    // Zero bytes from recv means the peer shut the connection down in order.
    if (now == 0) return {0, false, {IoStatus::Closed, 0}};
    if (errno == EINTR) return {};
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, false, FromErrno(errno)};
    return {0, true, {}};
}

void SocketTransport::Close() {
    if (socket_ == kNoSocket) return;
    ::close(Descriptor(socket_));
    socket_ = kNoSocket;
}

}  // namespace s7ethernet
