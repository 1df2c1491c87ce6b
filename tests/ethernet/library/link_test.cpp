// The Ethernet PLC library against soft PLCs on loopback: every call on every area, the split
// of large transfers into PDUs, refusals, and connections that are kept, dropped and restored.
#include <algorithm>
#include <functional>

#include "ethernet_test_support.h"
#include "refusing_peer.h"

namespace ethernet_test {
namespace {

using Clock = std::chrono::steady_clock;

// Fixture with two soft PLCs: position 1 of the station list is PLC 2 (plcA_) and position 2 is
// PLC 3 (plcB_), and the tests below rely on that order when they select or read without
// selecting.
class LinkTest : public EthernetTest {
  protected:
    void SetUp() override {
        EthernetTest::SetUp();
        WriteMap("# two PLCs\n" + Line(2, plcA_) + Line(3, plcB_, "rack 0 type PG connect 1000"));
        ASSERT_EQ(Link({{2}, {3}}), 0) << LastError();
    }

    // The server counts a connection shortly after it served it: wait for the count.
    static bool Accepted(const TestPlcServer& plc, int count) {
        Eventually([&] { return plc.ConnectionsAccepted() >= count; });
        // The wait only proves at least count connections; comparing for equality afterwards also
        // fails the check when the library opened one connection too many, such as a reconnect
        // that should not have happened.
        return plc.ConnectionsAccepted() == count;
    }

    TestPlcServer plcA_{1};
    TestPlcServer plcB_{2};
};

// All reads come before all writes; IsWrite depends on that order, so a new read value placed
// after AWrite would be treated as a write.
enum class Call { ERead, ARead, MRead, DRead, AWrite, MWrite, DWrite, DbWrite };

// start and count are in bytes and db matters only for D calls; for DbWrite, Issue halves both
// into words, so those entries use even values.
struct Transfer {
    Call call;
    int db;
    int start;
    int count;
};

// Gives the area letter that TestPlcServer::Peek takes; the default covers DRead, DWrite and
// DbWrite, which all address a data block. There is no input write, so 'I' comes only from ERead.
char AreaOf(Call call) {
    switch (call) {
        case Call::ERead:
            return 'I';
        case Call::ARead:
        case Call::AWrite:
            return 'Q';
        case Call::MRead:
        case Call::MWrite:
            return 'M';
        default:
            return 'D';
    }
}

bool IsWrite(Call call) {
    return call >= Call::AWrite;
}

// Dispatches one Transfer to its library call. DbWrite works in words: {DbWrite, 1, 20, 6} becomes
// db_write(1, 10, &3, bytes), the same bytes 20..25 that Peek checks.
int Issue(Call call, int db, int start, int count, uint8_t* bytes) {
    switch (call) {
        case Call::ERead:
            return e_read(start, count, bytes);
        case Call::ARead:
            return a_read(start, count, bytes);
        case Call::MRead:
            return m_read(start, count, bytes);
        case Call::DRead:
            return d_field_read(db, start, count, bytes);
        case Call::AWrite:
            return a_write(start, count, bytes);
        case Call::MWrite:
            return m_write(start, count, bytes);
        case Call::DWrite:
            return d_field_write(db, start, count, bytes);
        case Call::DbWrite: {
            int words = count / 2;
            return db_write(db, start / 2, &words, bytes);
        }
    }
    // Reached only by a value outside the enum.
    return -1;
}

// Each at the start, across the PDU (500, 520 bytes), and up to the last byte of the area.
const Transfer kTransfers[] = {
    {Call::ERead, 0, 0, 1},      {Call::ERead, 0, 1000, 24},  {Call::ERead, 0, 3, 520},
    {Call::ARead, 0, 0, 2},      {Call::ARead, 0, 524, 500},  {Call::MRead, 0, 1, 1},
    {Call::MRead, 0, 1528, 520}, {Call::DRead, 1, 0, 500},    {Call::DRead, 2, 99, 1},
    {Call::DRead, 7, 0, 600},    {Call::AWrite, 0, 0, 1},     {Call::AWrite, 0, 504, 520},
    {Call::MWrite, 0, 2047, 1},  {Call::MWrite, 0, 100, 500}, {Call::DWrite, 1, 1, 3},
    {Call::DWrite, 7, 80, 520},  {Call::DWrite, 2, 98, 2},    {Call::DbWrite, 1, 20, 6},
    {Call::DbWrite, 7, 0, 600},  {Call::DbWrite, 2, 98, 2},
};

// For each station and each transfer: a write must land in that PLC's memory and read back the
// same through the library, and a read must equal the PLC's memory.
TEST_F(LinkTest, EveryCallReachesTheSelectedPlcsMemory) {
    TestPlcServer* plcs[] = {&plcA_, &plcB_};
    // Raised for each write so that consecutive writes to one range carry different bytes; DWrite
    // and DbWrite both hit db 2 at 98, and without a fresh salt a second write that never landed
    // would still match.
    uint8_t salt = 0;
    for (int position : {1, 2}) {
        TestPlcServer& plc = *plcs[position - 1];
        ASSERT_EQ(select_station(position), 0);
        for (const Transfer& t : kTransfers) {
            SCOPED_TRACE(::testing::Message()
                         << "station " << position << " call " << static_cast<int>(t.call) << " db "
                         << t.db << " start " << t.start << " count " << t.count);
            const char area = AreaOf(t.call);
            std::vector<uint8_t> bytes(static_cast<size_t>(t.count));
            if (IsWrite(t.call)) {
                ++salt;
                for (size_t i = 0; i < bytes.size(); ++i) {
                    bytes[i] = static_cast<uint8_t>(i * 3 + salt);
                }
                ASSERT_EQ(Issue(t.call, t.db, t.start, t.count, bytes.data()), 0);
                EXPECT_EQ(plc.Peek(area, t.db, t.start, t.count), bytes);
                // And the read back through the library agrees.
                std::vector<uint8_t> back(bytes.size());
                // Writes exist only for Q, M and D, so these three read calls cover every write.
                const int rc = area == 'D'   ? d_field_read(t.db, t.start, t.count, back.data())
                               : area == 'Q' ? a_read(t.start, t.count, back.data())
                                             : m_read(t.start, t.count, back.data());
                ASSERT_EQ(rc, 0);
                EXPECT_EQ(back, bytes);
            } else {
                ASSERT_EQ(Issue(t.call, t.db, t.start, t.count, bytes.data()), 0);
                EXPECT_EQ(bytes, plc.Peek(area, t.db, t.start, t.count));
            }
        }
    }
}

// ReadRequests counts across the whole test, so it is sampled first. A 2-byte read costs one
// request; the 500- and 520-byte reads together add four, so the library splits them rather than
// sending one request each.
TEST_F(LinkTest, TransfersLargerThanAPduAreSplit) {
    std::vector<uint8_t> bytes(520);
    const int before = plcA_.ReadRequests();
    ASSERT_EQ(m_read(0, 2, bytes.data()), 0);
    EXPECT_EQ(plcA_.ReadRequests(), before + 1);
    ASSERT_EQ(m_read(0, 500, bytes.data()), 0);
    ASSERT_EQ(m_read(0, 520, bytes.data()), 0);
    EXPECT_EQ(plcA_.ReadRequests(), before + 5);
}

// A refusal names its cause, and the connection serves the next access as before.
TEST_F(LinkTest, RefusalsKeepTheConnection) {
    uint8_t bytes[8] = {};
    // Two words from word 49 of db 2 cover bytes 98..101; the transfers show db 2 ends at byte 99
    // (one byte at 99 reads, two do not), so this write runs past the block.
    int words = 2;
    // Passed as the word count of the zero-words case, which must be refused with 0x0104.
    int noWords = 0;
    const struct {
        const char* what;
        std::function<int()> call;
        int code;
    } kRefusals[] = {
        {"no data block", [&] { return d_field_read(99, 0, 2, bytes); }, 0x8500},
        {"no data block (write)", [&] { return d_field_write(99, 0, 2, bytes); }, 0x8500},
        {"data block 0", [&] { return d_field_read(0, 0, 2, bytes); }, 0x8500},
        {"past the data block", [&] { return d_field_read(2, 99, 2, bytes); }, 0x8501},
        {"past the data block (db_write)", [&] { return db_write(2, 49, &words, bytes); }, 0x8501},
        {"past the inputs", [&] { return e_read(1023, 2, bytes); }, 0x8502},
        {"past the outputs", [&] { return a_write(1024, 1, bytes); }, 0x8502},
        {"past the markers", [&] { return m_read(2047, 2, bytes); }, 0x8502},
        {"byte 0x200000 would wrap", [&] { return m_read(0x1FFFFF, 2, bytes); }, 0x8502},
        {"byte 0x200000 (data block)", [&] { return d_field_read(1, 0x200000, 1, bytes); }, 0x8501},
        {"wrap by count", [&] { return e_read(0, 0x7FFFFFFF, bytes); }, 0x8502},
        {"negative start", [&] { return m_read(-1, 2, bytes); }, 0x0104},
        {"no bytes", [&] { return m_read(0, 0, bytes); }, 0x0104},
        {"no buffer", [&] { return a_read(0, 2, nullptr); }, 0x0104},
        {"no word count", [&] { return db_write(1, 0, nullptr, bytes); }, 0x0104},
        {"zero words", [&] { return db_write(1, 0, &noWords, bytes); }, 0x0104},
    };
    ASSERT_EQ(m_read(0, 2, bytes), 0);
    // The first read opens the one connection every refusal below must keep.
    ASSERT_TRUE(Accepted(plcA_, 1));
    for (const auto& refusal : kRefusals) {
        SCOPED_TRACE(refusal.what);
        EXPECT_EQ(refusal.call(), refusal.code);
        // After each refusal a good read must still return the PLC's markers 4..5 over the same
        // connection.
        ASSERT_EQ(m_read(4, 2, bytes), 0);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 2), plcA_.Peek('M', 0, 4, 2));
    }
    // Still one accepted connection, so no refusal made the library reconnect.
    EXPECT_TRUE(Accepted(plcA_, 1));
}

TEST_F(LinkTest, LinkAndListStates) {
    uint8_t bytes[2] = {};
    const uint8_t tooHigh[] = {127, 0, 2, 0};
    const uint8_t valid[] = {2, 0, 2, 0};
    // A second load while loaded is refused with 0x0102; the unload after it leaves nothing
    // loaded, and a further unload still returns 0.
    EXPECT_EQ(load_tool(1, 0, valid), 0x0102);  // still loaded from SetUp
    unload_tool();
    EXPECT_EQ(unload_tool(), 0);
    // With nothing loaded, both a select and an access report 0xFF10.
    EXPECT_EQ(select_station(1), 0xFF10);
    EXPECT_EQ(m_read(0, 2, bytes), 0xFF10);
    // Each list entry takes four bytes with the PLC number first; 127 is refused as a number, a
    // count of 0, a null list and 128 entries as well, all with 0x0101.
    EXPECT_EQ(load_tool(1, 0, tooHigh), 0x0101);
    EXPECT_EQ(load_tool(0, 0, tooHigh), 0x0101);
    EXPECT_EQ(load_tool(1, 0, nullptr), 0x0101);
    const std::vector<uint8_t> tooLong(4 * 128, 2);
    EXPECT_EQ(load_tool(128, 0, tooLong.data()), 0x0101);
    // A PLC number the map does not name fails its select, not the load.
    ASSERT_EQ(Link({{2}, {9}}), 0);
    EXPECT_EQ(select_station(2), 0x4002);
    EXPECT_EQ(m_read(0, 2, bytes), 0x4002);  // nothing selected
    // Positions count from 1, so 0 is refused with its own code.
    EXPECT_EQ(select_station(0), 0x0103);
    ASSERT_EQ(select_station(1), 0);
    EXPECT_EQ(m_read(0, 2, bytes), 0);
    // load_tool selects the first station; the first access connects it.
    ASSERT_EQ(Link({{3}}), 0);
    ASSERT_EQ(e_read(0, 2, bytes), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 2), plcB_.Peek('I', 0, 0, 2));
}

TEST_F(LinkTest, SelectsAndReloadsKeepConnections) {
    uint8_t bytes[4] = {};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(select_station(1), 0);
            ASSERT_EQ(m_read(0, 4, bytes), 0);
            ASSERT_EQ(select_station(2), 0);
            ASSERT_EQ(m_read(0, 4, bytes), 0);
        }
        // Reordering the same stations opens no new connection, as the Accepted checks after the
        // loop show.
        ASSERT_EQ(Link({{3}, {2}}), 0);  // the same stations in another order
    }
    EXPECT_TRUE(Accepted(plcA_, 1));
    EXPECT_TRUE(Accepted(plcB_, 1));

    // PLC 3 moves to another endpoint: its old connection closes, the new one opens.
    TestPlcServer plcC(3);
    // PLC 3 now points at plcC, so position 2 after the relink reaches plcC, and plcB_ must lose
    // its client.
    WriteMap(Line(2, plcA_) + Line(3, plcC));
    ASSERT_EQ(Link({{2}, {3}}), 0);
    ASSERT_EQ(select_station(2), 0);
    ASSERT_EQ(m_read(0, 4, bytes), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), plcC.Peek('M', 0, 0, 4));
    EXPECT_TRUE(Eventually([&] { return plcB_.ClientsConnected() == 0; }));
    // Another slot is another connection; a station that leaves the list is closed.
    ASSERT_EQ(Link({{2}, {2, 3}}), 0);
    ASSERT_EQ(select_station(2), 0);
    EXPECT_TRUE(Accepted(plcA_, 2));
    EXPECT_TRUE(Eventually([&] { return plcC.ClientsConnected() == 0; }));
    EXPECT_TRUE(Eventually([&] { return plcA_.ClientsConnected() == 2; }));
}

TEST_F(LinkTest, APlcRestartCostsNoFailure) {
    uint8_t bytes[4] = {};
    ASSERT_EQ(m_read(0, 4, bytes), 0);
    ASSERT_EQ(select_station(2), 0);
    ASSERT_EQ(m_read(0, 4, bytes), 0);
    // The library still holds the connection the restart cut; the next access on it must reconnect
    // and succeed, which the second accept for each PLC confirms.
    plcA_.Stop();
    ASSERT_TRUE(plcA_.Start());
    ASSERT_EQ(select_station(1), 0);  // keeps the connection: the select does not know
    ASSERT_EQ(m_read(8, 4, bytes), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), plcA_.Peek('M', 0, 8, 4));
    const uint8_t written[] = {1, 2, 3, 4};
    plcB_.Stop();
    ASSERT_TRUE(plcB_.Start());
    ASSERT_EQ(select_station(2), 0);
    ASSERT_EQ(d_field_write(1, 0, 4, const_cast<uint8_t*>(written)), 0);
    EXPECT_EQ(plcB_.Peek('D', 1, 0, 4), std::vector<uint8_t>(written, written + 4));
    EXPECT_TRUE(Accepted(plcA_, 2));
    EXPECT_TRUE(Accepted(plcB_, 2));
    // Also while the link is unloaded: the kept connection is restored by the first access.
    unload_tool();
    plcA_.Stop();
    ASSERT_TRUE(plcA_.Start());
    // One entry: PLC 2 at kSlot.
    const uint8_t list[] = {2, 0, kSlot, 0};
    ASSERT_EQ(load_tool(1, 0, list), 0);
    ASSERT_EQ(m_read(8, 4, bytes), 0);
    EXPECT_TRUE(Accepted(plcA_, 3));
}

TEST_F(LinkTest, APlcThatIsDownFailsWithinTheConnectTimeOut) {
    uint8_t bytes[4] = {};
    const UnlistenedPort down;
    WriteMap(Line(2, plcA_, "connect 200") + "plc 5 = 127.0.0.1:" + std::to_string(down.port()) +
             " connect 200\n");
    ASSERT_EQ(Link({{2}, {5}}), 0);
    ASSERT_EQ(m_read(0, 4, bytes), 0);
    // Position 1 (PLC 2) stays selected, so each access below meets a stopped server and must fail
    // within the bound rather than hang.
    plcA_.Stop();
    for (const auto& access : std::initializer_list<std::function<int()>>{
             [&] { return m_read(0, 4, bytes); },  // reconnect once, then give up
             [&] { return m_read(0, 4, bytes); },  // closed: connect again, in vain
             [&] { return select_station(2); }}) {
        const auto begin = Clock::now();
        EXPECT_EQ(access(), 0x4002);
        EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
    }
    // Once the server is back the failure does not stick: a select and read succeed again.
    ASSERT_TRUE(plcA_.Start());
    ASSERT_EQ(select_station(1), 0);
    ASSERT_EQ(m_read(0, 4, bytes), 0);
}

TEST_F(LinkTest, APlcThatNeverAnswersTimesOut) {
    SilentListener silent;
    WriteMap(Line(2, plcA_) + "plc 6 = 127.0.0.1:" + std::to_string(silent.port()) +
             " connect 200 receive 200\n");
    ASSERT_EQ(Link({{2}, {6}}), 0);
    const auto begin = Clock::now();
    // Selecting position 2 makes the library talk to PLC 6, which never answers; the 200 ms limits
    // must end the call with 0x4002.
    EXPECT_EQ(select_station(2), 0x4002);
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
}

// After a time-out the late answer must never be handed to the next request, nor copied into
// that request's buffer.
TEST_F(LinkTest, ALateAnswerIsNeverTakenForTheNextOne) {
    WriteMap(Line(2, plcA_, "connect 3000 receive 200"));
    ASSERT_EQ(Link({{2}}), 0);
    std::vector<uint8_t> large(400);
    // Opens the connection before the server is told to answer late.
    ASSERT_EQ(m_read(0, 400, large.data()), 0);
    // 800 ms is four times the 200 ms receive time-out, so this read fails while its answer is
    // still coming.
    plcA_.AnswerLate(std::chrono::milliseconds(800));
    const auto begin = Clock::now();
    EXPECT_EQ(m_read(0, 400, large.data()), 0x4002);
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
    plcA_.AnswerLate(std::chrono::milliseconds(0));
    // The late answer is on its way (the server answers one request at a time meanwhile).
    ASSERT_TRUE(Eventually([&] { return plcA_.ReadsUnanswered() == 0; }));

    constexpr size_t kGuard = 64;
    // A 400-byte late answer copied into this 2-byte read would overrun the 64 guard bytes on
    // either side, which stay 0xA5 only if exactly two bytes were written.
    std::vector<uint8_t> buffer(2 * kGuard + 2, 0xA5);
    ASSERT_EQ(d_field_read(1, 10, 2, buffer.data() + kGuard), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + kGuard, buffer.begin() + kGuard + 2),
              plcA_.Peek('D', 1, 10, 2));
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.begin() + kGuard, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(std::all_of(buffer.begin() + kGuard + 2, buffer.end(),
                            [](uint8_t b) { return b == 0xA5; }));
    // The large read works again afterwards and returns the PLC's own markers.
    ASSERT_EQ(m_read(0, 400, large.data()), 0);
    EXPECT_EQ(large, plcA_.Peek('M', 0, 0, 400));
}

TEST_F(LinkTest, TheTraceCarriesWhyACallFailed) {
    std::vector<std::string> lines;
    S7EthernetSetTraceSink(
        [](void* context, const char* line) {
            static_cast<std::vector<std::string>*>(context)->push_back(line);
        },
        &lines);
    uint8_t bytes[2] = {};
    EXPECT_EQ(d_field_read(99, 0, 2, bytes), 0x8500);
    EXPECT_EQ(m_read(0, 2, bytes), 0);
    S7EthernetSetTraceSink(nullptr, nullptr);
    // No sink is set now, so this read adds no line and the list holds exactly two.
    EXPECT_EQ(m_read(0, 2, bytes), 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "w95_s7: d_field_read(99, 0, 2) = 0x8500 [exchange: refused by the PLC "
              "(code 0x000A)]");
    // The expected line is built from the bytes actually read, so it holds for whatever plcA_
    // keeps at markers 0..1.
    char expected[64];
    std::snprintf(expected, sizeof expected, "w95_s7: m_read(0, 2) = 0 [%02X %02X]", bytes[0],
                  bytes[1]);
    EXPECT_EQ(lines[1], expected);

    // Without a sink, ZELMPI_ETHERNET_TRACE=1 (read at load_tool) sends the lines to stderr.
    ::setenv("ZELMPI_ETHERNET_TRACE", "1", 1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Link({{2}}), 0);
    EXPECT_EQ(m_read(0, 2, bytes), 0);
    ::unsetenv("ZELMPI_ETHERNET_TRACE");
    // The variable was read when the previous Link loaded, so the unload inside this Link is still
    // traced, while this load and the read after it are not.
    ASSERT_EQ(Link({{2}}), 0);
    EXPECT_EQ(m_read(0, 2, bytes), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "w95_s7: load_tool(1, 0, [2 0 2 0]) = 0\n" +
                                                            std::string(expected) +
                                                            "\nw95_s7: unload_tool() = 0\n");
}

// The driver's worker unloads and loads the link while other threads select and read.
TEST_F(LinkTest, UnloadAndLoadRaceReads) {
    const std::vector<uint8_t> markersA = plcA_.Peek('M', 0, 0, 16);
    const std::vector<uint8_t> markersB = plcB_.Peek('M', 0, 0, 16);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    readers.reserve(3);
    for (int r = 0; r < 3; ++r) {
        // Readers alternate positions 1 and 2 (r % 2) with no lock against the reloads; 0xFF10 is
        // accepted when a call finds the link unloaded.
        readers.emplace_back([&, r] {
            uint8_t bytes[16];
            while (!stop) {
                const int selected = select_station(1 + r % 2);
                const int rc = m_read(0, 16, bytes);
                // Any other code from a select or a read is counted as wrong.
                if ((selected != 0 && selected != 0xFF10) || (rc != 0 && rc != 0xFF10)) {
                    ++wrong;
                } else if (rc == 0) {
                    const std::vector<uint8_t> got(bytes, bytes + 16);
                    // The markers are never written during the race, so a good read must equal one
                    // PLC's 16 bytes exactly; a mixed or torn answer matches neither.
                    if (got != markersA && got != markersB) ++wrong;
                    ++reads;
                }
            }
        });
    }
    // At least 200 reloads, and more (up to 100000) until the readers have completed 50 good
    // reads, so the race is actually exercised.
    for (int i = 0; i < 200 || (reads < 50 && i < 100000); ++i) {
        unload_tool();
        const uint8_t list[] = {2, 0, kSlot, 0, 3, 0, kSlot, 0};
        ASSERT_EQ(load_tool(2, 0, list), 0);
        std::this_thread::yield();
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(wrong, 0);
    // Reloading the same stations keeps each PLC at one accepted connection throughout.
    EXPECT_TRUE(Accepted(plcA_, 1));
    EXPECT_TRUE(Accepted(plcB_, 1));
}

}  // namespace
}  // namespace ethernet_test
