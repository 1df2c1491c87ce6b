// The simulated PLCs behind the front: a station answers when the plant has a PLC at its MPI
// address, answering, in its slot; reads and writes reach the plant's memory.
#include "backends/backend.h"
#include "backends/simulated/simulator.h"
#include "platform/plc_library_codes.h"

namespace s7standin {
namespace {

plant::Area PlantArea(plclib::Area area) {
    switch (area) {
        case plclib::Area::Inputs:
            return plant::Area::Inputs;
        case plclib::Area::Outputs:
            return plant::Area::Outputs;
        case plclib::Area::Markers:
            return plant::Area::Markers;
        case plclib::Area::DataBlock:
            break;
    }
    return plant::Area::DataBlock;
}

// The next injected failure; unload_tool takes none.
int InjectedFailure(bool mayFail) {
    if (!mayFail) return 0;
    Simulator& state = State();
    std::lock_guard lock(state.mutex);
    if (state.failuresLeft <= 0) return 0;
    --state.failuresLeft;
    return state.failureCode;
}

// The station's PLC when it answers, animated values up to date; nullptr otherwise.
plant::PlcImage* Answering(Simulator& state, const plclib::Station& station) {
    plant::PlcImage* plc = plant::FindPlc(state.plant, station.mpi);
    const long long now = ElapsedMs(state);
    if (plc == nullptr || !plant::Answers(state.plant, *plc, station.slot, now)) return nullptr;
    plant::Animate(*plc, now);
    return plc;
}

int Reload(plclib::Request&) {
    return 0;
}

int Reach(plclib::Request& request) {
    Simulator& state = State();
    std::lock_guard lock(state.mutex);
    return Answering(state, request.station) != nullptr ? 0 : W95_S7_STATION_NOT_ANSWERING;
}

int Read(plclib::Request& request) {
    Simulator& state = State();
    std::lock_guard lock(state.mutex);
    plant::PlcImage* plc = Answering(state, request.station);
    if (plc == nullptr) return W95_S7_STATION_NOT_ANSWERING;
    return CodeOf(plant::ReadMemory(state.plant, *plc, PlantArea(request.area), request.db,
                                    request.start, request.count, request.bytes));
}

int Write(plclib::Request& request) {
    Simulator& state = State();
    std::lock_guard lock(state.mutex);
    plant::PlcImage* plc = Answering(state, request.station);
    if (plc == nullptr) return W95_S7_STATION_NOT_ANSWERING;
    return CodeOf(plant::WriteMemory(state.plant, *plc, PlantArea(request.area), request.db,
                                     request.start, request.count, request.bytes));
}

}  // namespace
}  // namespace s7standin

namespace plclib {

const Backend& LinkBackend() {
    static const Backend backend{s7standin::InjectedFailure, s7standin::Reload,
                                 s7standin::Reach,           s7standin::Read,
                                 s7standin::Write,           nullptr};
    return backend;
}

}  // namespace plclib
