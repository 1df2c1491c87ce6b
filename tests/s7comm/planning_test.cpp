// How much one job carries for a negotiated PDU, checked against what the encoders produce: a job
// planned to fit does, one byte or item more does not.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "s7comm/cotp.h"
#include "s7comm/planning.h"
#include "s7comm/read_var.h"
#include "s7comm/setup_communication.h"
#include "s7comm/write_var.h"
#include "s7comm_test_support.h"

namespace s7comm_test {
namespace {

using namespace s7comm;

// A Byte item of count elements at byte 0 of DB 1 in the DataBlock area, bit 0; count is a
// uint16_t, so callers narrow larger sizes with a cast.
Item ByteItem(uint16_t count) {
    return {TransportSize::Byte, count, 1, Area::DataBlock, 0, 0};
}

// The PDU sizes the encoders produce for these items.
struct Encoded {
    // Each size is the encoder's frame length less kDataFrameHeaderSize, so it is the S7 PDU
    // alone, which is the quantity the planning functions are compared with.
    size_t readRequest, readAnswer, writeRequest, writeAnswer;
};

// All four encodings reuse one 64 KiB frame, since only the returned lengths are kept; every item
// gets a value of ItemByteCount bytes of 0x5A, used both as write data and as a successful read
// answer.
Encoded Encode(std::span<const Item> items) {
    std::array<uint8_t, 0x10000> frame{};
    std::vector<std::vector<uint8_t>> values;
    std::vector<std::span<const uint8_t>> data;
    std::vector<ItemData> answers;
    // All values are built before any span into them is taken, because emplace_back on values may
    // reallocate and leave earlier spans dangling.
    for (const Item& item : items) values.emplace_back(ItemByteCount(item), uint8_t{0x5A});
    for (const auto& value : values) {
        data.emplace_back(value);
        answers.push_back({return_code::kSuccess, value});
    }
    const std::vector<uint8_t> codes(items.size(), return_code::kSuccess);
    Encoded sizes{};
    sizes.readRequest = EncodeReadRequest(frame, 1, items) - kDataFrameHeaderSize;
    sizes.readAnswer = EncodeReadAnswer(frame, 1, items, answers) - kDataFrameHeaderSize;
    sizes.writeRequest = EncodeWriteRequest(frame, 1, items, data) - kDataFrameHeaderSize;
    sizes.writeAnswer = EncodeWriteAnswer(frame, 1, codes) - kDataFrameHeaderSize;
    return sizes;
}

TEST(Planning, SizesAreWhatTheEncodersWrite) {
    // The jobs mix one byte, one large byte item, a bit item between odd-length byte items, five
    // single bytes, and Real and Word items, so lengths with and without fill bytes are covered.
    const std::vector<std::vector<Item>> kJobs = {
        {ByteItem(1)},
        {ByteItem(462)},
        {ByteItem(3), {TransportSize::Bit, 1, 0, Area::Markers, 0, 1}, ByteItem(2)},
        {ByteItem(1), ByteItem(1), ByteItem(1), ByteItem(1), ByteItem(1)},
        {{TransportSize::Real, 3, 1, Area::DataBlock, 0, 0},
         {TransportSize::Word, 1, 0, Area::Inputs, 0, 0}},
    };
    for (const auto& items : kJobs) {
        SCOPED_TRACE(items.size());
        const Encoded encoded = Encode(items);
        // The read request and write answer sizes take only the item count, while the read answer
        // and write request also depend on each item's data length.
        EXPECT_EQ(ReadRequestSize(items.size()), encoded.readRequest);
        EXPECT_EQ(ReadAnswerSize(items), encoded.readAnswer);
        EXPECT_EQ(WriteRequestSize(items), encoded.writeRequest);
        EXPECT_EQ(WriteAnswerSize(items.size()), encoded.writeAnswer);
    }
}

// In every case the largest read is the PDU size less 18; the largest write is the PDU size less
// 28 when the TPDU is 1024, but only 225 for a 480 PDU over a 256-byte TPDU.
TEST(Planning, LargestSingleItemForEachPdu) {
    const struct {
        uint16_t pdu;
        size_t tpdu;
        size_t read, write;
    } kCases[] = {
        {480, 1024, 462, 452},        {240, 1024, 222, 212}, {960, 1024, 942, 932},
        {480, 256, 462, 225},  // a small TPDU bounds what we send, not what we receive
        {kSmallestPdu, 1024, 46, 36}, {18, 1024, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pdu);
        const PduLimits limits = LimitsFor(c.pdu, c.tpdu);
        EXPECT_EQ(LargestRead(limits), c.read);
        EXPECT_EQ(LargestWrite(limits), c.write);
        // A read limit of 0 means not even one byte fits, so there is no largest item to build.
        if (c.read == 0) continue;
        const Item largest[] = {ByteItem(static_cast<uint16_t>(c.read))};
        const Item tooLarge[] = {ByteItem(static_cast<uint16_t>(c.read + 1))};
        EXPECT_EQ(ReadItemsThatFit(largest, limits), 1u);
        EXPECT_EQ(ReadItemsThatFit(tooLarge, limits), 0u);
        // The largest read answer fills the negotiated PDU exactly, while the largest write
        // request fills limits.request, which the TPDU can hold below the PDU.
        EXPECT_EQ(Encode(largest).readAnswer, c.pdu);
        const Item largestWrite[] = {ByteItem(static_cast<uint16_t>(c.write))};
        const Item tooLargeWrite[] = {ByteItem(static_cast<uint16_t>(c.write + 1))};
        EXPECT_EQ(WriteItemsThatFit(largestWrite, limits), 1u);
        EXPECT_EQ(WriteItemsThatFit(tooLargeWrite, limits), 0u);
        EXPECT_EQ(Encode(largestWrite).writeRequest, limits.request);
    }
}

TEST(Planning, ItemsThatFitOneJob) {
    const PduLimits limits = LimitsFor(kRequestedPdu, 1024);
    const std::vector<Item> hundreds(10, ByteItem(100));
    // Reads: 14 + 4 * 104 = 430 fits, a fifth item does not; writes: 12 + 4 * 116 = 476.
    EXPECT_EQ(ReadItemsThatFit(hundreds, limits), 4u);
    EXPECT_EQ(WriteItemsThatFit(hundreds, limits), 4u);
    // Single bytes: the items a job may carry are the bound.
    const std::vector<Item> singles(40, ByteItem(1));
    // Forty single bytes fit by size, so both functions stop at kMaxItems instead.
    EXPECT_EQ(ReadItemsThatFit(singles, limits), kMaxItems);
    EXPECT_EQ(WriteItemsThatFit(singles, limits), kMaxItems);
    // The smallest PDU: four item addresses fill the request.
    EXPECT_EQ(ReadItemsThatFit(singles, LimitsFor(kSmallestPdu, 1024)), 4u);
    // An empty job carries no items.
    EXPECT_EQ(ReadItemsThatFit({}, limits), 0u);
}

}  // namespace
}  // namespace s7comm_test
