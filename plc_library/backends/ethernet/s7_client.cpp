/*
 * Runs the S7 client's connect sequence and its read and write exchanges over a Transport, using
 * two fixed buffers: frame_ holds the one TPKT frame being sent or received, and pdu_ collects an
 * answer that may arrive in several frames. Connect runs TCP, then the ISO connection request and
 * confirm, then the set-up communication, and sets connected_ only when all three succeed. The
 * confirm gives tpduBytes_, which bounds the set-up request; the set-up answer gives agreedPdu_
 * and limits_, which bound every later request and answer. The helpers in the anonymous namespace
 * turn transport and decode failures into a ClientFailure tagged with the step that failed.
 */
#include "backends/ethernet/s7_client.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "s7comm/cotp.h"
#include "s7comm/read_var.h"
#include "s7comm/reassembler.h"
#include "s7comm/tsap.h"
#include "s7comm/write_var.h"

namespace s7ethernet {
namespace {

// Our COTP source reference; a confirm must name it.
constexpr uint16_t kOurReference = 0x0001;

// A timeout maps to TimedOut; any other transport failure, a peer's close included, counts as a
// lost link, and peerClosed tells the two apart.
ClientFailure FromIo(const IoResult& io, Step step) {
    ClientFailure failure;
    failure.step = step;
    failure.outcome = io.status == IoStatus::TimedOut ? Outcome::TimedOut : Outcome::LinkLost;
    failure.systemError = io.systemError;
    failure.peerClosed = io.status == IoStatus::Closed;
    return failure;
}

// A refusal keeps the PLC's code; a result that is Ok matches no branch and leaves ClientFailure's
// defaults with only the step set.
ClientFailure FromDecode(const s7comm::Result& result, Step step) {
    ClientFailure failure;
    failure.step = step;
    if (result.outcome == s7comm::Outcome::Refused) {
        failure.outcome = Outcome::Refused;
        failure.plcCode = result.plcCode;
    } else if (result.fault == s7comm::Fault::Disconnected) {
        // The PLC ended the connection: what a restarting CPU does.
        failure.outcome = Outcome::LinkLost;
        failure.fault = result.fault;
    } else if (!result.Ok()) {
        failure.outcome = Outcome::Malformed;
        failure.fault = result.fault;
    }
    return failure;
}

// Every request this client will not put on the wire is reported this way, whatever the cause: a
// zero-length encoding, an item too large, or buffers too short.
ClientFailure Unsendable(Step step) {
    ClientFailure failure;
    failure.step = step;
    failure.outcome = Outcome::Malformed;
    failure.fault = s7comm::Fault::TooLarge;
    return failure;
}

}  // namespace

// Clearing agreedPdu_ makes Exchange size the next answer by kRequestedPdu again, and the cleared
// limits_ make LargestRead and LargestWrite give 0.
void S7Client::Close() {
    transport_.Close();
    connected_ = false;
    agreedPdu_ = 0;
    tpduBytes_ = 0;
    limits_ = {};
}

size_t S7Client::LargestRead() const {
    return connected_ ? s7comm::LargestRead(limits_) : 0;
}

size_t S7Client::LargestWrite() const {
    return connected_ ? s7comm::LargestWrite(limits_) : 0;
}

// A zero length from an encoder is never sent; it is reported as unsendable.
ClientFailure S7Client::SendFrame(size_t length, Step step, const Deadline& deadline) {
    if (length == 0) return Unsendable(step);
    const IoResult sent = transport_.Send(std::span<const uint8_t>(frame_, length), deadline);
    return sent.Ok() ? ClientFailure{} : FromIo(sent, step);
}

// Reads the fixed-size TPKT header, lets DecodeTpktHeader give the whole frame's length (with
// frame.size() as the most it may be), then reads exactly the rest, so each call takes one frame
// off the stream and leaves the next frame's bytes unread.
ClientFailure S7Client::ReceiveFrame(Step step, const Deadline& deadline, size_t& length) {
    const std::span<uint8_t> frame(frame_);
    IoResult io = transport_.Receive(frame.first(s7comm::kTpktHeaderSize), deadline);
    if (!io.Ok()) return FromIo(io, step);
    const s7comm::Result header =
        s7comm::DecodeTpktHeader(frame.first(s7comm::kTpktHeaderSize), frame.size(), length);
    if (!header.Ok()) return FromDecode(header, step);
    io = transport_.Receive(
        frame.subspan(s7comm::kTpktHeaderSize, length - s7comm::kTpktHeaderSize), deadline);
    return io.Ok() ? ClientFailure{} : FromIo(io, step);
}

// One send, then frames until the reassembler holds a whole PDU, all under the one deadline, so a
// slow series of frames times out as a whole.
ClientFailure S7Client::Exchange(size_t length, Step step, const Deadline& deadline,
                                 std::span<const uint8_t>& pdu) {
    if (ClientFailure sent = SendFrame(length, step, deadline); !sent.Ok()) return sent;
    s7comm::Reassembler reassembler(pdu_);
    // Before the set-up agrees on a size, an answer may have what we ask.
    reassembler.Start(agreedPdu_ != 0 ? limits_.answer : s7comm::kRequestedPdu);
    while (!reassembler.Complete()) {
        size_t frameLength = 0;
        if (ClientFailure received = ReceiveFrame(step, deadline, frameLength); !received.Ok()) {
            return received;
        }
        const s7comm::Result added = reassembler.Add(std::span<const uint8_t>(frame_, frameLength));
        if (!added.Ok()) return FromDecode(added, step);
    }
    // pdu points into pdu_ and stays valid only until the next Exchange reuses that buffer.
    pdu = reassembler.Pdu();
    return {};
}

// Sends one COTP connection request naming our reference, the TPDU size code, kLocalTsap as
// calling and the target's TSAP as called, then expects one frame back. A disconnect request
// becomes Disconnected (which FromDecode reports as LinkLost), any other kind than a confirm a
// CotpType fault, and a confirm is checked against what was asked.
ClientFailure S7Client::ConnectIso(const ConnectTarget& target) {
    const Deadline deadline = Deadline::In(target.connectMs);
    s7comm::ConnectionParameters request;
    request.sourceReference = kOurReference;
    request.tpduSizeCode = s7comm::kTpduSizeCode;
    request.hasCallingTsap = true;
    request.callingTsap = s7comm::kLocalTsap;
    request.hasCalledTsap = true;
    request.calledTsap = target.remoteTsap;
    const size_t length = s7comm::EncodeConnectionRequest(frame_, request);
    if (ClientFailure sent = SendFrame(length, Step::Iso, deadline); !sent.Ok()) return sent;
    size_t frameLength = 0;
    if (ClientFailure received = ReceiveFrame(Step::Iso, deadline, frameLength); !received.Ok()) {
        return received;
    }
    s7comm::Tpdu tpdu;
    s7comm::Result decoded =
        s7comm::DecodeTpdu(std::span<const uint8_t>(frame_, frameLength), tpdu);
    if (decoded.Ok() && tpdu.kind == s7comm::TpduKind::DisconnectRequest) {
        decoded = s7comm::Result::Bad(s7comm::Fault::Disconnected);
    } else if (decoded.Ok() && tpdu.kind != s7comm::TpduKind::ConnectionConfirm) {
        decoded = s7comm::Result::Bad(s7comm::Fault::CotpType);
    } else if (decoded.Ok()) {
        decoded = s7comm::CheckConfirm(request, tpdu.connection);
    }
    if (!decoded.Ok()) return FromDecode(decoded, Step::Iso);
    // SetUp bounds its request by this size, before any PDU size is agreed.
    tpduBytes_ = s7comm::NegotiatedTpduBytes(tpdu.connection);
    return {};
}

// Asks for the default SetupParameters and takes what the answer grants.
ClientFailure S7Client::SetUp(const ConnectTarget& target) {
    const Deadline deadline = Deadline::In(target.connectMs);
    const s7comm::SetupParameters asked;
    const uint16_t reference = NextReference();
    // Until the set-up agrees, what we send fits the TPDU the confirm agreed on.
    const size_t length = s7comm::EncodeSetupRequest(
        std::span<uint8_t>(frame_).first(std::min(sizeof frame_, tpduBytes_ + 4)), reference,
        asked);
    std::span<const uint8_t> pdu;
    if (ClientFailure exchanged = Exchange(length, Step::Setup, deadline, pdu); !exchanged.Ok()) {
        return exchanged;
    }
    s7comm::SetupParameters agreed;
    const s7comm::Result decoded = s7comm::DecodeSetupAnswer(pdu, reference, asked, agreed);
    if (!decoded.Ok()) return FromDecode(decoded, Step::Setup);
    agreedPdu_ = agreed.pduSize;
    limits_ = s7comm::LimitsFor(agreedPdu_, tpduBytes_);
    // A PDU so small that a read or write could carry no byte is refused as a PduSize fault, since
    // no request could ever be sent on it.
    if (s7comm::LargestRead(limits_) == 0 || s7comm::LargestWrite(limits_) == 0) {
        return FromDecode(s7comm::Result::Bad(s7comm::Fault::PduSize), Step::Setup);
    }
    return {};
}

// Close first, so a reconnect starts from cleared state. Each step builds its own deadline from
// connectMs, so with connectMs 2000 the whole connect can take up to 6000 ms.
ClientFailure S7Client::Connect(const ConnectTarget& target) {
    Close();
    ClientFailure failure;
    const IoResult tcp =
        transport_.Connect(target.address, target.port, Deadline::In(target.connectMs));
    if (!tcp.Ok()) {
        failure = FromIo(tcp, Step::Tcp);
    } else if (failure = ConnectIso(target); failure.Ok()) {
        failure = SetUp(target);
    }
    // Any failed step leaves connected_ false and the negotiated sizes cleared.
    if (!failure.Ok()) {
        Close();
        return failure;
    }
    connected_ = true;
    return {};
}

// Wraps ReadItems with a single item; since ReadItems succeeds however many items were refused, a
// refused item is turned into Refused here with the PLC's code.
ClientFailure S7Client::Read(const s7comm::Item& item, std::span<uint8_t> bytes, int receiveMs) {
    if (!connected_) return FromIo({IoStatus::Closed, 0}, Step::Exchange);
    const size_t count = s7comm::ItemByteCount(item);
    if (count == 0 || count > LargestRead() || bytes.size() < count) {
        return Unsendable(Step::Exchange);
    }
    const std::span<uint8_t> destination = bytes.first(count);
    uint8_t code = 0;
    ClientFailure failure = ReadItems(std::span<const s7comm::Item>(&item, 1),
                                      std::span(&destination, 1), std::span(&code, 1), receiveMs);
    if (failure.Ok() && code != s7comm::return_code::kSuccess) {
        failure.outcome = Outcome::Refused;
        failure.step = Step::Exchange;
        failure.plcCode = code;
    }
    return failure;
}

// Everything is checked before a byte is sent: the item count, that codes and destinations have a
// slot per item, that ReadItemsThatFit accepts every item under limits_, and that each destination
// holds its item's bytes.
ClientFailure S7Client::ReadItems(std::span<const s7comm::Item> items,
                                  std::span<const std::span<uint8_t>> destinations,
                                  std::span<uint8_t> codes, int receiveMs) {
    const Deadline deadline = Deadline::In(receiveMs);
    if (!connected_) return FromIo({IoStatus::Closed, 0}, Step::Exchange);
    if (items.empty() || items.size() > s7comm::kMaxItems || destinations.size() < items.size() ||
        codes.size() < items.size() || s7comm::ReadItemsThatFit(items, limits_) != items.size()) {
        return Unsendable(Step::Exchange);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t count = s7comm::ItemByteCount(items[i]);
        if (count == 0 || destinations[i].size() < count) return Unsendable(Step::Exchange);
    }
    const uint16_t reference = NextReference();
    const size_t length = s7comm::EncodeReadRequest(
        std::span<uint8_t>(frame_).first(limits_.request + s7comm::kDataFrameHeaderSize), reference,
        items);
    std::span<const uint8_t> pdu;
    if (ClientFailure exchanged = Exchange(length, Step::Exchange, deadline, pdu);
        !exchanged.Ok()) {
        return exchanged;
    }
    std::array<s7comm::ItemData, s7comm::kMaxItems> answers{};
    const s7comm::Result decoded = s7comm::DecodeReadAnswer(pdu, reference, items, answers);
    // A refused item leaves its code; a header error leaves every item reserved.
    const bool itemsAnswered = answers[0].returnCode != s7comm::return_code::kReserved;
    // A Refused result with answered items stands as success, its refusals carried by the per-item
    // codes; a header error or any other fault returns without touching destinations or codes.
    if (!decoded.Ok() && !(decoded.outcome == s7comm::Outcome::Refused && itemsAnswered)) {
        return FromDecode(decoded, Step::Exchange);
    }
    // The codec holds each item to exactly the bytes asked; checked again before any is copied.
    for (size_t i = 0; i < items.size(); ++i) {
        // An item answered kSuccess for 4 bytes must carry exactly 4; a refused item must carry
        // none; a code still kReserved means that item got no answer.
        const bool good = answers[i].returnCode == s7comm::return_code::kSuccess;
        const size_t expected = good ? s7comm::ItemByteCount(items[i]) : 0;
        if (answers[i].returnCode == s7comm::return_code::kReserved ||
            answers[i].data.size() != expected) {
            return FromDecode(s7comm::Result::Bad(s7comm::Fault::ItemLength), Step::Exchange);
        }
    }
    // Codes and bytes are written only once every item passed the check above, so a malformed
    // answer leaves all of them untouched.
    for (size_t i = 0; i < items.size(); ++i) {
        codes[i] = answers[i].returnCode;
        if (!answers[i].data.empty()) {
            std::memcpy(destinations[i].data(), answers[i].data.data(), answers[i].data.size());
        }
    }
    return {};
}

// Builds a write job of one item carrying the first count bytes, exchanges it like a read, and
// decodes the answer for the same reference and one item.
ClientFailure S7Client::Write(const s7comm::Item& item, std::span<const uint8_t> bytes,
                              int receiveMs) {
    const Deadline deadline = Deadline::In(receiveMs);
    const size_t count = s7comm::ItemByteCount(item);
    if (!connected_) return FromIo({IoStatus::Closed, 0}, Step::Exchange);
    if (count == 0 || count > LargestWrite() || bytes.size() < count) {
        return Unsendable(Step::Exchange);
    }
    const uint16_t reference = NextReference();
    const std::span<const uint8_t> data = bytes.first(count);
    const size_t length = s7comm::EncodeWriteRequest(
        std::span<uint8_t>(frame_).first(limits_.request + s7comm::kDataFrameHeaderSize), reference,
        std::span<const s7comm::Item>(&item, 1), std::span(&data, 1));
    std::span<const uint8_t> pdu;
    if (ClientFailure exchanged = Exchange(length, Step::Exchange, deadline, pdu);
        !exchanged.Ok()) {
        return exchanged;
    }
    uint8_t code = 0;
    const s7comm::Result decoded =
        s7comm::DecodeWriteAnswer(pdu, reference, 1, std::span(&code, 1));
    return decoded.Ok() ? ClientFailure{} : FromDecode(decoded, Step::Exchange);
}

}  // namespace s7ethernet
