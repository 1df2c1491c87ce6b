/*
 * Loopback TCP endpoints for testing connection failures. BoundLoopback binds a socket to a
 * kernel-chosen loopback port. UnlistenedPort holds that port bound without listening, so nothing
 * accepts connections on it. RefusingPeer listens on such a port, and its thread accepts each
 * connection, reads one TPKT-framed request, and, if it is a COTP connection request, either sends
 * a disconnect request or just closes, counting each refusal. The destructor stops the thread
 * before closing the listening socket.
 */
#include "refusing_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace ethernet_test {

// The zeroed port asks the kernel for a free one, and getsockname reads it back into port. On
// failure the socket is closed and an exception is thrown; otherwise the caller owns the
// descriptor.
int BoundLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

namespace {

constexpr int kPollMs = 20;
constexpr auto kRequestDeadline = std::chrono::seconds(5);

// Reads exactly count bytes before the deadline.
bool ReadAll(int fd, uint8_t* bytes, size_t count, std::chrono::steady_clock::time_point deadline) {
    size_t got = 0;
    while (got < count) {
        // The time left is recomputed before each poll, so several partial reads together still
        // end at the one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t n = ::recv(fd, bytes + got, count - got, 0);
        // recv returning 0 means the peer closed the connection before all the bytes came.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

UnlistenedPort::UnlistenedPort() {
    socket_ = BoundLoopback(port_);
}

UnlistenedPort::~UnlistenedPort() {
    ::close(socket_);
}

RefusingPeer::RefusingPeer(Answer answer) : answer_(answer) {
    socket_ = BoundLoopback(port_);
    if (::listen(socket_, 8) != 0) {
        ::close(socket_);
        throw std::runtime_error("listen");
    }
    // The thread starts only once the socket listens, so Serve never polls an unready socket.
    thread_ = std::thread([this] { Serve(); });
}

RefusingPeer::~RefusingPeer() {
    // Serve sees stop_ within one 20 ms poll, but join can also wait for a Refuse in progress, for
    // up to 5 s.
    stop_ = true;
    thread_.join();
    ::close(socket_);
}

void RefusingPeer::Serve() {
    while (!stop_) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, kPollMs) <= 0) continue;
        const int connection = ::accept(socket_, nullptr, nullptr);
        if (connection < 0) continue;
        Refuse(connection);
        ::close(connection);
    }
}

// Reads the connection request (TPKT header, then the rest it declares), then refuses it.
void RefusingPeer::Refuse(int connection) {
    const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
    uint8_t header[4] = {};
    if (!ReadAll(connection, header, sizeof header, deadline)) return;
    // TPKT bytes 2 and 3 are the big-endian total length, header included. For example, 0x00 0x16
    // gives 22, so 18 more bytes are read.
    const size_t length = static_cast<size_t>(header[2] << 8 | header[3]);
    uint8_t rest[256] = {};
    // A length below 4 or a body over 256 bytes closes the connection without any answer or count.
    if (length < sizeof header || length - sizeof header > sizeof rest ||
        !ReadAll(connection, rest, length - sizeof header, deadline)) {
        return;
    }
    const uint8_t kConnectionRequest = 0xE0;
    // rest[0] is the COTP length indicator and rest[1] the PDU type. rest[4..5] is the request's
    // source reference, which the disconnect echoes as its destination reference.
    if (rest[1] != kConnectionRequest) return;
    if (answer_ == Answer::DisconnectRequest) {
        // TPKT of 11 bytes; COTP DR: length 6, type 0x80, references, reason 0 (unspecified).
        const uint8_t disconnect[] = {3, 0, 0, 11, 6, 0x80, rest[4], rest[5], 0, 1, 0};
        if (::send(connection, disconnect, sizeof disconnect, MSG_NOSIGNAL) < 0) return;
    }
    // Counted on the serving thread, either after the disconnect was sent or when the answer is
    // just to close.
    ++refused_;
}

}  // namespace ethernet_test
