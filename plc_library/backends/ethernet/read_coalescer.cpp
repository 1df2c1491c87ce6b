/*
 * Serves a station's reads from byte ranges read together. A read is first passed on alone; once
 * the PLC answers it, Learn merges its span with nearby learned ranges of the same block. A later
 * read of a learned span calls Fetch, which lays every still-wanted range out in bytes_ and reads
 * them in as few jobs as the PDU allows. Reads that follow are handed out of bytes_ while the
 * fetch is younger than the max age and their bytes were not handed out since, so reading one tag
 * twice starts a new fetch.
 */
#include "read_coalescer.h"

#include <algorithm>
#include <cstring>

#include "platform/plc_library_codes.h"

namespace s7ethernet {
namespace {

// A part of a range shorter than this waits for the next job rather than take another item.
constexpr uint32_t kSmallestPart = 16;

bool SameBlock(s7comm::Area area, uint16_t dbNumber, const ByteSpan& span) {
    return area == span.area && dbNumber == span.dbNumber;
}

}  // namespace

void ReadCoalescer::SetMaxAge(int maxAgeMs) {
    // A negative age counts as 0, which turns coalescing off and forgets what was learned.
    const uint32_t age = maxAgeMs > 0 ? static_cast<uint32_t>(maxAgeMs) : 0;
    if (age == 0) Forget();
    maxAgeMs_ = age;
}

void ReadCoalescer::Forget() {
    learnedCount_ = 0;
    plannedCount_ = 0;
    handedOut_.reset();
}

int ReadCoalescer::Read(CoalescerPeer& peer, const ByteSpan& span, std::span<uint8_t> bytes) {
    // Off, empty, longer than one range, or too small a buffer: read directly and learn nothing.
    if (maxAgeMs_ == 0 || span.length == 0 || span.length > kLargestRange ||
        bytes.size() < span.length) {
        return PassOnRead(peer, span, bytes);
    }
    Planned* planned = FindPlanned(span);
    // Ages are unsigned differences, so they stay right when the 32-bit clock wraps; with a max
    // age of 100 and fetchedAt 1000, a read at 1099 is served and one at 1100 is not. No byte is
    // handed out twice per fetch.
    if (planned != nullptr && planned->state == State::Fetched &&
        peer.Now() - planned->fetchedAt < maxAgeMs_ && !HandedOut(*planned, span)) {
        if (Learned* learned = FindLearned(span)) learned->lastWanted = fetchCount_;
        HandOut(*planned, span, bytes);
        return 0;
    }
    Learned* learned = FindLearned(span);
    if (learned == nullptr) {
        // Learned once the PLC answered it: a tag it refuses never spoils its neighbours' fetch.
        const int code = PassOnRead(peer, span, bytes);
        if (code == 0) Learn(span);
        return code;
    }
    learned->lastWanted = fetchCount_;
    // Marked wanted before Fetch, the range survives BuildPlan's pruning and lands in the new
    // plan.
    const int failed = Fetch(peer);
    planned = FindPlanned(span);
    if (planned == nullptr) return PassOnRead(peer, span, bytes);
    switch (planned->state) {
        case State::Fetched:
            HandOut(*planned, span, bytes);
            return 0;
        case State::Refused:
            // Something in the merged range is refused (a shorter block, a gap past an end):
            // its tags are read alone and learned again as the PLC answers them.
            ForgetOverlapping(*planned);
            planned->state = State::Empty;
            {
                const int code = PassOnRead(peer, span, bytes);
                if (code == 0) Learn(span);
                return code;
            }
        case State::Empty:
            break;
    }
    // An Empty range means its job failed: that job's code is answered, or not answering when
    // Fetch reported none.
    return failed != 0 ? failed : W95_S7_STATION_NOT_ANSWERING;
}

int ReadCoalescer::Write(CoalescerPeer& peer, const ByteSpan& span,
                         std::span<const uint8_t> bytes) {
    // Every write reaches the PLC before any cached byte is touched.
    ++counts_.passedOn;
    const int code = peer.Write(span, bytes);
    if (maxAgeMs_ == 0) return code;
    const uint32_t spanEnd = span.start + span.length;
    for (size_t i = 0; i < plannedCount_; ++i) {
        Planned& planned = planned_[i];
        // Only ranges of the same block sharing a byte with the write count; ranges are half-open,
        // so one ending where the write starts is left alone.
        if (!SameBlock(planned.area, planned.dbNumber, span) || planned.end <= span.start ||
            spanEnd <= planned.start) {
            continue;
        }
        if (code != 0) {
            // Whether the PLC took the bytes is not known: they are fetched again.
            planned.state = State::Empty;
            continue;
        }
        if (planned.state != State::Fetched) continue;
        // Example: a range 10..30 at offset 40 and a write of 25..35 copy the write's first 5
        // bytes to bytes_[55..60), so later hand-outs show what was written.
        const uint32_t from = std::max(planned.start, span.start);
        const uint32_t to = std::min(planned.end, spanEnd);
        // A buffer too short to supply the overlap empties the range instead.
        if (bytes.size() < span.length) {
            planned.state = State::Empty;
            continue;
        }
        std::memcpy(bytes_.data() + planned.offset + (from - planned.start),
                    bytes.data() + (from - span.start), to - from);
    }
    return code;
}

// Only a learned range holding the whole span matches; the first such range wins.
ReadCoalescer::Learned* ReadCoalescer::FindLearned(const ByteSpan& span) {
    for (size_t i = 0; i < learnedCount_; ++i) {
        Learned& learned = learned_[i];
        if (SameBlock(learned.area, learned.dbNumber, span) && learned.start <= span.start &&
            span.start + span.length <= learned.end) {
            return &learned;
        }
    }
    return nullptr;
}

// Takes in every learned range of the same block that overlaps or lies within kMergeGap, as
// long as the result stays within kLargestRange; makes room by dropping the least wanted.
void ReadCoalescer::Learn(const ByteSpan& span) {
    Learned merged{span.area, span.dbNumber, span.start, span.start + span.length, fetchCount_};
    size_t i = 0;
    while (i < learnedCount_) {
        const Learned& other = learned_[i];
        const uint32_t start = std::min(other.start, merged.start);
        const uint32_t end = std::max(other.end, merged.end);
        // Ranges merge when they overlap or their gap is at most kMergeGap, so one ending at 10
        // takes in one starting at 10 + kMergeGap, unless the result would exceed kLargestRange.
        if (SameBlock(other.area, other.dbNumber, span) && other.start <= merged.end + kMergeGap &&
            merged.start <= other.end + kMergeGap && end - start <= kLargestRange) {
            merged.start = start;
            merged.end = end;
            // Removal moves the last entry into slot i, so learned_ keeps no order.
            learned_[i] = learned_[--learnedCount_];
            i = 0;  // the larger range may now reach one already passed
            continue;
        }
        ++i;
    }
    for (;;) {
        size_t held = 0;
        size_t leastWanted = 0;
        for (size_t j = 0; j < learnedCount_; ++j) {
            held += learned_[j].end - learned_[j].start;
            // The least wanted is the one longest since its lastWanted; ties keep the earliest
            // index.
            if (fetchCount_ - learned_[j].lastWanted >
                fetchCount_ - learned_[leastWanted].lastWanted) {
                leastWanted = j;
            }
        }
        // Ranges are dropped one at a time until both the count and the bytes, the new range
        // included, fit.
        if (learnedCount_ < kMostRanges && held + (merged.end - merged.start) <= kCachedBytes) {
            break;
        }
        learned_[leastWanted] = learned_[--learnedCount_];
    }
    learned_[learnedCount_++] = merged;
}

void ReadCoalescer::ForgetOverlapping(const Planned& planned) {
    size_t i = 0;
    while (i < learnedCount_) {
        const Learned& learned = learned_[i];
        if (learned.area == planned.area && learned.dbNumber == planned.dbNumber &&
            learned.start < planned.end && planned.start < learned.end) {
            learned_[i] = learned_[--learnedCount_];
            continue;
        }
        ++i;
    }
}

ReadCoalescer::Planned* ReadCoalescer::FindPlanned(const ByteSpan& span) {
    for (size_t i = 0; i < plannedCount_; ++i) {
        Planned& planned = planned_[i];
        if (SameBlock(planned.area, planned.dbNumber, span) && planned.start <= span.start &&
            span.start + span.length <= planned.end) {
            return &planned;
        }
    }
    return nullptr;
}

bool ReadCoalescer::HandedOut(const Planned& planned, const ByteSpan& span) const {
    // FindPlanned chose a range holding the span, so its bits start at the range's offset plus the
    // span's distance from the range's start.
    const size_t first = planned.offset + (span.start - planned.start);
    for (size_t i = first; i < first + span.length; ++i) {
        if (handedOut_.test(i)) return true;
    }
    return false;
}

void ReadCoalescer::HandOut(const Planned& planned, const ByteSpan& span,
                            std::span<uint8_t> bytes) {
    const size_t first = planned.offset + (span.start - planned.start);
    // Read has already checked that bytes holds span.length bytes.
    std::memcpy(bytes.data(), bytes_.data() + first, span.length);
    for (size_t i = first; i < first + span.length; ++i) handedOut_.set(i);
}

// The plan: the ranges still wanted, in address order, laid out one after the other in bytes_
// (Learn keeps their sum within it).
void ReadCoalescer::BuildPlan() {
    size_t kept = 0;
    for (size_t i = 0; i < learnedCount_; ++i) {
        // A range not wanted within kForgetAfterFetches fetches is dropped before the plan is laid
        // out.
        if (fetchCount_ - learned_[i].lastWanted <= kForgetAfterFetches) {
            learned_[kept++] = learned_[i];
        }
    }
    learnedCount_ = kept;
    const auto first = learned_.begin();
    // Example: ranges 100..120 and 0..8 of one block land at offsets 8 and 0, in address order.
    std::sort(first, first + static_cast<std::ptrdiff_t>(learnedCount_),
              [](const Learned& a, const Learned& b) {
                  if (a.area != b.area) return a.area < b.area;
                  if (a.dbNumber != b.dbNumber) return a.dbNumber < b.dbNumber;
                  return a.start < b.start;
              });
    uint32_t offset = 0;
    for (size_t i = 0; i < learnedCount_; ++i) {
        const Learned& learned = learned_[i];
        planned_[i] = {learned.area, learned.dbNumber, learned.start, learned.end, offset, 0,
                       State::Empty};
        offset += learned.end - learned.start;
    }
    plannedCount_ = learnedCount_;
    handedOut_.reset();
}

// Reads every planned range, as many items per job as the PDU holds; a range longer than one
// item's answer is read in parts. Answers 0, or the code of the job that failed: the ranges of
// that job and after it stay Empty.
int ReadCoalescer::Fetch(CoalescerPeer& peer) {
    // The plan is built before fetchCount_ moves, so a range marked wanted at the current count is
    // kept.
    BuildPlan();
    ++fetchCount_;
    ++counts_.fetches;
    const s7comm::PduLimits limits = peer.Limits();
    // An item carries at most one answer's worth of bytes and never more than a range.
    const size_t largest = std::min<size_t>(s7comm::LargestRead(limits), kLargestRange);
    if (largest == 0) return W95_S7_STATION_NOT_ANSWERING;

    std::array<s7comm::Item, s7comm::kMaxItems> items{};
    std::array<std::span<uint8_t>, s7comm::kMaxItems> destinations{};
    std::array<int, s7comm::kMaxItems> codes{};
    std::array<size_t, s7comm::kMaxItems> owners{};
    size_t range = 0;
    // done outlives the inner loop, so a range split over jobs goes on where the last job stopped.
    uint32_t done = 0;  // bytes of planned_[range] already sent
    while (range < plannedCount_) {
        size_t count = 0;
        while (range < plannedCount_ && count < s7comm::kMaxItems) {
            const Planned& planned = planned_[range];
            const uint32_t length = planned.end - planned.start;
            auto& item = items[count];
            item = {s7comm::TransportSize::Byte,
                    static_cast<uint16_t>(std::min<size_t>(length - done, largest)),
                    planned.dbNumber,
                    planned.area,
                    planned.start + done,
                    0};
            const auto taken = std::span<const s7comm::Item>(items.data(), count + 1);
            if (s7comm::ReadItemsThatFit(taken, limits) <= count) {
                // Fill what the answer has left with a part of the range, if worth an item.
                item.count = 1;
                if (s7comm::ReadItemsThatFit(taken, limits) <= count) break;
                // room is the answer's space left beside a one-byte item, plus that byte: with an
                // answer limit of 240 and an answer of 200 bytes, the part may be 41 bytes.
                const size_t room = limits.answer - s7comm::ReadAnswerSize(taken) + 1;
                if (room < kSmallestPart) break;
                item.count = static_cast<uint16_t>(
                    std::min<size_t>(room, std::min<size_t>(length - done, largest)));
            }
            destinations[count] =
                std::span<uint8_t>(bytes_.data() + planned.offset + done, item.count);
            owners[count] = range;
            ++count;
            done += item.count;
            if (done == length) {
                ++range;
                done = 0;
            }
        }
        // Without this a PDU too small for one item would loop forever.
        if (count == 0) return W95_S7_STATION_NOT_ANSWERING;  // limits below one item
        const uint32_t sentAt = peer.Now();
        for (size_t i = 0; i < count; ++i) {
            Planned& planned = planned_[owners[i]];
            // fetchedAt is when the job with the range's first part was sent, so a range's age is
            // never understated.
            if (items[i].byteAddress == planned.start) planned.fetchedAt = sentAt;
        }
        codes.fill(0);
        ++counts_.jobs;
        const int failed =
            peer.ReadJob(std::span<const s7comm::Item>(items.data(), count),
                         std::span<const std::span<uint8_t>>(destinations.data(), count),
                         std::span<int>(codes.data(), count));
        // No range in a failed job or after it becomes Fetched.
        if (failed != 0) return failed;
        for (size_t i = 0; i < count; ++i) {
            Planned& planned = planned_[owners[i]];
            // A refused part marks its whole range Refused, and the check on Empty keeps it so
            // even when the range's last part is answered; a range turns Fetched only with its
            // last part.
            if (codes[i] != 0) {
                planned.state = State::Refused;
            } else if (items[i].byteAddress + items[i].count == planned.end &&
                       planned.state == State::Empty) {
                planned.state = State::Fetched;
            }
        }
    }
    return 0;
}

int ReadCoalescer::PassOnRead(CoalescerPeer& peer, const ByteSpan& span, std::span<uint8_t> bytes) {
    ++counts_.passedOn;
    return peer.Read(span, bytes);
}

}  // namespace s7ethernet
