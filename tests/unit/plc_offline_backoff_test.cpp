// The back-off for offline PLCs (OFFLINE_RETRY in the instance's file), through OP_INIT and the
// reads: the exact calls of a dead PLC's requests inside and after the interval, a PLC that comes
// back, and a file without the key making the calls it always made. The fake tick count starts
// just before its 32-bit wrap, so every interval here also crosses it.
#include <string>
#include <vector>

#include "context/context_access.h"
#include "fakes/fake_host.h"
#include "fakes/fake_kernel.h"
#include "fakes/fake_plc.h"
#include "plc/offline_backoff.h"
#include "plc/station_manager.h"
#include "unit/lifecycle_test_support.h"
#include "zelmpi/zelmpi.h"

namespace {

using namespace zelmpi;
using fakes::PlcCall;
using Calls = std::vector<std::string>;

constexpr int kDeadPlc = 5;
constexpr int kOtherPlc = 7;
constexpr int kStationGone = 0x4002;
const std::string kRead = "d_field_read(1, 0, 1)";
const std::string kClock = "GetTickCount()";

std::string LoadTool(const std::string& entries, int count) {
    return "load_tool(" + std::to_string(count) + ", 0, " + entries + "[0 0 0 0])";
}

std::string Connected(int plc) {
    return "err: RavUDE : Connect to PLC " + std::to_string(plc) + " Success !";
}

class OfflineBackoffTest : public lifecycle_test::TemporaryCurrentDirectory {
  protected:
    void TearDown() override {
        for (DriverContext& context : contexts) ResetStations(context);  // frees their records
        fakes::ScriptWaitResults({0});  // a worker a test started must not stay waiting
        fakes::JoinThreads();
        TemporaryCurrentDirectory::TearDown();
    }

    // OP_INIT of instance 1 on contexts[index] with this configuration file.
    void Start(const std::string& file, int index = 0) {
        WriteFile("ravUDE01.int", file);
        InitSettings settings{};
        settings.startValue = 1;
        settings.readTimeout = 100;
        DriverRequest request{&contexts[index], OP_INIT, 1, 0, &settings};
        ASSERT_EQ(ZelMain(&request), DRV_OK);
    }

    // A one-byte read of data block 1 from plc.
    int Read(int plc, int index = 0) {
        uint16_t values[1] = {};
        TagTransfer transfer{};
        transfer.tag = TagAddress{plc, ACCESS_BYTE, PackedAddress(1, 0), kNoBit, 16};
        transfer.elementCount = 1;
        transfer.values = values;
        DriverRequest request{&contexts[index], OP_READ_BLOCK, 1, 0, &transfer};
        return ZelMain(&request);
    }

    DriverContext contexts[kMaxBackoffInstances + 1]{};
};

TEST_F(OfflineBackoffTest, DeadPlcIsAnsweredAtOnceWithinTheIntervalAndTriedAgainAfterIt) {
    Start("OFFLINE_RETRY=5000\n");
    const std::string load5 = LoadTool("[5 0 2 0]", 1);
    const std::string load57 = LoadTool("[5 0 2 0][7 0 2 0]", 2);
    struct Step {
        const char* what;
        int plc;
        unsigned int advanceMs;  // the clock moves by this before the request (Sleep moves it too)
        std::vector<int> selects;  // what the select calls of the request answer
        std::vector<int> reads;    // what its reads answer
        int result;
        Calls calls;
    };
    const Step steps[] = {
        {"the first attempt fails",
         kDeadPlc,
         0,
         {kStationGone},
         {},
         DRV_OFFLINE,
         {"unload_tool()", load5, "unload_tool()", load5, "Sleep(1000)", "select_station(1)",
          "err: RavUDE : Can not connect to PLC 5 (rc=4002)", kClock}},
        {"within the interval: at once", kDeadPlc, 0, {}, {}, DRV_OFFLINE, {kClock}},
        {"another PLC is served meanwhile",
         kOtherPlc,
         0,
         {0},
         {},
         DRV_OK,
         {"unload_tool()", load57, "unload_tool()", load57, "Sleep(1000)", "select_station(2)",
          Connected(kOtherPlc), kRead}},
        {"the interval's last millisecond", kDeadPlc, 3999, {}, {}, DRV_OFFLINE, {kClock}},
        {"the interval is over: one attempt",
         kDeadPlc,
         1,
         {kStationGone},
         {},
         DRV_OFFLINE,
         {kClock, "unload_tool()", load57, "Sleep(1000)", "select_station(1)", kClock}},
        {"counted from the end of that attempt", kDeadPlc, 4999, {}, {}, DRV_OFFLINE, {kClock}},
        {"the other PLC is selected at once",
         kOtherPlc,
         0,
         {0},
         {},
         DRV_OK,
         {"select_station(2)", kRead}},
        {"the PLC is back",
         kDeadPlc,
         1,
         {0},
         {},
         DRV_OK,
         {kClock, "unload_tool()", load57, "Sleep(1000)", "select_station(1)", Connected(kDeadPlc),
          kRead}},
        {"an answering PLC reads no clock", kDeadPlc, 0, {}, {}, DRV_OK, {kRead}},
        {"a read that finds it gone marks it offline",
         kDeadPlc,
         0,
         {},
         {kStationGone, kStationGone},
         DRV_OFFLINE,
         {kRead, "err: RavUDE : d_field_read failed (Plc#5,db=1,Addr=0),rc=4002", kRead,
          "err: RavUDE : d_field_read failed (Plc#5,db=1,Addr=0),rc=4002", kClock}},
        {"and the interval starts again", kDeadPlc, 4999, {}, {}, DRV_OFFLINE, {kClock}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        fakes::ClearCalls();
        fakes::AdvanceTicks(step.advanceMs);
        fakes::QueuePlcResults(PlcCall::SelectStation, step.selects);
        fakes::QueuePlcResults(PlcCall::DFieldRead, step.reads);
        EXPECT_EQ(Read(step.plc), step.result);
        EXPECT_EQ(fakes::Calls(), step.calls);
    }
}

// Without the key, with 0 (off) and with a value the file refuses, a dead PLC costs each
// request the reload, the wait and the select, and no clock is read.
TEST_F(OfflineBackoffTest, WithoutTheKeyEveryRequestMakesTheCallsItAlwaysMade) {
    const std::string load5 = LoadTool("[5 0 2 0]", 1);
    const Calls first{"unload_tool()",
                      load5,
                      "unload_tool()",
                      load5,
                      "Sleep(1000)",
                      "select_station(1)",
                      "err: RavUDE : Can not connect to PLC 5 (rc=4002)"};
    const Calls again{"unload_tool()", load5, "Sleep(1000)", "select_station(1)"};
    for (const char* file : {"2=2\n", "OFFLINE_RETRY=0\n", "OFFLINE_RETRY=soon\n"}) {
        SCOPED_TRACE(file);
        fakes::ResetAllFakes();
        Start(file);
        fakes::SetPlcDefaultResult(PlcCall::SelectStation, kStationGone);
        for (int request = 0; request < 3; ++request) {
            fakes::ClearCalls();
            fakes::AdvanceTicks(10);
            EXPECT_EQ(Read(kDeadPlc), DRV_OFFLINE);
            EXPECT_EQ(fakes::Calls(), request == 0 ? first : again);
        }
    }
}

// The module keeps a fixed number of back-off records. One instance more than that runs without
// a back-off and says so; an instance's shutdown frees its record for another.
TEST_F(OfflineBackoffTest, RecordsAreCappedAndFreedAtShutdown) {
    const std::string withKey = "OFFLINE_RETRY=5000\n";
    const std::string ignored = "RavUDE : OFFLINE_RETRY ignored, 32 instances use it already !";
    fakes::SetThreadStart(fakes::ThreadStart::Run);
    Start(withKey, 0);  // its worker waits for the host's shutdown
    ASSERT_TRUE(fakes::WaitUntilClientWaits());
    fakes::SetThreadStart(fakes::ThreadStart::Record);
    for (int index = 1; index < kMaxBackoffInstances; ++index) Start(withKey, index);

    fakes::ClearCalls();
    Start(withKey, kMaxBackoffInstances);
    EXPECT_EQ(fakes::LogLines().back(), ignored);
    fakes::SetPlcDefaultResult(PlcCall::SelectStation, kStationGone);
    EXPECT_EQ(Read(kDeadPlc, kMaxBackoffInstances), DRV_OFFLINE);
    fakes::ClearCalls();
    EXPECT_EQ(Read(kDeadPlc, kMaxBackoffInstances), DRV_OFFLINE);
    EXPECT_EQ(fakes::CallsStartingWith("Sleep").size(), 1u);  // tried again: no back-off

    fakes::ScriptWaitResults({0});
    fakes::JoinThreads();
    fakes::ClearCalls();
    Start(withKey, kMaxBackoffInstances);
    EXPECT_EQ(fakes::CallsStartingWith("err: RavUDE : OFFLINE_RETRY").size(), 0u);
    EXPECT_EQ(Read(kDeadPlc, kMaxBackoffInstances), DRV_OFFLINE);
    fakes::ClearCalls();
    EXPECT_EQ(Read(kDeadPlc, kMaxBackoffInstances), DRV_OFFLINE);
    EXPECT_EQ(fakes::Calls(), Calls{kClock});
}

}  // namespace
