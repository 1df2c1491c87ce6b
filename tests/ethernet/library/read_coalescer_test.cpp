// Coalesced reads: sequences of reads, writes and changes of the PLC's memory against a fake PLC
// and clock: the values a host sees, what reached the PLC (jobs and their items' lengths), and
// how old a value may be.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/plc_library_codes.h"
#include "read_coalescer.h"

namespace ethernet_test {
namespace {

using s7comm::Area;
using s7ethernet::ByteSpan;
using s7ethernet::ReadCoalescer;

// Data blocks 1 and 2 of 2000 bytes, data block 3 of 50, 256 markers.
class FakePlc : public s7ethernet::CoalescerPeer {
  public:
    // Each block is keyed by area and number, with the markers under number 0, so Copy answers
    // W95_S7_NO_DATA_BLOCK for any other key and Poke, Resize and Write throw from at().
    FakePlc() {
        memory_[{Area::DataBlock, 1}].assign(2000, 0);
        memory_[{Area::DataBlock, 2}].assign(2000, 0);
        memory_[{Area::DataBlock, 3}].assign(50, 0);
        memory_[{Area::Markers, 0}].assign(256, 0);
    }

    // 0xFFFFFFE0 is 32 below 2^32, so the tick wraps to 0 once 32 ms of Tick steps have passed,
    // and the 49 plus 50 ms case ages its bytes across the wrap.
    uint32_t now = 0xFFFFFFE0u;  // the tick wraps during the cases
    uint16_t agreedPdu = 240;
    // The current job's index is jobs.size() - 1 after the push, so FailJob(0) fails every later
    // job and FailJob(99) lets the next 99 jobs through.
    int failJob = -1;  // from this job on (counted from 0) every exchange fails
    int failCode = W95_S7_STATION_NOT_ANSWERING;
    int writeCode = 0;
    // A job is recorded before the failure check, so failed jobs appear here too and count toward
    // the expected job lists.
    std::vector<std::vector<uint16_t>> jobs;  // each job's items' byte counts
    int passedOnReads = 0;
    int writes = 0;

    // There is no bounds check, so the span must lie inside the block as it is now sized.
    void Poke(const ByteSpan& span, uint8_t value) {
        auto& bytes = memory_.at({span.area, span.dbNumber});
        std::memset(bytes.data() + span.start, value, span.length);
    }

    // Only the length is used: it becomes the block's new size, so Resize(3, 49) leaves byte 48 as
    // the last byte and a read of 48..49 runs past the end.
    void Resize(const ByteSpan& span) {
        memory_.at({span.area, span.dbNumber}).resize(span.length);
    }

    uint32_t Now() override { return now; }
    // The limits follow agreedPdu, so raising it to 480 lets each job carry more items and more
    // bytes.
    s7comm::PduLimits Limits() override { return s7comm::LimitsFor(agreedPdu, 1024); }

    // Every job must fit the PDU exactly as sent. A refused item gets its own code while the job
    // still returns 0. A failed job returns failCode and leaves codes and destinations untouched.
    int ReadJob(std::span<const s7comm::Item> items,
                std::span<const std::span<uint8_t>> destinations, std::span<int> codes) override {
        EXPECT_LE(s7comm::ReadItemsThatFit(items, Limits()), items.size());
        EXPECT_EQ(s7comm::ReadItemsThatFit(items, Limits()), items.size()) << "over the PDU";
        std::vector<uint16_t> counts;
        for (const auto& item : items) counts.push_back(item.count);
        jobs.push_back(counts);
        if (failJob >= 0 && static_cast<int>(jobs.size()) - 1 >= failJob) return failCode;
        for (size_t i = 0; i < items.size(); ++i) {
            const ByteSpan span{items[i].area, items[i].dbNumber, items[i].byteAddress,
                                items[i].count};
            EXPECT_EQ(destinations[i].size(), items[i].count);
            codes[i] = Copy(span, destinations[i]);
        }
        return 0;
    }

    // This counts reads that the coalescer sends alone, outside any job, which each case checks as
    // passedOnReads.
    int Read(const ByteSpan& span, std::span<uint8_t> bytes) override {
        ++passedOnReads;
        return Copy(span, bytes);
    }

    // The writes count grows even when the write is refused. A write past the end returns
    // W95_S7_PAST_DATA_BLOCK_END and leaves the block unchanged.
    int Write(const ByteSpan& span, std::span<const uint8_t> bytes) override {
        ++writes;
        if (writeCode != 0) return writeCode;
        auto& block = memory_.at({span.area, span.dbNumber});
        if (span.start + span.length > block.size()) return W95_S7_PAST_DATA_BLOCK_END;
        std::memcpy(block.data() + span.start, bytes.data(), span.length);
        return 0;
    }

  private:
    // Nothing is copied when the block is unknown or the span runs past its current size.
    int Copy(const ByteSpan& span, std::span<uint8_t> bytes) {
        const auto found = memory_.find({span.area, span.dbNumber});
        if (found == memory_.end()) return W95_S7_NO_DATA_BLOCK;
        if (span.start + span.length > found->second.size()) return W95_S7_PAST_DATA_BLOCK_END;
        std::memcpy(bytes.data(), found->second.data() + span.start, span.length);
        return 0;
    }

    std::map<std::pair<Area, uint16_t>, std::vector<uint8_t>> memory_;
};

// Each step is one instruction for Play. The span is unused by Tick, FailJob and FailWrites.
struct Step {
    enum Kind { Read, Write, Poke, Resize, Tick, FailJob, FailWrites } kind;
    ByteSpan span;
    uint8_t value = 0;  // every byte read, written or poked; Tick: ms; FailJob: job number
    int code = 0;       // what the read or write answers
};

ByteSpan Db(uint16_t number, uint32_t start, uint32_t length) {
    return {Area::DataBlock, number, start, length};
}
Step R(ByteSpan span, uint8_t value, int code = 0) {
    return {Step::Read, span, value, code};
}
Step W(ByteSpan span, uint8_t value, int code = 0) {
    return {Step::Write, span, value, code};
}
Step Poke(ByteSpan span, uint8_t value) {
    return {Step::Poke, span, value};
}
// The new length travels in the span's length, and the start is 0.
Step Resize(uint16_t db, uint32_t length) {
    return {Step::Resize, Db(db, 0, length)};
}
// A uint8_t holds at most 255 ms per tick, so longer waits take several steps.
Step Tick(uint8_t ms) {
    return {Step::Tick, {}, ms};
}
Step FailJob(uint8_t job) {
    return {Step::FailJob, {}, job};
}
// FailWrites(0) makes later writes go through to memory again.
Step FailWrites(int code) {
    return {Step::FailWrites, {}, 0, code};
}

// Steps run in order against one cache and fake. Because ASSERT_EQ returns from Play only, a
// failed read skips the rest of that call's steps, but the test still checks its counts.
void Play(ReadCoalescer& cache, FakePlc& plc, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        // Starting the buffer at 0xEE means a read that leaves bytes unfilled fails the value
        // check, unless the expected value is itself 0xEE.
        std::vector<uint8_t> bytes(step.span.length, 0xEE);
        switch (step.kind) {
            case Step::Read: {
                ASSERT_EQ(cache.Read(plc, step.span, bytes), step.code);
                if (step.code == 0) {
                    // The bytes are compared only when the read was expected to succeed.
                    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), step.value));
                }
                break;
            }
            case Step::Write:
                bytes.assign(step.span.length, step.value);
                EXPECT_EQ(cache.Write(plc, step.span, bytes), step.code);
                break;
            case Step::Poke:
                plc.Poke(step.span, step.value);
                break;
            case Step::Resize:
                plc.Resize(step.span);
                break;
            case Step::Tick:
                // This is uint32_t arithmetic, so the tick can wrap past 0.
                plc.now += step.value;
                break;
            case Step::FailJob:
                plc.failJob = step.value;
                break;
            case Step::FailWrites:
                plc.writeCode = step.code;
                break;
        }
    }
}

using Jobs = std::vector<std::vector<uint16_t>>;

TEST(ReadCoalescer, RequestSequences) {
    const ByteSpan a = Db(1, 0, 2), b = Db(1, 10, 2), far = Db(1, 100, 4),
                   m = {Area::Markers, 0, 5, 1};
    // cacheMs goes to SetMaxAge, where 0 turns coalescing off. passedOnReads counts reads answered
    // outside a job, and jobs lists every job sent, failed ones included, by item byte counts.
    const struct {
        const char* name;
        int cacheMs;
        std::vector<Step> steps;
        int passedOnReads;
        Jobs jobs;
    } kCases[] = {
        {"each tag is read alone once, then the station's tags in one job",
         50,
         {Poke(a, 1), Poke(b, 2), R(a, 1), R(b, 2), R(a, 1), R(b, 2)},
         2,
         {{12}}},
        {"a repeated read fetches again and sees the PLC's new value",
         50,
         {Poke(a, 1), R(a, 1), R(a, 1), Poke(a, 3), R(a, 3), R(a, 3)},
         1,
         {{2}, {2}, {2}}},
        {"a value changed after the fetch is seen at the next cycle",
         50,
         {R(a, 0), R(b, 0), R(a, 0), Poke(b, 9), R(b, 0), R(a, 0), R(b, 9)},
         2,
         {{12}, {12}}},
        {"bytes just under the setting old are answered, at the setting fetched",
         50,
         {R(a, 0), R(b, 0), R(a, 0), Poke(b, 4), Tick(49), R(b, 0), R(a, 0), Poke(b, 5), Tick(50),
          R(b, 5)},
         2,
         {{12}, {12}, {12}}},
        {"far apart tags, other blocks and areas: one item each, in one job",
         50,
         {Poke(far, 6), Poke(Db(2, 0, 2), 7), Poke(m, 8), R(a, 0), R(far, 6), R(Db(2, 0, 2), 7),
          R(m, 8), R(a, 0), R(far, 6), R(Db(2, 0, 2), 7), R(m, 8)},
         4,
         {{1, 2, 4, 2}}},
        {"a write reaches the PLC at once and replaces the fetched bytes once confirmed",
         50,
         {R(a, 0), R(b, 0), R(a, 0), W(b, 5), R(b, 5), Poke(b, 6), R(a, 0), R(b, 6)},
         2,
         {{12}, {12}}},
        {"a write the PLC refused or never confirmed leaves the bytes to fetch again",
         50,
         {R(a, 0), R(b, 0), R(a, 0), FailWrites(W95_S7_STATION_NOT_ANSWERING),
          W(b, 5, W95_S7_STATION_NOT_ANSWERING), Poke(b, 2), R(b, 2), FailWrites(0),
          W(Db(1, 1990, 20), 1, W95_S7_PAST_DATA_BLOCK_END)},
         2,
         {{12}, {12}}},
        {"a failed fetch fails the read that needed it; the next read tries again",
         50,
         {R(a, 0), R(b, 0), FailJob(0), R(a, 0, W95_S7_STATION_NOT_ANSWERING),
          R(b, 0, W95_S7_STATION_NOT_ANSWERING), FailJob(99), R(a, 0), R(b, 0)},
         2,
         {{12}, {12}, {12}}},
        {"a fetch failing midway: the first job's ranges are answered, the rest fetched again",
         50,
         {R(Db(1, 0, 210), 0), R(Db(1, 300, 210), 0), FailJob(1), R(Db(1, 0, 210), 0),
          R(Db(1, 300, 210), 0, W95_S7_STATION_NOT_ANSWERING)},
         2,
         {{210}, {210}, {210}}},
        {"a range the PLC refuses: its tags are read alone, the refused one stays out",
         50,
         {Poke(Db(3, 40, 10), 3), R(Db(3, 40, 2), 3),
          R(Db(3, 52, 2), 0, W95_S7_PAST_DATA_BLOCK_END), R(Db(3, 40, 2), 3),
          R(Db(3, 52, 2), 0, W95_S7_PAST_DATA_BLOCK_END), R(Db(3, 40, 2), 3)},
         3,
         {{2}, {2}}},
        {"a data block shortened under a learned range: read alone, learned again",
         50,
         {R(Db(3, 40, 2), 0), R(Db(3, 48, 2), 0), R(Db(3, 40, 2), 0), R(Db(3, 48, 2), 0),
          Resize(3, 49), R(Db(3, 40, 2), 0), R(Db(3, 48, 2), 0, W95_S7_PAST_DATA_BLOCK_END),
          R(Db(3, 40, 2), 0)},
         4,
         {{10}, {10}, {2}}},
        {"the option off: every read and write reaches the PLC",
         0,
         {Poke(a, 1), R(a, 1), R(b, 0), R(a, 1), W(a, 2), R(a, 2), R(b, 0)},
         5,
         {}},
    };
    // Each case gets a fresh fake and cache, so no counts, ranges or fetched bytes carry over
    // between cases.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakePlc plc;
        ReadCoalescer cache;
        cache.SetMaxAge(c.cacheMs);
        Play(cache, plc, c.steps);
        EXPECT_EQ(plc.passedOnReads, c.passedOnReads);
        EXPECT_EQ(plc.jobs, c.jobs);
        // The coalescer's own job count must match every job the fake saw, including jobs that
        // failed.
        EXPECT_EQ(cache.counts().jobs, c.jobs.size());
    }
}

// Jobs carry as many items as the negotiated PDU holds, and a range longer than the room left
// is split to fill it.
TEST(ReadCoalescer, JobsFillTheNegotiatedPdu) {
    {
        FakePlc plc;
        ReadCoalescer cache;
        cache.SetMaxAge(50);
        std::vector<Step> steps;
        // Tags 40 bytes apart each become a 2-byte item. The 31st read repeats the first, which
        // fetches all 30 as 19 + 11 items.
        for (uint32_t i = 0; i < 30; ++i) steps.push_back(R(Db(1, i * 40, 2), 0));
        steps.push_back(R(Db(1, 0, 2), 0));
        Play(cache, plc, steps);
        // A 240-byte PDU holds the addresses of 19 items.
        EXPECT_EQ(plc.jobs, (Jobs{std::vector<uint16_t>(19, 2), std::vector<uint16_t>(11, 2)}));
    }
    {
        FakePlc plc;
        // The second range is split: 158 bytes fill the first job, and the remaining 142 of its
        // 300 go in a second job.
        plc.agreedPdu = 480;
        ReadCoalescer cache;
        cache.SetMaxAge(50);
        Play(cache, plc, {R(Db(1, 0, 300), 0), R(Db(1, 400, 300), 0), R(Db(1, 0, 300), 0)});
        // 14 + 4 + 300 + 4 + 158 = 480
        EXPECT_EQ(plc.jobs, (Jobs{{300, 158}, {142}}));
    }
    {
        // A range longer than one item's answer is read in parts.
        FakePlc plc;
        ReadCoalescer cache;
        cache.SetMaxAge(50);
        std::vector<Step> steps;
        // At 10 bytes apart, the 50 tags cover DB1 0..492, which is fetched as 222 + 222 + 48
        // bytes, one item per job.
        for (uint32_t i = 0; i < 50; ++i) steps.push_back(R(Db(1, i * 10, 2), 0));
        steps.push_back(R(Db(1, 0, 2), 0));
        Play(cache, plc, steps);
        EXPECT_EQ(plc.jobs, (Jobs{{222}, {222}, {48}}));
    }
}

// What one station can make us keep is bounded, and ranges no read asks for any more leave the
// plan.
TEST(ReadCoalescer, BoundsWhatItKeeps) {
    FakePlc plc;
    ReadCoalescer cache;
    cache.SetMaxAge(50);
    std::vector<Step> steps;
    // 100 one-byte tags 19 bytes apart in DB2, then twenty overlapping 1000-byte ranges in DB1,
    // ask for more than kCachedBytes.
    for (uint32_t i = 0; i < 100; ++i) steps.push_back(R(Db(2, i * 19, 1), 0));
    for (uint32_t i = 0; i < 20; ++i) steps.push_back(R(Db(1, i * 50, 1000), 0));
    steps.push_back(R(Db(1, 1900, 100), 0));
    steps.push_back(R(Db(1, 1900, 100), 0));
    Play(cache, plc, steps);
    size_t items = 0, bytes = 0;
    for (const auto& job : plc.jobs) {
        items += job.size();
        for (uint16_t count : job) bytes += count;
    }
    EXPECT_LE(bytes, ReadCoalescer::kCachedBytes);
    // Beyond kMostRanges, one extra item is allowed per 222 bytes fetched, to cover ranges split
    // into 222-byte items.
    EXPECT_LE(items, ReadCoalescer::kMostRanges + bytes / 222 + 1);

    // Only one tag read from now on: after kForgetAfterFetches fetches it is all a fetch reads.
    plc.jobs.clear();
    // The loop runs kForgetAfterFetches + 2 times with only DB1 1900..2000 being read, so by the
    // last job every other range has been dropped.
    for (uint32_t i = 0; i <= ReadCoalescer::kForgetAfterFetches + 1; ++i) {
        Play(cache, plc, {R(Db(1, 1900, 100), 0)});
    }
    EXPECT_EQ(plc.jobs.back(), std::vector<uint16_t>{100});
}

// Two stations keep their own bytes: the same address of another PLC is never answered from
// this one's fetch.
TEST(ReadCoalescer, TwoStationsKeepTheirOwnBytes) {
    // Same address, different contents, so a value answered from the wrong station's fetch would
    // show up as 1 instead of 2 or the reverse.
    FakePlc first, second;
    first.Poke(Db(1, 0, 2), 1);
    second.Poke(Db(1, 0, 2), 2);
    ReadCoalescer firstCache, secondCache;
    firstCache.SetMaxAge(50);
    secondCache.SetMaxAge(1000);
    // In cycle 0 both reads pass alone. Cycles 1 and 2 each fetch DB1 0..12 as one 12-byte item,
    // for each station, despite the different maximum ages.
    for (int cycle = 0; cycle < 3; ++cycle) {
        Play(firstCache, first, {R(Db(1, 0, 2), 1), R(Db(1, 10, 2), 0)});
        Play(secondCache, second, {R(Db(1, 0, 2), 2), R(Db(1, 10, 2), 0)});
    }
    EXPECT_EQ(first.jobs, (Jobs{{12}, {12}}));
    EXPECT_EQ(second.jobs, (Jobs{{12}, {12}}));

    // Turning the option off forgets what was fetched.
    secondCache.SetMaxAge(0);
    // With coalescing off the read goes straight to the PLC and sees 5. That makes passedOnReads
    // 3: the two lone reads of cycle 0 plus this one.
    second.Poke(Db(1, 10, 2), 5);
    Play(secondCache, second, {R(Db(1, 10, 2), 5)});
    EXPECT_EQ(second.passedOnReads, 3);
}

}  // namespace
}  // namespace ethernet_test
