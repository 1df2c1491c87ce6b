// The mistakes a user makes with a station map and a PLC's connection settings, as the library
// reports them: a map checked before any link is loaded, the map's source named when it cannot
// be opened, and a failed connect told apart by what failed (TCP, or the PLC's refusal of the
// ISO connection for the rack, slot and type it was given).
#include <algorithm>
#include <cstdio>

#include "ethernet_test_support.h"
#include "refusing_peer.h"

namespace ethernet_test {
namespace {

class MapCheckTest : public EthernetTest {
  protected:
    static int Check(const char* path, const char* source, std::string& reason) {
        char text[600] = "?";
        const int rc = S7EthernetCheckStationMap(path, source, text, sizeof text);
        reason = text;
        return rc;
    }
};

TEST_F(MapCheckTest, ReadsAMapWithoutTouchingTheLink) {
    TestPlcServer plc(6);
    WriteMap(Line(2, plc));
    ASSERT_EQ(Link({{2}}), 0);
    const std::string bad = mapPath() + ".bad";
    std::ofstream(bad) << "plc 2 = 127.0.0.1\nplc 3 = 127.0.0.1:70000\n";
    const std::string absent = mapPath() + ".absent";
    struct Case {
        const char* what;
        std::string path;  // empty: the map load_tool reads
        const char* source;
        const char* stations;  // ZELMPI_STATIONS; nullptr: unset
        int rc;
        std::string reason;
    };
    const Case cases[] = {
        {"a good map", mapPath(), "named by --stations", nullptr, 0, ""},
        {"a malformed map", bad, "named by --stations", nullptr, 0x0105,
         bad + ":2: port 70000 is out of range (1..65535)"},
        {"a file that is not there, named by the host", absent, "named by --stations", nullptr,
         0x0105,
         absent + ": cannot open the station map (named by --stations): No such file or directory"},
        {"the map load_tool reads, named by ZELMPI_STATIONS", "", nullptr, absent.c_str(), 0x0105,
         absent +
             ": cannot open the station map (named by ZELMPI_STATIONS): No such file or directory"},
        {"the map load_tool reads, good", "", nullptr, mapPath().c_str(), 0, ""},
    };
    uint8_t bytes[2] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stations != nullptr) {
            ::setenv("ZELMPI_STATIONS", c.stations, 1);
        } else {
            ::unsetenv("ZELMPI_STATIONS");
        }
        std::string reason;
        EXPECT_EQ(Check(c.path.empty() ? nullptr : c.path.c_str(), c.source, reason), c.rc);
        EXPECT_EQ(reason, c.reason);
        // The loaded link keeps its map and its connection.
        EXPECT_EQ(m_read(0, 2, bytes), 0);
    }
    ::setenv("ZELMPI_STATIONS", mapPath().c_str(), 1);
    std::remove(bad.c_str());
}

TEST_F(MapCheckTest, NamesTheMapBesideTheLibraryWhenNoneIsNamed) {
    ::unsetenv("ZELMPI_STATIONS");
    std::string reason;
    EXPECT_EQ(Check(nullptr, nullptr, reason), 0x0105);
    EXPECT_NE(reason.find("w95_s7_stations.txt: cannot open the station map (w95_s7_stations.txt "
                          "beside the library, as ZELMPI_STATIONS is not set): "),
              std::string::npos)
        << reason;
    ::setenv("ZELMPI_STATIONS", mapPath().c_str(), 1);
}

class ConnectFailureTest : public EthernetTest {
  protected:
    void SetUp() override {
        EthernetTest::SetUp();
        S7EthernetSetTraceSink(
            [](void* context, const char* line) {
                static_cast<std::vector<std::string>*>(context)->push_back(line);
            },
            &trace_);
    }
    void TearDown() override {
        S7EthernetSetTraceSink(nullptr, nullptr);
        EthernetTest::TearDown();
    }

    bool Traced(const std::string& line) const {
        return std::find(trace_.begin(), trace_.end(), line) != trace_.end();
    }

    std::vector<std::string> trace_;
};

// Each failed connect answers 0x4002, as a dead PLC does, but its reason says what to check.
TEST_F(ConnectFailureTest, SaysWhatFailedAndWhatToCheck) {
    UnlistenedPort unlistened;
    RefusingPeer disconnecting(RefusingPeer::Answer::DisconnectRequest);
    RefusingPeer closing(RefusingPeer::Answer::Close);
    SilentListener silent;
    const auto at = [](int port) { return "PLC 2 at 127.0.0.1:" + std::to_string(port); };
    const std::string refusal =
        " refused the ISO connection for rack 1, slot 3, type OP: check the rack and connection "
        "type in the station map and the CPU slot in the driver's instance configuration";
    struct Case {
        const char* what;
        int port;  // 0: PLC 2 is not in the map
        std::string reason;
    };
    const Case cases[] = {
        {"nothing listens at the port", unlistened.port(),
         at(unlistened.port()) +
             ": the port refuses TCP connections: check the address and port in the station map"},
        {"the PLC answers the request with a disconnect", disconnecting.port(),
         at(disconnecting.port()) + refusal},
        {"the PLC closes at the request", closing.port(), at(closing.port()) + refusal},
        {"the peer never answers the request", silent.port(),
         at(silent.port()) +
             " accepted the TCP connection but did not answer the ISO connection request within "
             "300 ms: check that an S7 PLC listens at that port"},
        {"the map does not name the PLC", 0, "PLC 2 is not in the station map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMap(c.port == 0 ? "plc 4 = 127.0.0.1\n"
                             : "plc 2 = 127.0.0.1:" + std::to_string(c.port) +
                                   " rack 1 type OP connect 300\n");
        ASSERT_EQ(Link({{2, 3}}), 0);
        trace_.clear();
        EXPECT_EQ(select_station(1), 0x4002);
        char text[600] = "";
        S7EthernetLastError(text, sizeof text);
        EXPECT_EQ(std::string(text), c.reason);
        if (c.port != 0) {
            EXPECT_TRUE(Traced("w95_s7: " + c.reason)) << (trace_.empty() ? "" : trace_.front());
        }
    }
    EXPECT_GE(disconnecting.requestsRefused(), 1);
    EXPECT_GE(closing.requestsRefused(), 1);

    // A call that succeeds leaves nothing to explain.
    TestPlcServer plc(7);
    WriteMap(Line(2, plc));
    ASSERT_EQ(Link({{2}}), 0);
    EXPECT_EQ(select_station(1), 0);
    char text[600] = "?";
    EXPECT_EQ(S7EthernetLastError(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace ethernet_test
