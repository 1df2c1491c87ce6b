// The PLC link shared by every instance: the lock each read and write takes, a read of the
// selected PLC through ZelMain, and two instances taking turns on the simulated PLC library,
// whose PLCs are the same, are in each other's list, or differ (a reload with its 1000 ms wait
// per switch, on the kernel stand-in's real Sleep).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "hux_standin.h"
#include "plc/link_lock.h"
#include "plc/station_manager.h"
#include "s7_standin.h"
#include "zelmpi/zelmpi.h"

namespace {

using namespace zelmpi;

void LinkLockUncontended(benchmark::State& state) {
    for (auto _ : state) {
        LockLink();
        benchmark::ClobberMemory();
        UnlockLink();
    }
}
BENCHMARK(LinkLockUncontended);

// One instance of the driver with a one-word tag of DB10 on each PLC it reads.
class Instance {
  public:
    Instance() { ResetStations(context_); }

    int Read(int plc) {
        TagTransfer transfer{};
        transfer.tag = TagAddress{plc, ACCESS_WORD_EVEN, PackedAddress(10, 50), kNoBit, 16};
        transfer.elementCount = 1;
        transfer.values = values_;
        DriverRequest request{&context_, OP_READ_BLOCK, 0, 0, &transfer};
        return ZelMain(&request);
    }

  private:
    DriverContext context_{};
    uint16_t values_[1]{};
};

void FreshLink() {
    HuxStandinSetLogFile("/dev/null");
    S7StandinReset();
}

void ReadSelectedPlc(benchmark::State& state) {
    FreshLink();
    Instance instance;
    if (instance.Read(2) != DRV_OK) state.SkipWithError("no connection");
    for (auto _ : state) {
        if (instance.Read(2) != DRV_OK) state.SkipWithError("read failed");
    }
}
BENCHMARK(ReadSelectedPlc);

// Each iteration: one read by each of two instances. firstPlcs are the PLCs the first instance
// knows (it reads the first of them), secondPlc the one the second instance reads.
void InstancesTakingTurns(benchmark::State& state, std::initializer_list<int> firstPlcs,
                          int secondPlc) {
    FreshLink();
    Instance first;
    Instance second;
    for (int plc : firstPlcs) first.Read(plc);
    const int firstPlc = *firstPlcs.begin();
    if (second.Read(secondPlc) != DRV_OK || first.Read(firstPlc) != DRV_OK) {
        state.SkipWithError("no connection");
    }
    for (auto _ : state) {
        if (second.Read(secondPlc) != DRV_OK || first.Read(firstPlc) != DRV_OK) {
            state.SkipWithError("read failed");
        }
    }
    state.SetItemsProcessed(2 * state.iterations());  // switches of instance
}
// The library's selection is already the other instance's PLC: no call before the read.
BENCHMARK_CAPTURE(InstancesTakingTurns, same_plc, {2}, 2);
// The other instance's PLC is in the loaded list: one select per switch.
BENCHMARK_CAPTURE(InstancesTakingTurns, plc_in_loaded_list, {2, 3}, 3);
// The PLCs differ and neither is in the other's list: a reload and its wait per switch.
BENCHMARK_CAPTURE(InstancesTakingTurns, plcs_differ, {2}, 3)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
