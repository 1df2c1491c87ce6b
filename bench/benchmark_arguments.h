// A benchmark program's own defaults for Google Benchmark, ahead of the command line's arguments
// (which come later and win): every benchmark repeated, in random order, only the aggregates.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace benchargs {

// False when an argument is not known.
inline bool Initialize(int argc, char** argv, int repetitions, const std::string& minTime) {
    // Google Benchmark keeps pointers into the arguments: they live as long as the program.
    static std::vector<std::string> defaults;
    defaults = {"--benchmark_repetitions=" + std::to_string(repetitions),
                "--benchmark_enable_random_interleaving=true",
                "--benchmark_report_aggregates_only=true", "--benchmark_min_time=" + minTime};
    std::vector<char*> arguments{argv[0]};
    for (std::string& setting : defaults) arguments.push_back(setting.data());
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

}  // namespace benchargs
