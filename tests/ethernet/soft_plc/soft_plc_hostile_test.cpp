// Hostile clients against the soft PLC's S7 server while a well-behaved client keeps reading:
// oversized and malformed requests, garbage frames, wrong TSAPs, floods of connections. The
// server answers what a CPU answers or closes the one connection, never more; the reader never
// fails, and no descriptor is left behind.
#include <dirent.h>
#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "raw_s7_client.h"
#include "soft_plc_test_support.h"

namespace {

using plant::Area;
using raw_s7::Bytes;
using raw_s7::ItemAddress;
using raw_s7::RawClient;

constexpr uint8_t kByte = 0x02;
constexpr uint8_t kBit = 0x01;
constexpr uint8_t kDate = 0x0A;
constexpr uint8_t kMarkers = 0x83;
constexpr uint8_t kDataBlock = 0x84;
constexpr uint8_t kTimers = 0x1D;

// PLC 2 in slot 2 with the default 2048 marker bytes and a data block the reader reads.
constexpr const char* kPlant = R"(
plc 2
db 10 600
word DB10.2 1234
)";

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// Waits for a condition, polling, up to the raw client's patience.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = raw_s7::Clock::now() + raw_s7::kPatience;
    while (!condition()) {
        if (raw_s7::Clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// The return code of each item of a read or write answer.
std::vector<uint8_t> ItemCodes(const Bytes& pdu) {
    std::vector<uint8_t> codes;
    s7comm::Pdu decoded;
    if (!s7comm::DecodePdu(pdu, decoded).Ok() || decoded.parameters.empty()) return codes;
    const std::span<const uint8_t> data = decoded.data;
    if (decoded.parameters[0] == 0x05) return Bytes(data.begin(), data.end());  // write var
    size_t at = 0;
    while (at + s7comm::kItemDataHeaderSize <= data.size()) {
        codes.push_back(data[at]);
        const bool bits = data[at + 1] == 0x03 || data[at + 1] == 0x04 || data[at + 1] == 0x05;
        size_t length = static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
        if (bits) length = (length + 7) / 8;
        at += s7comm::kItemDataHeaderSize + length;
        if (at < data.size() && length % 2 != 0) ++at;
    }
    return codes;
}

class HostileClients : public ::testing::Test {
  protected:
    void SetUp() override { Start(softplc_test::FreePorts()); }

    void Start(softplc::ServeOptions options) {
        descriptorsBefore_ = OpenDescriptors();
        options.trace = [this](const std::string& line) {
            std::lock_guard lock(traceMutex_);
            traces_.push_back(line);
        };
        std::string error;
        soft = softplc::SoftPlc::StartText(kPlant, options, error);
        ASSERT_NE(soft, nullptr) << error;
        port = soft->PortOf(2);
        reader_ = std::thread([this] { Read(); });
        ASSERT_TRUE(WaitFor([this] { return reads_.load() > 0 || readerFailures_.load() > 0; }));
    }

    void TearDown() override {
        if (soft == nullptr) return;
        // The reader keeps reading after whatever the test did.
        const int readsSoFar = reads_.load();
        EXPECT_TRUE(WaitFor([&] { return reads_.load() > readsSoFar + 3; }));
        stop_.store(true);
        reader_.join();
        EXPECT_EQ(readerFailures_.load(), 0);
        // Every connection the test made is gone from the server too.
        EXPECT_TRUE(WaitFor([this] { return soft->Connections(2) == 0; }))
            << soft->Connections(2) << " connections left";
        soft.reset();
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore_);
    }

    // What a well-behaved client does the whole time: read the word it knows.
    // Its time-out only bounds a server that stopped answering: a loaded machine (sanitizers,
    // tests in parallel) can hold a good answer longer than snap7's 3 s default.
    void Read() {
        auto client = softplc_test::Client(port, static_cast<int>(raw_s7::kPatience.count()));
        if (softplc_test::Connect(*client) != 0) {
            readerFailures_++;
            return;
        }
        while (!stop_.load()) {
            uint8_t word[2] = {};
            if (client->ReadArea(S7AreaDB, 10, 2, 2, S7WLByte, word) != 0 || word[0] != 0x04 ||
                word[1] != 0xD2) {
                readerFailures_++;
            } else {
                reads_++;
            }
        }
    }

    int Traced(const std::string& part) {
        std::lock_guard lock(traceMutex_);
        int count = 0;
        for (const std::string& line : traces_) count += line.find(part) != std::string::npos;
        return count;
    }

    std::unique_ptr<softplc::SoftPlc> soft;
    int port = 0;

  private:
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reads_{0};
    std::atomic<int> readerFailures_{0};
    int descriptorsBefore_ = 0;
    std::mutex traceMutex_;
    std::vector<std::string> traces_;
};

// A read of DB10.2..3, to show a connection still serves.
Bytes GoodRead(uint16_t reference) {
    return raw_s7::ReadJob(reference, {ItemAddress(kByte, 2, 10, kDataBlock, 2 * 8)});
}

void ExpectStillServes(RawClient& client) {
    const std::optional<Bytes> answer = client.Exchange(GoodRead(99));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(ItemCodes(*answer), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(Bytes(answer->end() - 2, answer->end()), (Bytes{0x04, 0xD2}));
}

std::vector<Bytes> ItemAddresses(size_t count, uint8_t transport, uint16_t length, uint8_t area,
                                 uint16_t db) {
    std::vector<Bytes> addresses;
    for (size_t i = 0; i < count; ++i) {
        addresses.push_back(
            ItemAddress(transport, length, db, area, static_cast<uint32_t>(i * length * 8)));
    }
    return addresses;
}

struct HeaderErrorCase {
    const char* name;
    Bytes job;
    int headerError;
};

// Jobs a CPU refuses as a whole: an answer with the header error, and the connection stays.
TEST_F(HostileClients, OversizedAndUnknownJobsGetAHeaderError) {
    const HeaderErrorCase cases[] = {
        {"one read of 65535 bytes", raw_s7::ReadJob(1, {ItemAddress(kByte, 65535, 0, kMarkers, 0)}),
         0x8500},
        {"20 items of 256 marker bytes, each in range",
         raw_s7::ReadJob(2, std::vector<Bytes>(20, ItemAddress(kByte, 256, 0, kMarkers, 0))),
         0x8500},
        {"items whose answer passes the PDU",
         raw_s7::ReadJob(3, ItemAddresses(19, kByte, 24, kMarkers, 0)), 0x8500},
        {"a write of 21 items",
         raw_s7::WriteJob(4, ItemAddresses(21, kByte, 1, kMarkers, 0),
                          std::vector<Bytes>(21, Bytes{0x55})),
         0x8500},
        {"a read of 21 items", raw_s7::ReadJob(5, ItemAddresses(21, kByte, 1, kMarkers, 0)),
         0x8500},
        {"an item not in S7ANY syntax",
         raw_s7::JobPdu(6, {0x04, 0x01, 0x12, 0x0A, 0xB0, 0x02, 0x00, 0x01, 0x00, 0x0A, 0x84, 0x00,
                            0x00, 0x00}),
         0x8500},
        {"unknown function (request download)", raw_s7::JobPdu(7, {0x1A, 0x00}), 0x8104},
        {"user data (a CPU's diagnostics)",
         Bytes{0x32, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}, 0x8104},
    };
    RawClient client(port);
    ASSERT_TRUE(client.OpenAndSetup());
    for (const HeaderErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> answer = client.Exchange(c.job);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(raw_s7::HeaderErrorOf(*answer), c.headerError);
        ExpectStillServes(client);
    }
    // The refused write wrote nothing.
    uint8_t marker = 0xEE;
    ASSERT_EQ(soft->ReadBytes(2, Area::Markers, 0, 0, 1, &marker), plant::Refusal::None);
    EXPECT_EQ(marker, 0x00);
}

struct ItemCodeCase {
    const char* name;
    Bytes job;
    std::vector<uint8_t> codes;
};

// Items a CPU refuses one by one, with the plant's refusals and the codec's checks.
TEST_F(HostileClients, RefusedItemsGetTheirReturnCodes) {
    const ItemCodeCase cases[] = {
        {"no such data block",
         raw_s7::ReadJob(1, {ItemAddress(kByte, 2, 99, kDataBlock, 0)}),
         {0x0A}},
        {"past the data block's end",
         raw_s7::ReadJob(2, {ItemAddress(kByte, 2, 10, kDataBlock, 599 * 8)}),
         {0x05}},
        {"an area the PLC does not have (timers)",
         raw_s7::ReadJob(3, {ItemAddress(kByte, 1, 0, kTimers, 0)}),
         {0x0A}},
        {"a transport size not carried (date)",
         raw_s7::ReadJob(4, {ItemAddress(kDate, 1, 0, kMarkers, 0)}),
         {0x06}},
        {"a bit item of two bits",
         raw_s7::ReadJob(5, {ItemAddress(kBit, 2, 0, kMarkers, 0)}),
         {0x07}},
        {"a bit number in a byte item",
         raw_s7::ReadJob(6, {ItemAddress(kByte, 1, 0, kMarkers, 8 + 3)}),
         {0x05}},
        {"a good item beside a refused one",
         raw_s7::ReadJob(7, {ItemAddress(kByte, 2, 10, kDataBlock, 2 * 8),
                             ItemAddress(kByte, 1, 11, kDataBlock, 0)}),
         {0xFF, 0x0A}},
        {"a write to no data block",
         raw_s7::WriteJob(8, {ItemAddress(kByte, 1, 99, kDataBlock, 0)}, {{0x01}}),
         {0x0A}},
        {"a write past the markers",
         raw_s7::WriteJob(9, {ItemAddress(kByte, 2, 0, kMarkers, 2047 * 8)}, {{0x01, 0x02}}),
         {0x05}},
        {"a write with less data than its item",
         raw_s7::WriteJob(10, {ItemAddress(kByte, 2, 0, kMarkers, 0)}, {{0x01}}),
         {0x07}},
    };
    RawClient client(port);
    ASSERT_TRUE(client.OpenAndSetup());
    for (const ItemCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> answer = client.Exchange(c.job);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(raw_s7::HeaderErrorOf(*answer), 0);
        EXPECT_EQ(ItemCodes(*answer), c.codes);
    }
    ExpectStillServes(client);
}

struct ClosingCase {
    const char* name;
    bool connectFirst;  // CR, CC and setup before the bytes
    Bytes bytes;
};

// Bytes that are not S7 over ISO-on-TCP: the connection closes without an answer.
TEST_F(HostileClients, GarbageClosesOnlyItsConnection) {
    const Bytes oversized(600, 0x11);
    const ClosingCase cases[] = {
        {"TPKT version 4", false, {0x04, 0x00, 0x00, 0x16, 0x11, 0xE0, 0x00, 0x00}},
        {"TPKT length below a TPDU", false, {0x03, 0x00, 0x00, 0x05, 0x00}},
        {"TPKT length past any frame", false, {0x03, 0x00, 0xFF, 0xFF, 0x02, 0xF0, 0x80}},
        {"data before a connection", false, raw_s7::DataFrame(GoodRead(1), true)},
        {"a connection request of class 4",
         false,
         {0x03, 0x00, 0x00, 0x0B, 0x06, 0xE0, 0x00, 0x00, 0x00, 0x05, 0x40}},
        {"a second connection request", true, raw_s7::ConnectionRequest(raw_s7::kSlot2Tsap)},
        {"a request beyond the agreed PDU", true,
         raw_s7::Fragmented(
             raw_s7::WriteJob(1, {ItemAddress(kByte, 600, 0, kMarkers, 0)}, {oversized}), 200)},
        {"an empty fragment before the last", true, {0x03, 0x00, 0x00, 0x07, 0x02, 0xF0, 0x00}},
        {"protocol id 0x33", true,
         raw_s7::DataFrame(Bytes{0x33, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
                           true)},
        {"lengths past the PDU", true,
         raw_s7::DataFrame(Bytes{0x32, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00},
                           true)},
        {"an answer sent to the server", true,
         raw_s7::DataFrame(
             Bytes{0x32, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true)},
    };
    for (const ClosingCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        if (c.connectFirst) {
            ASSERT_TRUE(client.OpenAndSetup());
        }
        ASSERT_TRUE(client.Send(c.bytes));
        EXPECT_TRUE(client.ClosedByServer());
        EXPECT_FALSE(client.SentMoreBeforeClosing());
    }
    EXPECT_GE(Traced("closed:"), 8);
}

// Requests in many data TPDUs, trickled a byte at a time, and answers in TPDUs of 128 bytes.
TEST_F(HostileClients, FragmentsAreReassembledBothWays) {
    RawClient client(port);
    ASSERT_TRUE(client.OpenAndSetup());
    const Bytes frames = raw_s7::Fragmented(GoodRead(1), 5);
    for (const uint8_t byte : frames) ASSERT_TRUE(client.Send(std::span(&byte, 1)));
    const std::optional<Bytes> answer = client.Pdu();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(Bytes(answer->end() - 2, answer->end()), (Bytes{0x04, 0xD2}));

    Bytes markers(462);
    for (size_t i = 0; i < markers.size(); ++i) markers[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(soft->WriteBytes(2, Area::Markers, 0, 100, 462, markers.data()),
              plant::Refusal::None);
    RawClient small(port);
    ASSERT_EQ(small.Open(raw_s7::kSlot2Tsap, 0x07), s7comm::TpduKind::ConnectionConfirm);
    ASSERT_EQ(small.Setup(), 480);
    const std::optional<Bytes> large =
        small.Exchange(raw_s7::ReadJob(2, {ItemAddress(kByte, 462, 0, kMarkers, 100 * 8)}));
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(Bytes(large->end() - 462, large->end()), markers);
    EXPECT_GE(small.Fragments(), 5);  // the setup answer and four for 480 bytes
}

// A request nearly as long as the PDU, in 67 data TPDUs of 7 bytes, is put together in place
// (a server that moved its write position by the running total would write far past its buffer).
TEST_F(HostileClients, ARequestInManySmallDataTpdusIsServed) {
    RawClient client(port);
    ASSERT_TRUE(client.OpenAndSetup());
    Bytes markers(440);
    for (size_t i = 0; i < markers.size(); ++i) markers[i] = static_cast<uint8_t>(i * 5 + 1);
    const Bytes job = raw_s7::WriteJob(1, {ItemAddress(kByte, 440, 0, kMarkers, 0)}, {markers});
    ASSERT_TRUE(client.Send(raw_s7::Fragmented(job, 7)));
    const std::optional<Bytes> answer = client.Pdu();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(ItemCodes(*answer), std::vector<uint8_t>{0xFF});
    Bytes written(markers.size());
    ASSERT_EQ(soft->ReadBytes(2, Area::Markers, 0, 0, 440, written.data()), plant::Refusal::None);
    EXPECT_EQ(written, markers);
    ExpectStillServes(client);
}

// A client that sends its next requests before the answers (more than one receive holds): each
// is answered in turn, none lost or answered twice.
TEST_F(HostileClients, RequestsSentTogetherAreAnsweredInTurn) {
    RawClient client(port);
    ASSERT_TRUE(client.OpenAndSetup());
    constexpr uint16_t kRequests = 60;
    Bytes together;
    for (uint16_t reference = 1; reference <= kRequests; ++reference) {
        const Bytes frame = raw_s7::DataFrame(GoodRead(reference), true);
        together.insert(together.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(client.Send(together));
    for (uint16_t reference = 1; reference <= kRequests; ++reference) {
        const std::optional<Bytes> answer = client.Pdu();
        ASSERT_TRUE(answer.has_value()) << reference;
        s7comm::Pdu decoded;
        ASSERT_TRUE(s7comm::DecodePdu(*answer, decoded).Ok()) << reference;
        EXPECT_EQ(decoded.header.pduReference, reference);
        EXPECT_EQ(Bytes(answer->end() - 2, answer->end()), (Bytes{0x04, 0xD2}));
    }
    ExpectStillServes(client);
}

struct PduCase {
    uint16_t asked;
    uint16_t agreed;
};

TEST_F(HostileClients, PduAgreedBetween240And480) {
    const PduCase cases[] = {{960, 480}, {480, 480}, {300, 300}, {240, 240}, {100, 240}, {0, 480}};
    for (const PduCase& c : cases) {
        SCOPED_TRACE(c.asked);
        RawClient client(port);
        ASSERT_EQ(client.Open(), s7comm::TpduKind::ConnectionConfirm);
        Bytes frame(64);
        frame.resize(s7comm::EncodeSetupRequest(frame, 1, {1, 1, c.asked}));
        ASSERT_TRUE(client.Send(frame));
        const std::optional<Bytes> answer = client.Pdu();
        ASSERT_TRUE(answer.has_value());
        s7comm::SetupParameters agreed;
        ASSERT_TRUE(s7comm::DecodeSetupAnswer(*answer, 1, {1, 1, 0xFFFF}, agreed).Ok());
        EXPECT_EQ(agreed.pduSize, c.agreed);
    }
    // No read before the PDU is agreed.
    RawClient early(port);
    ASSERT_EQ(early.Open(), s7comm::TpduKind::ConnectionConfirm);
    const std::optional<Bytes> refused = early.Exchange(GoodRead(1));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(raw_s7::HeaderErrorOf(*refused), 0x8500);
}

struct TsapCase {
    const char* name;
    uint16_t tsap;
    bool accepted;
};

// Like a CPU: only rack 0 and the PLC's slot, over a PG, OP or basic connection.
TEST_F(HostileClients, OnlyTheTsapOfItsRackAndSlotIsAccepted) {
    const TsapCase cases[] = {
        {"PG, rack 0, slot 2", 0x0102, true},
        {"OP, rack 0, slot 2", 0x0202, true},
        {"basic, rack 0, slot 2", 0x0302, true},
        {"slot 3", 0x0103, false},
        {"rack 1", 0x0122, false},
        {"connection type 0x10", 0x1002, false},
        {"connection type 0", 0x0002, false},
    };
    for (const TsapCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        const auto answer = client.Open(c.tsap);
        ASSERT_TRUE(answer.has_value());
        if (c.accepted) {
            EXPECT_EQ(*answer, s7comm::TpduKind::ConnectionConfirm);
            EXPECT_NE(client.Setup(), 0);
        } else {
            EXPECT_EQ(*answer, s7comm::TpduKind::DisconnectRequest);
            EXPECT_TRUE(client.ClosedByServer());
        }
    }
    EXPECT_EQ(Traced("(TSAP 0103) refused"), 1);
    // snap7's client sees the refusal as a failed connect.
    auto wrongSlot = softplc_test::Client(port);
    EXPECT_NE(wrongSlot->ConnectTo("127.0.0.1", 0, 3), 0);
}

// A listener that touches a connection its worker already let go of is caught nearly every
// time by a few hundred clients; a thousand caught it in every run tried.
TEST_F(HostileClients, ConnectAndResetClientsLeaveNothingBehind) {
    for (int i = 0; i < 1000; ++i) {
        RawClient client(port);
        ASSERT_TRUE(client.Connected());
        if (i % 3 == 1) client.Send(raw_s7::ConnectionRequest(raw_s7::kSlot2Tsap));
        if (i % 3 == 2) {
            ASSERT_TRUE(client.OpenAndSetup());
        }
        client.Reset();
    }
    EXPECT_TRUE(WaitFor([this] { return soft->Connections(2) == 1; }));
}

// More than an fd_set holds: the server keeps its 64 and closes the rest at once.
TEST_F(HostileClients, ConnectionsBeyondTheCapAreClosedAtOnce) {
#if defined(__SANITIZE_THREAD__)
    // 1100 sockets and their traces outrun ThreadSanitizer's pace; the other builds run it.
    GTEST_SKIP() << "not under ThreadSanitizer";
#endif
    constexpr int kClients = 1100;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 2 * kClients + 256) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * kClients + 256);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    if (limit.rlim_cur < 2 * kClients + 256) GTEST_SKIP() << "not enough descriptors";
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(clients.back()->Connected()) << i;
    }
    // The reader holds one of the 64.
    EXPECT_TRUE(WaitFor([this] { return Traced("64 connections open") == kClients - 63; }));
    EXPECT_EQ(soft->Connections(2), 64);
    // One of those kept is served as well as the reader.
    int served = 0;
    for (auto& client : clients) {
        if (client->OpenAndSetup()) {
            ExpectStillServes(*client);
            ++served;
            break;
        }
    }
    EXPECT_EQ(served, 1);
    clients.clear();
    EXPECT_TRUE(WaitFor([this] { return soft->Connections(2) == 1; }));
    RawClient late(port);
    ASSERT_TRUE(late.OpenAndSetup());
    ExpectStillServes(late);
}

// A soft PLC of kPlant whose trace lines the test reads.
struct TracedSoftPlc {
    explicit TracedSoftPlc(softplc::ServeOptions options) {
        options.trace = [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
        std::string error;
        soft = softplc::SoftPlc::StartText(kPlant, options, error);
        EXPECT_NE(soft, nullptr) << error;
    }
    int Traced(const std::string& part) {
        std::lock_guard lock(mutex);
        int count = 0;
        for (const std::string& line : lines) count += line.find(part) != std::string::npos;
        return count;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    std::unique_ptr<softplc::SoftPlc> soft;
};

TEST(SoftPlcServer, IdleConnectionsAreClosedAfterTheTimeOut) {
    softplc::ServeOptions options = softplc_test::FreePorts();
    options.idleTimeoutMs = 100;
    TracedSoftPlc plc(options);
    ASSERT_NE(plc.soft, nullptr);
    RawClient silent(plc.soft->PortOf(2));  // not even a connection request
    RawClient served(plc.soft->PortOf(2));
    ASSERT_TRUE(served.OpenAndSetup());
    ExpectStillServes(served);
    EXPECT_TRUE(silent.ClosedByServer());
    EXPECT_TRUE(served.ClosedByServer());
    EXPECT_TRUE(WaitFor([&] { return plc.soft->Connections(2) == 0; }));
    EXPECT_EQ(plc.Traced("closed: idle past the time-out"), 2);
}

// A held answer holds back neither the other connections nor their connecting.
TEST(SoftPlcServer, AnswerDelayHoldsBackOnlyItsOwnAnswer) {
    softplc::ServeOptions options = softplc_test::FreePorts();
    options.answerDelayMs = 1500;
    TracedSoftPlc plc(options);
    ASSERT_NE(plc.soft, nullptr);
    RawClient slow(plc.soft->PortOf(2));
    ASSERT_TRUE(slow.OpenAndSetup());  // connection and setup are answered at once
    ASSERT_TRUE(slow.Send(raw_s7::DataFrame(GoodRead(1), true)));
    RawClient other(plc.soft->PortOf(2));
    ASSERT_TRUE(other.OpenAndSetup());
    EXPECT_FALSE(slow.Readable());  // still held back while the other connected
    const std::optional<Bytes> answer = slow.Pdu();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(Bytes(answer->end() - 2, answer->end()), (Bytes{0x04, 0xD2}));
    EXPECT_EQ(plc.soft->Requests(2), 1U);
}

// How tests and zelhost tell how many requests reached the PLC.
TEST(SoftPlcRequests, ReadAndWriteJobsAreCounted) {
    std::string error;
    auto soft = softplc::SoftPlc::StartText(kPlant, softplc_test::FreePorts(), error);
    ASSERT_NE(soft, nullptr) << error;
    RawClient client(soft->PortOf(2));
    ASSERT_TRUE(client.OpenAndSetup());
    struct Step {
        Bytes job;
        uint64_t counted;  // after it
    };
    const Step steps[] = {
        {GoodRead(1), 1},
        {raw_s7::ReadJob(2, {ItemAddress(kByte, 2, 99, kDataBlock, 0)}), 2},  // refused item
        {raw_s7::WriteJob(3, {ItemAddress(kByte, 1, 0, kMarkers, 0)}, {{1}}), 3},
        {raw_s7::ReadJob(4, {ItemAddress(kByte, 65535, 0, kMarkers, 0)}), 4},  // too large
        {raw_s7::JobPdu(5, {0x1A, 0x00}), 4},                                  // not a read
        {raw_s7::ReadJob(6, ItemAddresses(21, kByte, 1, kMarkers, 0)), 4},     // not decoded
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(client.Exchange(step.job).has_value());
        EXPECT_EQ(soft->Requests(2), step.counted);
    }
    EXPECT_EQ(soft->Requests(7), 0U);
}

}  // namespace
