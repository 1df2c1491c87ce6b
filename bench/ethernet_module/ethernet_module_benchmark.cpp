// OP_READ_BLOCK through the module and the Ethernet PLC library beside snap7's bare ReadArea
// of the same bytes, from the same soft PLC on loopback, interleaved in one run; then the
// median ratio module / bare per size, and the time the first connect of a station takes
// through the library (load_tool and select_station, median of kConnects).
// Arguments are Google Benchmark's; without them every benchmark runs 40 times in random order.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "paired_benchmark.h"
#include "s7_micro_client.h"
#include "soft_plc/soft_plc.h"

namespace {

using namespace zelmpi;

constexpr int kSizes[] = {2, 500};
constexpr int kConnects = 21;

struct Bench {
    std::unique_ptr<softplc::SoftPlc> plcs;
    std::unique_ptr<floorbench::LoadedModule> module;
    TSnap7MicroClient client;
};

Bench& State() {
    static Bench bench;
    return bench;
}

void ModuleRead(benchmark::State& state, int count) {
    const std::string address = "02DB0100000";
    TagAddress tag{};
    if (!State().module->Parse(address.c_str(), 1, tag)) return state.SkipWithError("parse");
    std::vector<uint16_t> values(static_cast<size_t>(count));
    TagTransfer transfer{address.c_str(), 0, tag, 0, count, 0, values.data()};
    for (auto _ : state) {
        if (State().module->Call(OP_READ_BLOCK, &transfer) != DRV_OK) {
            return state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(values.data());
    }
}

void BareRead(benchmark::State& state, int count) {
    uint8_t bytes[600];
    for (auto _ : state) {
        if (State().client.ReadArea(S7AreaDB, 10, 0, count, S7WLByte, bytes) != 0) {
            return state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// The first select of a station is its connect: load_tool of a list with only that station
// closes the other's connection, so alternating two stations connects every time.
double MedianConnectMicroseconds(void* library, int plcA, int plcB) {
    using LoadTool = int (*)(unsigned char, int, const void*);
    using SelectStation = int (*)(int);
    auto loadTool = reinterpret_cast<LoadTool>(dlsym(library, "load_tool"));
    auto selectStation = reinterpret_cast<SelectStation>(dlsym(library, "select_station"));
    auto unloadTool = reinterpret_cast<int (*)()>(dlsym(library, "unload_tool"));
    if (loadTool == nullptr || selectStation == nullptr || unloadTool == nullptr) return -1;
    std::vector<double> times;
    for (int i = 0; i < kConnects; ++i) {
        const uint8_t list[] = {static_cast<uint8_t>(i % 2 == 0 ? plcA : plcB), 0, 2, 0};
        unloadTool();
        const auto start = std::chrono::steady_clock::now();
        if (loadTool(1, 0, list) != 0 || selectStation(1) != 0) return -1;
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    unloadTool();
    std::nth_element(times.begin(), times.begin() + kConnects / 2, times.end());
    return times[kConnects / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The Ethernet library first and global: the module's w95_s7 imports bind to it.
    void* library = dlopen(ETHERNET_PLC_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load the Ethernet PLC library: %s\n", dlerror());
        return 1;
    }
    Bench& bench = State();
    softplc::ServeOptions options;
    options.basePort = 0;
    std::string error;
    bench.plcs =
        softplc::SoftPlc::StartText("plc 2\n db 10 600\nplc 3\n db 10 8\n", options, error);
    if (bench.plcs == nullptr) {
        std::fprintf(stderr, "cannot start the soft PLCs: %s\n", error.c_str());
        return 1;
    }
    const std::string mapPath =
        "/tmp/zelmpi_module_bench_stations_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(mapPath) << bench.plcs->StationMapText();
    ::setenv("ZELMPI_STATIONS", mapPath.c_str(), 1);

    const double connectMicroseconds = MedianConnectMicroseconds(library, 2, 3);

    bench.module = std::make_unique<floorbench::LoadedModule>(ZELMPI_BENCH_MODULE);
    if (!bench.module->ok()) {
        std::fprintf(stderr, "cannot load the module: %s\n", bench.module->error().c_str());
        return 1;
    }
    InitSettings settings{};
    settings.startValue = 1;
    settings.readTimeout = 100;
    if (bench.module->Call(OP_INIT, &settings) != DRV_OK) {
        std::fprintf(stderr, "OP_INIT failed\n");
        return 1;
    }
    // The first read connects the station (and waits the module's second for the link).
    TagAddress tag{};
    uint16_t value = 0;
    TagTransfer first{"02DB0100000", 0, tag, 0, 1, 0, &value};
    if (!bench.module->Parse(first.addressText, 1, first.tag) ||
        bench.module->Call(OP_READ_BLOCK, &first) != DRV_OK) {
        std::fprintf(stderr, "the module cannot read from the soft PLC\n");
        return 1;
    }
    word port = static_cast<word>(bench.plcs->PortOf(2));
    bench.client.SetParam(p_u16_RemotePort, &port);
    if (bench.client.ConnectTo("127.0.0.1", 0, 2) != 0) {
        std::fprintf(stderr, "snap7 cannot connect to the soft PLC\n");
        return 1;
    }

    if (!pairedbench::Initialize(argc, argv)) return 1;
    const std::map<std::string, pairedbench::Medians> medians =
        pairedbench::RunPairs("module", ModuleRead, "bare", BareRead, kSizes);

    std::printf("\nMedian real µs per read; ratio = module / bare\n\n");
    std::printf("| bytes | module (ZelMain OP_READ_BLOCK) | bare snap7 ReadArea | ratio |\n");
    std::printf("|---|---|---|---|\n");
    for (const int size : kSizes) {
        const std::string bytes = std::to_string(size);
        const auto module = medians.find("module/" + bytes);
        const auto bare = medians.find("bare/" + bytes);
        if (module == medians.end() || bare == medians.end()) continue;
        std::printf("| %d | %.1f | %.1f | %.3f |\n", size, module->second.wall, bare->second.wall,
                    module->second.wall / bare->second.wall);
    }
    std::printf("\nFirst connect of a station (load_tool + select_station), median of %d: ",
                kConnects);
    if (connectMicroseconds < 0) {
        std::printf("failed\n");
    } else {
        std::printf("%.1f µs\n", connectMicroseconds);
    }
    bench.client.Disconnect();
    std::remove(mapPath.c_str());
    return 0;
}
