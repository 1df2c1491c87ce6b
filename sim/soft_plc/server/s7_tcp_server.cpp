/*
 * Serves one ServedCpu over TCP from a single background thread. Start binds the listener and a
 * wake-up pipe, then Loop polls the pipe, the listener and every slot below slotsInUse_. A ready
 * slot goes through Serve, which runs Receive, then Feed into its Session, then SendDue for the
 * answers it produces. Slots are allocated once in the constructor and reused: Close frees one and
 * AcceptAll fills the lowest free one. Stop and SetFrozen act from other threads through atomics
 * and a byte written to the pipe, which ends a waiting poll().
 */
#include "s7_tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace s7server {

// One preallocated client slot; a socket of -1 marks it free, and AcceptAll reuses it with a reset
// session.
struct S7Server::Connection {
    Connection(ServedCpu& cpu, PduBounds bounds, std::atomic<uint64_t>& requests)
        : session(cpu, bounds, requests) {}

    int socket = -1;
    Session session;
    // What one recv() brought beyond the frame under way (a client that sends its next request
    // early), fed to the session once its answer is sent. Bounded: nothing more is read while
    // it holds bytes.
    static constexpr size_t kInboxBytes = s7comm::kLargestFrame;
    // inboxBegin..inboxEnd is the part not yet fed; both return to 0 once it drains.
    std::array<uint8_t, kInboxBytes> inbox{};
    size_t inboxBegin = 0;
    size_t inboxEnd = 0;
    // Updated only when bytes arrive; Loop closes the connection once idleTimeout has passed since
    // then.
    Clock::time_point lastHeard;
    // The earliest time the pending answer may go out; Feed sets it to now, or to now plus
    // answerDelay.
    Clock::time_point answerDue;
    std::string peer;  // "address:port", for trace lines
};

namespace {

std::string PeerName(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// Returns the listening socket or a negative errno; with port 0 the system picks a port and
// boundPort reports it.
int MakeListener(const std::string& address, int port, int& boundPort) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    // An address that is not IPv4 text fails as -EINVAL.
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return -EINVAL;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) return -errno;
    // A restart listens again on the port while closed connections linger in TIME_WAIT.
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        // errno is saved before close() can change it.
        const int error = errno;
        close(listener);
        return -error;
    }
    boundPort = ntohs(bound.sin_port);
    return listener;
}

}  // namespace

S7Server::S7Server(ServedCpu& cpu, ServerSettings settings)
    : cpu_(cpu), settings_(std::move(settings)) {
    // All slots are allocated once here; a negative maximum gives none, so every connection is
    // then refused.
    const int slots = std::max(settings_.maxConnections, 0);
    slots_.reserve(static_cast<size_t>(slots));
    for (int i = 0; i < slots; ++i) {
        slots_.push_back(std::make_unique<Connection>(cpu_, settings_.pdu, requests_));
    }
}

S7Server::~S7Server() {
    Stop();
}

int S7Server::Start(const std::string& address, int port) {
    // Already running: nothing is done, and the requested port is ignored.
    if (running_.load()) return 0;
    int boundPort = 0;
    const int listener = MakeListener(address, port, boundPort);
    // MakeListener's negative errno becomes Start's positive one.
    if (listener < 0) return -listener;
    int wake[2];
    // The pipe lets other threads interrupt the poll() in Loop.
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        const int error = errno;
        close(listener);
        return error;
    }
    listener_ = listener;
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    port_ = boundPort;
    stop_.store(false);
    // Every descriptor is set before the thread starts, since Loop reads them without locks.
    running_.store(true);
    thread_ = std::thread(&S7Server::Loop, this);
    return 0;
}

void S7Server::Stop() {
    // Not started or already stopped: there is nothing to release, so the destructor's call does
    // nothing.
    if (!thread_.joinable()) return;
    stop_.store(true);
    Wake();
    // Connections are closed only after the join, so Loop never touches a slot while it is being
    // closed.
    thread_.join();
    for (const auto& connection : slots_) {
        if (connection->socket >= 0) Close(*connection, nullptr);
    }
    close(listener_);
    close(wakeRead_);
    // exchange stores -1 first, so a later Wake from another thread writes nothing.
    close(wakeWrite_.exchange(-1));
    listener_ = wakeRead_ = -1;
    running_.store(false);
}

void S7Server::SetFrozen(bool frozen) {
    frozen_.store(frozen);
    // Wakes a poll() that may be waiting with no time-out, so the change takes effect at once.
    Wake();
}

void S7Server::Wake() {
    const char byte = 1;
    // The write does not block: if the pipe is full a wake-up is already pending, so a failed
    // write loses nothing.
    if (const int pipe = wakeWrite_.load(); pipe >= 0) (void)!write(pipe, &byte, 1);
}

void S7Server::Trace(const std::string& line) const {
    if (settings_.trace) settings_.trace(settings_.name + ": " + line);
}

void S7Server::Loop() {
    // The wake-up pipe, the listener, then one entry per slot in use (-1: not polled).
    std::vector<pollfd> polled(2 + slots_.size());
    while (!stop_.load()) {
        const bool frozen = frozen_.load();
        Clock::time_point now = Clock::now();
        polled[0] = {wakeRead_, POLLIN, 0};
        polled[1] = {listener_, POLLIN, 0};
        const size_t inUse = slotsInUse_;
        for (size_t i = 0; i < inUse; ++i) {
            const Connection& connection = *slots_[i];
            short events = 0;
            if (connection.socket >= 0 && !frozen) {
                // A connection either waits to send, with POLLOUT only once its answer is due, or
                // waits to read. Reading pauses while an answer is pending, while a close is
                // awaited, and while the inbox still holds bytes.
                if (!connection.session.Pending().empty()) {
                    if (connection.answerDue <= now) events |= POLLOUT;
                } else if (!connection.session.CloseWhenSent() &&
                           connection.inboxBegin == connection.inboxEnd) {
                    events |= POLLIN;
                }
            }
            // A frozen CPU's connections are not polled at all: a client's hang-up would
            // otherwise wake the loop again and again.
            polled[2 + i] = {frozen ? -1 : connection.socket, events, 0};
        }
        // While frozen there is no time-out, so only the pipe or the listener ends the wait;
        // otherwise WaitMs gives the nearest deadline.
        const int ready = poll(polled.data(), 2 + inUse, frozen ? -1 : WaitMs(now));
        // EINTR simply starts a new round.
        if (ready < 0 && errno != EINTR) {
            Trace(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        now = Clock::now();
        if ((polled[0].revents & POLLIN) != 0) {
            char drain[64];
            // Drains every wake byte, so the next poll() does not return at once.
            while (read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        // Slots taken by this round's accepts were not polled: they start next round.
        for (size_t i = 0; i < inUse; ++i) {
            Connection& connection = *slots_[i];
            // A differing fd marks a slot that was not polled this round, such as one polled as -1
            // while frozen.
            if (connection.socket < 0 || polled[2 + i].fd != connection.socket) continue;
            // Read again: a freeze asked while poll() waited holds what arrived with it.
            if (frozen_.load()) continue;
            // A closed connection needs no idle check.
            if (!Serve(connection, polled[2 + i].revents, now)) continue;
            // Idle time counts from the last bytes received, whatever was sent since.
            if (now - connection.lastHeard >= settings_.idleTimeout) {
                Close(connection, "closed: idle past the time-out");
            }
        }
        // Accepts come after serving, so new slots join the poll set next round.
        if ((polled[1].revents & POLLIN) != 0) AcceptAll(now);
    }
}

// Gives the milliseconds until the nearest idle time-out or due answer. It is 0 when one has
// passed or received input waits, and -1 (no limit) when nothing is open.
int S7Server::WaitMs(Clock::time_point now) const {
    Clock::time_point next = Clock::time_point::max();
    for (size_t i = 0; i < slotsInUse_; ++i) {
        const Connection& connection = *slots_[i];
        if (connection.socket < 0) continue;
        next = std::min(next, connection.lastHeard + settings_.idleTimeout);
        if (!connection.session.Pending().empty()) {
            next = std::min(next, connection.answerDue);
        } else if (connection.inboxBegin != connection.inboxEnd) {
            return 0;  // a request already received waits to be served
        }
    }
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    // Rounded up, so that the deadline has passed when poll returns.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    // Clamped because poll() takes an int.
    return static_cast<int>(std::min<long long>(wait, INT_MAX));
}

// Accepts until the non-blocking listener reports EAGAIN.
void S7Server::AcceptAll(Clock::time_point now) {
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int socket = accept4(listener_, reinterpret_cast<sockaddr*>(&from), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Trace(std::string("accept failed: ") + std::strerror(errno));
            }
            return;
        }
        // While the CPU does not answer, each connection is accepted and closed at once, with no
        // trace line.
        if (!cpu_.Answering()) {
            close(socket);
            continue;
        }
        // The lowest free slot is taken first, which keeps slotsInUse_ small.
        const auto free = std::find_if(slots_.begin(), slots_.end(),
                                       [](const auto& slot) { return slot->socket < 0; });
        if (free == slots_.end()) {
            close(socket);
            Trace("connection from " + PeerName(from) +
                  " refused: " + std::to_string(slots_.size()) + " connections open");
            continue;
        }
        const int noDelay = 1;
        // Answers are small frames sent as soon as they are ready; Nagle's algorithm would hold
        // them back.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        Connection& connection = **free;
        connection.socket = socket;
        connection.session.Reset();
        connection.inboxBegin = connection.inboxEnd = 0;
        connection.lastHeard = now;
        connection.answerDue = now;
        connection.peer = PeerName(from);
        // slotsInUse_ is one past the highest open slot: opening slot 3 while it is 1 raises it to
        // 4.
        slotsInUse_ = std::max(slotsInUse_, static_cast<size_t>(free - slots_.begin()) + 1);
        connections_.fetch_add(1);
    }
}

// Returns false once the connection has been closed, so the caller stops using it.
bool S7Server::Serve(Connection& connection, short events, Clock::time_point now) {
    if ((events & POLLNVAL) != 0) {
        Close(connection, "closed: not a socket any more");
        return false;
    }
    // Gone both ways, or failed: nothing more to read, nothing can be sent.
    if ((events & (POLLERR | POLLHUP)) != 0 && (events & POLLIN) == 0) {
        Close(connection, nullptr);
        return false;
    }
    if ((events & (POLLIN | POLLERR | POLLHUP)) != 0 && !Receive(connection, now)) return false;
    // A request that came with the previous one is served once that one's answer is sent.
    for (;;) {
        // Alternates feeding and sending until the inbox is empty, an answer stays pending (not
        // yet due, or the socket is full), or the session takes no input.
        if (!Feed(connection, now) || !SendDue(connection, now)) return false;
        if (connection.inboxBegin == connection.inboxEnd || !connection.session.Pending().empty() ||
            connection.session.ReceiveSpace().empty()) {
            return true;
        }
    }
}

bool S7Server::Receive(Connection& connection, Clock::time_point now) {
    // One recv() for whatever has arrived: a request usually comes whole.
    if (connection.inboxBegin != connection.inboxEnd) return true;
    for (;;) {
        const ssize_t got =
            recv(connection.socket, connection.inbox.data(), connection.inbox.size(), 0);
        if (got == 0) {
            Close(connection, nullptr);  // the client closed it
            return false;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            Close(connection, nullptr);  // reset by the client
            return false;
        }
        connection.inboxBegin = 0;
        connection.inboxEnd = static_cast<size_t>(got);
        connection.lastHeard = now;
        // A CPU that went off drops its connections; it answers nothing more.
        if (!cpu_.Answering()) {
            Close(connection, "closed: the CPU is off");
            return false;
        }
        return true;
    }
}

bool S7Server::Feed(Connection& connection, Clock::time_point now) {
    // The session takes no more than the frame under way lacks, and nothing while it answers.
    for (std::span<uint8_t> space = connection.session.ReceiveSpace();
         !space.empty() && connection.inboxBegin != connection.inboxEnd;
         space = connection.session.ReceiveSpace()) {
        // Copies only what the session asks for; e.g. with 10 bytes wanted and 25 in the inbox, 10
        // go in and 15 wait.
        const size_t count = std::min(space.size(), connection.inboxEnd - connection.inboxBegin);
        std::memcpy(space.data(), connection.inbox.data() + connection.inboxBegin, count);
        connection.inboxBegin += count;
        const Session::Step step = connection.session.Received(count);
        if (step == Session::Step::Close) {
            Close(connection, connection.session.CloseReason());
            return false;
        }
        if (step == Session::Step::Answer) {
            // Answers to jobs wait answerDelay; every other answer is due at once.
            connection.answerDue =
                connection.session.AnswersJob() ? now + settings_.answerDelay : now;
        }
    }
    // Rewound when empty, so the next recv() fills from the start.
    if (connection.inboxBegin == connection.inboxEnd)
        connection.inboxBegin = connection.inboxEnd = 0;
    return true;
}

bool S7Server::SendDue(Connection& connection, Clock::time_point now) {
    // Loops over partial sends; EAGAIN leaves the rest pending for a later POLLOUT.
    while (!connection.session.Pending().empty() && connection.answerDue <= now) {
        const std::span<const uint8_t> pending = connection.session.Pending();
        const ssize_t sent =
            send(connection.socket, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            Close(connection, nullptr);
            return false;
        }
        connection.session.Sent(static_cast<size_t>(sent));
    }
    // A session marked to close is closed only after its last answer has gone out.
    if (connection.session.Pending().empty() && connection.session.CloseWhenSent()) {
        Close(connection, connection.session.CloseReason());
        return false;
    }
    return true;
}

void S7Server::Close(Connection& connection, const char* why) {
    // A null or empty reason closes silently, as client hang-ups do.
    if (why != nullptr && why[0] != '\0') {
        char tsap[16] = "";
        if (connection.session.CalledTsap() != 0) {
            // The called TSAP is shown in hex when the session has one other than 0.
            std::snprintf(tsap, sizeof tsap, " (TSAP %04X)", connection.session.CalledTsap());
        }
        Trace("connection from " + connection.peer + tsap + " " + why);
    }
    close(connection.socket);
    connection.socket = -1;
    connection.session.Reset();
    // After the reset, trailing free slots drop out of slotsInUse_: closing slot 3 of 4 while slot
    // 2 is also free leaves 2.
    connection.inboxBegin = connection.inboxEnd = 0;
    while (slotsInUse_ > 0 && slots_[slotsInUse_ - 1]->socket < 0) --slotsInUse_;
    // Pairs with the fetch_add in AcceptAll.
    connections_.fetch_sub(1);
}

}  // namespace s7server
