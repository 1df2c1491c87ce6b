// The port primitives beneath the operations, on the recording kernel fake.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/call_log.h"
#include "fakes/fake_kernel.h"
#include "serial/port_handle.h"
#include "serial/port_primitives.h"

namespace {

using namespace zelmpi;
using Strings = std::vector<std::string>;

// Every recorded kernel call names this value, as 0x42.
const HANDLE kPort = KernelHandle(0x42);

class PortPrimitivesTest : public ::testing::Test {
  protected:
    // Each test starts with a read total constant of 1000 ms and every other time-out field at
    // zero.
    void SetUp() override {
        fakes::ResetAllFakes();
        fakes::SetPortTimeouts(COMMTIMEOUTS{0, 0, 1000, 0, 0});
    }
    // Reset again so no scripted result or queued input outlives the test.
    void TearDown() override { fakes::ResetAllFakes(); }
};

// The argument and the answer are in units of 10 ms. Asking for 20 sets 200 ms, and the previous
// 1000 ms is answered as 100. Only ReadTotalTimeoutConstant changes. When the value already
// matches, only GetCommTimeouts is called. A previous 1009 ms still answers 100.
TEST_F(PortPrimitivesTest, SetReadTimeoutReturnsThePreviousValue) {
    fakes::SetPortTimeouts(COMMTIMEOUTS{1, 2, 1000, 4, 5});
    EXPECT_EQ(SetReadTimeout(kPort, 20), 100);
    const COMMTIMEOUTS now = fakes::PortTimeouts();
    EXPECT_EQ(now.ReadTotalTimeoutConstant, 200u);
    EXPECT_EQ(now.ReadIntervalTimeout, 1u);
    EXPECT_EQ(now.ReadTotalTimeoutMultiplier, 2u);
    EXPECT_EQ(now.WriteTotalTimeoutMultiplier, 4u);
    EXPECT_EQ(now.WriteTotalTimeoutConstant, 5u);

    fakes::ClearCalls();
    EXPECT_EQ(SetReadTimeout(kPort, 20), 20);  // already so: nothing is set
    EXPECT_EQ(fakes::Calls(), Strings{"GetCommTimeouts(0x42)"});

    fakes::SetPortTimeouts(COMMTIMEOUTS{0, 0, 1009, 0, 0});
    EXPECT_EQ(SetReadTimeout(kPort, 5), 100);  // rounds towards zero
}

// If either kernel call fails, the answer is 0, and a failed set leaves the 1000 ms in place.
TEST_F(PortPrimitivesTest, SetReadTimeoutFailuresAnswerZero) {
    fakes::ScriptResult("GetCommTimeouts", 0);
    EXPECT_EQ(SetReadTimeout(kPort, 20), 0);
    fakes::ScriptResult("SetCommTimeouts", 0);
    EXPECT_EQ(SetReadTimeout(kPort, 20), 0);
    EXPECT_EQ(fakes::PortTimeouts().ReadTotalTimeoutConstant, 1000u);
}

// The argument times 10 is clamped to the DWORD range. 429496729 gives 4294967290, which fits,
// while 429496730 would be 4294967300 and so becomes 0xFFFFFFFF. Negative values give 0. Each case
// resets the constant to 1000 ms, so the answer is 100.
TEST_F(PortPrimitivesTest, SetReadTimeoutStaysWithinTheKernelsRange) {
    const std::pair<int32_t, DWORD> cases[] = {{INT_MAX, 0xFFFFFFFFu},
                                               {429496729, 4294967290u},
                                               {429496730, 0xFFFFFFFFu},
                                               {-5, 0u},
                                               {INT_MIN, 0u}};
    for (const auto& [timeout, milliseconds] : cases) {
        fakes::SetPortTimeouts(COMMTIMEOUTS{0, 0, 1000, 0, 0});
        EXPECT_EQ(SetReadTimeout(kPort, timeout), 100) << timeout;
        EXPECT_EQ(fakes::PortTimeouts().ReadTotalTimeoutConstant, milliseconds) << timeout;
    }
}

// DiscardInput asks the queue, then reads in 512-byte pieces with a 50 ms time-out until a
// short read, and puts the previous time-out back.
struct DiscardCase {
    const char* name;
    std::string input;                                // waiting in the port's queue
    // Each named kernel call is scripted to return the given BOOL.
    std::vector<std::pair<const char*, BOOL>> fails;  // kernel calls scripted to answer so
    int result;
    Strings calls;
};

class DiscardInputTest : public PortPrimitivesTest,
                         public testing::WithParamInterface<DiscardCase> {};

// In every case, including failures, the 1000 ms constant ends up restored. Only on PORT_OK must
// the queue be empty.
TEST_P(DiscardInputTest, ReadsWhatWaitsAndRestoresTheTimeout) {
    const DiscardCase& c = GetParam();
    fakes::QueueInput(c.input);
    for (const auto& [call, result] : c.fails) fakes::ScriptResult(call, result);
    EXPECT_EQ(DiscardInput(kPort), c.result);
    EXPECT_EQ(fakes::Calls(), c.calls);
    EXPECT_EQ(fakes::PortTimeouts().ReadTotalTimeoutConstant, 1000u);
    if (c.result == PORT_OK) {
        EXPECT_EQ(fakes::PendingInput(), 0u);
    }
}

const Strings kShortTimeout{"GetCommTimeouts(0x42)", "SetCommTimeouts(0x42, 0, 0, 50, 0, 0)"};
const Strings kRestore{"GetCommTimeouts(0x42)", "SetCommTimeouts(0x42, 0, 0, 1000, 0, 0)"};

// Joins expected call lists in order.
Strings Sequence(std::initializer_list<Strings> parts) {
    Strings all;
    for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// If the queue reports no waiting bytes, nothing is read. 1000 bytes are read as 512 plus a short
// 488, so there are two reads. 1024 bytes need a third read, which returns 0. ClearCommError
// answering 2 counts as failure, so the queue is read without knowing its size. When
// GetCommTimeouts fails, there is no short time-out and nothing to restore.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscardInputTest,
    testing::Values(
        DiscardCase{"EmptyQueueReadsNothing", "", {}, PORT_OK, {"ClearCommError(0x42)"}},
        DiscardCase{"ReadsWithAShortTimeoutAndRestoresIt",
                    std::string(1000, 'x'),
                    {},
                    PORT_OK,
                    Sequence({{"ClearCommError(0x42)"},
                              kShortTimeout,
                              {"ReadFile(0x42, 512)", "ReadFile(0x42, 512)"},
                              kRestore})},
        DiscardCase{"ReadsOnUntilAShortRead",
                    std::string(1024, 'x'),
                    {},
                    PORT_OK,
                    Sequence({{"ClearCommError(0x42)"},
                              kShortTimeout,
                              {"ReadFile(0x42, 512)", "ReadFile(0x42, 512)", "ReadFile(0x42, 512)"},
                              kRestore})},
        DiscardCase{
            "FailedReadIsReportedAndTheTimeoutRestored",
            "abc",
            {{"ReadFile", 0}},
            PORT_OPEN_FAILED,
            Sequence({{"ClearCommError(0x42)"}, kShortTimeout, {"ReadFile(0x42, 512)"}, kRestore})},
        DiscardCase{
            "ReadsWhenTheQueueCannotBeAsked",  // only 1 counts as success
            "",
            {{"ClearCommError", 2}},
            PORT_OK,
            Sequence({{"ClearCommError(0x42)"}, kShortTimeout, {"ReadFile(0x42, 512)"}, kRestore})},
        DiscardCase{"WithoutAPreviousTimeoutNothingIsRestored",
                    "",
                    {{"ClearCommError", 0}, {"GetCommTimeouts", 0}},
                    PORT_OK,
                    {"ClearCommError(0x42)", "GetCommTimeouts(0x42)", "ReadFile(0x42, 512)"}}),
    [](const testing::TestParamInfo<DiscardCase>& test) { return std::string(test.param.name); });

// A short write answers PORT_SHORT_WRITE with the accepted count; the count pointer may be null. A
// failed WriteFile answers PORT_IO_FAILED and adds nothing, so only "hellowor!" reaches the port.
TEST_F(PortPrimitivesTest, WriteReportsShortAndFailedWrites) {
    DWORD written = 99;
    EXPECT_EQ(WritePort(kPort, "hello", 5, &written), PORT_OK);
    EXPECT_EQ(written, 5u);
    fakes::LimitNextWrite(3);
    EXPECT_EQ(WritePort(kPort, "world", 5, &written), PORT_SHORT_WRITE);
    EXPECT_EQ(written, 3u);
    fakes::LimitNextWrite(1);
    EXPECT_EQ(WritePort(kPort, "!", 2, nullptr), PORT_SHORT_WRITE);
    fakes::ScriptResult("WriteFile", 0);
    EXPECT_EQ(WritePort(kPort, "x", 1, &written), PORT_IO_FAILED);
    EXPECT_EQ(fakes::WrittenBytes(), "hellowor!");
}

// Each ReadFile asks for what is still missing: 10, and then 6 after 4 bytes arrive.
TEST_F(PortPrimitivesTest, ReadCollectsChunksUntilTheCount) {
    fakes::QueueInput("0123456789");
    fakes::ScriptReadChunks({4, 6});
    char buffer[10] = {};
    DWORD received = 99;
    EXPECT_EQ(ReadPort(kPort, buffer, 10, &received), PORT_OK);
    EXPECT_EQ(received, 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(fakes::Calls(), (Strings{"ReadFile(0x42, 10)", "ReadFile(0x42, 6)"}));
}

// Once input runs dry, the read fails but keeps the 4 bytes already received. A failed ReadFile
// reports 0, and a null count pointer is accepted.
TEST_F(PortPrimitivesTest, ReadThatTimesOutKeepsThePartialCount) {
    fakes::QueueInput("0123");
    char buffer[10] = {};
    DWORD received = 99;
    EXPECT_EQ(ReadPort(kPort, buffer, 10, &received), PORT_IO_FAILED);
    EXPECT_EQ(received, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    fakes::ScriptResult("ReadFile", 0);
    EXPECT_EQ(ReadPort(kPort, buffer, 10, &received), PORT_IO_FAILED);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(ReadPort(kPort, buffer, 10, nullptr), PORT_IO_FAILED);
}

// A count of zero makes no kernel call, even with a null buffer.
TEST_F(PortPrimitivesTest, ReadOfNothingIsDoneAtOnce) {
    DWORD received = 99;
    EXPECT_EQ(ReadPort(kPort, nullptr, 0, &received), PORT_OK);
    EXPECT_EQ(received, 0u);
    EXPECT_TRUE(fakes::Calls().empty());
}

// Each ReadFile asks for at most 65535 bytes: 70000 is read as 65535 plus 4465.
TEST_F(PortPrimitivesTest, ReadAsksInSixteenBitAmounts) {
    std::vector<char> buffer(70000);
    fakes::QueueInput(std::string(70000, 'r'));
    DWORD received = 0;
    EXPECT_EQ(ReadPort(kPort, buffer.data(), 70000, &received), PORT_OK);
    EXPECT_EQ(received, 70000u);
    EXPECT_EQ(fakes::Calls(), (Strings{"ReadFile(0x42, 65535)", "ReadFile(0x42, 4465)"}));
}

// The results of the break calls are ignored; the break lasts the given milliseconds between set
// and clear.
TEST_F(PortPrimitivesTest, BreakAndPauseWaitAndAlwaysSucceed) {
    fakes::ScriptResult("SetCommBreak", 0);
    fakes::ScriptResult("ClearCommBreak", 0);
    EXPECT_EQ(SendBreak(250, kPort), PORT_OK);
    EXPECT_EQ(Pause(30), PORT_OK);
    EXPECT_EQ(fakes::Calls(),
              (Strings{"SetCommBreak(0x42)", "Sleep(250)", "ClearCommBreak(0x42)", "Sleep(30)"}));
}

// SendBytes uses the context's handle, discards stale input first, and answers 1 only when every
// byte is written. ReceiveBytes answers 1 only when all requested bytes arrive.
TEST_F(PortPrimitivesTest, SendAndReceiveOnTheContextsPort) {
    DriverContext context{};
    context.portHandle = 0x42;
    fakes::QueueInput("stale");
    EXPECT_EQ(SendBytes(context, "query", 5), 1);
    EXPECT_EQ(fakes::PendingInput(), 0u);  // discarded before the write
    EXPECT_EQ(fakes::WrittenBytes(), "query");
    fakes::LimitNextWrite(2);
    EXPECT_EQ(SendBytes(context, "query", 5), 0);
    fakes::ScriptResult("WriteFile", 0);
    EXPECT_EQ(SendBytes(context, "query", 5), 0);

    char answer[4];
    fakes::QueueInput("ok!!");
    EXPECT_EQ(ReceiveBytes(context, answer, 4), 1);
    fakes::QueueInput("ok");
    EXPECT_EQ(ReceiveBytes(context, answer, 4), 0);
}

}  // namespace
