/*
 * Encodes the setup-communication request and its answer with one shared writer, since both carry
 * the same eight parameter bytes, and checks a received answer against what was asked. AgreeSetup
 * is the answering side's negotiation: each value is the smaller of the two offers, a zero means
 * no preference, and the PDU size never goes below kSmallestPdu. DecodeSetupAnswer rejects a PDU
 * size below that floor or above the one asked, and a zero for either AMQ value.
 */
#include "s7comm/setup_communication.h"

#include <algorithm>

#include "answer_check.h"
#include "byte_cursor.h"
#include "pdu_writer.h"
#include "s7comm/s7_header.h"

namespace s7comm {
namespace {

constexpr size_t kSetupParameterLength = 8;

size_t EncodeSetup(std::span<uint8_t> frame, Rosctr rosctr, uint16_t pduReference,
                   const SetupParameters& setup) {
    PduWriter pdu(frame, rosctr, pduReference);
    ByteWriter& out = pdu.Out();
    out.U8(static_cast<uint8_t>(Function::SetupCommunication));
    // This is the reserved byte after the function code; both decoders skip it with subspan(2).
    out.U8(0);
    out.U16(setup.maxAmqCalling);
    out.U16(setup.maxAmqCalled);
    out.U16(setup.pduSize);
    pdu.BeginData();
    return pdu.Finish();
}

}  // namespace

size_t EncodeSetupRequest(std::span<uint8_t> frame, uint16_t pduReference,
                          const SetupParameters& asked) {
    return EncodeSetup(frame, Rosctr::Job, pduReference, asked);
}

size_t EncodeSetupAnswer(std::span<uint8_t> frame, uint16_t pduReference,
                         const SetupParameters& agreed) {
    return EncodeSetup(frame, Rosctr::AckData, pduReference, agreed);
}

Result DecodeSetupAnswer(std::span<const uint8_t> bytes, uint16_t pduReference,
                         const SetupParameters& asked, SetupParameters& agreed) {
    // Cleared first so that a rejected answer leaves no partly filled values.
    agreed = SetupParameters{};
    Pdu pdu;
    if (const Result answer = DecodeAnswer(bytes, pduReference, Function::SetupCommunication, pdu);
        !answer.Ok()) {
        return answer;
    }
    if (pdu.parameters.size() != kSetupParameterLength || !pdu.data.empty()) {
        return Result::Bad(Fault::HeaderLength);
    }
    ByteReader in(pdu.parameters.subspan(2));
    agreed.maxAmqCalling = in.U16();
    agreed.maxAmqCalled = in.U16();
    agreed.pduSize = in.U16();
    if (agreed.pduSize < kSmallestPdu || agreed.pduSize > asked.pduSize ||
        agreed.maxAmqCalling == 0 || agreed.maxAmqCalled == 0) {
        return Result::Bad(Fault::PduSize);
    }
    return Result::Good();
}

SetupParameters AgreeSetup(const SetupParameters& asked, const SetupParameters& ours) {
    const auto agree = [](uint16_t wanted, uint16_t offered) {
        // Example: asked 960 and ours 480 give 480, and asked 0 takes our 480.
        return wanted == 0 ? offered : std::min(wanted, offered);
    };
    return {agree(asked.maxAmqCalling, ours.maxAmqCalling),
            agree(asked.maxAmqCalled, ours.maxAmqCalled),
            std::max(kSmallestPdu, agree(asked.pduSize, ours.pduSize))};
}

}  // namespace s7comm
