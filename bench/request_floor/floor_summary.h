// Collects the fastest time per call of every benchmark as the runs come in (the console
// output stays as it is), then prints the request table: the module beside its floor, the
// ratio, the fixed cost and the allocations per request.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace floorbench {

// Benchmark names are "<row id>/<variant>"; the variants are these.
inline constexpr char kModuleVariant[] = "module";
inline constexpr char kBareVariant[] = "bare";
inline constexpr char kBaselineVariant[] = "baseline";
// The counter each benchmark sets: heap allocations per request.
inline constexpr char kAllocationsCounter[] = "allocs_per_request";

// The statistic every benchmark adds to its repetitions, named "min".
double FastestOf(const std::vector<double>& values);

struct SummaryRow {
    std::string id;
    std::string label;
};

class FloorReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // One line a row: module ns, bare ns, ratio, fixed cost (module - bare), the fixed cost
    // without the link lock (whose row is lockRowId; empty: none), allocations; and the
    // baseline module's ns and ratio when one was measured.
    void PrintSummary(std::FILE* out, const std::vector<SummaryRow>& rows, bool withBaseline,
                      const std::string& lockRowId) const;

  private:
    struct Fastest {
        double nanoseconds = 0;
        double allocations = 0;
        bool seen = false;
    };
    const Fastest* Find(const std::string& id, const char* variant) const;

    std::map<std::string, Fastest> fastest_;  // by benchmark name
};

}  // namespace floorbench
