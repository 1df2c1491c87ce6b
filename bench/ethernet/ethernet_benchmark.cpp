// A read's latency on loopback: through the Ethernet PLC library (lock, checks, own buffer,
// copy) and through snap7's bare client, from one soft PLC (snap7's server). Run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=N to interleave them.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/plc_library.h"
#include "s7_micro_client.h"
#include "test_plc_server.h"

namespace {

ethernet_test::TestPlcServer& Plc() {
    static ethernet_test::TestPlcServer plc(1);
    return plc;
}

void LibraryRead(benchmark::State& state) {
    static const bool loaded = [] {
        const std::string path = "/tmp/zelmpi_bench_stations_" + std::to_string(::getpid());
        std::FILE* map = std::fopen(path.c_str(), "w");
        std::fprintf(map, "plc 2 = 127.0.0.1:%d\n", Plc().port());
        std::fclose(map);
        ::setenv("ZELMPI_STATIONS", path.c_str(), 1);
        const uint8_t list[] = {2, 0, 2, 0};
        const bool ok = load_tool(1, 0, list) == 0 && select_station(1) == 0;
        std::remove(path.c_str());
        return ok;
    }();
    if (!loaded) state.SkipWithError("load_tool failed");
    const int count = static_cast<int>(state.range(0));
    uint8_t bytes[600];
    for (auto _ : state) {
        if (d_field_read(1, 0, count, bytes) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(LibraryRead)->Arg(2)->Arg(500)->UseRealTime();

void BareSnap7Read(benchmark::State& state) {
    static TSnap7MicroClient client;
    static const bool connected = [] {
        auto port = static_cast<uint16_t>(Plc().port());
        client.SetParam(p_u16_RemotePort, &port);
        return client.ConnectTo("127.0.0.1", 0, 2) == 0;
    }();
    if (!connected) state.SkipWithError("connect failed");
    const int count = static_cast<int>(state.range(0));
    uint8_t bytes[600];
    for (auto _ : state) {
        if (client.DBRead(1, 0, count, bytes) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BareSnap7Read)->Arg(2)->Arg(500)->UseRealTime();

}  // namespace
