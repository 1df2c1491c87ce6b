/*
 * Measures one uncontended take and release of the link lock as a row of its own, under the module
 * variant only. The summary then subtracts this row's time from every request's fixed cost.
 */
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "plc/link_lock.h"
#include "request_rows.h"

namespace floorbench {

namespace {

constexpr char kLinkLockRow[] = "link_lock/uncontended";

void TakeAndReleaseLinkLock(benchmark::State& state) {
    for (auto _ : state) {
        zelmpi::LockLink();
        // Forces pending memory writes to count between lock and unlock, so the compiler cannot
        // merge or drop the pair.
        benchmark::ClobberMemory();
        zelmpi::UnlockLink();
    }
    // Allocations are counted over one extra pair after the timed loop, so the count is per lock,
    // not an average.
    const uint64_t before = AllocationsSoFar();
    zelmpi::LockLink();
    zelmpi::UnlockLink();
    state.counters[kAllocationsCounter] = static_cast<double>(AllocationsSoFar() - before);
}

}  // namespace

SummaryRow RegisterLinkLockRow() {
    // The name "link_lock/uncontended/module" is what Find builds from the returned id and
    // kModuleVariant.
    benchmark::RegisterBenchmark((std::string(kLinkLockRow) + "/" + kModuleVariant).c_str(),
                                 TakeAndReleaseLinkLock)
        ->Unit(benchmark::kNanosecond)
        ->ComputeStatistics("min", FastestOf);
    return {kLinkLockRow, "link lock taken and released (uncontended; in every request above)"};
}

}  // namespace floorbench
