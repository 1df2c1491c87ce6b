// zelmpi_request_floor_bench: each request through the built module beside its floor, the
// bare library call with the conversion inline, interleaved, fastest time per call; then the
// summary table. ZELMPI_BENCH_MODULE names another module to measure, and
// ZELMPI_BENCH_BASELINE_MODULE a second one measured in the same run (e.g. an older build).
// Arguments are Google Benchmark's; without them every benchmark runs 8 times in random order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "benchmark_arguments.h"
#include "floor_summary.h"
#include "loaded_module.h"
#include "request_rows.h"

namespace {

std::string ModulePath() {
    const char* path = std::getenv("ZELMPI_BENCH_MODULE");
    return path != nullptr && *path != '\0' ? path : ZELMPI_BENCH_MODULE;
}

}  // namespace

int main(int argc, char** argv) {
    floorbench::LoadedModule module(ModulePath());
    if (!module.ok()) {
        std::fprintf(stderr, "cannot load the module: %s\n", module.error().c_str());
        return 1;
    }
    std::unique_ptr<floorbench::LoadedModule> baseline;
    if (const char* path = std::getenv("ZELMPI_BENCH_BASELINE_MODULE"); path && *path != '\0') {
        baseline = std::make_unique<floorbench::LoadedModule>(path);
        if (!baseline->ok()) {
            std::fprintf(stderr, "cannot load the baseline module: %s\n",
                         baseline->error().c_str());
            return 1;
        }
    }

    if (!benchargs::Initialize(argc, argv, 8, "0.02")) return 1;

    std::printf("module: %s\n", module.path().c_str());
    if (baseline) std::printf("baseline: %s\n", baseline->path().c_str());
    std::vector<floorbench::SummaryRow> rows =
        floorbench::RegisterRequestRows(module, baseline.get());
    const floorbench::SummaryRow lockRow = floorbench::RegisterLinkLockRow();
    rows.push_back(lockRow);
    floorbench::FloorReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary(stdout, rows, baseline != nullptr, lockRow.id);
    benchmark::Shutdown();
    return 0;
}
