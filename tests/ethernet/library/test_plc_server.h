// snap7's server on loopback as the PLCs the Ethernet library reaches: data blocks, inputs,
// outputs and markers with known bytes, a count of the connections it accepted and of the read
// requests it answered, and a way to make it answer late.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "s7_server.h"

namespace ethernet_test {

// A TCP port on 127.0.0.1 that nothing listened on a moment ago (the kernel's choice).
int FreeLoopbackPort();

// A listener that completes TCP connections and never says a word: a PLC that hangs.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    int port() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

class TestPlcServer {
  public:
    static constexpr int kAreaBytes = 1024;    // inputs, outputs
    static constexpr int kMarkerBytes = 2048;  // markers
    // Data blocks and their sizes.
    static inline const std::map<int, int> kDataBlocks = {{1, 1024}, {2, 100}, {7, 600}};

    // Serves on a free loopback port; every byte starts as a function of the PLC's seed, its
    // area and its place.
    explicit TestPlcServer(uint8_t seed);
    ~TestPlcServer();
    TestPlcServer(const TestPlcServer&) = delete;
    TestPlcServer& operator=(const TestPlcServer&) = delete;

    int port() const { return port_; }
    bool Start();  // again after Stop, on the same port
    void Stop();

    // The memory as the server holds it (area: 'D', 'I', 'Q', 'M'), under the server's lock.
    std::vector<uint8_t> Peek(char area, int db, int start, int count);
    void Poke(char area, int db, int start, const std::vector<uint8_t>& bytes);
    static uint8_t Initial(uint8_t seed, char area, int db, int byte);

    int ConnectionsAccepted() const { return accepted_.load(); }
    int ClientsConnected() const { return connected_.load(); }
    int ReadRequests() const { return reads_.load(); }
    // Read requests the server has not answered yet (waiting in AnswerLate).
    int ReadsUnanswered() const { return unanswered_.load(); }

    // The next read requests are answered only after this long (0: at once again).
    void AnswerLate(std::chrono::milliseconds delay) { lateMs_ = static_cast<int>(delay.count()); }

  private:
    std::vector<uint8_t>& Memory(char area, int db);
    int AreaCode(char area) const;
    static void S7API OnEvent(void* self, PSrvEvent event, int size);
    static void S7API OnRead(void* self, PSrvEvent event, int size);

    TSnap7Server server_;
    int port_ = 0;
    std::map<int, std::vector<uint8_t>> dataBlocks_;
    std::vector<uint8_t> inputs_, outputs_, markers_;
    std::atomic<int> accepted_{0};
    std::atomic<int> connected_{0};
    std::atomic<int> reads_{0};
    std::atomic<int> unanswered_{0};
    std::atomic<int> lateMs_{0};
};

}  // namespace ethernet_test
