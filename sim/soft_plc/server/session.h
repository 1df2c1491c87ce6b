// One S7 connection's protocol, without sockets: frames in, answers out. The server's event loop
// feeds it the bytes it receives and sends what it has pending; the fuzz harness feeds it
// directly. Holds every buffer it needs, so serving a request allocates nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/s7comm.h"
#include "served_cpu.h"

namespace s7server {

struct PduBounds {
    uint16_t largest = 480;   // offered at most; a client asking less gets what it asks
    uint16_t smallest = 240;  // offered at least, whatever a client asks
};

class Session {
  public:
    enum class Step {
        Continue,  // more bytes wanted
        Answer,    // an answer is pending
        Close      // the connection ends now (CloseReason says why)
    };

    Session(ServedCpu& cpu, PduBounds bounds, std::atomic<uint64_t>& requests);

    // For a new connection.
    void Reset();

    // Where the next received bytes go: exactly what the frame under way still lacks, so that
    // a frame is never read past. Empty while an answer is pending: one job at a time.
    std::span<uint8_t> ReceiveSpace();
    // count bytes arrived in ReceiveSpace().
    Step Received(size_t count);

    std::span<const uint8_t> Pending() const { return std::span(out_).first(outSize_); }
    void Sent(size_t count);
    // A refused connection: close once the pending disconnect request is sent.
    bool CloseWhenSent() const { return closeWhenSent_; }
    const char* CloseReason() const { return closeReason_; }
    // Whether the pending answer is a read's or a write's (what a CPU's scan holds back).
    bool AnswersJob() const { return jobAnswer_ && outSize_ != 0; }

    bool Connected() const { return state_ != State::AwaitingConnection; }
    uint16_t AgreedPdu() const { return agreedPdu_; }
    // The TSAP the client asked for, kept for trace lines.
    uint16_t CalledTsap() const { return calledTsap_; }

  private:
    enum class State { AwaitingConnection, AwaitingSetup, Serving };

    Step Frame(std::span<const uint8_t> frame);
    Step Connect(std::span<const uint8_t> frame);
    Step Job(std::span<const uint8_t> pdu);
    Step Setup();
    Step ReadVar();
    Step WriteVar();
    Step ErrorAnswer(uint16_t pduReference, uint16_t headerError);
    // Puts an encoded single-frame PDU on the wire in data TPDUs of the agreed size.
    Step Emit(size_t frameLength);
    Step Fail(const char* reason);

    ServedCpu& cpu_;
    const PduBounds bounds_;
    std::atomic<uint64_t>& requests_;

    State state_ = State::AwaitingConnection;
    uint16_t agreedPdu_ = 0;
    size_t tpduData_ = 0;  // the data bytes one TPDU carries
    uint16_t calledTsap_ = 0;
    bool closeWhenSent_ = false;
    bool jobAnswer_ = false;
    const char* closeReason_ = "";

    std::array<uint8_t, s7comm::kLargestFrame> in_{};
    size_t have_ = 0;
    size_t need_ = s7comm::kTpktHeaderSize;

    std::array<uint8_t, s7comm::kRequestedPdu> pduStorage_{};
    s7comm::Reassembler reassembler_{pduStorage_};
    s7comm::Job job_;

    std::array<uint8_t, s7comm::kRequestedPdu> readData_{};
    std::array<uint8_t, s7comm::kLargestFrame> answer_{};
    // An answer of the largest PDU in TPDUs of the smallest size, with their headers.
    std::array<uint8_t, 2 * s7comm::kLargestFrame> out_{};
    size_t outSize_ = 0;
    size_t outSent_ = 0;
};

}  // namespace s7server
