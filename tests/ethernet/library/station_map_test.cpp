// The station map: what a line means, and why a malformed one is refused (with its line).
#include <gtest/gtest.h>

#include <string>

#include "backends/ethernet/station_map.h"
#include "ethernet_test_support.h"

namespace ethernet_test {
namespace {

using s7ethernet::ConnectionType;
using s7ethernet::Endpoint;
using s7ethernet::ParseStationMap;
using s7ethernet::StationMap;

// The text covers a comment line, a blank line, an upper-case keyword, no spaces around '=', a
// zero-padded octet (003 read as 3), a CRLF ending, a trailing comment, and a last line without a
// newline. Words left out take the defaults seen in the first row: port 102, rack 0, connect 1000
// ms, receive 2000 ms, cache 0, type PG.
TEST(StationMap, ReadsEndpointsWithDefaults) {
    const char* text =
        "# the press line\n"
        "\n"
        "plc 2 = 192.168.0.10\n"
        "  PLC 3=10.0.0.003:1102 rack 1 type op connect 500 receive 3000   # CPU 315\r\n"
        "plc 126 = 127.0.0.1 receive 60000 type basic CACHE 60000\n"
        "plc 0 = 0.0.0.0:65535 connect 1 type PG cache 0\n"
        "plc 7 = 10.0.0.7 cache 50";
    StationMap map;
    // The error starts non-empty, so the check after parsing proves that a successful parse clears
    // it.
    char error[256] = "x";
    ASSERT_TRUE(ParseStationMap(text, "stations.txt", map, error, sizeof error)) << error;
    EXPECT_STREQ(error, "");
    const struct {
        const char* address;
        int plc, port, rack;
        int connectMs, receiveMs, cacheMs;
        ConnectionType type;
    } kExpected[] = {
        {"192.168.0.10", 2, 102, 0, 1000, 2000, 0, ConnectionType::PG},
        {"10.0.0.3", 3, 1102, 1, 500, 3000, 0, ConnectionType::OP},
        {"127.0.0.1", 126, 102, 0, 1000, 60000, 60000, ConnectionType::Basic},
        {"0.0.0.0", 0, 65535, 0, 1, 2000, 0, ConnectionType::PG},
        {"10.0.0.7", 7, 102, 0, 1000, 2000, 50, ConnectionType::PG},
    };
    for (const auto& e : kExpected) {
        SCOPED_TRACE(e.plc);
        const Endpoint* endpoint = map.Find(e.plc);
        ASSERT_NE(endpoint, nullptr);
        EXPECT_STREQ(endpoint->address, e.address);
        EXPECT_EQ(endpoint->port, e.port);
        EXPECT_EQ(endpoint->rack, e.rack);
        EXPECT_EQ(endpoint->type, e.type);
        EXPECT_EQ(endpoint->connectMs, e.connectMs);
        EXPECT_EQ(endpoint->receiveMs, e.receiveMs);
        EXPECT_EQ(endpoint->cacheMs, e.cacheMs);
    }
    // PLC 1 is simply unmapped, and 127 lies outside the accepted numbers; both give nullptr
    // rather than an error.
    EXPECT_EQ(map.Find(1), nullptr);
    EXPECT_EQ(map.Find(127), nullptr);
}

TEST(StationMap, RefusesMalformedLinesNamingThem) {
    const struct {
        const char* text;
        const char* error;
    } kCases[] = {
        {"plc 2 = 127.0.0.1\nplc 3 = 127.0.0.1:70000\n",
         "stations.txt:2: port 70000 is out of range (1..65535)"},
        {"plc 2 = 127.0.0.1:0", "stations.txt:1: port 0 is out of range (1..65535)"},
        {"plc 2 = 127.0.0.1:", "stations.txt:1: '' is not a port number"},
        {"plc 2 = plc2.local", "stations.txt:1: 'plc2.local' is not an IPv4 address"},
        {"plc 2 = 1.2.3", "stations.txt:1: '1.2.3' is not an IPv4 address"},
        {"plc 2 = 1.2.3.256", "stations.txt:1: '1.2.3.256' is not an IPv4 address"},
        {"plc 2 = 1.2.3.4.5", "stations.txt:1: '1.2.3.4.5' is not an IPv4 address"},
        {"plc 2 = 1..3.4", "stations.txt:1: '1..3.4' is not an IPv4 address"},
        {"plc 127 = 1.2.3.4", "stations.txt:1: PLC number 127 is out of range (0..126)"},
        {"plc 99999999999 = 1.2.3.4", "stations.txt:1: PLC number 99999999999 is out of range"},
        {"plc -1 = 1.2.3.4", "stations.txt:1: '-1' is not a PLC number"},
        {"plc 2 = 1.2.3.4\n#\nplc 2 = 1.2.3.5",
         "stations.txt:3: PLC 2 is already mapped on line 1"},
        {"plc 2 1.2.3.4", "stations.txt:1: expected 'plc <number> = <address>"},
        {"station 2 = 1.2.3.4", "stations.txt:1: expected 'plc <number>"},
        {"plc 2 =", "stations.txt:1: expected 'plc <number>"},
        {"plc 2 = 1.2.3.4 rack 8", "stations.txt:1: rack 8 is out of range (0..7)"},
        {"plc 2 = 1.2.3.4 type XY", "stations.txt:1: connection type 'XY' is not PG, OP or basic"},
        {"plc 2 = 1.2.3.4 connect 0",
         "stations.txt:1: connect time-out 0 ms is out of range (1..60000)"},
        {"plc 2 = 1.2.3.4 receive 60001",
         "stations.txt:1: receive time-out 60001 ms is out of range (1..60000)"},
        {"plc 2 = 1.2.3.4 receive", "stations.txt:1: 'receive' needs a value"},
        {"plc 2 = 1.2.3.4 rack 1 rack 1", "stations.txt:1: 'rack' is given twice"},
        {"plc 2 = 1.2.3.4 connect 1s", "stations.txt:1: '1s' after 'connect' is not a number"},
        {"plc 2 = 1.2.3.4 slot 2",
         "stations.txt:1: unknown word 'slot' (expected rack, type, "
         "connect, receive or cache)"},
        {"plc 2 = 1.2.3.4 cache 60001",
         "stations.txt:1: cache age 60001 ms is out of range (0..60000)"},
        {"plc 2 = 1.2.3.4 cache -5", "stations.txt:1: '-5' after 'cache' is not a number"},
        {"plc 2 = 1.2.3.4 cache 50ms", "stations.txt:1: '50ms' after 'cache' is not a number"},
        {"plc 2 = 1.2.3.4 cache", "stations.txt:1: 'cache' needs a value"},
        {"plc 2 = 1.2.3.4 cache 5 cache 5", "stations.txt:1: 'cache' is given twice"},
        {"plc 2 = 1.2.3.4 a b c d e f g h i j k l m", "stations.txt:1: too many words"},
        {"plc 2 = \x01\xff.2.3.4", "stations.txt:1: '??.2.3.4' is not an IPv4 address"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // A fresh map for every case, so a PLC mapped by an earlier case cannot trigger the
        // duplicate check.
        StationMap map;
        char error[256] = "";
        EXPECT_FALSE(ParseStationMap(c.text, "stations.txt", map, error, sizeof error));
        // rfind with position 0 finds the text only at the start, so a result of 0 means the
        // message begins with the expected prefix.
        EXPECT_EQ(std::string(error).rfind(c.error, 0), 0u) << error;
    }
}

TEST(StationMap, BoundsLinesAndMessages) {
    StationMap map;
    char error[256] = "";
    // The line holds a valid entry followed by 600 spaces, so it is refused for its length alone,
    // before its words are read.
    const std::string longLine = "plc 2 = 1.2.3.4 " + std::string(600, ' ') + "\n";
    EXPECT_FALSE(ParseStationMap(longLine, "m", map, error, sizeof error));
    EXPECT_STREQ(error, "m:1: line is longer than 512 characters");
    const std::string longWord = "plc 2 = " + std::string(400, '7');
    EXPECT_FALSE(ParseStationMap(longWord, "m", map, error, sizeof error));
    // The 400-digit word is quoted as its first 40 characters followed by "...", so one long word
    // cannot fill the message.
    EXPECT_EQ(std::string(error), "m:1: '" + std::string(40, '7') +
                                      "...' is not an IPv4 address (a.b.c.d, names are not "
                                      "looked up)");
    // A small buffer gets the start of the message, terminated.
    char small[8];
    // An 8-byte buffer holds 7 characters and the terminator: "station" is the first 7 characters
    // of "stations.txt:1:...".
    EXPECT_FALSE(ParseStationMap("plc x = 1.2.3.4", "stations.txt", map, small, sizeof small));
    EXPECT_STREQ(small, "station");
    // A NUL inside a line is a character like any other: it neither ends the line early (which
    // would accept 1.2.3.4) nor reaches the message raw.
    const std::string withNul("plc 2 = 1.2.3.4\0\n", 17);
    EXPECT_FALSE(ParseStationMap(withNul, "m", map, error, sizeof error));
    EXPECT_STREQ(error,
                 "m:1: '1.2.3.4?' is not an IPv4 address (a.b.c.d, names are not looked up)");
}

// The library reads the map again at every load_tool and refuses a malformed one.
class MapFileTest : public EthernetTest {};

TEST_F(MapFileTest, LoadToolRefusesAMalformedMapAndSaysWhy) {
    TestPlcServer plc(4);
    uint8_t bytes[2] = {};
    WriteMap(Line(2, plc) + "plc 3 = 127.0.0.1:70000\n");
    EXPECT_EQ(Link({{2}}), 0x0105);
    EXPECT_EQ(LastError(), mapPath() + ":2: port 70000 is out of range (1..65535)");
    // Called with no buffer, S7EthernetLastError still returns the message length, so a caller can
    // size its buffer first.
    EXPECT_EQ(S7EthernetLastError(nullptr, 0), static_cast<int>(LastError().size()));
    EXPECT_EQ(m_read(0, 2, bytes), 0xFF10);

    // The corrected map is read again by the next load, and a successful load clears the last
    // error.
    WriteMap(Line(2, plc));
    ASSERT_EQ(Link({{2}}), 0);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(m_read(0, 2, bytes), 0);

    ::setenv("ZELMPI_STATIONS", (mapPath() + ".absent").c_str(), 1);
    // A path named by ZELMPI_STATIONS that does not exist is refused with the same 0x0105 as a
    // malformed map.
    EXPECT_EQ(Link({{2}}), 0x0105);
    EXPECT_NE(LastError().find(".absent: cannot open the station map"), std::string::npos)
        << LastError();
}

}  // namespace
}  // namespace ethernet_test
