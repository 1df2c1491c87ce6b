// TPKT and COTP: each kind of TPDU decoded from the wire, the malformed ones refused with the
// reason, and the connection handshake as both sides see it.
#include <gtest/gtest.h>

#include <array>

#include "s7comm/cotp.h"
#include "s7comm/tpkt.h"
#include "s7comm/tsap.h"
#include "s7comm_test_support.h"

namespace s7comm_test {
namespace {

using namespace s7comm;

// A TPKT header is version 3, a zero byte and a big-endian total length; 7 is the smallest length
// accepted (0x0006 is refused), and since 0x0404 gives kLargestFrame while 0x0405 fails, the bound
// is 1028 bytes.
TEST(Tpkt, HeaderGivesTheFrameLengthWithinTheReceiversBound) {
    const struct {
        const char* header;
        size_t largest;
        Result result;
        size_t length;
    } kCases[] = {
        {"03 00 00 07", kLargestFrame, Good(), 7},
        {"03 00 04 04", kLargestFrame, Good(), kLargestFrame},
        {"03 00 04 05", kLargestFrame, Bad(Fault::TpktLength), 0},
        {"03 00 FF FF", kLargestFrame, Bad(Fault::TpktLength), 0},
        {"03 00 00 06", kLargestFrame, Bad(Fault::TpktLength), 0},
        {"03 00 00 00", kLargestFrame, Bad(Fault::TpktLength), 0},
        {"02 00 00 16", kLargestFrame, Bad(Fault::TpktHeader), 0},
        {"03 01 00 16", kLargestFrame, Bad(Fault::TpktHeader), 0},
        {"03 00 00", kLargestFrame, Bad(Fault::Truncated), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.header);
        // Seeded with 99 so that the cases expecting 0 prove the decoder writes 0 on failure
        // rather than leaving the value.
        size_t length = 99;
        EXPECT_EQ(DecodeTpktHeader(FromHex(c.header), c.largest, length), c.result);
        EXPECT_EQ(length, c.length);
    }
}

// A client's connection request as S7 clients send it: TPDU size 1024, TSAPs 0x0100 -> 0x0102.
constexpr const char* kRequest =
    "03 00 00 16 11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 01 02";

// After the TPKT header comes the COTP length byte counting the header bytes after it; for data,
// 0x80 in the third byte marks the last fragment and the rest is user data, e.g. a 10-byte frame
// with a 3-byte header carries 3 data bytes.
TEST(Cotp, DecodesEachKindOfTpdu) {
    const struct {
        const char* frame;
        TpduKind kind;
        size_t dataBytes;
        bool last;
    } kCases[] = {
        {kRequest, TpduKind::ConnectionRequest, 0, false},
        {"03 00 00 16 11 D0 00 01 44 31 00 C0 01 0A C1 02 01 00 C2 02 01 02",
         TpduKind::ConnectionConfirm, 0, false},
        // Parameters we do not use are skipped; a confirm may leave the TSAPs out.
        {"03 00 00 11 0C D0 00 01 44 31 00 C6 01 00 C0 01 09", TpduKind::ConnectionConfirm, 0,
         false},
        {"03 00 00 0B 06 80 00 01 44 31 80", TpduKind::DisconnectRequest, 0, false},
        {"03 00 00 0E 09 80 00 01 44 31 80 E0 01 00", TpduKind::DisconnectRequest, 0, false},
        {"03 00 00 0A 02 F0 80 32 01 00", TpduKind::Data, 3, true},
        {"03 00 00 09 02 F0 00 32 01", TpduKind::Data, 2, false},
        {"03 00 00 07 02 F0 80", TpduKind::Data, 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.frame);
        const Bytes frame = FromHex(c.frame);
        Tpdu tpdu;
        // ASSERT ends the whole test on a failed decode, so no fields of an unfilled Tpdu are
        // compared.
        ASSERT_EQ(DecodeTpdu(frame, tpdu), Good());
        EXPECT_EQ(tpdu.kind, c.kind);
        EXPECT_EQ(tpdu.data.size(), c.dataBytes);
        EXPECT_EQ(tpdu.lastFragment, c.last);
    }
}

// Faults by where they fall: a TPKT length above or below the frame, a COTP length indicator too
// small or running past the frame, an unhandled TPDU type or a credit, a class or option byte
// other than class 0, data after a request, and size or TSAP parameters that are malformed or
// repeated.
TEST(Cotp, RefusesMalformedTpdus) {
    const struct {
        const char* frame;
        Fault fault;
    } kCases[] = {
        {"03 00 00 17 11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 01 02", Fault::Truncated},
        {"03 00 00 15 11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 01 02", Fault::TrailingBytes},
        {"04 00 00 16 11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 01 02", Fault::TpktHeader},
        {"03 00 00 07 00 F0 80", Fault::CotpLength},
        {"03 00 00 07 01 F0 80", Fault::CotpLength},
        {"03 00 00 08 03 F0 80 00", Fault::CotpLength},
        {"03 00 00 07 07 F0 80", Fault::CotpLength},
        {"03 00 00 0A 05 E0 00 00 00 01", Fault::CotpLength},
        {"03 00 00 0B 06 70 00 00 00 01 00", Fault::CotpType},  // TPDU error
        {"03 00 00 0B 06 C0 00 00 00 01 00", Fault::CotpType},  // disconnect confirm
        {"03 00 00 0B 06 E1 00 00 00 01 00", Fault::CotpType},  // a credit: not class 0
        {"03 00 00 07 02 F1 80", Fault::CotpType},
        {"03 00 00 0B 06 E0 00 00 00 01 20", Fault::CotpClass},
        {"03 00 00 0B 06 E0 00 00 00 01 02", Fault::CotpClass},  // extended formats
        // User data after a connection request.
        {"03 00 00 0C 06 E0 00 00 00 01 00 32", Fault::TrailingBytes},
        // TPDU size: two bytes, a code above 8192, below 128, twice.
        {"03 00 00 0F 0A E0 00 00 00 01 00 C0 02 0A 00", Fault::CotpParameter},
        {"03 00 00 0E 09 E0 00 00 00 01 00 C0 01 0E", Fault::CotpParameter},
        {"03 00 00 0E 09 E0 00 00 00 01 00 C0 01 06", Fault::CotpParameter},
        {"03 00 00 11 0C E0 00 00 00 01 00 C0 01 0A C0 01 0A", Fault::CotpParameter},
        // TSAPs: three bytes, twice; a parameter running past the header.
        {"03 00 00 10 0B E0 00 00 00 01 00 C2 03 01 02 03", Fault::CotpParameter},
        {"03 00 00 13 0E E0 00 00 00 01 00 C1 02 01 00 C1 02 01 00", Fault::CotpParameter},
        {"03 00 00 0F 0A E0 00 00 00 01 00 C2 04 01 02", Fault::CotpParameter},
        {"03 00 00 0C 07 E0 00 00 00 01 00 C2", Fault::CotpParameter},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.frame);
        Tpdu tpdu;
        // Each frame must fail with exactly the listed fault, not just any fault.
        EXPECT_EQ(DecodeTpdu(FromHex(c.frame), tpdu), Bad(c.fault));
    }
}

// Encodes the client's request and checks it equals kRequest, decodes it as a server would,
// answers with reference 0x4431, then decodes the confirm and checks it as the client; a 21-byte
// frame is one byte short of the 22-byte confirm.
TEST(Cotp, HandshakeAsTheClientAndTheServerSeeIt) {
    ConnectionParameters request;
    request.sourceReference = 1;
    request.tpduSizeCode = kTpduSizeCode;
    request.hasCallingTsap = request.hasCalledTsap = true;
    request.callingTsap = kLocalTsap;
    // PG, rack 0, slot 2 gives 0x0102, as the Tsap table also expects.
    request.calledTsap = RemoteTsap(ConnectionType::PG, 0, 2).value();
    std::array<uint8_t, 64> frame{};
    const size_t requestSize = EncodeConnectionRequest(frame, request);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + static_cast<long>(requestSize)),
              FromHex(kRequest));

    Tpdu received;
    // Only the encoded bytes are decoded; the rest of the 64-byte frame would count as trailing
    // bytes.
    ASSERT_EQ(DecodeTpdu(std::span(frame).first(requestSize), received), Good());
    ASSERT_EQ(received.kind, TpduKind::ConnectionRequest);
    // The confirm is encoded into the same frame, overwriting the request.
    const ConnectionParameters confirm = ConfirmFor(received.connection, 0x4431);
    const size_t confirmSize = EncodeConnectionConfirm(frame, confirm);
    ASSERT_EQ(DecodeTpdu(std::span(frame).first(confirmSize), received), Good());
    ASSERT_EQ(received.kind, TpduKind::ConnectionConfirm);
    EXPECT_EQ(CheckConfirm(request, received.connection), Good());
    // Size code 0x0A stands for 1024 bytes.
    EXPECT_EQ(NegotiatedTpduBytes(received.connection), 1024u);
    EXPECT_EQ(received.connection.sourceReference, 0x4431);

    // A client asking for 8192 bytes gets our 1024; one naming no size gets the default 128.
    ConnectionParameters large = request;
    // 0x0D asks for 8192 bytes; the confirm caps it at kTpduSizeCode.
    large.tpduSizeCode = 0x0D;
    EXPECT_EQ(ConfirmFor(large, 1).tpduSizeCode, kTpduSizeCode);
    // Code 0 means the request named no size, which negotiates the default 128.
    large.tpduSizeCode = 0;
    EXPECT_EQ(NegotiatedTpduBytes(ConfirmFor(large, 1)), 128u);
    // An encoder given too small a frame writes nothing.
    EXPECT_EQ(EncodeConnectionConfirm(std::span(frame).first(21), confirm), 0u);
}

TEST(Cotp, ConfirmMustAnswerOurRequest) {
    ConnectionParameters request;
    request.sourceReference = 7;
    request.tpduSizeCode = 0x0A;
    request.hasCallingTsap = request.hasCalledTsap = true;
    request.callingTsap = 0x0100;
    request.calledTsap = 0x0102;
    // Builds the normal confirm for the request, applies one change, then checks it against the
    // request.
    const auto confirm = [&](auto change) {
        ConnectionParameters c = ConfirmFor(request, 0x55);
        change(c);
        return CheckConfirm(request, c);
    };
    EXPECT_EQ(confirm([](ConnectionParameters&) {}), Good());
    // The server may lower the size (0x09) or leave it out, and may omit both TSAPs.
    EXPECT_EQ(confirm([](ConnectionParameters& c) { c.tpduSizeCode = 0x09; }), Good());
    EXPECT_EQ(confirm([](ConnectionParameters& c) { c.tpduSizeCode = 0; }), Good());
    EXPECT_EQ(confirm([](ConnectionParameters& c) { c.hasCallingTsap = c.hasCalledTsap = false; }),
              Good());
    // The confirm's destination reference must equal our source reference 7; a larger size (0x0B)
    // or a TSAP differing from ours is refused.
    EXPECT_EQ(confirm([](ConnectionParameters& c) { c.destinationReference = 8; }),
              Bad(Fault::CotpMismatch));
    EXPECT_EQ(confirm([](ConnectionParameters& c) { c.tpduSizeCode = 0x0B; }),
              Bad(Fault::CotpMismatch));
    EXPECT_EQ(confirm([](ConnectionParameters& c) { c.calledTsap = 0x0103; }),
              Bad(Fault::CotpMismatch));
    EXPECT_EQ(confirm([](ConnectionParameters& c) { c.callingTsap = 0x0200; }),
              Bad(Fault::CotpMismatch));
}

// The TSAP's high byte is the connection type and its low byte rack * 32 + slot, e.g. rack 1 slot
// 3 gives 0x23 and rack 7 slot 31 gives 0xFF; rack 8, slot 32 or a negative value gives nullopt.
TEST(Tsap, RemoteTsapNamesConnectionTypeRackAndSlot) {
    const struct {
        ConnectionType type;
        int rack, slot;
        std::optional<uint16_t> tsap;
    } kCases[] = {
        {ConnectionType::PG, 0, 2, 0x0102},        {ConnectionType::OP, 0, 1, 0x0201},
        {ConnectionType::Basic, 1, 3, 0x0323},     {ConnectionType::PG, 1, 3, 0x0123},
        {ConnectionType::PG, 7, 31, 0x01FF},       {ConnectionType::PG, 8, 2, std::nullopt},
        {ConnectionType::PG, 0, 32, std::nullopt}, {ConnectionType::PG, -1, 2, std::nullopt},
        {ConnectionType::PG, 0, -1, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rack << "/" << c.slot);
        EXPECT_EQ(RemoteTsap(c.type, c.rack, c.slot), c.tsap);
        // Refused cases have no TSAP to split back.
        if (!c.tsap) continue;
        // SplitRemoteTsap must undo RemoteTsap, giving back type, rack and slot.
        const TsapTarget target = SplitRemoteTsap(*c.tsap);
        EXPECT_EQ(target.connectionType, static_cast<uint8_t>(c.type));
        EXPECT_EQ(target.rack, c.rack);
        EXPECT_EQ(target.slot, c.slot);
    }
}

}  // namespace
}  // namespace s7comm_test
