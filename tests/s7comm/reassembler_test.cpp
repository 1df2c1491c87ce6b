// One S7 PDU from its data TPDUs, into a bounded buffer: bytes beyond the bound are refused and
// never written, and a frame that is not a data TPDU ends the PDU.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "s7comm/cotp.h"
#include "s7comm/reassembler.h"
#include "s7comm_test_support.h"

namespace s7comm_test {
namespace {

using namespace s7comm;

// The frame is sized for the header plus data and then cut to the length EncodeDataFrame reports;
// last sets the frame's last-fragment flag.
Bytes Fragment(const Bytes& data, bool last) {
    Bytes frame(kDataFrameHeaderSize + data.size());
    frame.resize(EncodeDataFrame(frame, data, last));
    return frame;
}

// A buffer of 16 bytes with a guard after it that must stay untouched.
struct Fixture {
    // Only the first 16 bytes are handed to the reassembler; the last 8 are a guard filled with
    // 0xEE, which GuardIntact checks after each case.
    std::array<uint8_t, 24> memory;
    // The reassembler keeps a span into this object's own memory, so a copied Fixture would still
    // write into the original's array.
    Reassembler reassembler{std::span(memory).first(16)};
    Fixture() { memory.fill(0xEE); }
    bool GuardIntact() const {
        for (size_t i = 16; i < memory.size(); ++i) {
            if (memory[i] != 0xEE) return false;
        }
        return true;
    }
};

TEST(Reassembler, CollectsFragmentsUntilTheLast) {
    const struct {
        const char* name;
        std::vector<Bytes> fragments;  // the last one is marked last
        Bytes pdu;
    } kCases[] = {
        {"one piece", {FromHex("32 01 02")}, FromHex("32 01 02")},
        {"three pieces",
         {FromHex("32"), FromHex("01 02 03"), FromHex("04")},
         FromHex("32 01 02 03 04")},
        {"byte by byte to the bound",
         {Bytes(1, 1), Bytes(1, 2), Bytes(1, 3), Bytes(13, 4)},
         [] {
             // Three single bytes and thirteen 4s make exactly 16 bytes, which is both the bound
             // and the whole storage.
             Bytes pdu = {1, 2, 3};
             pdu.resize(16, 4);
             return pdu;
         }()},
        {"an empty last piece", {FromHex("32 01"), {}}, FromHex("32 01")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.reassembler.Start(16);
        for (size_t i = 0; i < c.fragments.size(); ++i) {
            // Until the last fragment arrives the PDU is neither complete nor visible: Pdu stays
            // empty while fragments collect.
            EXPECT_FALSE(f.reassembler.Complete());
            EXPECT_TRUE(f.reassembler.Pdu().empty());
            // Only the final fragment of each case carries the last flag.
            ASSERT_EQ(f.reassembler.Add(Fragment(c.fragments[i], i + 1 == c.fragments.size())),
                      Good());
        }
        ASSERT_TRUE(f.reassembler.Complete());
        EXPECT_EQ(Bytes(f.reassembler.Pdu().begin(), f.reassembler.Pdu().end()), c.pdu);
        EXPECT_TRUE(f.GuardIntact());
    }
}

TEST(Reassembler, RefusesWhatIsNotTheRestOfThePdu) {
    // Whole frames that are not data TPDUs, given as raw bytes rather than built through Fragment.
    const Bytes disconnect = FromHex("03 00 00 0B 06 80 00 01 44 31 80");
    const Bytes confirm = FromHex("03 00 00 0B 06 D0 00 01 44 31 00");
    const struct {
        const char* name;
        // The bound passed to Start; "beyond the storage" passes 1000, so the 16 bytes of storage
        // must still cap the PDU.
        size_t bound;
        std::vector<Bytes> frames;  // the last one gives the result
        Result result;
    } kCases[] = {
        {"beyond the bound in one piece", 16, {Fragment(Bytes(17, 1), true)}, Bad(Fault::TooLarge)},
        {"beyond the bound in pieces",
         16,
         {Fragment(Bytes(8, 1), false), Fragment(Bytes(8, 2), false), Fragment(Bytes(1, 3), true)},
         Bad(Fault::TooLarge)},
        {"beyond a smaller bound",
         10,
         {Fragment(Bytes(6, 1), false), Fragment(Bytes(5, 2), true)},
         Bad(Fault::TooLarge)},
        {"beyond the storage", 1000, {Fragment(Bytes(17, 1), true)}, Bad(Fault::TooLarge)},
        {"disconnect", 16, {Fragment(Bytes(2, 1), false), disconnect}, Bad(Fault::Disconnected)},
        {"confirm", 16, {confirm}, Bad(Fault::CotpType)},
        {"empty piece that is not the last", 16, {Fragment({}, false)}, Bad(Fault::EmptyFragment)},
        {"after the last",
         16,
         {Fragment(Bytes(2, 1), true), Fragment(Bytes(2, 1), true)},
         Bad(Fault::TrailingBytes)},
        {"malformed frame", 16, {FromHex("03 00 00 08 02 F0 80")}, Bad(Fault::Truncated)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.reassembler.Start(c.bound);
        // Every frame but the last must be taken; the last alone produces the result under test.
        for (size_t i = 0; i + 1 < c.frames.size(); ++i) {
            ASSERT_EQ(f.reassembler.Add(c.frames[i]), Good());
        }
        EXPECT_EQ(f.reassembler.Add(c.frames.back()), c.result);
        // A failure leaves no PDU, except after trailing bytes, where the first PDU was already
        // complete and is still there.
        EXPECT_TRUE(f.reassembler.Pdu().empty() || c.result.fault == Fault::TrailingBytes);
        EXPECT_TRUE(f.GuardIntact());
        // Nothing more is taken until the next PDU starts.
        EXPECT_FALSE(f.reassembler.Add(Fragment(Bytes(1, 1), true)).Ok());
        f.reassembler.Start(16);
        EXPECT_EQ(f.reassembler.Add(Fragment(Bytes(1, 9), true)), Good());
        EXPECT_EQ(Bytes(f.reassembler.Pdu().begin(), f.reassembler.Pdu().end()), Bytes(1, 9));
    }
}

}  // namespace
}  // namespace s7comm_test
