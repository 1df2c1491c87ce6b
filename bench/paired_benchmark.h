// Our way and a baseline doing the same work, measured side by side in one run: each benchmark
// per size, interleaved in random order, and the median wall and CPU time of each.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "benchmark_arguments.h"

namespace pairedbench {

struct Medians {
    double wall = 0;  // µs per call
    double cpu = 0;
};

// Collects the medians of every benchmark as the runs come in.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.aggregate_name != "median") continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            medians[run.run_name.function_name] = {run.GetAdjustedRealTime() * 1e6 / unit,
                                                   run.GetAdjustedCPUTime() * 1e6 / unit};
        }
    }
    std::map<std::string, Medians> medians;  // by benchmark name
};

// Every benchmark 40 times, in random order, only the aggregates reported, unless the command
// line says otherwise. False when an argument is not known.
inline bool Initialize(int argc, char** argv) {
    return benchargs::Initialize(argc, argv, 40, "0.2");
}

using Read = void (*)(benchmark::State&, int);

// "OURS/size" and "BASELINE/size" for every size, run; the medians by those names.
inline std::map<std::string, Medians> RunPairs(const std::string& ours, Read oursRead,
                                               const std::string& baseline, Read baselineRead,
                                               std::span<const int> sizes) {
    for (const int size : sizes) {
        const std::string bytes = std::to_string(size);
        benchmark::RegisterBenchmark((ours + "/" + bytes).c_str(), oursRead, size)->UseRealTime();
        benchmark::RegisterBenchmark((baseline + "/" + bytes).c_str(), baselineRead, size)
            ->UseRealTime();
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.medians;
}

}  // namespace pairedbench
