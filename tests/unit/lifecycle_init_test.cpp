// OP_INIT through ZelMain, and the worker thread's wait for the host's shutdown.
#include <climits>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "context/context_access.h"
#include "fakes/fake_host.h"
#include "fakes/fake_kernel.h"
#include "fakes/fake_plc.h"
#include "unit/lifecycle_test_support.h"
#include "zelmpi/zelmpi.h"

namespace {

using namespace zelmpi;
using lifecycle_test::FillContext;
using Strings = std::vector<std::string>;

class InitTest : public lifecycle_test::TemporaryCurrentDirectory {
  protected:
    void SetUp() override {
        TemporaryCurrentDirectory::SetUp();
        FillContext(context, 0xEE);
        // The 0x77 fill covers every settings field the tests do not set, so only startValue and
        // readTimeout hold chosen values.
        std::memset(&settings, 0x77, sizeof settings);
        settings.startValue = 3;
        settings.readTimeout = 250;
    }
    void TearDown() override {
        // A test that stopped early must not leave its worker blocked in the host's wait or in
        // a held pause.
        fakes::ReleaseSleep();
        // A zero answer ends the worker's wait so that JoinThreads can return; releasing the held
        // sleep first frees a worker stopped in its shutdown pause.
        fakes::ScriptWaitResults({0});
        fakes::JoinThreads();
        TemporaryCurrentDirectory::TearDown();
    }
    // Sends OP_INIT for instance 5, whose file is ravUDE05.int, with the fixture's context and
    // settings.
    int Init(int32_t instance = 5) {
        DriverRequest request{&context, OP_INIT, instance, 0, &settings};
        return ZelMain(&request);
    }
    // Lets the worker thread pass its wait with these answers, and waits until it has ended.
    static void ReleaseWorker(std::vector<int> answers) {
        fakes::ScriptWaitResults(std::move(answers));
        fakes::JoinThreads();
    }
    DriverContext context;
    InitSettings settings;
};

// The banner ends with the build date as month, day and year, where a day below 10 starts with a
// space, followed by the time as hours, minutes and seconds.
const std::regex kBannerLine(
    "RavUDE: Siemens S7 MPI driver, compiled on "
    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4} at "
    "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");

// With start value 0 INIT logs the banner, stores 0 in portOpen and stops; the memcmp against the
// copy, whose portOpen is also set to 0, proves that no other byte changed.
TEST_F(InitTest, StartValueZeroLogsTheBannerAndTouchesOnlyPortOpen) {
    settings.startValue = 0;
    DriverContext before = context;
    EXPECT_EQ(Init(), DRV_OK);
    const Strings log = fakes::LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(log[0], kBannerLine)) << log[0];
    EXPECT_EQ(fakes::Calls().size(), 1u);  // no file, no thread
    EXPECT_EQ(context.portOpen, 0);
    before.portOpen = 0;
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0);
}

TEST_F(InitTest, StartsTheInstanceAndItsThread) {
    WriteFile("ravUDE05.int", "7=3\nLONG_DB=YES\n");
    // The shutdown flag is set beforehand so that the check below shows INIT clears it.
    SetShutdown(context, 1);
    EXPECT_EQ(Init(), DRV_OK);
    const Strings calls = fakes::Calls();
    ASSERT_EQ(calls.size(), 4u);
    // substr(5) drops the "err: " prefix that the call log puts in front of each logged line.
    EXPECT_TRUE(std::regex_match(calls[0].substr(5), kBannerLine)) << calls[0];
    EXPECT_EQ(calls[1], "err: RavUDE: Set Plc 7 to Slot # 3");
    EXPECT_EQ(calls[2], "err: RAVUDE: Set long DB to YES (4 digits)");
    // The thread is started last, after the banner and the file's two lines.
    EXPECT_EQ(calls[3], "_beginthread(32768)");
    // portOpen takes the start value 3, and readTimeout takes the 250 from the settings.
    EXPECT_EQ(context.portOpen, 3);
    EXPECT_EQ(context.readTimeout, 250);
    EXPECT_FALSE(IsShutDown(context));
    EXPECT_EQ(context.activePlc, 0);
    EXPECT_EQ(context.plcCount, 0);
    for (int plc = 0; plc < kSlotTableEntries; ++plc)
        EXPECT_EQ(context.SlotTable[plc], plc == 7 ? 3 : 2);
    for (const PlcEntry& entry : context.PlcTable) EXPECT_EQ(entry.status, DRV_OFFLINE);
    EXPECT_EQ(context.longDb, 1);
    EXPECT_EQ(context.floatOddAddress, 0);
}

// Only 0 leaves the instance unstarted; a negative start value starts it like any other.
TEST_F(InitTest, EveryNonZeroStartValueStartsTheInstance) {
    for (const int32_t startValue : {1, -1, INT_MIN, INT_MAX}) {
        fakes::ClearCalls();
        FillContext(context, 0xEE);
        settings.startValue = startValue;
        EXPECT_EQ(Init(), DRV_OK) << startValue;
        // The start value is stored as given, even INT_MIN.
        EXPECT_EQ(context.portOpen, startValue);
        EXPECT_EQ(context.readTimeout, 250) << startValue;
        EXPECT_EQ(fakes::CallsStartingWith("_beginthread").size(), 1u) << startValue;
    }
}

TEST_F(InitTest, ReadTimeoutIsRaisedTo100) {
    // Any value below 100, negative ones included, becomes 100; values from 100 up, INT_MAX among
    // them, are kept as given.
    const std::pair<int32_t, int32_t> cases[] = {{20, 100},  {300, 300},     {-5, 100},
                                                 {250, 250}, {0, 100},       {99, 100},
                                                 {100, 100}, {INT_MIN, 100}, {INT_MAX, INT_MAX}};
    for (const auto& [given, stored] : cases) {
        settings.readTimeout = given;
        EXPECT_EQ(Init(), DRV_OK);
        EXPECT_EQ(context.readTimeout, stored) << given;
    }
}

TEST_F(InitTest, FailingThreadStartStillPreparesTheInstance) {
    WriteFile("ravUDE05.int", "7=3\n");
    // When the thread cannot start, INIT answers DRV_OFFLINE, but the file has already been
    // applied and portOpen is already set.
    fakes::SetThreadStart(fakes::ThreadStart::Fail);
    EXPECT_EQ(Init(), DRV_OFFLINE);
    const Strings log = fakes::LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "RavUDE: Set Plc 7 to Slot # 3");
    EXPECT_EQ(log[2], "RavUDE : Can Not open Burst thread !!!");
    EXPECT_EQ(context.SlotTable[7], 3);
    EXPECT_EQ(context.portOpen, 3);
}

TEST_F(InitTest, SecondInitResetsTheStationsAndReadsTheFileAgain) {
    WriteFile("ravUDE05.int", "FLOAT_ODD_ADDRESS=YES\n");
    ASSERT_EQ(Init(), DRV_OK);
    // Puts a station online, makes it active and changes a slot, so that the second INIT can be
    // seen resetting all of them.
    context.PlcTable[0] = PlcEntry{5, DRV_OK};
    context.plcCount = 1;
    context.activePlc = 5;
    context.SlotTable[9] = 4;
    SetShutdown(context, 1);
    WriteFile("ravUDE05.int", "9=6\n");
    fakes::ClearCalls();
    ASSERT_EQ(Init(), DRV_OK);
    EXPECT_EQ(context.PlcTable[0].plc, 0);
    EXPECT_EQ(context.PlcTable[0].status, DRV_OFFLINE);
    EXPECT_EQ(context.plcCount, 0);
    EXPECT_EQ(context.activePlc, 0);
    EXPECT_EQ(context.SlotTable[9], 6);
    EXPECT_FALSE(IsShutDown(context));
    // The float flag that the first file set is cleared because the second file does not mention
    // it.
    EXPECT_EQ(context.floatOddAddress, 0);
    // The calls were cleared between the two INITs, so this counts only the thread started by the
    // second one.
    EXPECT_EQ(fakes::CallsStartingWith("_beginthread").size(), 1u);
}

TEST_F(InitTest, WorkerWaitsForShutdownThenUnloadsAndEnds) {
    // Run makes the fake really run the worker, and the fixed client id makes the id passed to the
    // host predictable.
    fakes::SetThreadStart(fakes::ThreadStart::Run);
    fakes::SetClientId(0x1234);
    ASSERT_EQ(Init(), DRV_OK);
    // Waits until the worker is blocked in the host's message wait before checking that the
    // instance is not yet shut down.
    ASSERT_TRUE(fakes::WaitUntilClientWaits());
    EXPECT_FALSE(IsShutDown(context));

    fakes::ClearCalls();
    // 0x10000 has zero in its low 16 bits, so the host's answer counts as shutdown.
    ReleaseWorker({0x10000});
    EXPECT_TRUE(IsShutDown(context));
    const Strings calls = fakes::Calls();
    // The worker logs the shutdown, pauses 1500 ms, unloads the link, logs the result, removes its
    // client using 0x34 (52), the low byte of 0x1234, and ends.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "err: RavUDE : ShutDown !!!");
    EXPECT_EQ(calls[1], "Sleep(1500)");
    EXPECT_EQ(calls[2], "unload_tool()");
    EXPECT_EQ(calls[3], "err: RavUDE: unload_tool() success 0");
    EXPECT_EQ(calls[4], "HuxRmClient(52)");  // the low byte of the id
    EXPECT_EQ(calls[5], "_endthread");
}

TEST_F(InitTest, WorkerRegistersAsClientMpiAndWaitsWithTheLowByteOfItsId) {
    fakes::SetThreadStart(fakes::ThreadStart::Run);
    fakes::SetClientId(0x1234);
    ASSERT_EQ(Init(), DRV_OK);
    ASSERT_TRUE(fakes::WaitUntilClientWaits());
    const Strings calls = fakes::Calls();
    ASSERT_GE(calls.size(), 2u);
    // The worker registers as a client just before it waits, and the wait passes the same 52 along
    // with -1.
    EXPECT_EQ(calls[calls.size() - 2], "HuxMkClient(MPI, 1, 0)");
    EXPECT_EQ(calls.back(), "HuxWaitMsg(52, -1)");
    // Answering 0 lets the worker end so that the test can finish.
    ReleaseWorker({0});
}

// The host's answer to the worker's wait: only zero low 16 bits mean shutdown; any other
// answer, the high byte of those 16 bits as much as the low one, keeps it waiting.
struct WaitAnswer {
    int answer;
    bool shutsDown;
};

class WorkerWaitAnswerTest : public InitTest, public testing::WithParamInterface<WaitAnswer> {};

TEST_P(WorkerWaitAnswerTest, OnlyZeroLow16BitsEndTheWait) {
    // 0x10000, -65536 (0xFFFF0000) and INT_MIN (0x80000000) all have zero low 16 bits; 1, 0x10001,
    // 0x0100, 0x8000 and 0xFFFF do not.
    const auto [answer, shutsDown] = GetParam();
    fakes::SetThreadStart(fakes::ThreadStart::Run);
    ASSERT_EQ(Init(), DRV_OK);
    ASSERT_TRUE(fakes::WaitUntilClientWaits());
    fakes::ScriptWaitResults({answer});
    // An answer that shuts down ends the worker, which can then be joined; any other answer sends
    // it back into a second wait, which is awaited instead.
    if (shutsDown) {
        fakes::JoinThreads();
    } else {
        ASSERT_TRUE(fakes::WaitUntilClientWaits());
    }
    EXPECT_EQ(IsShutDown(context), shutsDown);
    // One wait call when the first answer ended it, two when the worker waited again.
    EXPECT_EQ(fakes::CallsStartingWith("HuxWaitMsg").size(), shutsDown ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, WorkerWaitAnswerTest,
                         testing::Values(WaitAnswer{0, true}, WaitAnswer{0x10000, true},
                                         WaitAnswer{-65536, true}, WaitAnswer{INT_MIN, true},
                                         WaitAnswer{1, false}, WaitAnswer{0x10001, false},
                                         WaitAnswer{0x0100, false}, WaitAnswer{0x8000, false},
                                         WaitAnswer{0xFFFF, false}));

// Every read after the shutdown message answers DRV_OFFLINE and unloads the link once more.
TEST_F(InitTest, ReadsAfterShutdownAreOffline) {
    fakes::SetThreadStart(fakes::ThreadStart::Run);
    // The unload result 0x4F, which is 79, appears both in the worker's log line and in each
    // read's own unload.
    fakes::SetPlcDefaultResult(fakes::PlcCall::UnloadTool, 0x4F);
    ASSERT_EQ(Init(), DRV_OK);
    ASSERT_TRUE(fakes::WaitUntilClientWaits());
    ReleaseWorker({0});
    EXPECT_EQ(fakes::LogLines().back(), "RavUDE: unload_tool() success 79");  // logged all the same

    uint16_t values[2] = {};
    TagTransfer transfer{};
    transfer.tag = TagAddress{1, ACCESS_WORD_EVEN, PackedAddress(10, 10), kNoBit, 16};
    transfer.elementCount = 1;
    transfer.values = values;
    // Both read operations answer offline, and each one runs its own unload with the three logged
    // calls, even though the worker already unloaded.
    for (int32_t operation : {OP_READ_BLOCK, OP_READ_ONE}) {
        fakes::ClearCalls();
        DriverRequest read{&context, operation, 5, 0, &transfer};
        EXPECT_EQ(ZelMain(&read), DRV_OFFLINE);
        EXPECT_EQ(fakes::Calls(), (Strings{"err: RavUDE : Call to Unload_tool", "unload_tool()",
                                           "err: RavUDE : Unload_tool success (79) !!!"}));
    }
}

// A read that comes while the worker pauses between the shutdown message and its own unload:
// already offline, with an unload of its own; the worker's unload still follows.
TEST_F(InitTest, ReadDuringTheShutdownPauseIsOfflineAndUnloadsItself) {
    fakes::SetThreadStart(fakes::ThreadStart::Run);
    ASSERT_EQ(Init(), DRV_OK);
    ASSERT_TRUE(fakes::WaitUntilClientWaits());
    // Holding the next sleep stops the worker in its 1500 ms pause after it has set the shutdown
    // flag, so the requests below fall between the flag and the worker's own unload.
    fakes::HoldNextSleep();
    fakes::ScriptWaitResults({0});
    ASSERT_TRUE(fakes::WaitUntilSleeping());
    EXPECT_TRUE(IsShutDown(context));
    EXPECT_EQ(fakes::LogLines().back(), "RavUDE : ShutDown !!!");

    fakes::ClearCalls();
    uint16_t values[2] = {};
    TagTransfer transfer{};
    // The same address as PackedAddress(10, 10): DB 10 in the upper 16 bits and 10 in the lower.
    transfer.tag = TagAddress{1, ACCESS_WORD_EVEN, (10 << 16) | 10, kNoBit, 16};
    transfer.elementCount = 1;
    transfer.values = values;
    DriverRequest read{&context, OP_READ_ONE, 5, 0, &transfer};
    EXPECT_EQ(ZelMain(&read), DRV_OFFLINE);
    DriverRequest write{&context, OP_WRITE_ONE, 5, 0, &transfer};
    EXPECT_EQ(ZelMain(&write), DRV_OFFLINE);
    const Strings ownUnload{"err: RavUDE : Call to Unload_tool", "unload_tool()",
                            "err: RavUDE : Unload_tool success (0) !!!"};
    Strings both = ownUnload;
    both.insert(both.end(), ownUnload.begin(), ownUnload.end());
    // The read and the write each run their own unload, one after the other.
    EXPECT_EQ(fakes::Calls(), both);

    fakes::ClearCalls();
    // Releasing the pause lets the worker's own unload, its client removal and the thread's end
    // follow.
    fakes::ReleaseSleep();
    fakes::JoinThreads();
    EXPECT_EQ(fakes::Calls(), (Strings{"unload_tool()", "err: RavUDE: unload_tool() success 0",
                                       "HuxRmClient(7)", "_endthread"}));
}

}  // namespace
