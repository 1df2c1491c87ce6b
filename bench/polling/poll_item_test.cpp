// The snap7 poller's command-line items: what it reads, and every malformed or out-of-range
// field refused with a reason before anything connects.
#include <gtest/gtest.h>

#include <string>

#include "poll_item.h"

namespace {

TEST(PollItemTest, AcceptsEachAreaAtItsBounds) {
    struct Case {
        const char* text;
        pollbench::PollItem item;
    };
    const Case cases[] = {
        {"40123/2/D/10/1998/2", {40123, 2, 'D', 10, 1998, 2}},
        {"1/0/D/65535/65535/462", {1, 0, 'D', 65535, 65535, 462}},
        {"65535/31/I/0/0/1", {65535, 31, 'I', 0, 0, 1}},
        {"102/2/Q/0/4/1", {102, 2, 'Q', 0, 4, 1}},
        {"102/2/M/0/10/1", {102, 2, 'M', 0, 10, 1}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto item = pollbench::ParsePollItem(c.text, error);
        ASSERT_TRUE(item.has_value()) << c.text << ": " << error;
        EXPECT_EQ(item->port, c.item.port) << c.text;
        EXPECT_EQ(item->slot, c.item.slot) << c.text;
        EXPECT_EQ(item->area, c.item.area) << c.text;
        EXPECT_EQ(item->db, c.item.db) << c.text;
        EXPECT_EQ(item->start, c.item.start) << c.text;
        EXPECT_EQ(item->bytes, c.item.bytes) << c.text;
    }
}

TEST(PollItemTest, RefusesMalformedAndOutOfRangeFields) {
    const char* const refused[] = {
        "",                          // nothing
        "102/2/D/10/0",              // a field short
        "102/2/D/10/0/2/7",          // a field too many
        "102/2/D/10/0/2/",           // an empty seventh field
        "102//D/10/0/2",             // an empty field
        "0/2/D/10/0/2",              // port 0
        "65536/2/D/10/0/2",          // port too high
        "102/32/D/10/0/2",           // slot past a TSAP's 5 bits
        "102/2/X/10/0/2",            // no such area
        "102/2/DD/10/0/2",           // an area of two letters
        "102/2/D/0/0/2",             // data block 0
        "102/2/I/10/0/2",            // a block number outside data blocks
        "102/2/D/10/65536/2",        // start too high
        "102/2/D/10/0/0",            // no bytes
        "102/2/D/10/0/463",          // more than an answer item holds
        "102/2/D/10/-1/2",           // a sign
        "102/2/D/10/+1/2",           // a sign
        "102/2/D/10/ 1/2",           // a blank
        "102/2/D/10/0/2x",           // a trailing letter
        "102/2/D/10/99999999999/2",  // past int
    };
    for (const char* text : refused) {
        std::string error;
        EXPECT_FALSE(pollbench::ParsePollItem(text, error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
