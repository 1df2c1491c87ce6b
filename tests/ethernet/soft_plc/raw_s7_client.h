// A client that sends whatever bytes a test gives it, for hostile requests to the soft PLC: raw
// sockets, every wait bounded by a deadline, frames built by hand or with the codec.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "s7comm/s7comm.h"

namespace raw_s7 {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Generous: a wait ends at once when its condition holds; this only bounds a broken server.
inline constexpr std::chrono::milliseconds kPatience{10000};

inline int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The 12 bytes of an S7ANY item address, any field as the test wants it.
inline Bytes ItemAddress(uint8_t transportSize, uint16_t count, uint16_t db, uint8_t area,
                         uint32_t bitAddress) {
    return {0x12,
            0x0A,
            0x10,
            transportSize,
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count),
            static_cast<uint8_t>(db >> 8),
            static_cast<uint8_t>(db),
            area,
            static_cast<uint8_t>(bitAddress >> 16),
            static_cast<uint8_t>(bitAddress >> 8),
            static_cast<uint8_t>(bitAddress)};
}

// A job PDU: the S7 header, then the parameters and the data as given.
inline Bytes JobPdu(uint16_t reference, const Bytes& parameters, const Bytes& data = {}) {
    Bytes pdu{0x32,
              0x01,
              0x00,
              0x00,
              static_cast<uint8_t>(reference >> 8),
              static_cast<uint8_t>(reference),
              static_cast<uint8_t>(parameters.size() >> 8),
              static_cast<uint8_t>(parameters.size()),
              static_cast<uint8_t>(data.size() >> 8),
              static_cast<uint8_t>(data.size())};
    pdu.insert(pdu.end(), parameters.begin(), parameters.end());
    pdu.insert(pdu.end(), data.begin(), data.end());
    return pdu;
}

// Read var of the given item addresses.
inline Bytes ReadJob(uint16_t reference, const std::vector<Bytes>& addresses) {
    Bytes parameters{0x04, static_cast<uint8_t>(addresses.size())};
    for (const Bytes& address : addresses)
        parameters.insert(parameters.end(), address.begin(), address.end());
    return JobPdu(reference, parameters);
}

// Write var of byte items, each with its data.
inline Bytes WriteJob(uint16_t reference, const std::vector<Bytes>& addresses,
                      const std::vector<Bytes>& data) {
    Bytes parameters{0x05, static_cast<uint8_t>(addresses.size())};
    for (const Bytes& address : addresses)
        parameters.insert(parameters.end(), address.begin(), address.end());
    Bytes items;
    for (size_t i = 0; i < data.size(); ++i) {
        const size_t bits = data[i].size() * 8;
        items.insert(items.end(),
                     {0x00, 0x04, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)});
        items.insert(items.end(), data[i].begin(), data[i].end());
        if (i + 1 < data.size() && data[i].size() % 2 != 0) items.push_back(0x00);
    }
    return JobPdu(reference, parameters, items);
}

// One data TPDU in its TPKT frame.
inline Bytes DataFrame(std::span<const uint8_t> data, bool last) {
    const size_t length = s7comm::kDataFrameHeaderSize + data.size();
    Bytes frame{0x03, 0x00, static_cast<uint8_t>(length >> 8),       static_cast<uint8_t>(length),
                0x02, 0xF0, static_cast<uint8_t>(last ? 0x80 : 0x00)};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

// A PDU in data TPDUs of at most fragment bytes each.
inline Bytes Fragmented(const Bytes& pdu, size_t fragment) {
    Bytes frames;
    for (size_t at = 0; at < pdu.size(); at += fragment) {
        const size_t size = std::min(fragment, pdu.size() - at);
        const Bytes frame = DataFrame(std::span(pdu).subspan(at, size), at + size == pdu.size());
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return frames;
}

inline Bytes ConnectionRequest(uint16_t calledTsap, uint8_t tpduSizeCode = s7comm::kTpduSizeCode) {
    s7comm::ConnectionParameters request;
    request.sourceReference = 0x0005;
    request.tpduSizeCode = tpduSizeCode;
    request.hasCallingTsap = request.hasCalledTsap = true;
    request.callingTsap = s7comm::kLocalTsap;
    request.calledTsap = calledTsap;
    Bytes frame(64);
    frame.resize(s7comm::EncodeConnectionRequest(frame, request));
    return frame;
}

// The TSAP of a PG connection to rack 0, slot 2: the soft PLC's default CPU.
inline constexpr uint16_t kSlot2Tsap = 0x0102;

class RawClient {
  public:
    explicit RawClient(int port) {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = socket_ >= 0 && ::connect(socket_, reinterpret_cast<const sockaddr*>(&server),
                                               sizeof server) == 0;
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }

    void Close() {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
    }
    // Closes with a reset instead of a FIN.
    void Reset() {
        const linger abort{1, 0};
        setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }

    bool Send(std::span<const uint8_t> bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // One whole TPKT frame; nothing when the server closed, the frame is no TPKT frame, or
    // the deadline passed.
    std::optional<Bytes> Frame() {
        const Clock::time_point deadline = Clock::now() + kPatience;
        Bytes frame(s7comm::kTpktHeaderSize);
        if (!Receive(frame, 0, deadline) || frame[0] != 0x03) return std::nullopt;
        const size_t length = static_cast<size_t>(frame[2]) << 8 | frame[3];
        if (length < s7comm::kTpktHeaderSize) return std::nullopt;
        frame.resize(length);
        if (!Receive(frame, s7comm::kTpktHeaderSize, deadline)) return std::nullopt;
        return frame;
    }

    // Whether the server closes the connection (before the deadline, sending nothing more).
    bool ClosedByServer() {
        const Clock::time_point deadline = Clock::now() + kPatience;
        uint8_t byte = 0;
        for (;;) {
            pollfd wait{socket_, POLLIN, 0};
            if (::poll(&wait, 1, MsLeft(deadline)) <= 0) return false;
            const ssize_t n = ::recv(socket_, &byte, 1, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
            if (n < 0) return false;
            extra_ = true;
        }
    }
    // Whether bytes wait to be read now.
    bool Readable() {
        pollfd now{socket_, POLLIN, 0};
        return ::poll(&now, 1, 0) == 1;
    }

    // Whether bytes came before the close ClosedByServer saw.
    bool SentMoreBeforeClosing() const { return extra_; }

    // The connection request and its confirm; the TPDU kind answered (CC or DR), or nothing.
    std::optional<s7comm::TpduKind> Open(uint16_t calledTsap = kSlot2Tsap,
                                         uint8_t tpduSizeCode = s7comm::kTpduSizeCode) {
        if (!Send(ConnectionRequest(calledTsap, tpduSizeCode))) return std::nullopt;
        const std::optional<Bytes> answer = Frame();
        s7comm::Tpdu tpdu;
        if (!answer || !s7comm::DecodeTpdu(*answer, tpdu).Ok()) return std::nullopt;
        return tpdu.kind;
    }

    // Setup communication asking for pdu; the PDU agreed, 0 when it failed.
    uint16_t Setup(uint16_t pdu = s7comm::kRequestedPdu) {
        Bytes frame(64);
        frame.resize(s7comm::EncodeSetupRequest(frame, 1, {1, 1, pdu}));
        if (!Send(frame)) return 0;
        const std::optional<Bytes> answer = Pdu();
        s7comm::SetupParameters agreed;
        if (!answer || !s7comm::DecodeSetupAnswer(*answer, 1, {1, 1, 0xFFFF}, agreed).Ok()) {
            return 0;
        }
        return agreed.pduSize;
    }

    // A connected client with the PDU agreed.
    bool OpenAndSetup() { return Open() == s7comm::TpduKind::ConnectionConfirm && Setup() != 0; }

    // The next answer PDU, reassembled from its data TPDUs; nothing when the server closed.
    std::optional<Bytes> Pdu() {
        Bytes pdu;
        for (;;) {
            const std::optional<Bytes> frame = Frame();
            s7comm::Tpdu tpdu;
            if (!frame || !s7comm::DecodeTpdu(*frame, tpdu).Ok() ||
                tpdu.kind != s7comm::TpduKind::Data) {
                return std::nullopt;
            }
            pdu.insert(pdu.end(), tpdu.data.begin(), tpdu.data.end());
            fragments_++;
            if (tpdu.lastFragment) return pdu;
        }
    }
    // Data TPDUs received so far.
    int Fragments() const { return fragments_; }

    // A job in one data TPDU, and its answer.
    std::optional<Bytes> Exchange(const Bytes& job) {
        if (!Send(DataFrame(job, true))) return std::nullopt;
        return Pdu();
    }

  private:
    bool Receive(Bytes& into, size_t from, Clock::time_point deadline) {
        while (from < into.size()) {
            pollfd wait{socket_, POLLIN, 0};
            if (::poll(&wait, 1, MsLeft(deadline)) <= 0) return false;
            const ssize_t n = ::recv(socket_, into.data() + from, into.size() - from, 0);
            if (n <= 0) return false;
            from += static_cast<size_t>(n);
        }
        return true;
    }

    int socket_ = -1;
    bool connected_ = false;
    bool extra_ = false;
    int fragments_ = 0;
};

// An answer's header error (class << 8 | code), or -1 when it is not an Ack/AckData PDU.
inline int HeaderErrorOf(const Bytes& pdu) {
    s7comm::Pdu decoded;
    if (!s7comm::DecodePdu(pdu, decoded).Ok() ||
        (decoded.header.rosctr != s7comm::Rosctr::Ack &&
         decoded.header.rosctr != s7comm::Rosctr::AckData)) {
        return -1;
    }
    return s7comm::HeaderError(decoded.header);
}

}  // namespace raw_s7
