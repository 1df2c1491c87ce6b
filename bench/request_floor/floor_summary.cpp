/*
 * Keeps, for each benchmark name, the fastest CPU time per call and the largest allocation count
 * seen, while passing every batch of runs on to the console output unchanged. ReportRuns fills
 * this record while the benchmarks run; PrintSummary must come afterwards. It looks up each table
 * row as "<id>/<variant>" and prints one Markdown line per row, deriving ratios and differences
 * from the stored figures.
 */
#include "floor_summary.h"

#include <algorithm>

namespace floorbench {

namespace {

// CPU time: on a shared machine the wall clock also counts the time the thread waited for a
// processor.
double NanosecondsPerCall(const benchmark::BenchmarkReporter::Run& run) {
    // The adjusted CPU time is in the run's own time unit. Dividing by that unit's multiplier
    // gives seconds, and multiplying by 1e9 gives nanoseconds: 12.5 in microseconds (multiplier
    // 1e6) becomes 12500 ns.
    const double perIteration = run.GetAdjustedCPUTime();
    return perIteration * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Formats with a runtime precision into a 32-character buffer, so Figure(12.345, 1) gives "12.3".
std::string Figure(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

double FastestOf(const std::vector<double>& values) {
    // An empty set of repetitions yields 0 rather than dereferencing an end iterator.
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

void FloorReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Errored or skipped runs leave no entry.
        if (run.error_occurred) continue;
        // Single repetitions, or the "min" statistic of several.
        const bool single = run.run_type == Run::RT_Iteration;
        // Mean, median and other aggregates are dropped, so only raw repetitions and the "min"
        // statistic compete for the fastest time.
        if (!single && run.aggregate_name != "min") continue;
        // operator[] creates a zeroed entry on the first run of a name, with seen still false.
        Fastest& entry = fastest_[run.run_name.function_name];
        const double nanoseconds = NanosecondsPerCall(run);
        // Because seen is only set below, the first run always stores its time even though the
        // entry starts at 0.
        if (!entry.seen || nanoseconds < entry.nanoseconds) entry.nanoseconds = nanoseconds;
        const auto counter = run.counters.find(kAllocationsCounter);
        if (counter != run.counters.end()) {
            // Keeps the highest allocation count over repetitions, not the fastest run's count.
            entry.allocations = std::max(entry.allocations, counter->second.value);
        }
        entry.seen = true;
    }
}

const FloorReporter::Fastest* FloorReporter::Find(const std::string& id,
                                                  const char* variant) const {
    const auto found = fastest_.find(id + "/" + variant);
    // A name that was never reported, or was filtered out, gives nullptr, and the cells that
    // depend on it print "-".
    return found != fastest_.end() && found->second.seen ? &found->second : nullptr;
}

void FloorReporter::PrintSummary(std::FILE* out, const std::vector<SummaryRow>& rows,
                                 bool withBaseline, const std::string& lockRowId) const {
    // The lock row is measured only as a module variant, so that is the entry whose time is
    // subtracted.
    const Fastest* lock = lockRowId.empty() ? nullptr : Find(lockRowId, kModuleVariant);
    std::fprintf(out,
                 "\nMinimum CPU ns per call; ratio = module / bare; fixed = module - bare; "
                 "without lock = fixed - one link lock (last line)\n\n");
    std::fprintf(
        out, "| request | module | bare call + loop | ratio | fixed | without lock | allocs |%s\n",
        withBaseline ? " baseline | baseline ratio |" : "");
    std::fprintf(out, "|---|---|---|---|---|---|---|%s\n", withBaseline ? "---|---|" : "");
    for (const SummaryRow& row : rows) {
        const Fastest* module = Find(row.id, kModuleVariant);
        const Fastest* bare = Find(row.id, kBareVariant);
        const Fastest* baseline = Find(row.id, kBaselineVariant);
        // A row whose benchmarks the filter excluded prints nothing; a row with only a baseline
        // still prints.
        if (module == nullptr && baseline == nullptr) continue;  // filtered out
        const std::string none = "-";
        std::string cells = "| " + row.label + " | ";
        cells += module != nullptr ? Figure(module->nanoseconds, 1) : none;
        cells += " | " + (bare != nullptr ? Figure(bare->nanoseconds, 1) : none);
        // Requiring a positive bare time guards the division, so the ratio is never infinite.
        const bool compared = module != nullptr && bare != nullptr && bare->nanoseconds > 0;
        cells += " | " + (compared ? Figure(module->nanoseconds / bare->nanoseconds, 2) : none);
        cells += " | " + (compared ? Figure(module->nanoseconds - bare->nanoseconds, 1) : none);
        // For module 300 ns, bare 200 ns and lock 20 ns, the cells read ratio 1.50, fixed 100.0
        // and without lock 80.0.
        cells +=
            " | " + (compared && lock != nullptr
                         ? Figure(module->nanoseconds - bare->nanoseconds - lock->nanoseconds, 1)
                         : none);
        cells += " | " + (module != nullptr ? Figure(module->allocations, 2) : none) + " |";
        // The two extra columns are added only when the header above announced them.
        if (withBaseline) {
            cells += " " + (baseline != nullptr ? Figure(baseline->nanoseconds, 1) : none);
            const bool baselineCompared =
                baseline != nullptr && bare != nullptr && bare->nanoseconds > 0;
            cells +=
                " | " +
                (baselineCompared ? Figure(baseline->nanoseconds / bare->nanoseconds, 2) : none) +
                " |";
        }
        std::fprintf(out, "%s\n", cells.c_str());
    }
}

}  // namespace floorbench
