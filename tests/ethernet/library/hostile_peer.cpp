/*
 * A scripted S7 peer for tests, listening on a kernel-chosen loopback port. Serve accepts each
 * connection on its own thread, and Converse runs it. Converse answers the ISO connection request
 * as AnswerIso last chose, then reads one job per data frame. It answers setup communication with
 * the AgreePdu size. Every other job goes to the next handler queued by Then, taken first-in
 * first-out across all connections, or else gets a pattern answer. Settings, the script and the
 * written bytes are shared with the test thread under mutex_. Helpers build data frames by hand,
 * split a PDU across frames, or send a frame one byte at a time.
 */
#include "hostile_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "s7comm/cotp.h"
#include "s7comm/read_var.h"
#include "s7comm/setup_communication.h"
#include "s7comm/tpkt.h"
#include "s7comm/write_var.h"

namespace ethernet_test {
namespace {

// Every wait polls in slices of this length, so a set stop_ is seen within about one slice while a
// frame is awaited.
constexpr int kPollSliceMs = 20;
// More than the 65535 bytes a 16-bit TPKT length can state, so any encoded frame fits.
constexpr size_t kFrameRoom = 70000;

// Encoders fill storage and return the frame's length; only that prefix is the frame.
Bytes Frame(const Bytes& storage, size_t length) {
    return Bytes(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(length));
}

// The PDU inside a single data frame the codec encoded.
Bytes PduOf(const Bytes& storage, size_t length) {
    // A length shorter than the header means the encoder produced no frame.
    if (length < s7comm::kDataFrameHeaderSize) throw std::logic_error("no frame");
    return Bytes(storage.begin() + s7comm::kDataFrameHeaderSize,
                 storage.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

// The header holds the TPKT version 3 and a reserved byte, then the big-endian total length (300
// gives 0x01, 0x2C), then COTP length 2 and data code 0xF0. Its last byte carries the
// end-of-transmission bit 0x80 only when last is set.
Bytes DataFrame(const Bytes& pdu, bool last) {
    // Built by hand: a test may want a frame no encoder would write.
    const size_t length = s7comm::kDataFrameHeaderSize + pdu.size();
    Bytes frame(length);
    const uint8_t header[] = {
        0x03, 0x00, static_cast<uint8_t>(length >> 8),       static_cast<uint8_t>(length),
        0x02, 0xF0, static_cast<uint8_t>(last ? 0x80 : 0x00)};
    std::copy(std::begin(header), std::end(header), frame.begin());
    std::copy(pdu.begin(), pdu.end(), frame.begin() + s7comm::kDataFrameHeaderSize);
    return frame;
}

// A 25-byte PDU with fragment 10 gives frames of 10, 10 and 5 bytes; only the third is marked
// last. An empty PDU gives no pieces.
Reply Fragmented(const Bytes& pdu, size_t fragment) {
    Reply reply;
    for (size_t at = 0; at < pdu.size(); at += fragment) {
        const size_t end = std::min(pdu.size(), at + fragment);
        reply.pieces.push_back(DataFrame(Bytes(pdu.begin() + static_cast<std::ptrdiff_t>(at),
                                               pdu.begin() + static_cast<std::ptrdiff_t>(end)),
                                         end == pdu.size()));
    }
    return reply;
}

// Send sleeps gap between pieces but not before the first.
Reply ByteByByte(const Bytes& frame, std::chrono::milliseconds gap) {
    Reply reply;
    reply.gap = gap;
    for (const uint8_t byte : frame) reply.pieces.push_back({byte});
    return reply;
}

// The value is truncated to 8 bits: address 40 gives 283, sent as 27.
uint8_t PatternByte(uint32_t address) {
    return static_cast<uint8_t>(address * 7 + 3);
}

namespace {

// The pattern for every item of a read job, but for the item refused (an index past the items:
// none) with code.
Bytes ReadAnswerPdu(const s7comm::Job& job, size_t refused, uint8_t code) {
    // Item i answers with PatternByte of each of its byte addresses. Passing refused equal to
    // itemCount refuses no item.
    Bytes storage(kFrameRoom);
    const auto items = std::span(job.items).first(job.itemCount);
    std::vector<Bytes> values(job.itemCount);
    std::vector<s7comm::ItemData> answers(job.itemCount);
    for (size_t i = 0; i < job.itemCount; ++i) {
        for (size_t b = 0; b < s7comm::ItemByteCount(items[i]); ++b) {
            values[i].push_back(PatternByte(items[i].byteAddress + static_cast<uint32_t>(b)));
        }
        answers[i] = {s7comm::return_code::kSuccess, values[i]};
        if (i == refused) answers[i] = {code, {}};
    }
    return PduOf(storage,
                 s7comm::EncodeReadAnswer(storage, job.header.pduReference, items, answers));
}

}  // namespace

Bytes RefusingAnswerPdu(const s7comm::Job& job, size_t refused, uint8_t code) {
    return ReadAnswerPdu(job, refused, code);
}

Bytes GoodAnswerPdu(const s7comm::Job& job) {
    // Any job that is not a read gets a write answer with a success code per item.
    if (job.function == s7comm::Function::ReadVar) return ReadAnswerPdu(job, job.itemCount, 0);
    Bytes storage(kFrameRoom);
    const std::vector<uint8_t> codes(job.itemCount, s7comm::return_code::kSuccess);
    return PduOf(storage, s7comm::EncodeWriteAnswer(storage, job.header.pduReference, codes));
}

HostilePeer::HostilePeer() {
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back into
    // port_.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(listener_, 8) != 0) {
        throw std::runtime_error("hostile peer: no listener");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts only after port_ is set, so port() is valid once construction returns.
    thread_ = std::thread([this] { Serve(); });
}

// Each conversation sees stop_ inside ReadFrame, and Serve joins them all before this join
// returns.
HostilePeer::~HostilePeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void HostilePeer::AnswerIso(IsoAnswer answer) {
    std::lock_guard lock(mutex_);
    isoAnswer_ = answer;
}

void HostilePeer::AgreePdu(uint16_t pdu) {
    std::lock_guard lock(mutex_);
    agreedPdu_ = pdu;
}

void HostilePeer::Then(JobHandler handler) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(handler));
}

// Bytes no write ever reached come back as 0.
Bytes HostilePeer::Written(uint32_t start, size_t count) {
    std::lock_guard lock(mutex_);
    Bytes bytes(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (start + i < written_.size()) bytes[i] = written_[start + i];
    }
    return bytes;
}

void HostilePeer::Serve() {
    while (!stop_) {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, kPollSliceMs) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Counts every accepted connection, including ones that end before any answer.
        ++accepted_;
        // One thread a connection: a client may open the next before the peer sees the last
        // one closed, and several stations may share the peer.
        conversations_.emplace_back([this, connection] {
            Converse(connection);
            ::close(connection);
        });
    }
    for (std::thread& conversation : conversations_) conversation.join();
}

// The TPKT header is read first, and its bytes 2 and 3 give the whole frame's length, header
// included. Each recv asks only for what this frame still lacks, so the next frame stays in the
// socket. Returns false on stop, a closed or failed socket, or a bad length.
bool HostilePeer::ReadFrame(int connection, Bytes& frame) {
    frame.clear();
    size_t wanted = s7comm::kTpktHeaderSize;
    while (frame.size() < wanted) {
        pollfd entry{connection, POLLIN, 0};
        if (stop_) return false;
        if (::poll(&entry, 1, kPollSliceMs) <= 0) continue;
        uint8_t chunk[4096];
        const ssize_t got =
            ::recv(connection, chunk, std::min(sizeof chunk, wanted - frame.size()), 0);
        if (got <= 0) return false;
        frame.insert(frame.end(), chunk, chunk + got);
        if (frame.size() == s7comm::kTpktHeaderSize) wanted = size_t{frame[2]} << 8 | frame[3];
        // A declared length shorter than the header ends the conversation.
        if (wanted < s7comm::kTpktHeaderSize) return false;
    }
    return true;
}

// MSG_NOSIGNAL turns a send to a closed client into an error, not SIGPIPE. A false return, from a
// short send or closeAfter, makes Converse return, and the connection is then closed.
bool HostilePeer::Send(int connection, const Reply& reply) {
    bool first = true;
    for (const Bytes& piece : reply.pieces) {
        if (!first && reply.gap.count() > 0) std::this_thread::sleep_for(reply.gap);
        first = false;
        if (::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(piece.size())) {
            return false;
        }
    }
    return !reply.closeAfter;
}

void HostilePeer::Converse(int connection) {
    Bytes frame;
    Bytes storage(kFrameRoom);
    // The ISO connection.
    if (!ReadFrame(connection, frame)) return;
    s7comm::Tpdu request;
    if (!s7comm::DecodeTpdu(frame, request).Ok() ||
        request.kind != s7comm::TpduKind::ConnectionRequest) {
        return;
    }
    // Only the last connection request's TSAPs are kept.
    calledTsap_ = request.connection.calledTsap;
    callingTsap_ = request.connection.callingTsap;
    // Settings are copied once per connection, so a change made mid-conversation applies to the
    // next connection.
    IsoAnswer isoAnswer;
    uint16_t agreedPdu;
    {
        std::lock_guard lock(mutex_);
        isoAnswer = isoAnswer_;
        agreedPdu = agreedPdu_;
    }
    Reply iso;
    switch (isoAnswer) {
        case IsoAnswer::Confirm:
            iso.pieces.push_back(
                Frame(storage, s7comm::EncodeConnectionConfirm(
                                   storage, s7comm::ConfirmFor(request.connection, 0x4242))));
            break;
        case IsoAnswer::DisconnectRequest:
            iso.pieces.push_back(
                Frame(storage, s7comm::EncodeDisconnectRequest(
                                   storage, request.connection.sourceReference, 0x4242, 0x80)));
            iso.closeAfter = true;
            break;
        case IsoAnswer::Close:
            iso.closeAfter = true;
            break;
        case IsoAnswer::Silence:
            iso.silent = true;
            break;
    }
    // Silence reads and drops frames without answering until the client closes or the peer stops.
    if (iso.silent) {
        while (ReadFrame(connection, frame)) {
        }
        return;
    }
    if (!Send(connection, iso)) return;
    // Jobs, each in one data frame as our client sends them.
    while (ReadFrame(connection, frame)) {
        s7comm::Tpdu data;
        s7comm::Job job;
        if (!s7comm::DecodeTpdu(frame, data).Ok() || data.kind != s7comm::TpduKind::Data ||
            !s7comm::DecodeJob(data.data, job).Ok()) {
            return;
        }
        Reply reply;
        // Setup echoes the client's parameters with pduSize replaced. It neither counts as a job
        // nor uses a scripted handler.
        if (job.function == s7comm::Function::SetupCommunication) {
            s7comm::SetupParameters agreed = job.setup;
            agreed.pduSize = agreedPdu;
            reply.pieces.push_back(Frame(
                storage, s7comm::EncodeSetupAnswer(storage, job.header.pduReference, agreed)));
        } else {
            ++jobs_;
            largestJob_ = std::max(largestJob_.load(), data.data.size());
            JobHandler handler;
            {
                std::lock_guard lock(mutex_);
                if (!script_.empty()) {
                    handler = std::move(script_.front());
                    script_.pop_front();
                }
                // Only unscripted writes reach written_, each item's data stored at its byte
                // address. A handler that answers a write leaves written_ unchanged.
                if (!handler && job.function == s7comm::Function::WriteVar) {
                    for (size_t i = 0; i < job.itemCount; ++i) {
                        const size_t end = job.items[i].byteAddress + job.data[i].size();
                        if (written_.size() < end) written_.resize(end);
                        std::copy(job.data[i].begin(), job.data[i].end(),
                                  written_.begin() + job.items[i].byteAddress);
                    }
                }
            }
            // Without a handler, the reply is one data frame marked last.
            reply = handler ? handler(job) : Reply{{DataFrame(GoodAnswerPdu(job))}};
        }
        // A handler's silent reply stops answering on this connection, as Silence does for the ISO
        // request.
        if (reply.silent) {
            while (ReadFrame(connection, frame)) {
            }
            return;
        }
        if (!Send(connection, reply)) return;
    }
}

}  // namespace ethernet_test
