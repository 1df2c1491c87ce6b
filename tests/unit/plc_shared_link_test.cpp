// Several instances on the PLC library's one link, on one thread: the fake keeps each PLC's
// memory apart, so a value or a write that reaches the wrong station shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "context/context_access.h"
#include "fakes/call_log.h"
#include "fakes/fake_plc.h"
#include "plc/station_manager.h"
#include "zelmpi/zelmpi.h"

namespace {

using namespace zelmpi;
using Calls = std::vector<std::string>;

constexpr int kDb = 10;
constexpr int kValueWord = 100;  // DB10.DBW200: 0x1000 + the PLC's number
constexpr int kWrittenWord = 102;

std::string LoadTool(const std::string& entries, int count) {
    return "load_tool(" + std::to_string(count) + ", 0, " + entries + "[0 0 0 0])";
}

std::string Connected(int plc) {
    return "err: RavUDE : Connect to PLC " + std::to_string(plc) + " Success !";
}

const std::string kRead = "d_field_read(10, 200, 2)";

uint16_t ValueOf(int plc) {
    return static_cast<uint16_t>(0x1000 + plc);
}

uint16_t WordAt(int plc, int word) {
    const std::vector<uint8_t> bytes = fakes::StationBytes(plc, kDb, 2 * word, 2);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

class SharedLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fakes::ResetAllFakes();
        fakes::ModelStations();
        for (DriverContext& context : contexts) ResetStations(context);
        for (int plc = 0; plc < 8; ++plc) {
            fakes::SetStationBytes(plc, kDb, 2 * kValueWord, {0x10, static_cast<uint8_t>(plc)});
        }
    }

    int Read(int instance, int plc, uint16_t& value) {
        uint16_t values[1] = {0xABCD};
        const int result = Transfer(instance, OP_READ_BLOCK, plc, kValueWord, values);
        value = values[0];
        return result;
    }

    int Write(int instance, int plc, uint16_t value) {
        uint16_t values[1] = {value};
        return Transfer(instance, OP_WRITE_BLOCK, plc, kWrittenWord, values);
    }

    int Transfer(int instance, int32_t operation, int plc, int word, uint16_t* values) {
        TagTransfer transfer{};
        transfer.tag = TagAddress{plc, ACCESS_WORD_EVEN, PackedAddress(kDb, word), kNoBit, 16};
        transfer.elementCount = 1;
        transfer.values = values;
        DriverRequest request{&contexts[instance], operation, 0, 0, &transfer};
        return ZelMain(&request);
    }

    DriverContext contexts[3]{};
};

// Instances take turns with reads and writes. A request goes straight to the library only
// when the library has its PLC selected; it selects its PLC where the loaded list holds it
// with the slot the instance gives it, and otherwise loads its own list again, waiting as a
// reload does.
TEST_F(SharedLinkTest, InstancesTakingTurnsEachReachTheirOwnPlc) {
    contexts[2].SlotTable[3] = 3;  // instance 2 reaches PLC 3 through another slot
    const std::string list2 = LoadTool("[2 0 2 0]", 1);
    const std::string list3 = LoadTool("[3 0 2 0]", 1);
    const std::string list23 = LoadTool("[2 0 2 0][3 0 2 0]", 2);
    const std::string list3Slot3 = LoadTool("[3 0 3 0]", 1);
    const std::string written2 = "d_field_write(10, 204, 2, [BE 02])";
    const std::string written3 = "d_field_write(10, 204, 2, [BE 03])";
    enum Kind { kReadValue, kWriteValue };
    struct Step {
        int instance;
        Kind kind;
        int plc;
        Calls calls;
    };
    const Step steps[] = {
        // A fresh instance connects as it does alone.
        {0,
         kReadValue,
         2,
         {"unload_tool()", list2, "unload_tool()", list2, "Sleep(1000)", "select_station(1)",
          Connected(2), kRead}},
        {1,
         kReadValue,
         3,
         {"unload_tool()", list3, "unload_tool()", list3, "Sleep(1000)", "select_station(1)",
          Connected(3), kRead}},
        // The library now holds instance 1's list: instance 0 loads its own again.
        {0,
         kReadValue,
         2,
         {"unload_tool()", list2, "Sleep(1000)", "select_station(1)", Connected(2), kRead}},
        {0, kWriteValue, 2, {written2}},
        {1,
         kWriteValue,
         3,
         {"unload_tool()", list3, "Sleep(1000)", "select_station(1)", Connected(3), written3}},
        {0,
         kReadValue,
         3,
         {"unload_tool()", list23, "unload_tool()", list23, "Sleep(1000)", "select_station(2)",
          Connected(3), kRead}},
        // Instance 1's PLC is the library's selection: nothing to do.
        {1, kReadValue, 3, {kRead}},
        {0, kReadValue, 2, {"select_station(1)", kRead}},
        // Instance 1's PLC is in instance 0's list with the same slot: a select.
        {1, kReadValue, 3, {"select_station(2)", kRead}},
        {0, kReadValue, 2, {"select_station(1)", kRead}},
        {0, kReadValue, 2, {kRead}},
        // PLC 3 behind slot 3 is another station than PLC 3 behind slot 2.
        {2,
         kReadValue,
         3,
         {"unload_tool()", list3Slot3, "unload_tool()", list3Slot3, "Sleep(1000)",
          "select_station(1)", Connected(3), kRead}},
        {0,
         kReadValue,
         3,
         {"unload_tool()", list23, "Sleep(1000)", "select_station(2)", Connected(3), kRead}},
        {2,
         kReadValue,
         3,
         {"unload_tool()", list3Slot3, "Sleep(1000)", "select_station(1)", Connected(3), kRead}},
    };
    int stepNumber = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++stepNumber));
        fakes::ClearCalls();
        if (step.kind == kReadValue) {
            uint16_t value = 0;
            EXPECT_EQ(Read(step.instance, step.plc, value), DRV_OK);
            EXPECT_EQ(value, ValueOf(step.plc));
        } else {
            EXPECT_EQ(Write(step.instance, step.plc, static_cast<uint16_t>(0xBE00 | step.plc)),
                      DRV_OK);
        }
        EXPECT_EQ(fakes::Calls(), step.calls);
    }
    EXPECT_EQ(WordAt(2, kWrittenWord), 0xBE02);
    EXPECT_EQ(WordAt(3, kWrittenWord), 0xBE03);
}

// One instance's shutdown unloads the link under the others: their next request loads their
// own list again instead of calling into an unloaded link.
TEST_F(SharedLinkTest, AnotherInstancesShutdownUnloadIsFollowedByAReload) {
    uint16_t value = 0;
    ASSERT_EQ(Read(0, 2, value), DRV_OK);
    ASSERT_EQ(Read(1, 3, value), DRV_OK);
    SetShutdown(contexts[1], 1);
    EXPECT_EQ(Read(1, 3, value), DRV_OFFLINE);

    fakes::ClearCalls();
    ASSERT_EQ(Read(0, 2, value), DRV_OK);
    EXPECT_EQ(value, ValueOf(2));
    const std::string list2 = LoadTool("[2 0 2 0]", 1);
    EXPECT_EQ(fakes::Calls(), (Calls{"unload_tool()", list2, "Sleep(1000)", "select_station(1)",
                                     Connected(2), kRead}));
}

// What one instance does to the link must leave another's bookkeeping true: a load that failed
// holds no list, a select that failed selects nothing, and an unload by the other instance's
// shutdown leaves nobody's memory of the link standing. In each case instance 0, which had read
// PLC 2 before, reads it again after instance 1's step and must get its value.
TEST_F(SharedLinkTest, AnotherInstancesFailureOrShutdownLeavesNoFalseRecordOfTheLink) {
    struct Step {
        int instance;
        int plc;
        std::vector<int> loads;    // what its load_tool calls answer
        std::vector<int> selects;  // what its select_station calls answer
        bool shutDown;             // the instance is shut down before the request
        int result;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const int refused = 0x1A2B;
    const Case cases[] = {
        {"a failed load for a new PLC",
         {{0, 2, {}, {}, false, DRV_OK},
          {1, 2, {}, {}, false, DRV_OK},
          {1, 3, {refused}, {}, false, DRV_OFFLINE}}},
        {"a failed select after a load",
         {{0, 2, {}, {}, false, DRV_OK},
          {1, 2, {}, {W95_S7_STATION_NOT_ANSWERING}, false, DRV_OFFLINE}}},
        {"a shutdown of the instance that did not read last",
         {{0, 2, {}, {}, false, DRV_OK},
          {1, 3, {}, {}, false, DRV_OK},
          {0, 2, {}, {}, false, DRV_OK},
          {1, 3, {}, {}, true, DRV_OFFLINE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        int stepNumber = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++stepNumber));
            fakes::QueuePlcResults(fakes::PlcCall::LoadTool, step.loads);
            fakes::QueuePlcResults(fakes::PlcCall::SelectStation, step.selects);
            if (step.shutDown) SetShutdown(contexts[step.instance], 1);
            uint16_t value = 0;
            EXPECT_EQ(Read(step.instance, step.plc, value), step.result);
        }
        uint16_t value = 0;
        EXPECT_EQ(Read(0, 2, value), DRV_OK);
        EXPECT_EQ(value, ValueOf(2));
    }
}

}  // namespace
