// The simulated library's calls for host programs: the plant, faults, memory, clock, link state
// and trace.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "backends/simulated/s7_standin.h"
#include "backends/simulated/simulator.h"
#include "front/link_front.h"
#include "plant/plant_file.h"
#include "plc_export.h"

namespace s7standin {
namespace {

// Copies at most errorSize - 1 bytes of the message and always ends them with a nul. For example,
// errorSize 5 with "cannot open x" leaves "cann". With a null buffer or a size of 0 or below, it
// only returns 1.
int Fail(const std::string& message, char* error, int errorSize) {
    if (error != nullptr && errorSize > 0) {
        const size_t length = message.size() < static_cast<size_t>(errorSize - 1)
                                  ? message.size()
                                  : static_cast<size_t>(errorSize - 1);
        std::memcpy(error, message.data(), length);
        error[length] = '\0';
    }
    return 1;
}

using plant::Area;

// The text is parsed into a local plant, so a parse failure or exception leaves the simulator's
// current plant untouched. Only a parsed plant replaces it, under the simulator's lock.
int LoadPlantText(const std::string& text, char* error, int errorSize) {
    plant::Plant plant;
    std::string problem;
    try {
        if (!ParsePlant(text, plant, problem)) return Fail(problem, error, errorSize);
    } catch (const std::exception& failure) {
        return Fail(failure.what(), error, errorSize);
    }
    Simulator& state = State();
    std::lock_guard lock(state.mutex);
    ReplacePlant(state, std::move(plant));
    return 0;
}

// Only the four S7_STANDIN_ codes are accepted. The cast keeps the number, so each code becomes
// the plant Area with the same value.
bool AreaOf(int area, Area& result) {
    switch (area) {
        case S7_STANDIN_DATA_BLOCK:
        case S7_STANDIN_INPUTS:
        case S7_STANDIN_OUTPUTS:
        case S7_STANDIN_MARKERS:
            result = static_cast<Area>(area);
            return true;
        default:
            return false;
    }
}

// Any PLC of the plant, reachable or not.
template <typename Access>
int AccessAnyPlc(int area, int start, int count, const void* bytes, Access access) {
    Area which;
    // These checks run before the lock is taken, so bad arguments never touch the plant.
    if (!AreaOf(area, which) || bytes == nullptr || count < 1 || start < 0) {
        return W95_S7_BAD_ARGUMENT;
    }
    Simulator& state = State();
    std::lock_guard lock(state.mutex);
    // The access sees the plant and the clock's elapsed milliseconds under one lock. CodeOf turns
    // its outcome into a library code.
    return CodeOf(access(state.plant, ElapsedMs(state), which));
}

}  // namespace
}  // namespace s7standin

using plant::Area;
using s7standin::State;

extern "C" {

PLC_EXPORT int S7StandinLoadFile(const char* path, char* error, int errorSize) {
    if (path == nullptr) return s7standin::Fail("no file named", error, errorSize);
    std::ifstream file(path, std::ios::binary);
    if (!file) return s7standin::Fail(std::string("cannot open ") + path, error, errorSize);
    std::ostringstream text;
    // The file is read whole and in binary mode, so the parser sees its bytes unchanged.
    text << file.rdbuf();
    return s7standin::LoadPlantText(text.str(), error, errorSize);
}

PLC_EXPORT int S7StandinLoadText(const char* text, char* error, int errorSize) {
    if (text == nullptr) return s7standin::Fail("no text", error, errorSize);
    return s7standin::LoadPlantText(text, error, errorSize);
}

PLC_EXPORT void S7StandinUseDefault(void) {
    s7standin::Simulator& state = State();
    std::lock_guard lock(state.mutex);
    s7standin::ReplacePlant(state, plant::DefaultPlant());
}

PLC_EXPORT void S7StandinReset(void) {
    {
        s7standin::Simulator& state = State();
        std::lock_guard lock(state.mutex);
        s7standin::ReplacePlant(state, plant::DefaultPlant());
        // Besides the default plant, a reset sets the clock running again and clears any pending
        // injected failures.
        state.clock.Run();
        state.failuresLeft = 0;
    }
    // Outside the simulator's lock: a call holds the link's lock while it takes the simulator's.
    plclib::front::Reset();
}

PLC_EXPORT void S7StandinFailNextCalls(int count, int code) {
    s7standin::Simulator& state = State();
    std::lock_guard lock(state.mutex);
    // A count of zero or below turns injection off. The code is stored as given either way.
    state.failuresLeft = count > 0 ? count : 0;
    state.failureCode = code;
}

PLC_EXPORT int S7StandinSetAnswering(int mpi, int answering) {
    s7standin::Simulator& state = State();
    std::lock_guard lock(state.mutex);
    plant::PlcImage* plc = plant::FindPlc(state.plant, mpi);
    // An MPI address with no PLC in the plant gives -1 and changes nothing.
    if (plc == nullptr) return -1;
    plc->answering = answering != 0;
    return 0;
}

PLC_EXPORT int S7StandinReadBytes(int mpi, int area, int db, int start, int count, void* bytes) {
    return s7standin::AccessAnyPlc(
        area, start, count, bytes, [&](plant::Plant& plant, long long elapsedMs, Area which) {
            return ReadPlcMemory(plant, mpi, elapsedMs, which, db, start, count, bytes);
        });
}

PLC_EXPORT int S7StandinWriteBytes(int mpi, int area, int db, int start, int count,
                                   const void* bytes) {
    return s7standin::AccessAnyPlc(
        area, start, count, bytes, [&](plant::Plant& plant, long long elapsedMs, Area which) {
            return WritePlcMemory(plant, mpi, elapsedMs, which, db, start, count, bytes);
        });
}

PLC_EXPORT void S7StandinFreezeClock(long long millisecondsSinceLoad) {
    s7standin::Simulator& state = State();
    std::lock_guard lock(state.mutex);
    // The clock stays at the given milliseconds since load until S7StandinRunClock sets it running
    // again.
    state.clock.Freeze(millisecondsSinceLoad);
}

PLC_EXPORT void S7StandinRunClock(void) {
    s7standin::Simulator& state = State();
    std::lock_guard lock(state.mutex);
    state.clock.Run();
}

PLC_EXPORT int S7StandinLinkLoaded(void) {
    // This reads the front's state under the link's lock, not the simulator's.
    return plclib::front::LinkLoaded() ? 1 : 0;
}

PLC_EXPORT int S7StandinSelectedStation(void) {
    return plclib::front::SelectedStation();
}

PLC_EXPORT void S7StandinSetTraceStream(FILE* stream) {
    plclib::front::SetTraceStream(stream);
}

PLC_EXPORT void S7StandinSetTraceSink(S7StandinTraceSink sink, void* context) {
    plclib::front::SetTraceSink(sink, context);
}

}  // extern "C"
