// Requests per second of the soft PLC's S7 server against snap7's server, both over the same
// memory behind a lock, both asked by snap7's client: 1, 4 and 16 clients, each on its own
// connection reading 2 bytes in a loop. items_per_second is the servers' rate. Compare them
// with own_processes.sh (scripts/bench-s7-server.sh), one server per process: both in one
// process disturb each other's figures.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "s7_micro_client.h"
#include "s7_server.h"
#include "soft_plc/server/s7_tcp_server.h"

namespace {

constexpr int kDataBlock = 1;

// The one memory both servers serve: data block 1.
struct Memory {
    std::mutex mutex;
    std::array<uint8_t, 1024> bytes{};

    bool Copy(int db, uint32_t start, std::span<uint8_t> out) {
        if (db != kDataBlock || start > bytes.size() || out.size() > bytes.size() - start) {
            return false;
        }
        std::lock_guard lock(mutex);
        std::memcpy(out.data(), bytes.data() + start, out.size());
        return true;
    }
};

Memory& SharedMemory() {
    static Memory memory;
    return memory;
}

class MemoryCpu : public s7server::ServedCpu {
  public:
    bool Answering() override { return true; }
    bool Serves(int rack, int slot) override { return rack == 0 && slot == 2; }
    uint8_t Read(const s7comm::Item& item, std::span<uint8_t> bytes) override {
        return SharedMemory().Copy(item.dbNumber, item.byteAddress, bytes)
                   ? s7comm::return_code::kSuccess
                   : s7comm::return_code::kObjectMissing;
    }
    uint8_t Write(const s7comm::Item&, std::span<const uint8_t>) override {
        return s7comm::return_code::kAccessDenied;
    }
};

int OurServerPort() {
    static MemoryCpu cpu;
    static s7server::S7Server server(cpu, {});
    static const int started = server.Start("127.0.0.1", 0);
    return started == 0 ? server.Port() : -1;
}

int S7API Snap7Area(void*, int, int operation, PS7Tag tag, void* data) {
    if (operation != OperationRead || tag->Area != S7AreaDB || tag->WordLen != S7WLByte) {
        return evrErrAreaNotFound;
    }
    const std::span<uint8_t> out(static_cast<uint8_t*>(data), static_cast<size_t>(tag->Size));
    return SharedMemory().Copy(tag->DBNumber, static_cast<uint32_t>(tag->Start), out)
               ? 0
               : evrErrOutOfRange;
}

int Snap7ServerPort() {
    static TSnap7Server server;
    static const int started = [] {
        server.LocalPort = 0;
        server.SetRWAreaCallBack(&Snap7Area, nullptr);
        return server.StartTo("127.0.0.1");
    }();
    return started == 0 ? server.LocalPort : -1;
}

// Each benchmark thread is one client with its own connection.
void Requests(benchmark::State& state, int port) {
    if (port <= 0) {
        state.SkipWithError("the server does not listen");
        return;
    }
    TSnap7MicroClient client;
    auto remote = static_cast<uint16_t>(port);
    client.SetParam(p_u16_RemotePort, &remote);
    if (client.ConnectTo("127.0.0.1", 0, 2) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    uint8_t bytes[2];
    for (auto _ : state) {
        if (client.DBRead(kDataBlock, 0, 2, bytes) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
    client.Disconnect();
}

void OurServer(benchmark::State& state) {
    Requests(state, OurServerPort());
}
void Snap7Server(benchmark::State& state) {
    Requests(state, Snap7ServerPort());
}

BENCHMARK(OurServer)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();
BENCHMARK(Snap7Server)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

}  // namespace
