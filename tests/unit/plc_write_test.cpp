// OP_WRITE_BLOCK and OP_WRITE_ONE: the PLC bytes, start addresses and amounts of each kind,
// retries, messages, outcomes, and the read-modify-write of a bit.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "plc_test_fixture.h"

namespace plc_test {
namespace {

using fakes::PlcCall;
using Calls = std::vector<std::string>;

// Each write test starts with PLC 1 already in the station table with DRV_OK and active, so the
// call log holds only the calls of the write path under test.
class WriteTest : public PlcTest {
  protected:
    // Tests that loop over cases call SetUp again before each case. That clears the fakes' logs
    // and scripts, empties the station table and puts PLC 1 back as its only entry.
    void SetUp() override {
        PlcTest::SetUp();
        Selected(1);
    }
};

// Inputs, outputs and markers address a PLC area rather than a data block.
bool IsAreaKind(int32_t accessCode) {
    return accessCode == ACCESS_INPUT || accessCode == ACCESS_OUTPUT || accessCode == ACCESS_MARKER;
}

// Area kinds get data block 0 and every other kind gets data block 10. That is why 10 is the first
// argument of every expected data-block call.
TagAddress TagOf(int32_t accessCode, int offset, int bit = kNoBit) {
    return Tag(1, accessCode, IsAreaKind(accessCode) ? 0 : 10, offset, bit);
}

// The host words are 0x1234 and 0x00FF. Word kinds send both bytes high first, so four bytes [12
// 34 00 FF], at twice the offset: 5 gives 10 for even, and 11 for odd. Byte, output and marker
// kinds send only each element's low byte, 0x34 and 0xFF, at the offset itself.
TEST_F(WriteTest, SixteenBitKindsSendTheirBytesHighFirstOrLowByteOnly) {
    struct Case {
        int32_t accessCode;
        int offset;
        std::string call;
    };
    const Case cases[] = {
        {ACCESS_WORD_EVEN, 5, "d_field_write(10, 10, 4, [12 34 00 FF])"},
        {ACCESS_WORD_ODD, 5, "d_field_write(10, 11, 4, [12 34 00 FF])"},
        {ACCESS_BYTE, 7, "d_field_write(10, 7, 2, [34 FF])"},
        {ACCESS_OUTPUT, 100, "a_write(100, 2, [34 FF])"},
        {ACCESS_MARKER, 12, "m_write(12, 2, [34 FF])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Reset per case so the log compared below holds this case's single call.
        SetUp();
        uint16_t words[] = {0x1234, 0x00FF};
        ASSERT_EQ(Run(OP_WRITE_BLOCK, TagOf(c.accessCode, c.offset), 2, words), DRV_OK);
        EXPECT_EQ(fakes::Calls(), Calls{c.call});
        // A successful write leaves the station's status at DRV_OK.
        EXPECT_EQ(EntryOf(1).status, DRV_OK);
    }
}

// 32-bit kinds at offset 3: double words go by data word, most significant byte first;
// floats are converted by the library in element order, then go the same way.
struct WideCase {
    // Also used as the suffix of the instantiated test name.
    const char* name;
    int32_t accessCode;
    // Raw 32-bit patterns, so one vector type serves both double words and floats (through
    // bit_cast).
    std::vector<uint32_t> elements;  // as bits
    // The fake's expected call log, in order.
    Calls calls;
};

class WideWriteTest : public WriteTest, public testing::WithParamInterface<WideCase> {};

// The count is the vector's size, 2 or 3, and one db_write carries all elements. Its amount is in
// 16-bit words: 2 double words give 4, and 3 floats give 6. The start is twice the offset (3 gives
// 6), or one more than that for the High kinds.
TEST_P(WideWriteTest, SendsEveryElementInOneCall) {
    const WideCase& c = GetParam();
    std::vector<uint32_t> elements = c.elements;
    ASSERT_EQ(Run(OP_WRITE_BLOCK, TagOf(c.accessCode, 3), static_cast<int32_t>(elements.size()),
                  elements.data()),
              DRV_OK);
    EXPECT_EQ(fakes::Calls(), c.calls);
}

// The same three values feed both float cases, so their expected conversion calls and bytes are
// shared.
const std::vector<uint32_t> kFloats{std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(-2.0f),
                                    std::bit_cast<uint32_t>(0.25f)};
// The PLC bytes of the three converted floats in element order, with the closing bracket of the
// expected call; only the start address differs between the two float kinds.
const char* const kFloatBytes = "[3F C0 00 00 C0 00 00 00 3E 80 00 00])";

INSTANTIATE_TEST_SUITE_P(
    Kinds, WideWriteTest,
    testing::Values(
        WideCase{"DoubleWord",
                 ACCESS_DWORD,
                 {0x11223344, 0x80000001},
                 {"db_write(10, 6, 4, [11 22 33 44 80 00 00 01])"}},
        WideCase{"DoubleWordHigh",
                 ACCESS_DWORD_HIGH,
                 {0x11223344, 0x80000001},
                 {"db_write(10, 7, 4, [11 22 33 44 80 00 00 01])"}},
        WideCase{"Float",
                 ACCESS_FLOAT,
                 kFloats,
                 {"float_to_plc_real(1.5)", "float_to_plc_real(-2)", "float_to_plc_real(0.25)",
                  std::string("db_write(10, 6, 6, ") + kFloatBytes}},
        WideCase{"FloatHigh",
                 ACCESS_FLOAT_HIGH,
                 kFloats,
                 {"float_to_plc_real(1.5)", "float_to_plc_real(-2)", "float_to_plc_real(0.25)",
                  std::string("db_write(10, 7, 6, ") + kFloatBytes}}),
    [](const testing::TestParamInfo<WideCase>& test) { return std::string(test.param.name); });

// Maximum length, current length, then the characters padded with zero bytes; a longer host
// string is cut to the declared length.
TEST_F(WriteTest, StringIsWrittenInThePlcStoredForm) {
    // All cases expect a 12-byte field, that is 2 header bytes plus a declared maximum of 0x0A
    // characters. The second header byte is the host length, capped at 10. An empty string gives
    // 00 and all padding, and 16 characters are cut to the first 10.
    struct Case {
        std::string text;
        std::string call;
    };
    const Case cases[] = {
        {"ABC", "d_field_write(10, 20, 12, [0A 03 41 42 43 00 00 00 00 00 00 00])"},
        {"", "d_field_write(10, 20, 12, [0A 00 00 00 00 00 00 00 00 00 00 00])"},
        {"ABCDEFGHIJ", "d_field_write(10, 20, 12, [0A 0A 41 42 43 44 45 46 47 48 49 4A])"},
        {"ABCDEFGHIJKLMNOP", "d_field_write(10, 20, 12, [0A 0A 41 42 43 44 45 46 47 48 49 4A])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        std::string text = c.text;
        // The element count is 0, so the field's size comes from the address text rather than from
        // the count.
        ASSERT_EQ(Run(OP_WRITE_BLOCK, TagOf(ACCESS_STRING, 20), 0, text.data(), "01DS010002010"),
                  DRV_OK);
        EXPECT_EQ(fakes::Calls(), Calls{c.call});
    }
}

// A host string of L characters without a terminator: nothing past it is read (the sanitizer
// build sees any such read of the heap block).
TEST_F(WriteTest, StringIsNeverReadBeyondItsDeclaredLength) {
    // Five 'Z' bytes on the heap with no terminator. The expected 7 bytes are the header 05 05
    // followed by the five characters.
    std::vector<char> exact(5, 'Z');
    ASSERT_EQ(Run(OP_WRITE_BLOCK, TagOf(ACCESS_STRING, 20), 1, exact.data(), "01DS0100020 5"),
              DRV_OK);
    EXPECT_EQ(fakes::Calls(), Calls{"d_field_write(10, 20, 7, [05 05 5A 5A 5A 5A 5A])"});
}

// A block write to inputs answers DRV_OK without any PLC call, and the station status is
// untouched.
TEST_F(WriteTest, InputsAreNotWritten) {
    uint16_t words[] = {1, 2};
    EXPECT_EQ(Run(OP_WRITE_BLOCK, TagOf(ACCESS_INPUT, 5), 2, words), DRV_OK);
    EXPECT_TRUE(fakes::Calls().empty());
    EXPECT_EQ(EntryOf(1).status, DRV_OK);
}

// One message per failed attempt, and DRV_FAILED whatever the code: no code means offline on
// the write path.
TEST_F(WriteTest, EachKindRetriesOnceAndLogsEachFailedAttempt) {
    // The message follows the access kind, not the failing call. The word kinds and strings are
    // logged as db_write although the scripted call is d_field_write. Word kinds report twice the
    // offset (6 gives Addr=12, or 13 for odd), while bytes, strings and areas report 6.
    struct Case {
        int32_t accessCode;
        PlcCall call;
        std::string message;  // with rc=4002
    };
    const Case cases[] = {
        {ACCESS_BYTE, PlcCall::DFieldWrite, "RavUDE : d_field_write failed (db=10,Addr=6),rc=4002"},
        {ACCESS_WORD_EVEN, PlcCall::DFieldWrite,
         "RavUDE : db_write failed (db=10,Addr=12),rc=4002"},
        {ACCESS_WORD_ODD, PlcCall::DFieldWrite, "RavUDE : db_write failed (db=10,Addr=13),rc=4002"},
        {ACCESS_DWORD, PlcCall::DbWrite, "RavUDE : db_write failed (db=10,Addr=12),rc=4002"},
        {ACCESS_FLOAT_HIGH, PlcCall::DbWrite, "RavUDE : db_write failed (db=10,Addr=13),rc=4002"},
        {ACCESS_STRING, PlcCall::DFieldWrite, "RavUDE : db_write failed (db=10,Addr=6),rc=4002"},
        {ACCESS_OUTPUT, PlcCall::AWrite, "RavUDE : a_write failed (Addr=6),rc=4002"},
        {ACCESS_MARKER, PlcCall::MWrite, "RavUDE : m_write failed (Addr=6),rc=4002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        uint32_t values[] = {0x41424344, 0};

        // Two failures in a row use up the single retry. The result is DRV_FAILED with two log
        // lines, the station marked DRV_FAILED and no active PLC left.
        SetUp();
        fakes::QueuePlcResults(c.call, {0x4002, 0x4002});
        EXPECT_EQ(Run(OP_WRITE_BLOCK, TagOf(c.accessCode, 6), 1, values, "01DS010000603"),
                  DRV_FAILED);
        EXPECT_EQ(fakes::LogLines(), (Calls{c.message, c.message}));
        EXPECT_EQ(EntryOf(1).status, DRV_FAILED);
        EXPECT_EQ(context.activePlc, 0);

        // A failure followed by a success gives DRV_OK with one log line, and the station stays
        // DRV_OK.
        SetUp();
        fakes::QueuePlcResults(c.call, {0x4002, 0});
        EXPECT_EQ(Run(OP_WRITE_BLOCK, TagOf(c.accessCode, 6), 1, values, "01DS010000603"), DRV_OK);
        EXPECT_EQ(fakes::LogLines(), Calls{c.message});
        EXPECT_EQ(EntryOf(1).status, DRV_OK);
    }
}

// With shutdown set, the write answers DRV_OFFLINE before any d_field_write, and the station's
// recorded status stays DRV_OK.
TEST_F(WriteTest, RefusedStationWritesNothingAndRecordsNothing) {
    SetShutdown(context, 1);
    uint16_t words[] = {1};
    EXPECT_EQ(Run(OP_WRITE_BLOCK, TagOf(ACCESS_BYTE, 8), 1, words), DRV_OFFLINE);
    EXPECT_TRUE(fakes::CallsStartingWith("d_field_write").empty());
    EXPECT_EQ(EntryOf(1).status, DRV_OK);
}

// The bit is set when bit 0 of the new value is 1 and cleared otherwise, in the PLC's current
// value; the block goes back to the host as it came, with its new value in place.
TEST_F(WriteTest, WriteOneChangesOneBitOfThePlcValue) {
    // plcStart is where the fake holds the current bytes. For word kinds it is the converted
    // start: offset 5 gives 10 when even and 11 when odd.
    struct Case {
        int32_t accessCode;
        int offset;
        int bit;
        uint16_t newValue;
        // Worked cases: with even words, bit 3 sits in the second (low) byte, so [01 00] becomes
        // [01 08]. A new value of 2 has bit 0 clear, so it clears that bit back to [01 00]. With
        // odd words, bit 15 is the top of the first byte, giving [80 00]. For a byte, bit 0 with
        // value 0 turns FF into FE. Inputs are read but never written.
        int plcStart;
        std::vector<uint8_t> plcBytes;
        Calls calls;
    };
    // clang-format off
    const Case cases[] = {
        {ACCESS_WORD_EVEN, 5, 3, 1, 10, {0x01, 0x00},
         {"d_field_read(10, 10, 2)", "d_field_write(10, 10, 2, [01 08])"}},
        {ACCESS_WORD_EVEN, 5, 3, 2, 10, {0x01, 0x08},
         {"d_field_read(10, 10, 2)", "d_field_write(10, 10, 2, [01 00])"}},
        {ACCESS_WORD_ODD, 5, 15, 0xFFFF, 11, {0x00, 0x00},
         {"d_field_read(10, 11, 2)", "d_field_write(10, 11, 2, [80 00])"}},
        {ACCESS_BYTE, 10, 0, 0, 10, {0xFF},
         {"d_field_read(10, 10, 1)", "d_field_write(10, 10, 1, [FE])"}},
        {ACCESS_MARKER, 10, 7, 1, 10, {0x01}, {"m_read(10, 1)", "m_write(10, 1, [81])"}},
        {ACCESS_OUTPUT, 10, 1, 1, 10, {0x00}, {"a_read(10, 1)", "a_write(10, 1, [02])"}},
        {ACCESS_INPUT, 10, 1, 1, 10, {0x00}, {"e_read(10, 1)"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.front());
        SetUp();
        // Seed the fake area that the kind reads from; all data-block kinds read block 10.
        switch (c.accessCode) {
            case ACCESS_MARKER:
                fakes::SetAreaBytes(fakes::PlcArea::Markers, c.plcStart, c.plcBytes);
                break;
            case ACCESS_OUTPUT:
                fakes::SetAreaBytes(fakes::PlcArea::Outputs, c.plcStart, c.plcBytes);
                break;
            case ACCESS_INPUT:
                fakes::SetAreaBytes(fakes::PlcArea::Inputs, c.plcStart, c.plcBytes);
                break;
            default:
                fakes::SetDataBlockBytes(10, c.plcStart, c.plcBytes);
        }
        // The new value is the second element, between two guard words that must survive
        // unchanged. The count passed is 7, yet afterwards the block's count reads 1.
        uint16_t words[] = {0x5555, c.newValue, 0x6666};
        ASSERT_EQ(Run(OP_WRITE_ONE, TagOf(c.accessCode, c.offset, c.bit), 7, words), DRV_OK);
        EXPECT_EQ(fakes::Calls(), c.calls);
        EXPECT_EQ(words[0], 0x5555);
        EXPECT_EQ(words[1], c.newValue);
        EXPECT_EQ(words[2], 0x6666);
        EXPECT_EQ(transfer.values, words);
        EXPECT_EQ(transfer.tag.bitNumber, c.bit);
        EXPECT_EQ(transfer.elementCount, 1);
    }
}

// Without a bit, a 16-bit kind writes element 1 (0x1234) as 2 bytes. A double word or float writes
// element 0 as one db_write of 2 words. Afterwards, values points at the last host array passed.
TEST_F(WriteTest, WriteOneWithoutBitWritesTheSecondSixteenBitElementOrTheFirstOtherValue) {
    uint16_t words[] = {0x5555, 0x1234, 0x6666};
    ASSERT_EQ(Run(OP_WRITE_ONE, TagOf(ACCESS_WORD_EVEN, 5), 3, words), DRV_OK);
    uint32_t dword[] = {0x11223344, 0x55667788};
    ASSERT_EQ(Run(OP_WRITE_ONE, TagOf(ACCESS_DWORD, 3), 2, dword), DRV_OK);
    float value[] = {1.5f, 2.5f};
    ASSERT_EQ(Run(OP_WRITE_ONE, TagOf(ACCESS_FLOAT, 3), 2, value), DRV_OK);
    EXPECT_EQ(fakes::Calls(),
              (Calls{"d_field_write(10, 10, 2, [12 34])", "db_write(10, 6, 2, [11 22 33 44])",
                     "float_to_plc_real(1.5)", "db_write(10, 6, 2, [3F C0 00 00])"}));
    EXPECT_EQ(words[1], 0x1234);
    EXPECT_EQ(transfer.values, value);
}

// Whether the read or the write fails, the block and the host's new value come back as the
// host left them; a failed read writes nothing.
TEST_F(WriteTest, WriteOneRestoresTheBlockWhenItFails) {
    // A failing read with 0x4002 gives DRV_OFFLINE, and with 0x8500 gives DRV_FAILED, writing
    // nothing either way. A failing write gives DRV_FAILED after two d_field_write attempts.
    struct Case {
        PlcCall failing;
        int code;
        int result;
        size_t writes;
    };
    const Case cases[] = {{PlcCall::DFieldRead, 0x4002, DRV_OFFLINE, 0},
                          {PlcCall::DFieldRead, 0x8500, DRV_FAILED, 0},
                          {PlcCall::DFieldWrite, 0x8500, DRV_FAILED, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        // Every call of that kind answers with the code, so the retry fails as well.
        fakes::SetPlcDefaultResult(c.failing, c.code);
        fakes::SetDataBlockBytes(10, 10, {0x01, 0x00});
        uint16_t words[] = {0x5555, 1, 0x6666};
        EXPECT_EQ(Run(OP_WRITE_ONE, TagOf(ACCESS_WORD_EVEN, 5, 3), 1, words), c.result);
        EXPECT_EQ(fakes::CallsStartingWith("d_field_write").size(), c.writes);
        EXPECT_EQ(words[0], 0x5555);
        EXPECT_EQ(words[1], 1);
        EXPECT_EQ(words[2], 0x6666);
        EXPECT_EQ(transfer.values, words);
        EXPECT_EQ(transfer.tag.bitNumber, 3);
    }
}

}  // namespace
}  // namespace plc_test
