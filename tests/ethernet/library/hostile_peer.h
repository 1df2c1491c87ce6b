// A PLC of our own on loopback that answers as a script says: well at first (ISO connection,
// set-up, reads and writes of a fixed byte pattern), and each job the way a test asks (raw
// frames, split into fragments and TCP pieces with pauses, silence, a close). It sees every
// frame the client sends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "s7comm/job.h"

namespace ethernet_test {

using Bytes = std::vector<uint8_t>;

// What the peer does with one job (or the ISO connection request).
struct Reply {
    std::vector<Bytes> pieces;  // written one TCP write each, with gap before all but the first
    std::chrono::milliseconds gap{0};
    bool closeAfter = false;  // close the connection once written (nothing written: at once)
    bool silent = false;      // never answer (the connection stays open)
};

// A job's frame: TPKT and a data TPDU around pdu (the last fragment unless told).
Bytes DataFrame(const Bytes& pdu, bool last = true);
// The pdu as data TPDUs of at most fragment bytes each, one reply piece per frame.
Reply Fragmented(const Bytes& pdu, size_t fragment);
// A reply of one frame, sent one byte a TCP write, gap apart.
Reply ByteByByte(const Bytes& frame, std::chrono::milliseconds gap);
// The byte the peer holds at every address of every area.
uint8_t PatternByte(uint32_t address);
// A good answer PDU to a job (reads: the pattern; writes: success), for tests to alter.
Bytes GoodAnswerPdu(const s7comm::Job& job);
// A read job's answer with the pattern but for one item, refused with code.
Bytes RefusingAnswerPdu(const s7comm::Job& job, size_t refused, uint8_t code);

class HostilePeer {
  public:
    enum class IsoAnswer { Confirm, DisconnectRequest, Close, Silence };
    using JobHandler = std::function<Reply(const s7comm::Job&)>;

    HostilePeer();
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    int port() const { return port_; }

    void AnswerIso(IsoAnswer answer);
    // The PDU size the set-up answer agrees on (whatever the client asked).
    void AgreePdu(uint16_t pdu);
    // The next read or write jobs get these replies, in order; after them, good answers.
    void Then(JobHandler handler);

    int connectionsAccepted() const { return accepted_.load(); }
    int jobsServed() const { return jobs_.load(); }
    // The TSAP the last connection request asked for, and the largest job PDU seen.
    uint16_t calledTsap() const { return calledTsap_.load(); }
    uint16_t callingTsap() const { return callingTsap_.load(); }
    size_t largestJobPdu() const { return largestJob_.load(); }
    // Bytes written by write jobs, by byte address (any area).
    Bytes Written(uint32_t start, size_t count);

  private:
    void Serve();
    void Converse(int connection);
    bool Send(int connection, const Reply& reply);
    bool ReadFrame(int connection, Bytes& frame);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> jobs_{0};
    std::atomic<uint16_t> calledTsap_{0};
    std::atomic<uint16_t> callingTsap_{0};
    std::atomic<size_t> largestJob_{0};
    std::mutex mutex_;
    IsoAnswer isoAnswer_ = IsoAnswer::Confirm;
    uint16_t agreedPdu_ = 480;
    std::deque<JobHandler> script_;
    std::vector<uint8_t> written_;
    std::vector<std::thread> conversations_;  // only the serving thread touches it
    std::thread thread_;
};

}  // namespace ethernet_test
