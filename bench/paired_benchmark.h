// Our way and a baseline doing the same work, measured side by side in one run: each benchmark
// per size, interleaved in random order, and the median wall and CPU time of each.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <span>
#include <string>
#include <vector>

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

// Google Benchmark's arguments after ours: every benchmark 40 times, in random order, only the
// aggregates reported. False when an argument is not known.
inline bool Initialize(int argc, char** argv) {
    std::vector<char*> arguments{argv[0]};
    static std::string defaults[] = {
        "--benchmark_repetitions=40", "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"};
    for (std::string& setting : defaults) arguments.push_back(setting.data());
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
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
