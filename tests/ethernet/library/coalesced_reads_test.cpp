// Coalesced reads (`cache MS` in the station map) against soft PLCs on loopback, through the
// library's calls as the module makes them: sequences of reads and writes while the test changes
// the PLCs' memory, with the values each read gives, the requests that reached each PLC, and
// the library's own count of them.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/plc_library.h"
#include "s7_ethernet.h"
#include "soft_plc/soft_plc.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDb = 10;
// Tags: words of DB 10. A and B lie together, C far enough off to be an item of its own.
constexpr int kA = 0;
constexpr int kB = 2;
constexpr int kC = 40;

enum class Kind { Poke, Read, Write, PastCache, Stop, Restart };

struct Step {
    Kind kind;
    int plc = 2;
    int start = 0;
    uint16_t value = 0;  // Poke and Write: the value; Read: the value expected
    int requests = 0;    // Read and Write: requests that reached the PLCs
    int result = 0;      // Read and Write: the library's answer
};

Step Poke(int start, uint16_t value, int plc = 2) {
    return {Kind::Poke, plc, start, value};
}
Step Read(int start, uint16_t value, int requests, int plc = 2) {
    return {Kind::Read, plc, start, value, requests};
}
Step ReadFails(int start, int requests, int result) {
    return {Kind::Read, 2, start, 0, requests, result};
}
Step Write(int start, uint16_t value, int requests, int plc = 2) {
    return {Kind::Write, plc, start, value, requests};
}
Step PastCache() {
    return {Kind::PastCache};
}
Step Stop() {
    return {Kind::Stop};
}
Step Restart() {
    return {Kind::Restart};
}

// A first cycle over A, B and C: each read alone, as each is learned.
const std::vector<Step> kLearnCycle = {Read(kA, 1, 1), Read(kB, 2, 1), Read(kC, 3, 1)};

struct Sequence {
    const char* name;
    const char* plc2Options;  // PLC 3 has no option
    std::vector<Step> steps;
};

std::vector<Step> Then(const std::vector<Step>& first, const std::vector<Step>& more) {
    std::vector<Step> steps = first;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

const Sequence kSequences[] = {
    {"without the option every read reaches the PLC", "",
     Then(kLearnCycle, {Read(kA, 1, 1), Read(kB, 2, 1), Poke(kB, 20), Read(kB, 20, 1),
                        Read(kB, 20, 1), Write(kB, 21, 1), Read(kB, 21, 1)})},
    {"a cycle costs one request once its tags are learned", "cache 60000",
     Then(kLearnCycle, {Read(kA, 1, 1), Read(kB, 2, 0), Read(kC, 3, 0), Poke(kB, 20), Poke(kC, 30),
                        Read(kA, 1, 1), Read(kB, 20, 0), Read(kC, 30, 0)})},
    {"a value changed after the fetch is handed out as fetched, once", "cache 60000",
     Then(kLearnCycle,
          {Read(kA, 1, 1), Poke(kB, 20), Read(kB, 2, 0), Read(kB, 20, 1), Read(kA, 1, 0)})},
    {"bytes older than the setting are fetched again", "cache 40",
     Then(kLearnCycle, {Read(kA, 1, 1), Poke(kB, 20), PastCache(), Read(kB, 20, 1)})},
    {"a write reaches the PLC at once and replaces the cached bytes", "cache 60000",
     Then(kLearnCycle, {Read(kA, 1, 1), Write(kB, 77, 1), Read(kB, 77, 0), Poke(kB, 78),
                        Read(kA, 1, 1), Read(kB, 78, 0)})},
    {"a write of a tag not fetched yet, then its read",
     "cache 60000",
     {Write(kA, 9, 1), Read(kA, 9, 1), Read(kB, 2, 1), Read(kA, 9, 1), Read(kB, 2, 0)}},
    {"a PLC gone: bytes fetched are handed out within the setting, a fetch fails",
     "cache 60000 receive 300",
     Then(kLearnCycle,
          {Read(kA, 1, 1), Stop(), Read(kB, 2, 0), ReadFails(kA, 0, W95_S7_STATION_NOT_ANSWERING),
           Restart(), Poke(kA, 10), Read(kA, 10, 1), Read(kB, 2, 0)})},
    {"two stations, each with its own setting",
     "cache 60000",
     {Read(kA, 1, 1), Read(kA, 5, 1, 3), Read(kB, 2, 1), Read(kA, 5, 1, 3), Read(kA, 1, 1),
      Poke(kA, 50, 3), Read(kB, 2, 0), Read(kA, 50, 1, 3), Write(kA, 51, 1, 3),
      Read(kA, 51, 1, 3)}},
};

class CoalescedReads : public ::testing::Test {
  protected:
    void SetUp() override {
        mapPath_ = ::testing::TempDir() + "w95_s7_cache_" + std::to_string(::getpid()) + ".txt";
        ::setenv("ZELMPI_STATIONS", mapPath_.c_str(), 1);
        StartPlcs();
    }

    // New PLCs on new ports: the library's connections to the old ones, and what their
    // coalescers learned, go at the next load_tool.
    void StartPlcs() {
        softplc::ServeOptions options;
        options.basePort = 0;
        std::string error;
        soft_.reset();
        soft_ =
            softplc::SoftPlc::StartText("plc 2\n db 10 200\nplc 3\n db 10 200\n", options, error);
        ASSERT_NE(soft_, nullptr) << error;
    }

    void TearDown() override {
        std::ofstream(mapPath_, std::ios::trunc) << "";
        unload_tool();
        const uint8_t none[] = {0, 0, 2, 0};
        load_tool(1, 0, none);
        unload_tool();
        soft_.reset();
        std::remove(mapPath_.c_str());
    }

    void Link(const std::string& plc2Options) {
        std::ofstream(mapPath_, std::ios::trunc)
            << "plc 2 = 127.0.0.1:" << soft_->PortOf(2) << " " << plc2Options << "\n"
            << "plc 3 = 127.0.0.1:" << soft_->PortOf(3) << "\n";
        const uint8_t stations[] = {2, 0, 2, 0, 3, 0, 2, 0};
        unload_tool();
        ASSERT_EQ(load_tool(2, 0, stations), 0);
    }

    void Set(int plc, int start, uint16_t value) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        ASSERT_EQ(soft_->WriteBytes(plc, plant::Area::DataBlock, kDb, start, 2, bytes),
                  plant::Refusal::None);
    }

    uint16_t Held(int plc, int start) {
        uint8_t bytes[2] = {};
        EXPECT_EQ(soft_->ReadBytes(plc, plant::Area::DataBlock, kDb, start, 2, bytes),
                  plant::Refusal::None);
        return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    }

    uint64_t Requests() { return soft_->Requests(2) + soft_->Requests(3); }

    void Run(const Sequence& sequence) {
        Link(sequence.plc2Options);
        for (const int plc : {2, 3}) {
            Set(plc, kA, plc == 2 ? 1 : 5);
            Set(plc, kB, 2);
            Set(plc, kC, 3);
        }
        int cacheMs = 0;
        std::sscanf(sequence.plc2Options, "cache %d", &cacheMs);
        Clock::time_point lastAnswer = Clock::now();
        int selected = 0;
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            std::string error;
            switch (step.kind) {
                case Kind::Poke:
                    Set(step.plc, step.start, step.value);
                    continue;
                case Kind::PastCache:
                    // Every byte was fetched before the last answer came.
                    std::this_thread::sleep_until(lastAnswer +
                                                  std::chrono::milliseconds(cacheMs + 1));
                    continue;
                case Kind::Stop:
                    ASSERT_TRUE(soft_->StopPlc(2, error)) << error;
                    continue;
                case Kind::Restart:
                    ASSERT_TRUE(soft_->RestartPlc(2, error)) << error;
                    continue;
                case Kind::Read:
                case Kind::Write:
                    break;
            }
            if (step.plc != selected) {
                ASSERT_EQ(select_station(step.plc - 1), 0);
                selected = step.plc;
            }
            const uint64_t before = Requests();
            const unsigned sentBefore = S7EthernetRequestsSent();
            uint8_t bytes[2] = {0xA5, 0xA5};
            if (step.kind == Kind::Write) {
                bytes[0] = static_cast<uint8_t>(step.value >> 8);
                bytes[1] = static_cast<uint8_t>(step.value);
                EXPECT_EQ(d_field_write(kDb, step.start, 2, bytes), step.result);
                EXPECT_EQ(Held(step.plc, step.start), step.value);
            } else {
                EXPECT_EQ(d_field_read(kDb, step.start, 2, bytes), step.result);
                const uint16_t value = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
                EXPECT_EQ(value, step.result == 0 ? step.value : 0xA5A5);
            }
            lastAnswer = Clock::now();
            EXPECT_EQ(Requests() - before, static_cast<uint64_t>(step.requests));
            // What the library sent reached the PLC, unless the PLC was gone.
            if (step.result == 0) {
                EXPECT_EQ(S7EthernetRequestsSent() - sentBefore,
                          static_cast<unsigned>(step.requests));
            }
        }
    }

    std::string mapPath_;
    std::unique_ptr<softplc::SoftPlc> soft_;
};

TEST_F(CoalescedReads, EachSequenceShowsItsValuesAndRequests) {
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.name);
        StartPlcs();
        Run(sequence);
        if (HasFatalFailure()) return;
    }
}

// A kept connection takes a changed setting at the next load_tool: off means every read again.
TEST_F(CoalescedReads, ALoadedMapChangesAKeptConnectionsSetting) {
    Run({"learned", "cache 60000", Then(kLearnCycle, {Read(kA, 1, 1), Read(kB, 2, 0)})});
    Run({"switched off", "", {Read(kA, 1, 1), Read(kB, 2, 1), Read(kB, 2, 1)}});
    Run({"on again",
         "cache 60000",
         {Read(kA, 1, 1), Read(kB, 2, 1), Read(kA, 1, 1), Read(kB, 2, 0)}});
}

}  // namespace
