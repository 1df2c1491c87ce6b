// GetTickCount counts the milliseconds of the monotonic clock: a pause of Sleep shows in it in
// full, and it never runs ahead of the clock it is read from.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/kernel.h"

namespace {

TEST(TickCount, CountsTheMillisecondsOfTheMonotonicClock) {
    using std::chrono::steady_clock;
    constexpr unsigned int kPauseMs = 30;
    const steady_clock::time_point clockBefore = steady_clock::now();
    const DWORD before = GetTickCount();
    Sleep(kPauseMs);
    const DWORD after = GetTickCount();
    const steady_clock::time_point clockAfter = steady_clock::now();

    const DWORD counted = after - before;  // unsigned: right across the count's wrap too
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(clockAfter - clockBefore).count();
    EXPECT_GE(counted, kPauseMs);
    // Both readings round down to whole milliseconds: at most one more than the clock saw.
    EXPECT_LE(static_cast<int64_t>(counted), elapsed + 1);
}

}  // namespace
