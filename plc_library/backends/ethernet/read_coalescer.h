// Coalesced reads for one station (`cache MS` in the station map): the byte ranges its tags are
// read at are learned, neighbours merged, and a read that the bytes fetched last cannot answer
// fetches them all with multi-item read jobs that fill the negotiated PDU. No I/O of its own:
// the connection does the exchanges through CoalescerPeer. Fixed tables, nothing allocated.
// One station's calls are serialised by the library; this class takes no lock.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

#include "s7comm/items.h"
#include "s7comm/planning.h"

namespace s7ethernet {

// Bytes of one area (and, for data blocks, one block).
struct ByteSpan {
    s7comm::Area area = s7comm::Area::DataBlock;
    uint16_t dbNumber = 0;
    uint32_t start = 0;
    uint32_t length = 0;
};

// What the coalescer needs from a station's connection and the clock.
class CoalescerPeer {
  public:
    virtual ~CoalescerPeer() = default;
    // The system tick in ms (wraps).
    virtual uint32_t Now() = 0;
    // What one job may carry on the open connection.
    virtual s7comm::PduLimits Limits() = 0;
    // One read job: each item's bytes into its destination and its code (0, or the library's
    // code for the PLC's refusal). Answers 0, or the code that failed the whole exchange; then
    // no item counts.
    virtual int ReadJob(std::span<const s7comm::Item> items,
                        std::span<const std::span<uint8_t>> destinations, std::span<int> codes) = 0;
    // A read or write as the library does it without the cache; 0 once the PLC confirmed it.
    virtual int Read(const ByteSpan& span, std::span<uint8_t> bytes) = 0;
    virtual int Write(const ByteSpan& span, std::span<const uint8_t> bytes) = 0;
};

class ReadCoalescer {
  public:
    // Ranges and bytes one station may make us keep.
    static constexpr size_t kMostRanges = 64;
    static constexpr size_t kCachedBytes = 8192;
    // Reading a gap this small costs less than another item's header and address.
    static constexpr uint32_t kMergeGap = 16;
    // A range no read asked for during this many fetches is dropped from the plan.
    static constexpr uint32_t kForgetAfterFetches = 16;
    // A longer read goes to the PLC by itself.
    static constexpr uint32_t kLargestRange = 1024;

    // What reached the PLC, for a host that shows what a cycle cost.
    struct Counts {
        uint32_t fetches = 0;   // whole-plan fetches
        uint32_t jobs = 0;      // read jobs of those fetches
        uint32_t passedOn = 0;  // reads and writes sent as without the cache
    };

    // maxAgeMs 0: every read and write is passed on.
    void SetMaxAge(int maxAgeMs);
    // Drops what was learned and fetched (a new connection, an unloaded link).
    void Forget();

    int Read(CoalescerPeer& peer, const ByteSpan& span, std::span<uint8_t> bytes);
    int Write(CoalescerPeer& peer, const ByteSpan& span, std::span<const uint8_t> bytes);

    const Counts& counts() const { return counts_; }

  private:
    struct Learned {
        s7comm::Area area;
        uint16_t dbNumber;
        uint32_t start, end;  // end exclusive
        uint32_t lastWanted;  // the fetch count when a read last asked for it
    };
    enum class State : uint8_t { Empty, Fetched, Refused };
    struct Planned {
        s7comm::Area area;
        uint16_t dbNumber;
        uint32_t start, end;
        uint32_t offset;     // into bytes_
        uint32_t fetchedAt;  // tick before its first job went out
        State state;
    };

    Learned* FindLearned(const ByteSpan& span);
    void Learn(const ByteSpan& span);
    void ForgetOverlapping(const Planned& planned);
    Planned* FindPlanned(const ByteSpan& span);
    bool HandedOut(const Planned& planned, const ByteSpan& span) const;
    void HandOut(const Planned& planned, const ByteSpan& span, std::span<uint8_t> bytes);
    void BuildPlan();
    int Fetch(CoalescerPeer& peer);
    int PassOnRead(CoalescerPeer& peer, const ByteSpan& span, std::span<uint8_t> bytes);

    uint32_t maxAgeMs_ = 0;
    uint32_t fetchCount_ = 0;
    size_t learnedCount_ = 0;
    size_t plannedCount_ = 0;
    std::array<Learned, kMostRanges> learned_{};
    std::array<Planned, kMostRanges> planned_{};
    std::array<uint8_t, kCachedBytes> bytes_{};
    std::bitset<kCachedBytes> handedOut_;
    Counts counts_;
};

}  // namespace s7ethernet
