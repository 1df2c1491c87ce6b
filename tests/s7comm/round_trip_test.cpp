// Both sides through each other: what a client encodes, a server decodes to the same items, and
// the server's answer decodes on the client to the bytes served. The encoders refuse what they
// cannot put on the wire.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

#include "s7comm/cotp.h"
#include "s7comm/job.h"
#include "s7comm/read_var.h"
#include "s7comm/setup_communication.h"
#include "s7comm/write_var.h"
#include "s7comm_test_support.h"

namespace s7comm_test {
namespace {

using namespace s7comm;

// The S7 PDU inside a frame sent in one piece, checked as a frame first.
std::span<const uint8_t> PduOf(std::span<const uint8_t> frame) {
    // Any frame that fails to decode, is not a data TPDU or is not marked last fails the test
    // here, though its data is still returned.
    Tpdu tpdu;
    EXPECT_EQ(DecodeTpdu(frame, tpdu), Good());
    EXPECT_EQ(tpdu.kind, TpduKind::Data);
    EXPECT_TRUE(tpdu.lastFragment);
    return tpdu.data;
}

// Compares the six fields one by one, so each item the server decoded can be checked against the
// one the client sent.
bool SameItem(const Item& a, const Item& b) {
    return a.transportSize == b.transportSize && a.count == b.count && a.dbNumber == b.dbNumber &&
           a.area == b.area && a.byteAddress == b.byteAddress && a.bit == b.bit;
}

// Every area appears once, with bit, byte, word, Real, Counter and DInt sizes; the Real item at DB
// 65535 and kLargestByteAddress - 3 puts its four bytes at the top of both ranges.
const Item kItems[] = {
    {TransportSize::Byte, 3, 1, Area::DataBlock, 0, 0},
    {TransportSize::Bit, 1, 0, Area::Markers, 10, 7},
    {TransportSize::Word, 2, 0, Area::Inputs, 4, 0},
    {TransportSize::Real, 1, 65535, Area::DataBlock, kLargestByteAddress - 3, 0},
    {TransportSize::Counter, 1, 0, Area::Counters, 5, 0},
    {TransportSize::DInt, 1, 0, Area::Outputs, 8, 0},
};

TEST(RoundTrip, SetupCommunication) {
    std::array<uint8_t, 64> frame{};
    // Default parameters; the decoded job shows they ask for kRequestedPdu.
    const SetupParameters asked;
    const size_t requestSize = EncodeSetupRequest(frame, 0x1234, asked);
    Job job;
    ASSERT_EQ(DecodeJob(PduOf(std::span(frame).first(requestSize)), job), Good());
    ASSERT_EQ(job.function, Function::SetupCommunication);
    EXPECT_EQ(job.setup.pduSize, kRequestedPdu);

    for (const uint16_t ours : {uint16_t{240}, uint16_t{960}}) {
        // The server offers 4 jobs each way and its own PDU size; the client must end with the
        // smaller of that size and kRequestedPdu, so 240 stays 240 and 960 is cut, and with one
        // calling job even though 4 were offered.
        const SetupParameters agreed = AgreeSetup(job.setup, {4, 4, ours});
        // The answer echoes the request's PDU reference, 0x1234, which DecodeSetupAnswer is given
        // to check against.
        const size_t answerSize = EncodeSetupAnswer(frame, job.header.pduReference, agreed);
        SetupParameters decoded;
        ASSERT_EQ(
            DecodeSetupAnswer(PduOf(std::span(frame).first(answerSize)), 0x1234, asked, decoded),
            Good());
        EXPECT_EQ(decoded.pduSize, std::min<uint16_t>(ours, kRequestedPdu));
        EXPECT_EQ(decoded.maxAmqCalling, 1);
    }
}

TEST(RoundTrip, ReadOfManyItemsWithOneRefused) {
    // kLargestFrame holds both the request and the answer for all six items.
    std::array<uint8_t, kLargestFrame> frame{};
    const size_t requestSize = EncodeReadRequest(frame, 7, kItems);
    ASSERT_GT(requestSize, 0u);
    Job job;
    ASSERT_EQ(DecodeJob(PduOf(std::span(frame).first(requestSize)), job), Good());
    ASSERT_EQ(job.function, Function::ReadVar);
    ASSERT_EQ(job.itemCount, std::size(kItems));
    std::vector<std::vector<uint8_t>> served;
    std::array<ItemData, std::size(kItems)> answers{};
    for (size_t i = 0; i < job.itemCount; ++i) {
        EXPECT_TRUE(SameItem(job.items[i], kItems[i])) << i;
        EXPECT_EQ(job.itemCodes[i], return_code::kSuccess);
        // Each item is served ItemByteCount bytes of 0x10 + i, so a shifted or swapped item shows
        // in the comparison below.
        served.emplace_back(ItemByteCount(job.items[i]), static_cast<uint8_t>(0x10 + i));
    }
    for (size_t i = 0; i < job.itemCount; ++i) answers[i] = {return_code::kSuccess, served[i]};
    // Item 2 is refused with kAddressOutOfRange and carries no data.
    answers[2] = {return_code::kAddressOutOfRange, {}};

    // The answer is encoded against the items the server decoded, not kItems, so any loss in
    // decoding would show on the client.
    const size_t answerSize = EncodeReadAnswer(frame, job.header.pduReference,
                                               std::span(job.items).first(job.itemCount), answers);
    ASSERT_GT(answerSize, 0u);
    std::array<ItemData, std::size(kItems)> decoded{};
    // One refused item makes the whole result Refused with that item's code, yet the other items
    // still decode with their data, as the loop checks.
    EXPECT_EQ(DecodeReadAnswer(PduOf(std::span(frame).first(answerSize)), 7, kItems, decoded),
              Refused(return_code::kAddressOutOfRange));
    for (size_t i = 0; i < std::size(kItems); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoded[i].returnCode, answers[i].returnCode);
        EXPECT_EQ(Bytes(decoded[i].data.begin(), decoded[i].data.end()),
                  i == 2 ? Bytes() : served[i]);
    }
}

TEST(RoundTrip, WriteOfManyItems) {
    std::array<uint8_t, kLargestFrame> frame{};
    std::vector<std::vector<uint8_t>> values;
    std::vector<std::span<const uint8_t>> data;
    for (size_t i = 0; i < std::size(kItems); ++i) {
        // Each item's value is ItemByteCount bytes of 0xA0 + i; values is complete before spans
        // are taken, since growing it could move its buffers.
        values.emplace_back(ItemByteCount(kItems[i]), static_cast<uint8_t>(0xA0 + i));
    }
    for (const auto& value : values) data.emplace_back(value);
    const size_t requestSize = EncodeWriteRequest(frame, 9, kItems, data);
    ASSERT_GT(requestSize, 0u);
    Job job;
    ASSERT_EQ(DecodeJob(PduOf(std::span(frame).first(requestSize)), job), Good());
    ASSERT_EQ(job.function, Function::WriteVar);
    ASSERT_EQ(job.itemCount, std::size(kItems));
    std::array<uint8_t, std::size(kItems)> codes{};
    for (size_t i = 0; i < job.itemCount; ++i) {
        EXPECT_TRUE(SameItem(job.items[i], kItems[i])) << i;
        EXPECT_EQ(job.itemCodes[i], return_code::kSuccess) << i;
        // The decoded job carries each item's write data, compared byte for byte with what was
        // sent.
        EXPECT_EQ(Bytes(job.data[i].begin(), job.data[i].end()), values[i]) << i;
        codes[i] = return_code::kSuccess;
    }
    size_t answerSize = EncodeWriteAnswer(frame, job.header.pduReference, codes);
    std::array<uint8_t, std::size(kItems)> decoded{};
    EXPECT_EQ(
        DecodeWriteAnswer(PduOf(std::span(frame).first(answerSize)), 9, std::size(kItems), decoded),
        Good());
    // Decoded against reference 9 and six items, the answer yields the six success codes.
    EXPECT_EQ(decoded, codes);

    // With one item refused, the same job decodes to Refused carrying kObjectMissing.
    codes[4] = return_code::kObjectMissing;
    answerSize = EncodeWriteAnswer(frame, job.header.pduReference, codes);
    EXPECT_EQ(
        DecodeWriteAnswer(PduOf(std::span(frame).first(answerSize)), 9, std::size(kItems), decoded),
        Refused(return_code::kObjectMissing));
}

// A header error answer built with kNotImplemented must be recognised by each of the three
// decoders, all reporting Refused(0x8104), whatever job they expected.
TEST(RoundTrip, ErrorAnswerIsARefusalOfAnyJob) {
    std::array<uint8_t, 64> frame{};
    const size_t size = EncodeErrorAnswer(frame, 5, header_error::kNotImplemented);
    const auto pdu = PduOf(std::span(frame).first(size));
    std::array<ItemData, 1> answers{};
    std::array<uint8_t, 1> codes{};
    SetupParameters agreed;
    EXPECT_EQ(DecodeReadAnswer(pdu, 5, std::span(kItems).first(1), answers), Refused(0x8104));
    EXPECT_EQ(DecodeWriteAnswer(pdu, 5, 1, codes), Refused(0x8104));
    // The setup decoder reports the refusal even when given empty asked parameters.
    EXPECT_EQ(DecodeSetupAnswer(pdu, 5, {}, agreed), Refused(0x8104));
}

TEST(Encoders, RefuseWhatCannotGoOnTheWire) {
    std::array<uint8_t, kLargestFrame> frame{};
    const Item byte{TransportSize::Byte, 1, 1, Area::DataBlock, 0, 0};
    const struct {
        const char* name;
        Item item;
    } kItemCases[] = {
        {"two bits", {TransportSize::Bit, 2, 0, Area::Markers, 0, 0}},
        {"bit number of a byte", {TransportSize::Byte, 1, 1, Area::DataBlock, 0, 1}},
        {"bit 8", {TransportSize::Bit, 1, 0, Area::Markers, 0, 8}},
        {"no element", {TransportSize::Byte, 0, 1, Area::DataBlock, 0, 0}},
        {"address beyond 24 bits", {TransportSize::Byte, 1, 1, Area::DataBlock, 0x200000, 0}},
        {"unknown transport size", {static_cast<TransportSize>(0x13), 1, 1, Area::DataBlock, 0, 0}},
    };
    for (const auto& c : kItemCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeReadRequest(frame, 1, std::span(&c.item, 1)), 0u);
        const uint8_t value[2] = {};
        // value holds two bytes, so each case's ItemByteCount must be at most 2 for first() to be
        // valid; the write is refused for the item itself, not for its data.
        const std::span<const uint8_t> data[] = {std::span(value).first(ItemByteCount(c.item))};
        EXPECT_EQ(EncodeWriteRequest(frame, 1, std::span(&c.item, 1), data), 0u);
    }
    // kMaxItems items encode; one more, like none at all, is refused with 0.
    std::array<Item, kMaxItems + 1> many;
    many.fill(byte);
    EXPECT_GT(EncodeReadRequest(frame, 1, std::span(many).first(kMaxItems)), 0u);
    EXPECT_EQ(EncodeReadRequest(frame, 1, many), 0u);
    EXPECT_EQ(EncodeReadRequest(frame, 1, {}), 0u);

    const uint8_t two[2] = {1, 2};
    const std::span<const uint8_t> wrongLength[] = {two};
    // A two-byte value for a one-byte item is refused both in a write request and in a read
    // answer.
    EXPECT_EQ(EncodeWriteRequest(frame, 1, std::span(&byte, 1), wrongLength), 0u);
    const ItemData wrongAnswer[] = {{return_code::kSuccess, two}};
    EXPECT_EQ(EncodeReadAnswer(frame, 1, std::span(&byte, 1), wrongAnswer), 0u);
    // A frame one byte short.
    const size_t size = EncodeReadRequest(frame, 1, std::span(&byte, 1));
    // Encoders check the space they are given: the frame that exactly fits one item, less one
    // byte, yields 0.
    EXPECT_EQ(EncodeReadRequest(std::span(frame).first(size - 1), 1, std::span(&byte, 1)), 0u);
}

}  // namespace
}  // namespace s7comm_test
