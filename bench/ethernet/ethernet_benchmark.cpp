// A read through the Ethernet PLC library (our S7 client: lock, checks, copy) beside snap7's bare
// client reading the same bytes from the same server (snap7's, on loopback), 2 and 462 bytes (one
// PDU), interleaved in one run; then the median wall and CPU time per read and the ratios
// library / snap7. Arguments are Google Benchmark's; without them every benchmark runs 40 times
// in random order.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "paired_benchmark.h"
#include "platform/plc_library.h"
#include "s7_micro_client.h"
#include "test_plc_server.h"

namespace {

constexpr int kSizes[] = {2, 462};

ethernet_test::TestPlcServer& Plc() {
    static ethernet_test::TestPlcServer plc(1);
    return plc;
}

void LibraryRead(benchmark::State& state, int count) {
    uint8_t bytes[600];
    for (auto _ : state) {
        if (d_field_read(1, 0, count, bytes) != 0) return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
}

TSnap7MicroClient& Snap7() {
    static TSnap7MicroClient client;
    return client;
}

void Snap7Read(benchmark::State& state, int count) {
    uint8_t bytes[600];
    for (auto _ : state) {
        if (Snap7().DBRead(1, 0, count, bytes) != 0) return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
}

bool Connect() {
    const std::string path = "/tmp/zelmpi_bench_stations_" + std::to_string(::getpid());
    std::FILE* map = std::fopen(path.c_str(), "w");
    if (map == nullptr) return false;
    std::fprintf(map, "plc 2 = 127.0.0.1:%d\n", Plc().port());
    std::fclose(map);
    ::setenv("ZELMPI_STATIONS", path.c_str(), 1);
    const uint8_t list[] = {2, 0, 2, 0};
    const bool loaded = load_tool(1, 0, list) == 0 && select_station(1) == 0;
    std::remove(path.c_str());
    auto port = static_cast<uint16_t>(Plc().port());
    Snap7().SetParam(p_u16_RemotePort, &port);
    return loaded && Snap7().ConnectTo("127.0.0.1", 0, 2) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!Connect()) {
        std::fprintf(stderr, "cannot connect both clients to the server\n");
        return 1;
    }
    if (!pairedbench::Initialize(argc, argv)) return 1;
    const std::map<std::string, pairedbench::Medians> medians =
        pairedbench::RunPairs("library", LibraryRead, "snap7", Snap7Read, kSizes);

    std::printf("\nMedian µs per read; ratio = library (our client) / bare snap7\n\n");
    std::printf(
        "| bytes | library wall | snap7 wall | ratio | library CPU | snap7 CPU | ratio |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const int size : kSizes) {
        const std::string bytes = std::to_string(size);
        const auto library = medians.find("library/" + bytes);
        const auto snap7 = medians.find("snap7/" + bytes);
        if (library == medians.end() || snap7 == medians.end()) continue;
        const pairedbench::Medians& ours = library->second;
        const pairedbench::Medians& theirs = snap7->second;
        std::printf("| %d | %.1f | %.1f | %.3f | %.1f | %.1f | %.3f |\n", size, ours.wall,
                    theirs.wall, ours.wall / theirs.wall, ours.cpu, theirs.cpu,
                    ours.cpu / theirs.cpu);
    }
    Snap7().Disconnect();
    unload_tool();
    return 0;
}
