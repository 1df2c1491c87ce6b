// The S7 client on a transport: the connect (TCP, ISO connection, S7 set-up communication),
// then writes of one item, reads of one item or of several in one job, at most the negotiated
// PDU. Fixed buffers: a request
// allocates nothing, and nothing a PLC sends is kept beyond the PDU we agreed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "backends/ethernet/client_failure.h"
#include "backends/ethernet/transport.h"
#include "s7comm/items.h"
#include "s7comm/planning.h"
#include "s7comm/setup_communication.h"
#include "s7comm/tpkt.h"

namespace s7ethernet {

struct ConnectTarget {
    const char* address = "";  // dotted IPv4
    int port = 0;
    uint16_t remoteTsap = 0;
    int connectMs = 0;  // bounds each of the three steps
};

class S7Client {
  public:
    explicit S7Client(Transport& transport) : transport_(transport) {}

    ClientFailure Connect(const ConnectTarget& target);
    void Close();
    bool connected() const { return connected_; }

    uint16_t agreedPdu() const { return agreedPdu_; }
    // What one job may carry each way ({} while not connected).
    s7comm::PduLimits limits() const { return connected_ ? limits_ : s7comm::PduLimits{}; }
    // The most bytes one item carries each way (0 while not connected).
    size_t LargestRead() const;
    size_t LargestWrite() const;

    // One item of ItemByteCount(item) bytes, at most LargestRead/LargestWrite; the whole answer
    // within receiveMs. A read writes exactly those bytes of bytes, and only when done.
    ClientFailure Read(const s7comm::Item& item, std::span<uint8_t> bytes, int receiveMs);
    ClientFailure Write(const s7comm::Item& item, std::span<const uint8_t> bytes, int receiveMs);

    // One job of items (at most kMaxItems, the job and its answer within the limits), the whole
    // answer within receiveMs. Each item's return code goes to codes: kSuccess with exactly its
    // ItemByteCount bytes written to its destination, or the PLC's refusal of that item (its
    // destination untouched); the result is Done then, however many were refused. A header
    // error is Refused with its code and gives no item; a malformed answer gives none either.
    ClientFailure ReadItems(std::span<const s7comm::Item> items,
                            std::span<const std::span<uint8_t>> destinations,
                            std::span<uint8_t> codes, int receiveMs);

  private:
    ClientFailure SendFrame(size_t length, Step step, const Deadline& deadline);
    // One whole TPKT frame into frame_; its length in length.
    ClientFailure ReceiveFrame(Step step, const Deadline& deadline, size_t& length);
    // Sends the frame_'s first length bytes, then collects the answer PDU (of at most the
    // agreed size) into pdu.
    ClientFailure Exchange(size_t length, Step step, const Deadline& deadline,
                           std::span<const uint8_t>& pdu);
    ClientFailure ConnectIso(const ConnectTarget& target);
    ClientFailure SetUp(const ConnectTarget& target);
    uint16_t NextReference() { return ++reference_ == 0 ? ++reference_ : reference_; }

    Transport& transport_;
    bool connected_ = false;
    uint16_t reference_ = 0;
    uint16_t agreedPdu_ = 0;
    size_t tpduBytes_ = 0;
    s7comm::PduLimits limits_{};
    uint8_t frame_[s7comm::kLargestFrame] = {};
    uint8_t pdu_[s7comm::kRequestedPdu] = {};
};

}  // namespace s7ethernet
