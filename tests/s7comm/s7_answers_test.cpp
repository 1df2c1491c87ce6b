// The client's side: answers to setup communication, read var and write var decoded against the
// job they answer; anything but the answer to that job is malformed, a PLC's refusal carries its
// code and never data.
#include <gtest/gtest.h>

#include <array>

#include "s7comm/read_var.h"
#include "s7comm/setup_communication.h"
#include "s7comm/write_var.h"
#include "s7comm_test_support.h"

namespace s7comm_test {
namespace {

using namespace s7comm;

// One decoding case: a PDU as hex text for FromHex, and the Result the decoder must return for it.
struct AnswerCase {
    const char* name;
    const char* pdu;
    Result result;
};

// The job: 4 bytes of DB1 from byte 0, PDU reference 2.
constexpr Item kFourBytes{TransportSize::Byte, 4, 1, Area::DataBlock, 0, 0};

// Every case is decoded against kFourBytes with PDU reference 2; the names tell what each PDU
// breaks, from header, type and reference to lengths, return codes and transport sizes.
TEST(ReadAnswer, DecodedAgainstTheJobItAnswers) {
    // "good", "octet string" and "integer" show that more than one data transport size is accepted
    // for a byte item, while "bits for bytes", "unknown data size" and "null size with length" are
    // not.
    const AnswerCase kCases[] = {
        {"good", "32 03 0000 0002 0002 0008 0000 04 01 FF 04 0020 01020304", Good()},
        {"octet string", "32 03 0000 0002 0002 0008 0000 04 01 FF 09 0004 01020304", Good()},
        {"integer", "32 03 0000 0002 0002 0008 0000 04 01 FF 05 0020 01020304", Good()},
        {"header error", "32 02 0000 0002 0000 0000 8104", Refused(0x8104)},
        {"header error in ack-data", "32 03 0000 0002 0002 0000 8500 04 00", Refused(0x8500)},
        {"item refused", "32 03 0000 0002 0002 0004 0000 04 01 0A 00 0000", Refused(0x0A)},
        {"protocol id", "31 03 0000 0002 0002 0008 0000 04 01 FF 04 0020 01020304",
         Bad(Fault::ProtocolId)},
        {"a job", "32 01 0000 0002 0002 0008 04 01 FF 04 0020 01020304", Bad(Fault::Rosctr)},
        {"user data", "32 07 0000 0002 0002 0008 04 01 FF 04 0020 01020304", Bad(Fault::Rosctr)},
        {"unknown PDU type", "32 05 0000 0002 0002 0008 0000 04 01 FF 04 0020 01020304",
         Bad(Fault::Rosctr)},
        {"ack without error", "32 02 0000 0002 0000 0000 0000", Bad(Fault::Rosctr)},
        {"another job's answer", "32 03 0000 0003 0002 0008 0000 04 01 FF 04 0020 01020304",
         Bad(Fault::PduReference)},
        {"another job's refusal", "32 02 0000 0003 0000 0000 8104", Bad(Fault::PduReference)},
        {"cut in the header", "32 03 0000 0002 0002 0008 00", Bad(Fault::Truncated)},
        {"cut after the header", "32 03 0000 0002 0000 0000 0000", Bad(Fault::HeaderLength)},
        {"cut in the data", "32 03 0000 0002 0002 0008 0000 04 01 FF 04 0020 010203",
         Bad(Fault::Truncated)},
        {"trailing byte", "32 03 0000 0002 0002 0008 0000 04 01 FF 04 0020 01020304 00",
         Bad(Fault::TrailingBytes)},
        {"write function", "32 03 0000 0002 0002 0008 0000 05 01 FF 04 0020 01020304",
         Bad(Fault::Function)},
        {"no item", "32 03 0000 0002 0002 0000 0000 04 00", Bad(Fault::ItemCount)},
        {"two items", "32 03 0000 0002 0002 0008 0000 04 02 FF 04 0020 01020304",
         Bad(Fault::ItemCount)},
        {"parameters too long", "32 03 0000 0002 0003 0008 0000 04 01 00 FF 04 0020 01020304",
         Bad(Fault::HeaderLength)},
        {"refused item with data", "32 03 0000 0002 0002 0008 0000 04 01 0A 04 0020 01020304",
         Bad(Fault::ItemLength)},
        {"refused item, a length without data", "32 03 0000 0002 0002 0004 0000 04 01 0A 00 0004",
         Refused(0x0A)},
        {"reserved return code", "32 03 0000 0002 0002 0004 0000 04 01 00 00 0000",
         Bad(Fault::ReturnCode)},
        {"fewer bytes than asked", "32 03 0000 0002 0002 0007 0000 04 01 FF 04 0018 010203",
         Bad(Fault::ItemLength)},
        {"more bytes than asked", "32 03 0000 0002 0002 0009 0000 04 01 FF 04 0028 0102030405",
         Bad(Fault::ItemLength)},
        {"length beyond the data", "32 03 0000 0002 0002 0008 0000 04 01 FF 04 0040 01020304",
         Bad(Fault::Truncated)},
        {"bits for bytes", "32 03 0000 0002 0002 0008 0000 04 01 FF 03 0020 01020304",
         Bad(Fault::TransportSize)},
        {"unknown data size", "32 03 0000 0002 0002 0008 0000 04 01 FF 02 0020 01020304",
         Bad(Fault::TransportSize)},
        {"null size with length", "32 03 0000 0002 0002 0008 0000 04 01 FF 00 0020 01020304",
         Bad(Fault::ItemLength)},
        {"success without data", "32 03 0000 0002 0002 0004 0000 04 01 FF 04 0000",
         Bad(Fault::ItemLength)},
        {"31 bits", "32 03 0000 0002 0002 0008 0000 04 01 FF 04 001F 01020304",
         Bad(Fault::ItemLength)},
        {"empty", "", Bad(Fault::Truncated)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes pdu = FromHex(c.pdu);
        std::array<ItemData, 1> answers{};
        // One answer slot, as the job has one item.
        EXPECT_EQ(DecodeReadAnswer(pdu, 2, std::span(&kFourBytes, 1), answers), c.result);
        // Only a good answer delivers data, exactly the four bytes asked for.
        if (c.result.outcome == Outcome::Ok) {
            EXPECT_EQ(Bytes(answers[0].data.begin(), answers[0].data.end()), FromHex("01020304"));
        } else {
            // Refused and malformed answers alike deliver no data.
            EXPECT_TRUE(answers[0].data.empty());
            // An item's refusal is its code; a header error leaves the item without one.
            const bool itemRefused =
                c.result.outcome == Outcome::Refused && c.result.plcCode <= 0xFF;
            EXPECT_EQ(answers[0].returnCode, itemRefused ? c.result.plcCode : 0);
        }
    }
}

// The first two items are odd in length, 3 bytes and 1 bit, so each is followed by a fill byte
// before the next item's answer; the Word item after them has none.
TEST(ReadAnswer, ItemsAfterAnOddOneFollowAFillByte) {
    const Item items[] = {{TransportSize::Byte, 3, 1, Area::DataBlock, 0, 0},
                          {TransportSize::Bit, 1, 0, Area::Markers, 10, 2},
                          {TransportSize::Word, 1, 0, Area::Inputs, 0, 0}};
    // The bit item must answer with a bit transport size and a length of one bit; 8 bits or a byte
    // transport size makes the answer malformed.
    const AnswerCase kCases[] = {
        {"fill byte",
         "32 03 0000 0002 0002 0014 0000 04 03 FF 04 0018 010203 00 FF 03 0001 01 00"
         " FF 04 0010 BEEF",
         Good()},
        {"middle refused",
         "32 03 0000 0002 0002 0012 0000 04 03 FF 04 0018 010203 00 05 00 0000"
         " FF 04 0010 BEEF",
         Refused(0x05)},
        {"bit with 8 bits",
         "32 03 0000 0002 0002 0014 0000 04 03 FF 04 0018 010203 00"
         " FF 03 0008 01 00 FF 04 0010 BEEF",
         Bad(Fault::ItemLength)},
        {"bit as a byte",
         "32 03 0000 0002 0002 0014 0000 04 03 FF 04 0018 010203 00"
         " FF 04 0008 01 00 FF 04 0010 BEEF",
         Bad(Fault::TransportSize)},
        {"last item missing",
         "32 03 0000 0002 0002 000E 0000 04 03 FF 04 0018 010203 00"
         " FF 03 0001 01 00",
         Bad(Fault::Truncated)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes pdu = FromHex(c.pdu);
        std::array<ItemData, 3> answers{};
        // ASSERT ends the case on a wrong result, since the checks below read slots that a wrong
        // result need not fill.
        ASSERT_EQ(DecodeReadAnswer(pdu, 2, items, answers), c.result);
        // Every slot must hold kReserved and no data, so the decoder fills nothing before it finds
        // the fault.
        if (c.result.outcome == Outcome::Malformed) {
            // Not even the items before the fault.
            for (const ItemData& answer : answers) {
                EXPECT_EQ(answer.returnCode, return_code::kReserved);
                EXPECT_TRUE(answer.data.empty());
            }
            continue;
        }
        // Good and Refused alike keep the data of items 0 and 2; in "middle refused" only item 1
        // lacks it.
        EXPECT_EQ(Bytes(answers[0].data.begin(), answers[0].data.end()), FromHex("010203"));
        EXPECT_EQ(Bytes(answers[2].data.begin(), answers[2].data.end()), FromHex("BEEF"));
    }
}

// Each case is decoded against one item with PDU reference 3; a write answer carries one return
// code per item and no data.
TEST(WriteAnswer, OneReturnCodePerItemOfTheJob) {
    const AnswerCase kCases[] = {
        {"written", "32 03 0000 0003 0002 0001 0000 05 01 FF", Good()},
        {"refused", "32 03 0000 0003 0002 0001 0000 05 01 0A", Refused(0x0A)},
        {"header error", "32 02 0000 0003 0000 0000 8500", Refused(0x8500)},
        {"reserved code", "32 03 0000 0003 0002 0001 0000 05 01 00", Bad(Fault::ReturnCode)},
        {"two items", "32 03 0000 0003 0002 0002 0000 05 02 FF FF", Bad(Fault::ItemCount)},
        {"two codes", "32 03 0000 0003 0002 0002 0000 05 01 FF FF", Bad(Fault::ItemLength)},
        {"no code", "32 03 0000 0003 0002 0000 0000 05 01", Bad(Fault::ItemLength)},
        {"read function", "32 03 0000 0003 0002 0001 0000 04 01 FF", Bad(Fault::Function)},
        {"another job's", "32 03 0000 0004 0002 0001 0000 05 01 FF", Bad(Fault::PduReference)},
        {"lengths beyond", "32 03 0000 0003 0002 0002 0000 05 01 FF", Bad(Fault::Truncated)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 1> codes{};
        // codes holds one slot, as the job has one item.
        EXPECT_EQ(DecodeWriteAnswer(FromHex(c.pdu), 3, 1, codes), c.result);
    }
}

// Accepted sizes run from 64 ("smallest") up to the asked 480; anything above, up to 65535, or
// below 64, or with no job, is a PduSize fault, while wrong parameter or data lengths are
// HeaderLength faults.
TEST(SetupAnswer, AgreesOnAPduNoLargerThanAsked) {
    const SetupParameters asked;  // 480, one job each way
    const struct {
        const char* name;
        const char* pdu;
        Result result;
        // The expected agreed size, checked only when the result is Ok; the 0 in failing cases is
        // never read.
        uint16_t pduSize;
    } kCases[] = {
        {"240", "32 03 0000 0001 0008 0000 0000 F0 00 0001 0001 00F0", Good(), 240},
        {"480, three jobs", "32 03 0000 0001 0008 0000 0000 F0 00 0003 0003 01E0", Good(), 480},
        {"smallest", "32 03 0000 0001 0008 0000 0000 F0 00 0001 0001 0040", Good(), 64},
        {"above asked", "32 03 0000 0001 0008 0000 0000 F0 00 0001 0001 01E1", Bad(Fault::PduSize),
         0},
        {"65535", "32 03 0000 0001 0008 0000 0000 F0 00 0001 0001 FFFF", Bad(Fault::PduSize), 0},
        {"too small", "32 03 0000 0001 0008 0000 0000 F0 00 0001 0001 003F", Bad(Fault::PduSize),
         0},
        {"no job", "32 03 0000 0001 0008 0000 0000 F0 00 0000 0001 00F0", Bad(Fault::PduSize), 0},
        {"refused", "32 02 0000 0001 0000 0000 8104", Refused(0x8104), 0},
        {"short parameters", "32 03 0000 0001 0006 0000 0000 F0 00 0001 0001",
         Bad(Fault::HeaderLength), 0},
        {"with data", "32 03 0000 0001 0008 0001 0000 F0 00 0001 0001 00F0 00",
         Bad(Fault::HeaderLength), 0},
        {"read function", "32 03 0000 0001 0008 0000 0000 04 00 0001 0001 00F0",
         Bad(Fault::Function), 0},
        {"another job's", "32 03 0000 0002 0008 0000 0000 F0 00 0001 0001 00F0",
         Bad(Fault::PduReference), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SetupParameters agreed;
        // PDU reference 1, matching the job these answers reply to.
        EXPECT_EQ(DecodeSetupAnswer(FromHex(c.pdu), 1, asked, agreed), c.result);
        if (c.result.Ok()) {
            EXPECT_EQ(agreed.pduSize, c.pduSize);
        }
    }
}

}  // namespace
}  // namespace s7comm_test
