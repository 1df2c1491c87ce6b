// The soft PLC through a real S7 client (snap7's) on loopback: areas, refusals, animation, the
// one plant behind several ports, stop and restart, outages and a frozen PLC.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "soft_plc_test_support.h"

namespace {

using plant::Area;
using softplc_test::Client;
using softplc_test::Connect;
using softplc_test::StartSoftPlc;

using Bytes = std::vector<uint8_t>;

// Each test gets a soft PLC freshly started from kPlant with PLCs 2, 3 and 4 on ports the system
// chose. StartSoftPlc freezes the plant clock at 0 before the test body runs.
class SoftPlcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        soft = StartSoftPlc();
        // The ASSERT ends the test when the start failed, so no later use of soft meets a null
        // pointer.
        ASSERT_NE(soft, nullptr);
    }

    // A connected client of the PLC.
    std::unique_ptr<TSnap7MicroClient> Connected(int plc, int recvTimeoutMs = 3000) {
        // An ASSERT cannot be used in a function that returns a value, so a failed connect is only
        // reported here. The client is returned anyway, and every later call on it fails.
        auto client = Client(soft->PortOf(plc), recvTimeoutMs);
        EXPECT_EQ(Connect(*client), 0) << "PLC " << plc;
        return client;
    }

    // Reads the plant's memory directly, past the S7 server, to see what a client write really
    // stored. The buffer is zero-filled, so a refused read reports its refusal and then fails the
    // comparison.
    Bytes Plant(int plc, Area area, int db, int start, int count) {
        Bytes bytes(static_cast<size_t>(count));
        EXPECT_EQ(soft->ReadBytes(plc, area, db, start, count, bytes.data()), plant::Refusal::None);
        return bytes;
    }

    std::unique_ptr<softplc::SoftPlc> soft;
};

// One area named both ways, by snap7's area code and by the plant's Area. before holds the bytes
// that kPlant puts at start, most significant byte first: the word 1234 at DB10.2 gives 0x04,
// 0xD2.
struct AreaCase {
    const char* name;
    int s7Area;
    Area area;
    int db;
    int start;
    Bytes before;  // as the plant file has it
};

const AreaCase kAreas[] = {
    {"data block word", S7AreaDB, Area::DataBlock, 10, 2, {0x04, 0xD2}},
    {"data block real", S7AreaDB, Area::DataBlock, 10, 14, {0x40, 0x50, 0x00, 0x00}},
    {"inputs", S7AreaPE, Area::Inputs, 0, 0, {0x05}},
    {"outputs", S7AreaPA, Area::Outputs, 0, 4, {0x01}},
    {"markers", S7AreaMK, Area::Markers, 0, 10, {0x08}},
};

// Each case reads the plant file's bytes, writes new ones, then checks through Plant that they
// landed at the same address. The cases use separate addresses (DB10.2, DB10.14, I0, Q4, M10), so
// one case's write never changes what a later case reads.
TEST_F(SoftPlcTest, EveryAreaReadAndWrittenThroughThePlant) {
    auto client = Connected(2);
    for (const AreaCase& c : kAreas) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.before.size());
        Bytes read(c.before.size());
        ASSERT_EQ(client->ReadArea(c.s7Area, c.db, c.start, count, S7WLByte, read.data()), 0);
        EXPECT_EQ(read, c.before);

        Bytes written(c.before.size());
        // Byte i gets 0xA0 + i, so the four-byte real case writes A0 A1 A2 A3, which differs from
        // its before bytes.
        for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(0xA0 + i);
        ASSERT_EQ(client->WriteArea(c.s7Area, c.db, c.start, count, S7WLByte, written.data()), 0);
        EXPECT_EQ(Plant(2, c.area, c.db, c.start, count), written);
    }
}

// The count is in elements of the word length. One S7WLReal element reads the 4 bytes at DB10.14.
// Two S7WLWord elements write 4 bytes, to DB10.30 through DB10.33, in the order they were sent.
TEST_F(SoftPlcTest, WordLengthsCountElementsNotBytes) {
    auto client = Connected(2);
    std::array<uint8_t, 4> real{};
    ASSERT_EQ(client->ReadArea(S7AreaDB, 10, 14, 1, S7WLReal, real.data()), 0);
    EXPECT_EQ(Bytes(real.begin(), real.end()), (Bytes{0x40, 0x50, 0x00, 0x00}));
    const std::array<uint8_t, 4> words{0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(client->WriteArea(S7AreaDB, 10, 30, 2, S7WLWord, const_cast<uint8_t*>(words.data())),
              0);
    EXPECT_EQ(Plant(2, Area::DataBlock, 10, 30, 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
}

// A bit address is byte * 8 + bit, so M10.3 is 83. M10 starts at 0x08, so bit 3 reads 1 and bit 2
// reads 0. Setting bit 0 gives 0x09, and clearing bit 3 then gives 0x01: the other bits of the
// byte stay as they were.
TEST_F(SoftPlcTest, BitsReadAndWrittenInTheirByte) {
    auto client = Connected(2);
    uint8_t bit = 0;
    ASSERT_EQ(client->ReadArea(S7AreaMK, 0, 10 * 8 + 3, 1, S7WLBit, &bit), 0);
    EXPECT_EQ(bit, 1);
    ASSERT_EQ(client->ReadArea(S7AreaMK, 0, 10 * 8 + 2, 1, S7WLBit, &bit), 0);
    EXPECT_EQ(bit, 0);

    bit = 1;
    ASSERT_EQ(client->WriteArea(S7AreaMK, 0, 10 * 8 + 0, 1, S7WLBit, &bit), 0);
    EXPECT_EQ(Plant(2, Area::Markers, 0, 10, 1), Bytes{0x09});
    bit = 0;
    ASSERT_EQ(client->WriteArea(S7AreaMK, 0, 10 * 8 + 3, 1, S7WLBit, &bit), 0);
    EXPECT_EQ(Plant(2, Area::Markers, 0, 10, 1), Bytes{0x01});
}

struct RefusalCase {
    const char* name;
    int s7Area;
    int db;
    int start;
    int count;
    int error;
};

// Every range case ends one element past its area as kPlant sizes it: DB10 has 40 bytes (39 + 2 =
// 41), inputs 16 (start 16), outputs 16 (15 + 2 = 17) and markers 32 (31 + 2 = 33). DB20 exists,
// but only in PLC 3, so PLC 2 treats it like the missing DB99.
const RefusalCase kRefusals[] = {
    {"no such data block", S7AreaDB, 99, 0, 2, errCliItemNotAvailable},
    {"data block of another PLC", S7AreaDB, 20, 0, 2, errCliItemNotAvailable},
    {"past the data block's end", S7AreaDB, 10, 39, 2, errCliAddressOutOfRange},
    {"past the inputs", S7AreaPE, 0, 16, 1, errCliAddressOutOfRange},
    {"past the outputs", S7AreaPA, 0, 15, 2, errCliAddressOutOfRange},
    {"past the markers", S7AreaMK, 0, 31, 2, errCliAddressOutOfRange},
};

// The read and the write of each case must both return the case's error. The four-byte buffer is
// large enough for every count in the table.
TEST_F(SoftPlcTest, RefusalsAreTheS7ErrorsOfAPlc) {
    auto client = Connected(2);
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 4> bytes{0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(client->ReadArea(c.s7Area, c.db, c.start, c.count, S7WLByte, bytes.data()),
                  c.error);
        EXPECT_EQ(client->WriteArea(c.s7Area, c.db, c.start, c.count, S7WLByte, bytes.data()),
                  c.error);
    }
    // The connection stays usable after a refusal.
    uint8_t input = 0;
    EXPECT_EQ(client->ReadArea(S7AreaPE, 0, 0, 1, S7WLByte, &input), 0);
    EXPECT_EQ(input, 0x05);
}

// Each moment freezes the plant clock and then reads DB10.20 through DB10.27 in one request. The
// counter is in bytes 0–1 and the ramp in bytes 4–7; bytes 2–3 are skipped. The counter keeps
// climbing: 70000 ms gives 70 = 0x46. The ramp repeats every 20 s, so 70000 ms falls 10000 ms into
// a period, its peak, and reads 100.0 again.
TEST_F(SoftPlcTest, AnimatedValuesFollowThePlantClockAtEachRead) {
    auto client = Connected(2);
    struct Moment {
        long long ms;
        Bytes counter;  // word DB10.20, +1 a second
        Bytes ramp;     // real DB10.24, 0 -> 100 -> 0 in 20 s
    };
    const Moment moments[] = {
        {0, {0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
        {5500, {0x00, 0x05}, {0x42, 0x5C, 0x00, 0x00}},   // 55.0
        {10000, {0x00, 0x0A}, {0x42, 0xC8, 0x00, 0x00}},  // 100.0
        {70000, {0x00, 0x46}, {0x42, 0xC8, 0x00, 0x00}},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.ms);
        soft->FreezeClock(m.ms);
        std::array<uint8_t, 8> bytes{};
        ASSERT_EQ(client->ReadArea(S7AreaDB, 10, 20, 8, S7WLByte, bytes.data()), 0);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), m.counter);
        EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), m.ramp);
    }
}

// The plant writes I7 before any client is connected, and the client then reads that value over
// S7.
TEST_F(SoftPlcTest, ThePlantsWritesReachTheClient) {
    const Bytes field{0x5A};
    ASSERT_EQ(soft->WriteBytes(2, Area::Inputs, 0, 7, 1, field.data()), plant::Refusal::None);
    auto client = Connected(2);
    uint8_t input = 0;
    ASSERT_EQ(client->ReadArea(S7AreaPE, 0, 7, 1, S7WLByte, &input), 0);
    EXPECT_EQ(input, 0x5A);
}

// Plcs() lists PLCs 2, 3 and 4 in that order, each running on a port different from the others.
// They are served from one plant, but each PLC has its own memory. PLC 2 has no DB20, and a write
// to PLC 3's M10 leaves PLC 2's M10 at its file value 0x08.
TEST_F(SoftPlcTest, EachPlcOnItsOwnPortWithItsOwnMemory) {
    const std::vector<softplc::ServedPlc> plcs = soft->Plcs();
    ASSERT_EQ(plcs.size(), 3U);
    for (size_t i = 0; i < plcs.size(); ++i) {
        EXPECT_EQ(plcs[i].plc, static_cast<int>(i) + 2);
        EXPECT_GT(plcs[i].port, 0);
        EXPECT_TRUE(plcs[i].running);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(plcs[i].port, plcs[j].port);
    }

    auto second = Connected(2);
    auto third = Connected(3);
    std::array<uint8_t, 2> word{};
    ASSERT_EQ(third->ReadArea(S7AreaDB, 20, 2, 2, S7WLByte, word.data()), 0);
    EXPECT_EQ(Bytes(word.begin(), word.end()), (Bytes{0x01, 0xF4}));
    EXPECT_EQ(second->ReadArea(S7AreaDB, 20, 2, 2, S7WLByte, word.data()), errCliItemNotAvailable);

    uint8_t marker = 0x42;
    ASSERT_EQ(third->WriteArea(S7AreaMK, 0, 10, 1, S7WLByte, &marker), 0);
    EXPECT_EQ(Plant(3, Area::Markers, 0, 10, 1), Bytes{0x42});
    EXPECT_EQ(Plant(2, Area::Markers, 0, 10, 1), Bytes{0x08});
}

// Clients of several PLCs and the plant's own accesses at the same time, all on the one plant.
TEST_F(SoftPlcTest, ClientsOfSeveralPlcsAtOnceShareThePlant) {
    // Two client threads and the test thread run at once, each client on its own PLC's M20. A
    // read-back that differed would show one PLC's write reaching the other. An ASSERT inside the
    // lambda only returns from the lambda, so a failing round ends that thread early and the final
    // checks fail.
    constexpr int kRounds = 50;
    auto writeAndRead = [this](int plc, uint8_t base) {
        auto client = Connected(plc);
        for (int i = 0; i < kRounds; ++i) {
            uint8_t value = static_cast<uint8_t>(base + i);
            ASSERT_EQ(client->WriteArea(S7AreaMK, 0, 20, 1, S7WLByte, &value), 0);
            uint8_t back = 0;
            ASSERT_EQ(client->ReadArea(S7AreaMK, 0, 20, 1, S7WLByte, &back), 0);
            ASSERT_EQ(back, value);
        }
    };
    // The bases keep the two PLCs' values apart in every round: 0–49 on PLC 2 and 128–177 on PLC
    // 3.
    std::thread second(writeAndRead, 2, 0x00);
    std::thread third(writeAndRead, 3, 0x80);
    for (int i = 0; i < kRounds; ++i) {
        const uint8_t field = static_cast<uint8_t>(i);
        // The plant's own writes go to I9, an address no client checks, so they run alongside the
        // clients without changing what the clients expect.
        ASSERT_EQ(soft->WriteBytes(2, Area::Inputs, 0, 9, 1, &field), plant::Refusal::None);
    }
    second.join();
    third.join();
    // After 50 rounds the last values are 49 on PLC 2 and 0x80 + 49 on PLC 3.
    EXPECT_EQ(Plant(2, Area::Markers, 0, 20, 1), Bytes{kRounds - 1});
    EXPECT_EQ(Plant(3, Area::Markers, 0, 20, 1), Bytes{0x80 + kRounds - 1});
}

// The map holds a header line, then one line per served PLC in order 2, 3, 4, each with its actual
// port. PortOf gives -1 for a PLC that is not served.
TEST_F(SoftPlcTest, StationMapNamesEveryServedPlc) {
    std::string expected = "# soft PLC on 127.0.0.1: one line per PLC it serves\n";
    for (const int plc : {2, 3, 4}) {
        expected += "plc " + std::to_string(plc) +
                    " = 127.0.0.1:" + std::to_string(soft->PortOf(plc)) +
                    " rack 0 type PG connect 1000 receive 2000\n";
    }
    EXPECT_EQ(soft->StationMapText(), expected);
    EXPECT_EQ(soft->PortOf(5), -1);
}

TEST_F(SoftPlcTest, StoppedPlcDropsItsClientsAndComesBackOnItsPort) {
    const int port = soft->PortOf(2);
    auto client = Connected(2);
    uint8_t byte = 0;
    ASSERT_EQ(client->ReadArea(S7AreaPE, 0, 0, 1, S7WLByte, &byte), 0);

    std::string error;
    ASSERT_TRUE(soft->StopPlc(2, error)) << error;
    // Plcs()[0] is PLC 2, since the list is ordered by PLC number.
    EXPECT_FALSE(soft->Plcs()[0].running);
    EXPECT_NE(client->ReadArea(S7AreaPE, 0, 0, 1, S7WLByte, &byte), 0);
    auto refused = Client(port);
    EXPECT_NE(Connect(*refused), 0);
    // The other PLCs keep serving.
    auto third = Connected(3);
    EXPECT_EQ(third->ReadArea(S7AreaDB, 20, 2, 1, S7WLByte, &byte), 0);

    ASSERT_TRUE(soft->RestartPlc(2, error)) << error;
    EXPECT_EQ(soft->PortOf(2), port);
    // The stop dropped the old connection, so the client must disconnect before it can connect
    // again on the same port.
    client->Disconnect();
    ASSERT_EQ(Connect(*client), 0);
    ASSERT_EQ(client->ReadArea(S7AreaPE, 0, 0, 1, S7WLByte, &byte), 0);
    EXPECT_EQ(byte, 0x05);

    EXPECT_FALSE(soft->StopPlc(9, error));
    EXPECT_EQ(error, "PLC 9 is not served");
}

// PLC 4 has an outage from 1000 to 2000 ms. At clock 0 it still answers, and the plant then writes
// DB1.1 = 0x31.
TEST_F(SoftPlcTest, PlcInAnOutageClosesConnectionsAndRefusesNewOnes) {
    auto client = Connected(4);
    uint8_t byte = 0;
    ASSERT_EQ(client->ReadArea(S7AreaDB, 1, 0, 1, S7WLByte, &byte), 0);
    const uint8_t written = 0x31;
    ASSERT_EQ(soft->WriteBytes(4, Area::DataBlock, 1, 1, 1, &written), plant::Refusal::None);

    // Clock 1500 lies inside the outage.
    soft->FreezeClock(1500);
    // The request is never answered: the connection is closed under it.
    const int dropped = client->ReadArea(S7AreaDB, 1, 0, 1, S7WLByte, &byte);
    EXPECT_NE(dropped, 0);
    // The failure is a dropped connection, not an S7 refusal such as item not available.
    EXPECT_NE(dropped, errCliItemNotAvailable);
    client->Disconnect();
    EXPECT_NE(Connect(*client), 0);
    // The plant keeps the PLC's memory through the outage; the others answer.
    EXPECT_EQ(Plant(4, Area::DataBlock, 1, 0, 2), (Bytes{0x77, 0x31}));
    auto second = Connected(2);

    // At clock 2000, the outage's end value, the PLC already accepts connections again. It still
    // holds 0x77 from the file and 0x31 from the plant.
    soft->FreezeClock(2000);
    client->Disconnect();
    ASSERT_EQ(Connect(*client), 0);
    std::array<uint8_t, 2> bytes{};
    ASSERT_EQ(client->ReadArea(S7AreaDB, 1, 0, 2, S7WLByte, bytes.data()), 0);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{0x77, 0x31}));
}

// This test needs its own plant, in which the line "answering no" makes PLC 5 refuse connections.
TEST(SoftPlcAnswering, PlcThatDoesNotAnswerAcceptsNoConnection) {
    auto soft = StartSoftPlc("plc 5\nanswering no\n");
    ASSERT_NE(soft, nullptr);
    auto client = Client(soft->PortOf(5));
    EXPECT_NE(Connect(*client), 0);
}

// The receive timeout of 300 ms keeps the unanswered read short. After unfreezing, the PLC serves
// again once the client reconnects.
TEST_F(SoftPlcTest, FrozenPlcAcceptsButNeverAnswers) {
    auto client = Connected(2, 300);
    ASSERT_TRUE(soft->FreezePlc(2, true));
    uint8_t byte = 0;
    // The mask keeps the low 16 bits of snap7's error code, where the socket's timeout error is
    // expected.
    EXPECT_EQ(client->ReadArea(S7AreaPE, 0, 0, 1, S7WLByte, &byte) & 0xFFFF, WSAETIMEDOUT);
    auto late = Client(soft->PortOf(2), 300);
    EXPECT_NE(Connect(*late), 0);

    ASSERT_TRUE(soft->FreezePlc(2, false));
    client->Disconnect();
    ASSERT_EQ(Connect(*client), 0);
    EXPECT_EQ(client->ReadArea(S7AreaPE, 0, 0, 1, S7WLByte, &byte), 0);
}

// ports pins chosen PLCs to given ports. error is only a prefix, because the message for a port in
// use goes on to name the port.
struct StartFailure {
    const char* name;
    const char* plant;
    std::map<int, int> ports;
    std::string error;  // the start of the message
};

// The port of PLC 2 of an already running soft PLC is taken, and 70000 lies above the largest TCP
// port, 65535. A start that fails returns null and explains itself in error.
TEST(SoftPlcStart, RefusesWhatItCannotServe) {
    // A port that is taken: the first PLC of a soft PLC already running.
    auto running = StartSoftPlc();
    ASSERT_NE(running, nullptr);
    const int taken = running->PortOf(2);
    const StartFailure failures[] = {
        {"faulty plant file", "plc 2\nword DB1.0 1\n", {}, "line 2: data block 1"},
        {"no PLC", "# nothing\n", {}, "the plant describes no PLC to serve"},
        {"port in use", "plc 2\n", {{2, taken}}, "PLC 2: cannot listen on 127.0.0.1:"},
        {"no such port", "plc 2\n", {{2, 70000}}, "PLC 2: no port 70000"},
    };
    for (const StartFailure& f : failures) {
        SCOPED_TRACE(f.name);
        // FreePorts sets a base of 0, so a PLC left out of ports still gets a port from the
        // system.
        softplc::ServeOptions options = softplc_test::FreePorts();
        options.ports = f.ports;
        std::string error;
        EXPECT_EQ(softplc::SoftPlc::StartText(f.plant, options, error), nullptr);
        EXPECT_EQ(error.substr(0, f.error.size()), f.error) << error;
    }
    std::string error;
    EXPECT_EQ(softplc::SoftPlc::StartFile("/nonexistent/plant.sim", {}, error), nullptr);
    EXPECT_EQ(error, "cannot open /nonexistent/plant.sim");
}

// options.plcs limits the start to the listed PLCs of the plant. Naming a PLC the plant lacks
// makes the whole start fail.
TEST(SoftPlcStart, ServesTheChosenPlcsOfThePlantOnTheirNamedPorts) {
    softplc::ServeOptions options = softplc_test::FreePorts();
    options.plcs = {3};
    std::string error;
    auto soft = softplc::SoftPlc::StartText(softplc_test::kPlant, options, error);
    ASSERT_NE(soft, nullptr) << error;
    ASSERT_EQ(soft->Plcs().size(), 1U);
    EXPECT_EQ(soft->Plcs()[0].plc, 3);

    options.plcs = {7};
    EXPECT_EQ(softplc::SoftPlc::StartText(softplc_test::kPlant, options, error), nullptr);
    EXPECT_EQ(error, "the plant has no PLC 7");
}

// The waiter is blocked before Shutdown is called, so the wake-up itself is what ends its wait
// (a Shutdown before the wait would pass by the predicate alone).
TEST(SoftPlcShutdown, ShutdownWakesAThreadBlockedInTheWait) {
    auto soft = StartSoftPlc();
    ASSERT_NE(soft, nullptr);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        soft->WaitForShutdown();
        returned = true;
    });
    // Polls the condition every millisecond for up to 30 s, and returns false if it never holds.
    const auto Within = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    // ShutdownWaiters counts the threads that are blocked inside WaitForShutdown.
    const bool blocked = Within([&] { return soft->ShutdownWaiters() == 1; });
    EXPECT_TRUE(blocked) << "the waiter never blocked in WaitForShutdown";
    EXPECT_FALSE(returned.load()) << "WaitForShutdown returned before any Shutdown";
    soft->Shutdown();
    if (!Within([&] { return returned.load(); })) {
        // A waiter that missed its wake-up cannot be joined: say so and end the program.
        ADD_FAILURE() << "Shutdown did not wake the waiting thread within 30 s";
        // std::_Exit skips stdio's own flushing, so stdout is flushed first to keep gtest's
        // failure output.
        std::fflush(stdout);
        std::_Exit(1);
    }
    waiter.join();
    EXPECT_EQ(soft->ShutdownWaiters(), 0);
    // After Shutdown has run, the wait must return at once; if it did not, the test would hang
    // here.
    soft->WaitForShutdown();  // after the Shutdown, at once
}

}  // namespace
