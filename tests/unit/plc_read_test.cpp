// OP_READ_BLOCK and OP_READ_ONE: library calls, byte order, retries, messages and outcomes.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "plc_test_fixture.h"

namespace plc_test {
namespace {

using fakes::PlcArea;
using fakes::PlcCall;
using Calls = std::vector<std::string>;

// Fill value for every host word before a case, so any element a read writes beyond its count, or
// fails to write, shows.
constexpr uint16_t kUntouched = 0xABCD;

// SetUp selects PLC 1 and refills words with kUntouched. The tests that loop call it again for
// each case, so the single-call expectations start from a fresh call list.
class ReadTest : public PlcTest {
  protected:
    void SetUp() override {
        PlcTest::SetUp();
        Selected(1);
        for (uint16_t& word : words) word = kUntouched;
    }

    uint16_t words[8];
};

// Inputs, outputs and markers are addressed without a data block number.
bool IsAreaKind(int32_t accessCode) {
    return accessCode == ACCESS_INPUT || accessCode == ACCESS_OUTPUT || accessCode == ACCESS_MARKER;
}

// A tag of PLC 1: data block 10, or the input, output or marker area.
TagAddress TagOf(int32_t accessCode, int offset, int bit = kNoBit) {
    // Area kinds get block 0, since e_read, a_read and m_read take only an address; every other
    // kind reads data block 10.
    return Tag(1, accessCode, IsAreaKind(accessCode) ? 0 : 10, offset, bit);
}

// Puts the bytes where the read for that kind looks: the fake's input, output or marker area, or
// data block 10 for every other code.
void SetPlcBytes(int32_t accessCode, int start, const std::vector<uint8_t>& bytes) {
    switch (accessCode) {
        case ACCESS_INPUT:
            return fakes::SetAreaBytes(PlcArea::Inputs, start, bytes);
        case ACCESS_OUTPUT:
            return fakes::SetAreaBytes(PlcArea::Outputs, start, bytes);
        case ACCESS_MARKER:
            return fakes::SetAreaBytes(PlcArea::Markers, start, bytes);
        default:
            return fakes::SetDataBlockBytes(10, start, bytes);
    }
}

// Kinds with 16-bit host elements: one PLC byte zero-extended, or two PLC bytes high first.
TEST_F(ReadTest, SixteenBitKindsReadTheWholeBlockWithOneCall) {
    // offset is the tag's element offset and plcStart the PLC byte it maps to. For example, an
    // even word at offset 10 starts at byte 20, and an odd word at offset 5 starts at byte 11.
    struct Case {
        int32_t accessCode;
        int offset;
        int count;
        int plcStart;
        std::vector<uint8_t> plcBytes;
        std::string call;
        std::vector<uint16_t> elements;
    };
    // One call fetches count elements' worth of bytes: the odd-word case reads 4 bytes for 2
    // elements, and 0x12,0x34 becomes 0x1234.
    const Case cases[] = {
        {ACCESS_BYTE, 7, 2, 7, {0xFF, 0x80}, "d_field_read(10, 7, 2)", {0x00FF, 0x0080}},
        {ACCESS_WORD_EVEN, 10, 1, 20, {0x80, 0x01}, "d_field_read(10, 20, 2)", {0x8001}},
        {ACCESS_WORD_ODD,
         5,
         2,
         11,
         {0x12, 0x34, 0xFE, 0xDC},
         "d_field_read(10, 11, 4)",
         {0x1234, 0xFEDC}},
        {ACCESS_INPUT, 5, 3, 5, {1, 0xFF, 3}, "e_read(5, 3)", {1, 0xFF, 3}},
        {ACCESS_OUTPUT, 100, 1, 100, {0x81}, "a_read(100, 1)", {0x81}},
        {ACCESS_MARKER, 12, 2, 12, {0xF0, 0x0F}, "m_read(12, 2)", {0xF0, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        SetUp();
        SetPlcBytes(c.accessCode, c.plcStart, c.plcBytes);
        ASSERT_EQ(Run(OP_READ_BLOCK, TagOf(c.accessCode, c.offset), c.count, words), DRV_OK);
        EXPECT_EQ(fakes::Calls(), Calls{c.call});
        const std::vector<uint16_t> read(words, words + c.elements.size());
        EXPECT_EQ(read, c.elements);
        // The element right after the block must keep its fill value, so nothing is written past
        // count.
        EXPECT_EQ(words[c.elements.size()], kUntouched);
        // The station entry records the read's outcome.
        EXPECT_EQ(EntryOf(1).status, DRV_OK);
    }
}

// 32-bit kinds, two elements at offset 3: double words most significant byte first without
// sign extension, floats through the library's conversion in element order. The element
// behind the block stays as it was.
struct WideCase {
    const char* name;
    int32_t accessCode;
    int plcStart;
    std::vector<uint8_t> plcBytes;
    Calls calls;
    // Floats are compared through bit_cast, so exact bit patterns are checked rather than float
    // equality.
    std::vector<uint32_t> elements;  // as bits
};

class WideReadTest : public ReadTest, public testing::WithParamInterface<WideCase> {};

TEST_P(WideReadTest, ReadsBothElementsInOneCall) {
    const WideCase& c = GetParam();
    fakes::SetDataBlockBytes(10, c.plcStart, c.plcBytes);
    // The third element guards against a write past the two requested.
    uint32_t elements[3] = {0, 0, 0xABCDEF01};
    // Offset 3 maps to byte 12 for the plain kinds and to byte 14 for the high kinds. Both read 8
    // bytes.
    ASSERT_EQ(Run(OP_READ_BLOCK, Tag(1, c.accessCode, 10, 3), 2, elements), DRV_OK);
    EXPECT_EQ(fakes::Calls(), c.calls);
    EXPECT_EQ(std::vector<uint32_t>(elements, elements + 2), c.elements);
    EXPECT_EQ(elements[2], 0xABCDEF01u);
}

// 0x80,0,0,1 must become 0x80000001: the top bit is kept as a bit, with no sign extension.
const std::vector<uint8_t> kDoubleWordBytes{0x80, 0, 0, 1, 0x11, 0x22, 0x33, 0x44};
const std::vector<uint8_t> kFloatBytes{0x3F, 0xC0, 0, 0, 0xC1, 0x20, 0, 0};
// Each float goes through plc_real_to_float once, first element first, after the single read.
const Calls kFloatConversions{"plc_real_to_float([3F C0 00 00])",
                              "plc_real_to_float([C1 20 00 00])"};

// Appends rest to a copy of first, so the float cases can list the read followed by the
// conversions.
Calls Then(Calls first, const Calls& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// The name generator uses each case's name, so test names read
// Kinds/WideReadTest.ReadsBothElementsInOneCall/Float and similar.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WideReadTest,
    testing::Values(WideCase{"DoubleWord",
                             ACCESS_DWORD,
                             12,
                             kDoubleWordBytes,
                             {"d_field_read(10, 12, 8)"},
                             {0x80000001u, 0x11223344u}},
                    WideCase{"DoubleWordHigh",
                             ACCESS_DWORD_HIGH,
                             14,
                             kDoubleWordBytes,
                             {"d_field_read(10, 14, 8)"},
                             {0x80000001u, 0x11223344u}},
                    WideCase{"Float",
                             ACCESS_FLOAT,
                             12,
                             kFloatBytes,
                             Then({"d_field_read(10, 12, 8)"}, kFloatConversions),
                             {std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(-10.0f)}},
                    WideCase{"FloatHigh",
                             ACCESS_FLOAT_HIGH,
                             14,
                             kFloatBytes,
                             Then({"d_field_read(10, 14, 8)"}, kFloatConversions),
                             {std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(-10.0f)}}),
    [](const testing::TestParamInfo<WideCase>& test) { return std::string(test.param.name); });

// The header bytes (maximum and current length) are skipped; the L characters are copied
// whatever the current length says, without a terminator.
TEST_F(ReadTest, StringReadsItsDeclaredLengthBehindTheHeader) {
    // Maximum length 10 and current length 3, then ten characters including an embedded 0.
    std::vector<uint8_t> stored = {10, 3, 'A', 'B', 'C', 0, 'x', 'y', 'z', '1', '2', '3'};
    fakes::SetDataBlockBytes(10, 20, stored);
    char text[12];
    // The '#' fill shows that no terminator is written at text[10].
    std::memset(text, '#', sizeof text);
    // The count of 99 does not widen the read: exactly 12 bytes are read, two header bytes plus
    // ten characters.
    ASSERT_EQ(Run(OP_READ_BLOCK, Tag(1, ACCESS_STRING, 10, 20), 99, text, "01DS010002010"), DRV_OK);
    EXPECT_EQ(fakes::Calls(), Calls{"d_field_read(10, 20, 12)"});
    // The 0 after ABC and the bytes behind it are copied, because the current length of 3 is
    // ignored.
    EXPECT_EQ(std::string(text, 10), std::string("ABC\0xyz123", 10));
    EXPECT_EQ(text[10], '#');
}

TEST_F(ReadTest, EachKindRetriesOnceAndLogsEachFailedAttempt) {
    struct Case {
        int32_t accessCode;
        PlcCall call;
        // The addresses in the messages are PLC byte addresses for offset 6: byte 6, even word 12,
        // odd word 13, double word 24, high float 26. Byte reads log d_field_read, while the other
        // data block kinds log db_read, although all of them use the same library call.
        std::string message;  // with rc=8500
    };
    const Case cases[] = {
        {ACCESS_BYTE, PlcCall::DFieldRead,
         "RavUDE : d_field_read failed (Plc#1,db=10,Addr=6),rc=8500"},
        {ACCESS_WORD_EVEN, PlcCall::DFieldRead,
         "RavUDE : db_read failed (Plc#1,db=10,Addr=12),rc=8500"},
        {ACCESS_WORD_ODD, PlcCall::DFieldRead,
         "RavUDE : db_read failed (Plc#1,db=10,Addr=13),rc=8500"},
        {ACCESS_DWORD, PlcCall::DFieldRead,
         "RavUDE : db_read failed (Plc#1,db=10,Addr=24),rc=8500"},
        {ACCESS_FLOAT_HIGH, PlcCall::DFieldRead,
         "RavUDE : db_read failed (Plc#1,db=10,Addr=26),rc=8500"},
        {ACCESS_STRING, PlcCall::DFieldRead,
         "RavUDE : db_read failed (Plc#1,db=10,Addr=6),rc=8500"},
        {ACCESS_INPUT, PlcCall::ERead, "RavUDE : e_read failed (Plc#1,Addr=6),rc=8500"},
        {ACCESS_OUTPUT, PlcCall::ARead, "RavUDE : a_read failed (Plc#1,Addr=6),rc=8500"},
        {ACCESS_MARKER, PlcCall::MRead, "RavUDE : m_read failed (Plc#1,Addr=6),rc=8500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Both attempts fail; then the first fails and the second succeeds.
        SetUp();
        // Both attempts fail: DRV_FAILED, one log line per attempt, and the word is left as it
        // was.
        fakes::QueuePlcResults(c.call, {0x8500, 0x8500});
        EXPECT_EQ(Run(OP_READ_BLOCK, TagOf(c.accessCode, 6), 1, words, "01DS010000603"),
                  DRV_FAILED);
        EXPECT_EQ(fakes::LogLines(), (Calls{c.message, c.message}));
        EXPECT_EQ(words[0], kUntouched);
        EXPECT_EQ(EntryOf(1).status, DRV_FAILED);

        SetUp();
        // A failure followed by a success returns DRV_OK and leaves one log line.
        fakes::QueuePlcResults(c.call, {0x8500, 0});
        EXPECT_EQ(Run(OP_READ_BLOCK, TagOf(c.accessCode, 6), 1, words, "01DS010000603"), DRV_OK);
        EXPECT_EQ(fakes::LogLines(), Calls{c.message});
        EXPECT_EQ(EntryOf(1).status, DRV_OK);
    }
}

TEST_F(ReadTest, OnlyTheUnreachableCodesMeanOffline) {
    struct Case {
        int code;
        int result;
    };
    // Only 0x4002 and 0xFF10 map to DRV_OFFLINE. Their neighbours 0x4001 and 0xFF11, positive
    // codes and negative codes all give DRV_FAILED.
    const Case cases[] = {{0x4002, DRV_OFFLINE}, {0xFF10, DRV_OFFLINE}, {0x4001, DRV_FAILED},
                          {0xFF11, DRV_FAILED},  {1, DRV_FAILED},       {-1, DRV_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        fakes::SetPlcDefaultResult(PlcCall::MRead, c.code);
        EXPECT_EQ(Run(OP_READ_BLOCK, Tag(1, ACCESS_MARKER, 0, 6), 1, words), c.result);
        // Even an offline code is retried, giving two m_read calls.
        EXPECT_EQ(fakes::CallsStartingWith("m_read").size(), 2u);
        EXPECT_EQ(EntryOf(1).status, c.result);
    }
}

TEST_F(ReadTest, ReadOneExtractsTheBitIntoTheSecondElement) {
    struct Case {
        int32_t accessCode;
        int bit;
        std::vector<uint8_t> plcBytes;
        uint16_t element;
    };
    // Bits count within the big-endian word: in an even word, bit 15 is the top bit of the first
    // byte and bit 0 the low bit of the second. In an odd word, bit 8 is the low bit of the first
    // byte.
    const Case cases[] = {
        {ACCESS_BYTE, 3, {0x08}, 1},
        {ACCESS_BYTE, 3, {0xF7}, 0},
        {ACCESS_INPUT, 7, {0x80}, 1},
        {ACCESS_MARKER, 0, {0xFE}, 0},
        {ACCESS_WORD_EVEN, 15, {0x80, 0}, 1},
        {ACCESS_WORD_ODD, 8, {0x01, 0x00}, 1},
        {ACCESS_WORD_EVEN, 0, {0x00, 0x01}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accessCode << " bit " << c.bit);
        SetUp();
        // An odd word at offset 4 starts at byte 9. An even word at offset 4, and the byte and
        // area kinds at offset 8, start at byte 8.
        SetPlcBytes(c.accessCode, c.accessCode == ACCESS_WORD_ODD ? 9 : 8, c.plcBytes);
        const int offset =
            c.accessCode == ACCESS_WORD_EVEN || c.accessCode == ACCESS_WORD_ODD ? 4 : 8;
        // The count of 5 is not used: OP_READ_ONE leaves the transfer at one element, with its
        // values and bit kept, as the checks below show.
        ASSERT_EQ(Run(OP_READ_ONE, TagOf(c.accessCode, offset, c.bit), 5, words), DRV_OK);
        EXPECT_EQ(words[0], kUntouched);
        EXPECT_EQ(words[1], c.element);
        EXPECT_EQ(transfer.elementCount, 1);
        EXPECT_EQ(transfer.values, words);
        EXPECT_EQ(transfer.tag.bitNumber, c.bit);
    }
}

TEST_F(ReadTest, ReadOneWithoutBitPlacesSixteenBitValuesSecondAndOthersFirst) {
    fakes::SetDataBlockBytes(10, 8, {0x12, 0x34, 0x56, 0x78});
    // Without a bit, a 16-bit value lands in element 1, while double words and floats land in
    // element 0 and leave element 1 alone.
    ASSERT_EQ(Run(OP_READ_ONE, Tag(1, ACCESS_WORD_EVEN, 10, 4), 3, words), DRV_OK);
    EXPECT_EQ(words[0], kUntouched);
    EXPECT_EQ(words[1], 0x1234);

    uint32_t dword[2] = {0, 0xABCDEF01};
    ASSERT_EQ(Run(OP_READ_ONE, Tag(1, ACCESS_DWORD, 10, 2), 3, dword), DRV_OK);
    EXPECT_EQ(dword[0], 0x12345678u);
    EXPECT_EQ(dword[1], 0xABCDEF01u);
    // Even word offset 4 and double word offset 2 both start at byte 8. Each reads just one
    // element: 2 bytes, then 4.
    EXPECT_EQ(fakes::Calls(),
              (Calls{"d_field_read(10, 8, 2)", "d_field_read(10, 8, 4)"}));  // one element each

    fakes::SetDataBlockBytes(10, 24, {0x3F, 0xC0, 0, 0});
    float value[2] = {0, 7.0f};
    ASSERT_EQ(Run(OP_READ_ONE, Tag(1, ACCESS_FLOAT, 10, 6), 2, value), DRV_OK);
    EXPECT_EQ(value[0], 1.5f);
    EXPECT_EQ(value[1], 7.0f);
}

// The host looks at the result first; the element is shifted and masked all the same.
TEST_F(ReadTest, ReadOneOnAFailedBitReadStillMasksTheElement) {
    // 0x4002 is an offline code, so the bit read fails.
    fakes::SetPlcDefaultResult(PlcCall::DFieldRead, 0x4002);
    words[1] = 0x0010;
    // Element 1 holds 0x0010 and bit 4 is requested, so the shift and mask leave 1 even though
    // nothing was read.
    EXPECT_EQ(Run(OP_READ_ONE, Tag(1, ACCESS_BYTE, 10, 8, 4), 1, words), DRV_OFFLINE);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(transfer.values, words);
}

TEST_F(ReadTest, RefusedStationReadsNothingAndRecordsNothing) {
    // A station being shut down is refused before any library call.
    SetShutdown(context, 1);
    EXPECT_EQ(Run(OP_READ_BLOCK, Tag(1, ACCESS_BYTE, 10, 8), 1, words), DRV_OFFLINE);
    EXPECT_TRUE(fakes::CallsStartingWith("d_field_read").empty());
    EXPECT_EQ(words[0], kUntouched);
    // A refusal is not recorded: the station entry keeps DRV_OK.
    EXPECT_EQ(EntryOf(1).status, DRV_OK);
}

}  // namespace
}  // namespace plc_test
