// An S7 server of one CPU on one TCP port: one thread runs an event loop over non-blocking
// sockets (poll(), so no descriptor number is too high), with a cap on connections, an idle
// time-out and answers that may be held back as a CPU's scan would, without holding back the
// other connections.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "served_cpu.h"
#include "session.h"

namespace s7server {

struct ServerSettings {
    // Connections served at once; one more is accepted and closed at once (a trace line says so).
    int maxConnections = 64;
    // A connection that sends nothing for this long is closed (a client keeps its connection
    // across polls, so this is long; a CPU frees its resources the same way).
    std::chrono::milliseconds idleTimeout{300000};
    // Each answer is sent this long after its request arrived.
    std::chrono::milliseconds answerDelay{0};
    PduBounds pdu;
    // Where trace lines go (refused and closed connections); none when empty. Called from the
    // server's thread.
    std::function<void(const std::string&)> trace;
    // Names this server in trace lines, e.g. "PLC 2".
    std::string name = "S7 server";
};

class S7Server {
  public:
    S7Server(ServedCpu& cpu, ServerSettings settings);
    ~S7Server();
    S7Server(const S7Server&) = delete;
    S7Server& operator=(const S7Server&) = delete;

    // Listens on address:port (port 0: one the system chooses) and starts serving. 0, or the
    // errno of what failed; a running server is left as it is.
    int Start(const std::string& address, int port);
    // Closes the port and every connection; Start may listen again.
    void Stop();

    bool Running() const { return running_.load(); }
    // The port listened on (kept after Stop, for a restart on the same port).
    int Port() const { return port_; }
    // A frozen CPU keeps its connections and accepts new ones but reads and answers nothing.
    void SetFrozen(bool frozen);
    // Read and write jobs that reached the CPU since the server was made.
    uint64_t Requests() const { return requests_.load(std::memory_order_relaxed); }
    // Connections open now.
    int Connections() const { return connections_.load(); }

  private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    void Loop();
    void AcceptAll(Clock::time_point now);
    // Receives and sends what it can; false when the connection is to close.
    bool Serve(Connection& connection, short events, Clock::time_point now);
    bool Receive(Connection& connection, Clock::time_point now);
    // Hands the received bytes to the session.
    bool Feed(Connection& connection, Clock::time_point now);
    bool SendDue(Connection& connection, Clock::time_point now);
    void Close(Connection& connection, const char* why);
    int WaitMs(Clock::time_point now) const;
    void Wake();
    void Trace(const std::string& line) const;

    ServedCpu& cpu_;
    const ServerSettings settings_;
    std::vector<std::unique_ptr<Connection>> slots_;
    // One past the highest slot with a connection: the loop looks no further.
    size_t slotsInUse_ = 0;
    std::atomic<uint64_t> requests_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> frozen_{false};
    int listener_ = -1;
    int wakeRead_ = -1;
    std::atomic<int> wakeWrite_{-1};  // SetFrozen writes to it from the caller's thread
    int port_ = 0;
    std::thread thread_;
};

}  // namespace s7server
