/*
 * Turns one connection's received bytes into S7 answers. Received assembles TPKT frames in place
 * in in_; Frame hands the first frame to Connect and later ones to the reassembler, and each
 * complete PDU goes to Job, which dispatches setup, read and write jobs to the CPU. Every answer
 * is encoded into answer_ and re-cut by Emit into data TPDUs in out_, which the caller drains
 * through Pending and Sent. While out_ holds anything, ReceiveSpace is empty, so a connection has
 * at most one job in flight.
 */
#include "session.h"

#include <algorithm>

namespace s7server {

namespace {

using s7comm::Fault;
using s7comm::Outcome;
using s7comm::Result;

// Connection types a CPU serves: PG, OP and basic (S7 basic) connections.
bool KnownConnectionType(uint8_t type) {
    // The range check relies on the enum's values running PG through Basic without a gap.
    return type >= static_cast<uint8_t>(s7comm::ConnectionType::PG) &&
           type <= static_cast<uint8_t>(s7comm::ConnectionType::Basic);
}

// What a refused connection request gets: no session entity at the TSAP it asked for.
constexpr uint8_t kDisconnectTsapUnknown = 0x02;
// The destination reference this side puts in its confirm or disconnect request; the same value is
// used for every connection.
constexpr uint16_t kOurReference = 0x0001;

}  // namespace

// Both bounds are capped at kRequestedPdu, the size of the PDU buffers, and smallest is then
// raised to at least kSmallestPdu and kept no larger than largest. For example, a largest above
// kRequestedPdu is cut to kRequestedPdu, and a smallest below kSmallestPdu is raised to it.
Session::Session(ServedCpu& cpu, PduBounds bounds, std::atomic<uint64_t>& requests)
    : cpu_(cpu),
      bounds_{std::min<uint16_t>(bounds.largest, s7comm::kRequestedPdu),
              std::clamp<uint16_t>(bounds.smallest, s7comm::kSmallestPdu,
                                   std::min<uint16_t>(bounds.largest, s7comm::kRequestedPdu))},
      requests_(requests) {}

// Returns every per-connection field to its start, so the next bytes are read as a TPKT header of
// a connection request. The reassembler is left alone because Connect restarts it.
void Session::Reset() {
    state_ = State::AwaitingConnection;
    agreedPdu_ = 0;
    tpduData_ = 0;
    calledTsap_ = 0;
    closeWhenSent_ = false;
    closeReason_ = "";
    have_ = 0;
    need_ = s7comm::kTpktHeaderSize;
    outSize_ = 0;
    outSent_ = 0;
    jobAnswer_ = false;
}

std::span<uint8_t> Session::ReceiveSpace() {
    // Nothing is read while an answer waits or a refusal is closing, so a pipelined request stays
    // in the socket until the answer is out.
    if (outSize_ != 0 || closeWhenSent_) return {};
    return std::span(in_).subspan(have_, need_ - have_);
}

Session::Step Session::Received(size_t count) {
    // A count larger than the space handed out would run past the frame, so it closes the
    // connection instead.
    if (outSize_ != 0 || closeWhenSent_ || count > need_ - have_)
        return Fail("closed: bytes out of turn");
    have_ += count;
    // Any new bytes mean the pending answer, if any, is gone, so AnswersJob reports false until
    // the next job answer.
    jobAnswer_ = false;
    if (have_ < need_) return Step::Continue;
    if (need_ == s7comm::kTpktHeaderSize) {
        size_t frameLength = 0;
        // frameLength is the whole frame including the header already in in_, since have_ is not
        // reset. For a 22-byte frame, have_ stays at the header size and ReceiveSpace then asks
        // for the remaining 22 minus kTpktHeaderSize bytes.
        if (!s7comm::DecodeTpktHeader(std::span(in_).first(have_), s7comm::kLargestFrame,
                                      frameLength)
                 .Ok()) {
            return Fail("closed: not a TPKT header");
        }
        need_ = frameLength;
        return Step::Continue;
    }
    // The span points into in_. Resetting have_ and need_ first is harmless because Frame consumes
    // it before any more bytes are received.
    const std::span<const uint8_t> frame = std::span(in_).first(have_);
    have_ = 0;
    need_ = s7comm::kTpktHeaderSize;
    return Frame(frame);
}

void Session::Sent(size_t count) {
    // A count above what is left is clamped, so outSent_ never passes outSize_. Once the whole
    // answer is out, both are zeroed, and that reopens ReceiveSpace.
    outSent_ += std::min(count, outSize_ - outSent_);
    if (outSent_ == outSize_) {
        outSize_ = 0;
        outSent_ = 0;
    }
}

Session::Step Session::Frame(std::span<const uint8_t> frame) {
    if (state_ == State::AwaitingConnection) return Connect(frame);
    const Result added = reassembler_.Add(frame);
    if (!added.Ok()) {
        // An empty reason means the connection ends without a trace line.
        return Fail(added.fault == Fault::Disconnected ? ""  // a client's own disconnect
                    : added.fault == Fault::TooLarge   ? "closed: a request beyond the agreed PDU"
                                                       : "closed: a malformed data TPDU");
    }
    if (!reassembler_.Complete()) return Step::Continue;
    const Step step = Job(reassembler_.Pdu());
    // The limit is rearmed for the next PDU: the agreed size once serving, otherwise the largest
    // offered. Because Setup has already switched state_ to Serving, the PDU after a setup is held
    // to the new agreement.
    reassembler_.Start(state_ == State::Serving ? agreedPdu_ : bounds_.largest);
    return step;
}

Session::Step Session::Connect(std::span<const uint8_t> frame) {
    s7comm::Tpdu tpdu;
    if (!s7comm::DecodeTpdu(frame, tpdu).Ok() || tpdu.kind != s7comm::TpduKind::ConnectionRequest) {
        return Fail("closed: no connection request");
    }
    const s7comm::ConnectionParameters& request = tpdu.connection;
    // Stored before any check, so a refused connection's trace line can still name the TSAP it
    // asked for.
    calledTsap_ = request.calledTsap;
    const s7comm::TsapTarget target = s7comm::SplitRemoteTsap(request.calledTsap);
    if (!request.hasCalledTsap || !KnownConnectionType(target.connectionType) ||
        !cpu_.Serves(target.rack, target.slot)) {
        outSize_ = s7comm::EncodeDisconnectRequest(out_, request.sourceReference, kOurReference,
                                                   kDisconnectTsapUnknown);
        closeWhenSent_ = true;
        closeReason_ = "refused: no CPU at the TSAP it asks for";
        // If the disconnect request cannot be encoded, the connection closes at once instead of
        // waiting to send it.
        return outSize_ != 0 ? Step::Answer : Step::Close;
    }
    const s7comm::ConnectionParameters confirm = s7comm::ConfirmFor(request, kOurReference);
    outSize_ = s7comm::EncodeConnectionConfirm(out_, confirm);
    if (outSize_ == 0) return Fail("closed: no confirm for its connection request");
    const size_t tpduBytes = s7comm::TpduSizeBytes(confirm.tpduSizeCode);
    constexpr size_t kDataTpduHeader = s7comm::kDataFrameHeaderSize - s7comm::kTpktHeaderSize;
    if (tpduBytes <= kDataTpduHeader) return Fail("closed: no TPDU size to agree on");
    // The data bytes per TPDU are the negotiated TPDU size less the data TPDU's own header, the
    // data frame header without its TPKT part. Emit cuts answers to this size.
    tpduData_ = tpduBytes - kDataTpduHeader;
    state_ = State::AwaitingSetup;
    reassembler_.Start(bounds_.largest);
    return Step::Answer;
}

Session::Step Session::Job(std::span<const uint8_t> pdu) {
    s7comm::Pdu header;
    if (!s7comm::DecodePdu(pdu, header).Ok()) return Fail("closed: not an S7 PDU");
    const uint16_t reference = header.header.pduReference;
    if (header.header.rosctr == s7comm::Rosctr::UserData) {
        // User data (e.g. SZL reads) is not served; it gets an error answer and the connection
        // stays up.
        return ErrorAnswer(reference, s7comm::header_error::kNotImplemented);
    }
    // Acks and answers sent by a client end the connection.
    if (header.header.rosctr != s7comm::Rosctr::Job) return Fail("closed: an answer from a client");
    const Result decoded = s7comm::DecodeJob(pdu, job_);
    if (decoded.fault == Fault::UnsupportedFunction) {
        return ErrorAnswer(reference, s7comm::header_error::kNotImplemented);
    }
    if (!decoded.Ok()) return ErrorAnswer(reference, s7comm::header_error::kWrongFrames);
    // A setup is accepted both before and after the first one, so a client may renegotiate the PDU
    // size.
    if (job_.function == s7comm::Function::SetupCommunication) return Setup();
    // Like a CPU: no read or write before the PDU size is agreed.
    if (state_ != State::Serving) return ErrorAnswer(reference, s7comm::header_error::kWrongFrames);
    // Counted before the read or write runs, so a job answered with an error still counts as a
    // request.
    requests_.fetch_add(1, std::memory_order_relaxed);
    jobAnswer_ = true;
    return job_.function == s7comm::Function::ReadVar ? ReadVar() : WriteVar();
}

Session::Step Session::Setup() {
    const s7comm::SetupParameters ours{1, 1, bounds_.largest};
    s7comm::SetupParameters agreed = s7comm::AgreeSetup(job_.setup, ours);
    // The result is held within the server's bounds. A client asking 200 with smallest 240 is
    // given 240, whatever AgreeSetup returned.
    agreed.pduSize = std::clamp(agreed.pduSize, bounds_.smallest, bounds_.largest);
    agreedPdu_ = agreed.pduSize;
    state_ = State::Serving;
    return Emit(s7comm::EncodeSetupAnswer(answer_, job_.header.pduReference, agreed));
}

Session::Step Session::ReadVar() {
    const std::span<const s7comm::Item> items(job_.items.data(), job_.itemCount);
    // The answer must fit the agreed PDU as if every item succeeded, as a CPU checks it.
    if (s7comm::ReadAnswerSize(items) > agreedPdu_) {
        return ErrorAnswer(job_.header.pduReference, s7comm::header_error::kWrongFrames);
    }
    std::array<s7comm::ItemData, s7comm::kMaxItems> answers{};
    size_t used = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // Items the decoder already refused keep their code, are not read and take no space.
        answers[i].returnCode = job_.itemCodes[i];
        if (answers[i].returnCode != s7comm::return_code::kSuccess) continue;
        const size_t bytes = s7comm::ItemByteCount(items[i]);
        // If the successful items together overrun readData_, the whole job is refused with an
        // error answer.
        if (bytes > readData_.size() - used) {
            return ErrorAnswer(job_.header.pduReference, s7comm::header_error::kWrongFrames);
        }
        const std::span<uint8_t> data = std::span(readData_).subspan(used, bytes);
        answers[i].returnCode = cpu_.Read(items[i], data);
        // Each data span points into readData_ and is only valid until the answer is encoded
        // below.
        answers[i].data = data;
        used += bytes;
    }
    return Emit(s7comm::EncodeReadAnswer(answer_, job_.header.pduReference, items,
                                         std::span(answers).first(items.size())));
}

Session::Step Session::WriteVar() {
    std::array<uint8_t, s7comm::kMaxItems> codes{};
    for (size_t i = 0; i < job_.itemCount; ++i) {
        codes[i] = job_.itemCodes[i];
        if (codes[i] == s7comm::return_code::kSuccess) {
            // Only items that decoded cleanly reach the CPU; the rest answer with the decoder's
            // code.
            codes[i] = cpu_.Write(job_.items[i], job_.data[i]);
        }
    }
    return Emit(s7comm::EncodeWriteAnswer(answer_, job_.header.pduReference,
                                          std::span(codes).first(job_.itemCount)));
}

Session::Step Session::ErrorAnswer(uint16_t pduReference, uint16_t headerError) {
    return Emit(s7comm::EncodeErrorAnswer(answer_, pduReference, headerError));
}

Session::Step Session::Emit(size_t frameLength) {
    // A frame shorter than the data frame header means encoding failed. tpduData_ is zero before a
    // connection is confirmed.
    if (frameLength < s7comm::kDataFrameHeaderSize || tpduData_ == 0)
        return Fail("closed: an answer that cannot be encoded");
    // answer_ holds the PDU already wrapped in one data frame; only the PDU past that header is
    // kept and re-cut.
    std::span<const uint8_t> pdu = std::span(answer_).subspan(
        s7comm::kDataFrameHeaderSize, frameLength - s7comm::kDataFrameHeaderSize);
    outSize_ = 0;
    outSent_ = 0;
    while (!pdu.empty()) {
        // A 500-byte PDU with tpduData_ 237 goes out as three frames of 237, 237 and 26 bytes.
        // Only the last frame is flagged as ending the PDU.
        const size_t chunk = std::min(pdu.size(), tpduData_);
        const size_t written = s7comm::EncodeDataFrame(std::span(out_).subspan(outSize_),
                                                       pdu.first(chunk), chunk == pdu.size());
        if (written == 0) {
            // Discards partly written frames, so no half answer is ever pending.
            outSize_ = 0;
            return Fail("closed: an answer that does not fit the send buffer");
        }
        outSize_ += written;
        pdu = pdu.subspan(chunk);
    }
    return Step::Answer;
}

Session::Step Session::Fail(const char* reason) {
    closeReason_ = reason;
    return Step::Close;
}

}  // namespace s7server
