// Peers on loopback that fail a connect the ways a real plant does: a port held without a
// listener (TCP refused), and a listener that takes the TCP connection and then refuses the
// ISO connection request, by a disconnect request or by closing.
#pragma once

#include <atomic>
#include <thread>

namespace ethernet_test {

// A TCP socket bound to a free loopback port (not listening); port receives its number.
int BoundLoopback(int& port);

// A loopback port bound but never listening: every TCP connect to it is refused, and no other
// process can take it while this lives.
class UnlistenedPort {
  public:
    UnlistenedPort();
    ~UnlistenedPort();
    UnlistenedPort(const UnlistenedPort&) = delete;
    UnlistenedPort& operator=(const UnlistenedPort&) = delete;
    int port() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

class RefusingPeer {
  public:
    enum class Answer { DisconnectRequest, Close };

    // Answers every connection request the same way until destroyed.
    explicit RefusingPeer(Answer answer);
    ~RefusingPeer();
    RefusingPeer(const RefusingPeer&) = delete;
    RefusingPeer& operator=(const RefusingPeer&) = delete;
    int port() const { return port_; }
    int requestsRefused() const { return refused_.load(); }

  private:
    void Serve();
    void Refuse(int connection);

    Answer answer_;
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> refused_{0};
    std::thread thread_;
};

}  // namespace ethernet_test
