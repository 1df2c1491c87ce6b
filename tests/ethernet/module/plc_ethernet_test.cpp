// The module over TCP: tags defined, read and written through ZelMain, reaching soft PLCs on
// loopback through the Ethernet PLC library, with the soft PLCs' memory checked directly.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "e2e_host.h"
#include "ethernet_module.h"
#include "soft_plc/soft_plc.h"

namespace e2e {
namespace {

using Bytes = std::vector<uint8_t>;
using plant::Area;

// The host type given to plain tags that have no HOST_TYPE_ constant of their own.
constexpr int32_t kOrdinary = 1;
constexpr int kPlcCount = 15;

// PLCs 1..15; PLC 2 has every area and room for every kind of tag.
std::string PlantText() {
    std::string text;
    for (int plc = 1; plc <= kPlcCount; ++plc) {
        text += "plc " + std::to_string(plc) + "\n";
        // Only PLC 2 has inputs, outputs, markers and a 200-byte DB 10. The other PLCs have an
        // 8-byte DB 10, enough for the words at bytes 0..3 used by the fifteen-station test.
        text += plc == 2 ? " inputs 16\n outputs 16\n markers 32\n db 10 200\n" : " db 10 8\n";
    }
    return text;
}

class EthernetModule : public ::testing::Test {
  protected:
    // Runs once for all tests: the module is loaded, the soft PLCs start on ports the system
    // picks, a station map is written from those ports, and ZELMPI_STATIONS points at it before
    // any Host initialises the driver.
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(ethernet_module::LoadModule(error)) << error;
        softplc::ServeOptions options;
        options.basePort = 0;  // ports the system chooses: tests run side by side
        soft_ = softplc::SoftPlc::StartText(PlantText(), options, error).release();
        ASSERT_NE(soft_, nullptr) << error;
        map_ = std::make_unique<ethernet_module::TempFile>("stations.txt", soft_->StationMapText());
        ASSERT_EQ(::setenv("ZELMPI_STATIONS", map_->path().c_str(), 1), 0);
    }
    // The soft PLCs serve until the process ends, as the module's worker threads keep their
    // connections to the end.
    static void TearDownTestSuite() { map_.reset(); }

    void SetUp() override {
        // If the suite setup failed an assertion, soft_ stays null and every test is skipped
        // rather than dereferencing it.
        if (soft_ == nullptr) GTEST_SKIP() << "no soft PLC";
    }

    // Reads the soft PLC's memory directly, without going through the module, so a test can check
    // what a write really stored.
    static Bytes PlcBytes(int plc, Area area, int db, int start, int count) {
        Bytes bytes(static_cast<size_t>(count));
        EXPECT_EQ(soft_->ReadBytes(plc, area, db, start, count, bytes.data()),
                  plant::Refusal::None);
        return bytes;
    }

    static softplc::SoftPlc* soft_;
    static std::unique_ptr<ethernet_module::TempFile> map_;
};

softplc::SoftPlc* EthernetModule::soft_ = nullptr;
std::unique_ptr<ethernet_module::TempFile> EthernetModule::map_;

// The host's array of a block, as bytes.
template <typename T>
Bytes HostArray(std::initializer_list<T> values) {
    // Copies the values in the test machine's own byte order, which is the layout the host hands
    // to the module; the cases show the module storing them big-endian in the PLC.
    Bytes bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

TEST_F(EthernetModule, TheRoadOfOneTagOverTcp) {
    const uint8_t plcWord[] = {0x80, 0x01};
    ASSERT_EQ(soft_->WriteBytes(2, Area::DataBlock, 10, 20, 2, plcWord), plant::Refusal::None);
    Host host;
    ASSERT_EQ(host.Init(1), DRV_OK);

    // The address splits as PLC 02, DW, DB 010 and byte 0020, as the checks against PLC 2, DB 10
    // and byte 20 show.
    TagTransfer tag = host.Define("02DW0100020", kOrdinary);
    EXPECT_EQ(tag.tag.plc, 2);
    TagDefinition size{"02DW0100020", 0, kOrdinary, 2, {}};
    DriverRequest check{&host.Context(), OP_CHECK_SIZE, 0, 0, &size};
    EXPECT_EQ(ZelMain(&check), DRV_OK);

    // Only two words are read, so the third element must keep 0xABCD.
    uint16_t values[3] = {0, 0, 0xABCD};
    ASSERT_EQ(host.Run(OP_READ_BLOCK, tag, 2, values), DRV_OK);
    // PLC bytes 0x80 0x01 arrive as the host word 0x8001; the next word, bytes 22..23, holds zero
    // in the soft PLC.
    EXPECT_EQ(values[0], 0x8001);
    EXPECT_EQ(values[1], 0x0000);
    EXPECT_EQ(values[2], 0xABCD);
    // The host context records the last PLC addressed and a good status for the first PLC in its
    // table.
    EXPECT_EQ(host.Context().activePlc, 2);
    EXPECT_EQ(host.Context().PlcTable[0].status, DRV_OK);
    EXPECT_EQ(PlcBytes(2, Area::DataBlock, 10, 20, 2), (Bytes{0x80, 0x01}));
}

TEST_F(EthernetModule, EveryDataKindIsWrittenAndReadBack) {
    struct Case {
        const char* address;
        int32_t hostType;
        int32_t count;
        Bytes host;  // the host's array written; read back the same
        Area area;
        int start;
        Bytes plc;
    };
    // The host gives the string in a 21-byte buffer. The PLC stores it as an S7 string: maximum
    // length 20, current length 9, the characters, then zero padding to 22 bytes, or 2 + 20.
    Bytes text(21, 0);
    std::memcpy(text.data(), "Hello PLC", 9);
    Bytes stored = {20, 9, 'H', 'e', 'l', 'l', 'o', ' ', 'P', 'L', 'C'};
    stored.resize(22, 0);
    // Worked rows: each DB host word goes to one PLC byte, so 0x12 and 0xFF become two bytes. -300
    // as int16 is 65236, or 0xFED4. 1.5f and -0.25f have the IEEE bit patterns 0x3FC00000 and
    // 0xBE800000. The string address reads as DB 010, byte 0100, length 20.
    const Case cases[] = {
        {"02DB0100007",
         kOrdinary,
         2,
         HostArray<uint16_t>({0x12, 0xFF}),
         Area::DataBlock,
         7,
         {0x12, 0xFF}},
        {"02DW0100020",
         kOrdinary,
         2,
         HostArray<uint16_t>({0x1234, 0xFFFF}),
         Area::DataBlock,
         20,
         {0x12, 0x34, 0xFF, 0xFF}},
        {"02DW0100031",
         kOrdinary,
         1,
         HostArray<int16_t>({-300}),
         Area::DataBlock,
         31,
         {0xFE, 0xD4}},
        {"02DD0100040",
         HOST_TYPE_SIGNED32,
         2,
         HostArray<int32_t>({-2, 0x10203040}),
         Area::DataBlock,
         40,
         {0xFF, 0xFF, 0xFF, 0xFE, 0x10, 0x20, 0x30, 0x40}},
        {"02DD0100050",
         HOST_TYPE_UNSIGNED32,
         1,
         HostArray<uint32_t>({0xFFFFFFFE}),
         Area::DataBlock,
         50,
         {0xFF, 0xFF, 0xFF, 0xFE}},
        {"02DF0100064",
         HOST_TYPE_FLOAT,
         2,
         HostArray<float>({1.5f, -0.25f}),
         Area::DataBlock,
         64,
         {0x3F, 0xC0, 0, 0, 0xBE, 0x80, 0, 0}},
        {"02DS010010020", HOST_TYPE_STRING, 1, text, Area::DataBlock, 100, stored},
        {"02QB0004",
         kOrdinary,
         2,
         HostArray<uint16_t>({0x01, 0x80}),
         Area::Outputs,
         4,
         {0x01, 0x80}},
        {"02MB0012", kOrdinary, 1, HostArray<uint16_t>({0xA5}), Area::Markers, 12, {0xA5}},
    };
    Host host;
    ASSERT_EQ(host.Init(1), DRV_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        TagTransfer tag = host.Define(c.address, c.hostType);
        Bytes values = c.host;
        ASSERT_EQ(host.Run(OP_WRITE_BLOCK, tag, c.count, values.data()), DRV_OK);
        EXPECT_EQ(PlcBytes(2, c.area, 10, c.start, static_cast<int>(c.plc.size())), c.plc);
        Bytes back(c.host.size(), 0);
        ASSERT_EQ(host.Run(OP_READ_BLOCK, tag, c.count, back.data()), DRV_OK);
        // Reading back into a zeroed array must give exactly the written host bytes, string
        // padding included.
        EXPECT_EQ(back, c.host);
    }
}

TEST_F(EthernetModule, BitsAndInputsAsThePlcHoldsThem) {
    struct Case {
        const char* address;
        Area area;
        int start;
        Bytes before;
        Bytes set;  // after writing 1
    };
    // In a DW tag, bits 0..7 are in the word's second byte and bits 8..15 in its first, as the PLC
    // holds a big-endian word. Bit 5 at byte 80 sets 0x20 in byte 81, giving 0x01 to 0x21, and bit
    // 15 at byte 81 sets 0x80 in byte 81 itself. The neighbouring bits set before the write must
    // survive it.
    const Case cases[] = {
        {"02DW010008005", Area::DataBlock, 80, {0x81, 0x01}, {0x81, 0x21}},
        {"02DW010008115", Area::DataBlock, 81, {0x01, 0x00}, {0x81, 0x00}},
        {"02MB001003", Area::Markers, 10, {0x01}, {0x09}},
        {"02QB000707", Area::Outputs, 7, {0x00}, {0x80}},
    };
    Host host;
    ASSERT_EQ(host.Init(1), DRV_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const int size = static_cast<int>(c.before.size());
        ASSERT_EQ(soft_->WriteBytes(2, c.area, 10, c.start, size, c.before.data()),
                  plant::Refusal::None);
        TagTransfer tag = host.Define(c.address, HOST_TYPE_BIT);
        // The bit's value is passed in values[1], as the checks below show.
        uint16_t values[2] = {0x5555, 0xAAAA};
        ASSERT_EQ(host.Run(OP_READ_ONE, tag, 1, values), DRV_OK);
        // Reads 0 although other bits of the same bytes are set: only the addressed bit counts.
        EXPECT_EQ(values[1], 0);
        values[1] = 1;
        ASSERT_EQ(host.Run(OP_WRITE_ONE, tag, 1, values), DRV_OK);
        EXPECT_EQ(PlcBytes(2, c.area, 10, c.start, size), c.set);
        values[1] = 0;
        ASSERT_EQ(host.Run(OP_READ_ONE, tag, 1, values), DRV_OK);
        EXPECT_EQ(values[1], 1);
    }

    // Inputs are the field's: set in the PLC, read by the host.
    const uint8_t field[] = {0x5A, 0x80};
    ASSERT_EQ(soft_->WriteBytes(2, Area::Inputs, 0, 3, 2, field), plant::Refusal::None);
    TagTransfer bytes = host.Define("02IB0003", kOrdinary);
    uint16_t values[2] = {7, 7};
    ASSERT_EQ(host.Run(OP_READ_BLOCK, bytes, 2, values), DRV_OK);
    EXPECT_EQ(values[0], 0x5A);
    EXPECT_EQ(values[1], 0x80);
    // Byte 4 holds 0x80, so bit 7 reads as 1.
    TagTransfer bit = host.Define("02IB000407", HOST_TYPE_BIT);
    ASSERT_EQ(host.Run(OP_READ_ONE, bit, 1, values), DRV_OK);
    EXPECT_EQ(values[1], 1);
}

TEST_F(EthernetModule, FifteenStationsOnFifteenSoftPlcs) {
    Host host;
    ASSERT_EQ(host.Init(1), DRV_OK);
    for (int plc = 1; plc <= kPlcCount; ++plc) {
        SCOPED_TRACE(plc);
        // Each PLC gets its own number in its word, so a read that reached the wrong station would
        // show another value.
        const uint8_t word[] = {0x10, static_cast<uint8_t>(plc)};
        ASSERT_EQ(soft_->WriteBytes(plc, Area::DataBlock, 10, 0, 2, word), plant::Refusal::None);
        char address[16];
        std::snprintf(address, sizeof address, "%02dDW0100000", plc);
        TagTransfer source = host.Define(address, kOrdinary);
        std::snprintf(address, sizeof address, "%02dDW0100002", plc);
        TagTransfer target = host.Define(address, kOrdinary);
        uint16_t value[1] = {0};
        ASSERT_EQ(host.Run(OP_READ_BLOCK, source, 1, value), DRV_OK);
        EXPECT_EQ(value[0], 0x1000 + plc);
        value[0] = static_cast<uint16_t>(0xB000 + plc);
        ASSERT_EQ(host.Run(OP_WRITE_BLOCK, target, 1, value), DRV_OK);
    }
    // Every PLC holds its own value: no write went to another station.
    for (int plc = 1; plc <= kPlcCount; ++plc) {
        EXPECT_EQ(PlcBytes(plc, Area::DataBlock, 10, 2, 2),
                  (Bytes{0xB0, static_cast<uint8_t>(plc)}))
            << "PLC " << plc;
    }
    // Fifteen stations were addressed and the context counts fifteen PLCs, each once.
    EXPECT_EQ(host.Context().plcCount, kPlcCount);
}

TEST_F(EthernetModule, APlcRestartCostsNoOfflineRead) {
    Host host;
    ASSERT_EQ(host.Init(1), DRV_OK);
    TagTransfer tag = host.Define("04DW0100004", kOrdinary);
    const uint8_t word[] = {0x44, 0x01};
    ASSERT_EQ(soft_->WriteBytes(4, Area::DataBlock, 10, 4, 2, word), plant::Refusal::None);
    uint16_t value[1] = {0};
    ASSERT_EQ(host.Run(OP_READ_BLOCK, tag, 1, value), DRV_OK);
    EXPECT_EQ(value[0], 0x4401);

    std::string error;
    // Stop and restart break the module's open connection to PLC 4. The soft PLC keeps its memory,
    // so the read after the restart expects the same word.
    ASSERT_TRUE(soft_->StopPlc(4, error)) << error;
    ASSERT_TRUE(soft_->RestartPlc(4, error)) << error;
    value[0] = 0;
    // The first read after the restart must already succeed: the module reconnects within that
    // request instead of reporting the PLC offline once.
    EXPECT_EQ(host.Run(OP_READ_BLOCK, tag, 1, value), DRV_OK);
    EXPECT_EQ(value[0], 0x4401);
    EXPECT_EQ(host.Context().PlcTable[0].status, DRV_OK);
}

TEST_F(EthernetModule, APlcMissingFromTheMapFailsOnlyThatPlc) {
    Host host;
    ASSERT_EQ(host.Init(1), DRV_OK);
    // PLC 20 is not among the soft PLCs 1..15, so the station map built from them has no line for
    // it.
    TagTransfer missing = host.Define("20DW0100000", kOrdinary);
    TagTransfer present = host.Define("03DW0100000", kOrdinary);
    const uint8_t word[] = {0x33, 0x03};
    ASSERT_EQ(soft_->WriteBytes(3, Area::DataBlock, 10, 0, 2, word), plant::Refusal::None);
    uint16_t value[1] = {0};
    EXPECT_EQ(host.Run(OP_READ_BLOCK, missing, 1, value), DRV_OFFLINE);
    ASSERT_EQ(host.Run(OP_READ_BLOCK, present, 1, value), DRV_OK);
    EXPECT_EQ(value[0], 0x3303);
    // Repeating the pair shows that the failed PLC keeps failing without making the next read of
    // PLC 3 fail.
    EXPECT_EQ(host.Run(OP_READ_BLOCK, missing, 1, value), DRV_OFFLINE);
    ASSERT_EQ(host.Run(OP_READ_BLOCK, present, 1, value), DRV_OK);
    EXPECT_EQ(value[0], 0x3303);
}

}  // namespace
}  // namespace e2e
