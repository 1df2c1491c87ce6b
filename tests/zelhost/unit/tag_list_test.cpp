// The tag list format: good lines, and each fault in the file reported with its line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tags/tag_list.h"

namespace {

using zelhost::ParseTagList;
using zelhost::ValueType;
using namespace std::literals;

// One character more than a line may hold, in a comment so that nothing else is wrong with it.
const std::string kOverlongLine = "x 01DW0100020 word #" + std::string(981, 'c');

// Fields may be split by spaces or tabs, lines may end in CRLF, the type matches whatever its
// case, a quoted address may hold a space, text after # is a comment, whitespace-only lines are
// skipped and the last line needs no line end.
TEST(TagList, ReadsTagsAndSkipsCommentsAndBlankLines) {
    const auto list = ParseTagList(
        "# plant tags\n"
        "\n"
        "level   01DW0100020 word   # tank level\n"
        "temps\t01DF0100024\tFLOAT\t4\r\n"
        "text    \"01DS0100020 5\" string\n"
        "   \n"
        "flag 01IB000503 bit");
    // errors[0] is only read on failure, when the streamed message is built, and then errors is
    // not empty.
    ASSERT_TRUE(list.errors.empty()) << list.errors[0].message;
    ASSERT_EQ(list.tags.size(), 4u);
    EXPECT_EQ(list.tags[0].name, "level");
    EXPECT_EQ(list.tags[0].address, "01DW0100020");
    EXPECT_EQ(list.tags[0].type, ValueType::Word);
    EXPECT_EQ(list.tags[0].count, 1);
    EXPECT_EQ(list.tags[0].line, 3);
    EXPECT_EQ(list.tags[1].type, ValueType::Float);
    EXPECT_EQ(list.tags[1].count, 4);
    EXPECT_EQ(list.tags[2].address, "01DS0100020 5");
    EXPECT_EQ(list.tags[3].line, 7);
    EXPECT_EQ(list.tags[3].type, ValueType::Bit);
}

struct BadLine {
    std::string_view line;
    const char* message;
};

class TagListFault : public testing::TestWithParam<BadLine> {};

TEST_P(TagListFault, IsReportedWithItsLine) {
    const std::string text =
        std::string("good 01DW0100020 word\n") + std::string(GetParam().line) + "\n";
    const auto list = ParseTagList(text);
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0].line, 2);
    EXPECT_EQ(list.errors[0].message, GetParam().message);
    EXPECT_EQ(list.tags.size(), 1u);
}

// Columns count from 1: in "x 02DW0100020\0junk" the NUL follows 13 characters, so column 14, and
// the sv literal keeps that NUL inside the line; in "...word\r\r" one CR goes with the line end
// and the other is reported at column 19; the overlong line is 20 characters plus 981, 1001 in
// all.
INSTANTIATE_TEST_SUITE_P(
    Faults, TagListFault,
    testing::Values(
        BadLine{"lonely", "missing address (a tag line is: name address type [count])"},
        BadLine{"x 01DW0100020", "missing type (a tag line is: name address type [count])"},
        BadLine{
            "x 01DW0100020 long",
            "unknown type 'long' (types: bit, byte, word, int16, int32, uint32, float, string)"},
        BadLine{"x 01DW0100020 word 0", "bad count '0': a whole number from 1 to 65535"},
        BadLine{"x 01DW0100020 word -3", "bad count '-3': a whole number from 1 to 65535"},
        BadLine{"x 01DW0100020 word 2x", "bad count '2x': a whole number from 1 to 65535"},
        BadLine{"x 01DW0100020 word 65536", "bad count '65536': a whole number from 1 to 65535"},
        BadLine{"x 01DW0100020 word 2 extra", "unexpected field 'extra' after the count"},
        BadLine{"x 01DW010002003 bit 2", "a bit tag has count 1"},
        BadLine{"x 01DS010002010 string 3", "a string tag has count 1"},
        BadLine{"x \"01DS0100020 5 string", "unclosed double quote"},
        BadLine{"x \"\" word", "empty address"},
        BadLine{"\"x y\" 01DW0100020 word", "a tag name is one word without quotes"},
        BadLine{"good 01DW0100022 word", "duplicate tag name 'good' (first on line 1)"},
        // A NUL would end the address early on its way to the module.
        BadLine{"x 02DW0100020\0junk word"sv,
                "control character 0x00 in column 14 (a tag list is plain text)"},
        BadLine{"x \"02DW0100020\x1b[2J\" word",
                "control character 0x1B in column 15 (a tag list is plain text)"},
        BadLine{"x 02DW0100020 word\r\r",
                "control character 0x0D in column 19 (a tag list is plain text)"},
        BadLine{"x 02DW0100020 word \x7f",
                "control character 0x7F in column 20 (a tag list is plain text)"},
        BadLine{kOverlongLine, "line longer than 1000 characters"}));

TEST(TagList, ReportsEveryFaultNotOnlyTheFirst) {
    const auto list = ParseTagList("a 01DW0100020 wrd\nb 01DW0100020 word\nc\n");
    ASSERT_EQ(list.errors.size(), 2u);
    EXPECT_EQ(list.errors[0].line, 1);
    EXPECT_EQ(list.errors[1].line, 3);
}

}  // namespace
