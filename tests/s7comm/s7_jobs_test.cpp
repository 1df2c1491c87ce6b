// The server's side: jobs decoded and checked before anything is served. A job we cannot read is
// malformed; an item we cannot serve as asked gets the return code a CPU answers it with.
#include <gtest/gtest.h>

#include <string>

#include "s7comm/job.h"
#include "s7comm_test_support.h"

namespace s7comm_test {
namespace {

using namespace s7comm;

// The setup frame's last two bytes, 01E0, give pduSize 480, and the two fields before them give
// maxAmqCalling 1 and maxAmqCalled 2. All three decodes reuse one Job, so each group of
// expectations reads what the decode just before it filled in.
TEST(Job, DecodesSetupReadAndWrite) {
    Job job;
    ASSERT_EQ(DecodeJob(FromHex("32 01 0000 0001 0008 0000 F0 00 0001 0002 01E0"), job), Good());
    EXPECT_EQ(job.function, Function::SetupCommunication);
    EXPECT_EQ(job.header.pduReference, 1);
    EXPECT_EQ(job.setup.maxAmqCalling, 1);
    EXPECT_EQ(job.setup.maxAmqCalled, 2);
    EXPECT_EQ(job.setup.pduSize, 480);

    // DB1.DBB0, 4 bytes, and M10.2.
    ASSERT_EQ(DecodeJob(FromHex("32 01 0000 0002 001A 0000 04 02"
                                " 12 0A 10 02 0004 0001 84 000000"
                                " 12 0A 10 01 0001 0000 83 000052"),
                        job),
              Good());
    // The marker item's address 000052 is a bit address: 0x52 = 82 = 10 * 8 + 2, which splits into
    // byteAddress 10 and bit 2. The DB item's 000000 gives byte 0.
    EXPECT_EQ(job.function, Function::ReadVar);
    ASSERT_EQ(job.itemCount, 2u);
    EXPECT_EQ(job.items[0].transportSize, TransportSize::Byte);
    EXPECT_EQ(job.items[0].count, 4);
    EXPECT_EQ(job.items[0].dbNumber, 1);
    EXPECT_EQ(job.items[0].area, Area::DataBlock);
    EXPECT_EQ(job.items[1].area, Area::Markers);
    EXPECT_EQ(job.items[1].byteAddress, 10u);
    EXPECT_EQ(job.items[1].bit, 2);
    EXPECT_EQ(job.itemCodes[0], return_code::kSuccess);
    EXPECT_EQ(job.itemCodes[1], return_code::kSuccess);

    // DB5.DBB10, two bytes AA BB.
    // The data point into the job's bytes.
    const Bytes write =
        FromHex("32 01 0000 0003 000E 0006 05 01 12 0A 10 02 0002 0005 84 000050 00 04 0010 AABB");
    // Address 000050 = 80 bits is byte 10. For transport size 04 the data length 0010 is counted
    // in bits: 16 bits are the two bytes AA BB.
    ASSERT_EQ(DecodeJob(write, job), Good());
    EXPECT_EQ(job.function, Function::WriteVar);
    ASSERT_EQ(job.itemCount, 1u);
    EXPECT_EQ(job.items[0].byteAddress, 10u);
    EXPECT_EQ(Bytes(job.data[0].begin(), job.data[0].end()), FromHex("AABB"));
    EXPECT_EQ(job.itemCodes[0], return_code::kSuccess);
}

// Every frame here is readable, so DecodeJob answers Good and only itemCodes[0] carries the
// verdict. For example, a write whose data length 0018 (24 bits, three bytes) meets a count of 2
// bytes gets kTypeInconsistent. An octet string, whose length 0002 is counted in bytes, matches
// its two bytes and succeeds.
TEST(Job, ItemsThatCannotBeServedAsAskedGetTheirReturnCode) {
    const struct {
        const char* name;
        const char* pdu;
        uint8_t code;
    } kCases[] = {
        {"unknown transport size",
         "32 01 0000 0002 000E 0000 04 01 12 0A 10 13 0001 0001 84 000000",
         return_code::kTypeNotSupported},
        {"two bits", "32 01 0000 0002 000E 0000 04 01 12 0A 10 01 0002 0000 83 000052",
         return_code::kTypeInconsistent},
        {"no element", "32 01 0000 0002 000E 0000 04 01 12 0A 10 02 0000 0001 84 000000",
         return_code::kTypeInconsistent},
        {"bit number in a byte item",
         "32 01 0000 0002 000E 0000 04 01 12 0A 10 02 0001 0001 84 000003",
         return_code::kAddressOutOfRange},
        {"write of three bytes to two",
         "32 01 0000 0003 000E 0007 05 01 12 0A 10 02 0002 0005 84"
         " 000050 00 04 0018 AABBCC",
         return_code::kTypeInconsistent},
        {"write of bits to a byte",
         "32 01 0000 0003 000E 0005 05 01 12 0A 10 02 0001 0005 84"
         " 000050 00 03 0001 01",
         return_code::kTypeInconsistent},
        {"write of an octet string",
         "32 01 0000 0003 000E 0006 05 01 12 0A 10 02 0002 0005 84"
         " 000050 00 09 0002 AABB",
         return_code::kSuccess},
    };
    for (const auto& c : kCases) {
        // All cases share one loop, so SCOPED_TRACE puts the case name on any failure.
        SCOPED_TRACE(c.name);
        Job job;
        ASSERT_EQ(DecodeJob(FromHex(c.pdu), job), Good());
        ASSERT_EQ(job.itemCount, 1u);
        EXPECT_EQ(job.itemCodes[0], c.code);
    }
}

TEST(Job, RefusesJobsItCannotRead) {
    // 21 items: one more than a job may carry.
    std::string tooMany = "32 01 0000 0002 00FE 0000 04 15";
    // Each item is 12 bytes, and the parameter length 00FE = 254 = 2 + 21 * 12 matches the 0x15 =
    // 21 items exactly. That leaves only the item limit broken.
    for (int i = 0; i < 21; ++i) tooMany += " 12 0A 10 02 0001 0001 84 000000";
    // Each case changes one field of a well-formed read or write. For example, "item count beyond
    // the parameters" declares 2 items while parameter length 000E = 14 = 2 + 12 holds one, so it
    // is refused as HeaderLength.
    const struct {
        const char* name;
        std::string pdu;
        Result result;
    } kCases[] = {
        {"too many items", tooMany, Bad(Fault::ItemCount)},
        {"no item", "32 01 0000 0002 0002 0000 04 00", Bad(Fault::ItemCount)},
        {"not a item address", "32 01 0000 0002 000E 0000 04 01 11 0A 10 02 0004 0001 84 000000",
         Bad(Fault::ItemAddress)},
        {"item address length", "32 01 0000 0002 000E 0000 04 01 12 0B 10 02 0004 0001 84 000000",
         Bad(Fault::ItemAddress)},
        {"symbolic address", "32 01 0000 0002 000E 0000 04 01 12 0A B2 02 0004 0001 84 000000",
         Bad(Fault::ItemAddress)},
        {"item count beyond the parameters",
         "32 01 0000 0002 000E 0000 04 02 12 0A 10 02 0004 0001 84 000000",
         Bad(Fault::HeaderLength)},
        {"read with data", "32 01 0000 0002 000E 0001 04 01 12 0A 10 02 0004 0001 84 000000 00",
         Bad(Fault::HeaderLength)},
        {"write data cut",
         "32 01 0000 0003 000E 0005 05 01 12 0A 10 02 0002 0005 84 000050"
         " 00 04 0010 AA",
         Bad(Fault::Truncated)},
        {"write data trailing",
         "32 01 0000 0003 000E 0007 05 01 12 0A 10 02 0002 0005 84 000050"
         " 00 04 0010 AABB 00",
         Bad(Fault::TrailingBytes)},
        {"write data of unknown size",
         "32 01 0000 0003 000E 0006 05 01 12 0A 10 02 0002 0005 84"
         " 000050 00 0A 0010 AABB",
         Bad(Fault::TransportSize)},
        {"setup too short", "32 01 0000 0001 0006 0000 F0 00 0001 0001", Bad(Fault::HeaderLength)},
        {"setup with data", "32 01 0000 0001 0008 0002 F0 00 0001 0001 01E0 0000",
         Bad(Fault::HeaderLength)},
        {"no parameters", "32 01 0000 0009 0000 0000", Bad(Fault::HeaderLength)},
        {"request download", "32 01 0000 0009 0002 0000 1A 00", Bad(Fault::UnsupportedFunction)},
        {"an answer", "32 03 0000 0009 0002 0000 0000 04 00", Bad(Fault::Rosctr)},
        {"user data", "32 07 0000 0009 0008 0004 0001 1204 1144 0100 0A00 0000",
         Bad(Fault::Rosctr)},
        {"protocol id", "72 01 0000 0009 0002 0000 04 00", Bad(Fault::ProtocolId)},
        {"cut header", "32 01 0000 00", Bad(Fault::Truncated)},
        {"empty", "", Bad(Fault::Truncated)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Job job;
        // The whole Result is compared, fault included, so a frame refused for another reason
        // still fails its case.
        EXPECT_EQ(DecodeJob(FromHex(c.pdu), job), c.result);
        // The reference of a job whose header could be read, for the error answer.
        if (c.result.fault != Fault::Truncated && c.result.fault != Fault::ProtocolId &&
            c.pdu.size() > 12) {
            // Byte 5 is the low byte of the two-byte reference that follows 32, the ROSCTR and the
            // redundancy field. Every reference here is below 256, so the high byte is 0.
            EXPECT_EQ(job.header.pduReference, FromHex(c.pdu)[5]);
        }
    }
}

}  // namespace
}  // namespace s7comm_test
