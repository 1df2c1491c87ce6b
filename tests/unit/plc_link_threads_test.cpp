// Host threads reading and writing at once, on one instance and on several, while the host
// announces its shutdown midway. The fake keeps each PLC's memory apart and the instances'
// worker threads run for real, so a value from another PLC, a write that lands on another PLC
// or a DRV_OK after the shutdown shows; ThreadSanitizer watches the rest.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "context/context_access.h"
#include "fakes/fake_host.h"
#include "fakes/fake_kernel.h"
#include "fakes/fake_plc.h"
#include "unit/lifecycle_test_support.h"
#include "zelmpi/zelmpi.h"

namespace {

using namespace zelmpi;

constexpr int kDb = 10;
constexpr int kValueWord = 100;         // DB10.DBW200 of PLC p holds 0x1000 + p
constexpr int kFirstWrittenWord = 110;  // thread t writes DB10.DBW(220 + 2t) of its own PLC
constexpr int kThreads = 4;
constexpr int kRequestsPerThread = 300;
constexpr int kFirstPlc = 2;
// Far beyond what the requests take even under a sanitizer or wine; a thread that has not got on
// by then is stuck (on the link lock, say).
constexpr std::chrono::seconds kProgressBound{120};

uint16_t WordAt(int plc, int word) {
    const std::vector<uint8_t> bytes = fakes::StationBytes(plc, kDb, 2 * word, 2);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

struct Tally {
    std::atomic<int> requests[kThreads]{};
    std::atomic<int> threadsDone{0};
    std::atomic<bool> shutdownAnnounced{false};
    std::atomic<int> goodReads{0};
    std::atomic<int> foreignValues{0};
    std::atomic<int> answeredAfterShutdown{0};
};

class LinkThreadsTest : public lifecycle_test::TemporaryCurrentDirectory {
  protected:
    void TearDown() override {
        fakes::ScriptWaitResults(std::vector<int>(kThreads, 0));  // never leave a worker waiting
        fakes::JoinThreads();
        TemporaryCurrentDirectory::TearDown();
    }

    static void StartInstance(DriverContext& context, int instance) {
        InitSettings settings{};
        settings.startValue = 1;
        settings.readTimeout = 100;
        DriverRequest request{&context, OP_INIT, instance, 0, &settings};
        ASSERT_EQ(ZelMain(&request), DRV_OK);
    }

    // Reads its PLC's value word and writes its own word, turn about. A request issued after
    // the instance was seen shut down must answer DRV_OFFLINE.
    static void HostThread(DriverContext& context, int thread, Tally& tally) {
        const int plc = kFirstPlc + thread;
        TagTransfer readTag{};
        readTag.tag = TagAddress{plc, ACCESS_WORD_EVEN, PackedAddress(kDb, kValueWord), kNoBit, 16};
        TagTransfer writeTag{};
        writeTag.tag = TagAddress{plc, ACCESS_WORD_EVEN,
                                  PackedAddress(kDb, kFirstWrittenWord + thread), kNoBit, 16};
        for (int i = 0; i < kRequestsPerThread; ++i) {
            // The second half overlaps the shutdown instead of racing ahead of its announcement.
            if (i == kRequestsPerThread / 2) {
                Within(kProgressBound, [&] { return tally.shutdownAnnounced.load(); });
            }
            const bool shutDown = IsShutDown(context);
            uint16_t values[1] = {0};
            const bool reading = i % 2 == 0;
            TagTransfer& transfer = reading ? readTag : writeTag;
            if (!reading) values[0] = static_cast<uint16_t>(plc << 8 | (i & 0xFF));
            transfer.elementCount = 1;
            transfer.values = values;
            DriverRequest request{&context, reading ? OP_READ_BLOCK : OP_WRITE_BLOCK, 0, 0,
                                  &transfer};
            const int result = ZelMain(&request);
            if (shutDown && result != DRV_OFFLINE) ++tally.answeredAfterShutdown;
            if (reading && result == DRV_OK) {
                ++tally.goodReads;
                if (values[0] != 0x1000 + plc) ++tally.foreignValues;
            }
            ++tally.requests[thread];
        }
        ++tally.threadsDone;
    }

    // Polls condition until it holds or the bound has passed.
    template <typename Condition>
    static bool Within(std::chrono::seconds bound, Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // A stuck thread cannot be joined, and leaving it joinable would end the test in
    // std::terminate with no word of why: say what is stuck and end the program.
    static void EndStuck(const std::string& what) {
        ADD_FAILURE() << what << " within " << kProgressBound.count() << " s";
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
};

TEST_F(LinkThreadsTest, NoThreadSeesOrWritesAnotherPlcAndNothingAnswersAfterShutdown) {
    for (const int instances : {1, 2, kThreads}) {
        SCOPED_TRACE(std::to_string(instances) + " instances");
        fakes::ResetAllFakes();
        fakes::ModelStations();
        fakes::SetThreadStart(fakes::ThreadStart::Run);
        for (int plc = kFirstPlc; plc < kFirstPlc + kThreads; ++plc) {
            fakes::SetStationBytes(plc, kDb, 2 * kValueWord, {0x10, static_cast<uint8_t>(plc)});
        }
        std::vector<DriverContext> contexts(static_cast<size_t>(instances));
        for (int i = 0; i < instances; ++i) StartInstance(contexts[static_cast<size_t>(i)], 90 + i);

        Tally tally;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            DriverContext& context = contexts[static_cast<size_t>(t % instances)];
            threads.emplace_back([&context, t, &tally] { HostThread(context, t, tally); });
        }
        // The host announces its shutdown once every thread has made half its requests.
        for (int t = 0; t < kThreads; ++t) {
            if (!Within(kProgressBound,
                        [&] { return tally.requests[t].load() >= kRequestsPerThread / 2; })) {
                EndStuck("host thread " + std::to_string(t) + " made not half its requests");
            }
        }
        fakes::ScriptWaitResults(std::vector<int>(static_cast<size_t>(instances), 0));
        tally.shutdownAnnounced = true;
        if (!Within(kProgressBound, [&] { return tally.threadsDone.load() == kThreads; })) {
            EndStuck("the host threads did not end");
        }
        for (std::thread& thread : threads) thread.join();
        if (!Within(kProgressBound, [&] {
                return fakes::CallsStartingWith("_endthread").size() ==
                       static_cast<size_t>(instances);
            })) {
            EndStuck("the worker threads did not end");
        }
        fakes::JoinThreads();

        EXPECT_GT(tally.goodReads.load(), 0);
        EXPECT_EQ(tally.foreignValues.load(), 0);
        EXPECT_EQ(tally.answeredAfterShutdown.load(), 0);
        for (int t = 0; t < kThreads; ++t) {
            for (int plc = kFirstPlc; plc < kFirstPlc + kThreads; ++plc) {
                const uint16_t word = WordAt(plc, kFirstWrittenWord + t);
                if (plc == kFirstPlc + t) {
                    EXPECT_EQ(word >> 8, plc) << "thread " << t << "'s word on its PLC";
                } else {
                    EXPECT_EQ(word, 0) << "thread " << t << "'s word on PLC " << plc;
                }
            }
        }
    }
}

}  // namespace
