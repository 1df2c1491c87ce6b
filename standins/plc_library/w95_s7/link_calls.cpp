// The eleven w95_s7 calls the driver imports: the link to a station list, the selection of
// one station, and reads and writes of its memory.
#include <string>

#include "platform/plc_library.h"
#include "plc_export.h"
#include "s7_standin.h"
#include "simulator.h"

namespace s7standin {
namespace {

// load_tool reads only byte 0 (the MPI address) and byte 2 (the slot) of each 4-byte entry.
constexpr int kStationEntryBytes = 4;
// One entry for each MPI address from 0 up to kHighestMpi.
constexpr int kMostStations = plant::kHighestMpi + 1;

// Joins the numbers for a trace line; for example, {10, 100, 2} becomes "10, 100, 2".
std::string Args(std::initializer_list<int> numbers) {
    std::string text;
    for (int number : numbers) {
        if (!text.empty()) text += ", ";
        text += std::to_string(number);
    }
    return text;
}

// A read or write of the selected station's memory, after the checks every access makes.
template <typename Access>
int AccessMemory(Simulator& state, int start, int count, const void* buffer, Access access) {
    // An injected failure is taken first, so it overrides every other check, even an unloaded link
    // or bad arguments. After that come the link, the arguments and whether the station answers.
    int code = 0;
    if (TakeInjectedFailure(state, code)) return code;
    if (!state.linkLoaded) return W95_S7_LINK_NOT_LOADED;
    // A start below 0 also catches the -1 that db_write passes when its word numbers would
    // overflow.
    if (buffer == nullptr || count < 1 || start < 0) return W95_S7_BAD_ARGUMENT;
    PlcImage* plc = nullptr;
    const int reached = ReachSelectedPlc(state, plc);
    if (reached != 0) return reached;
    // Advances the PLC's animated values to the current elapsed time, so the access sees values as
    // of this call.
    Animate(*plc, ElapsedMs(state));
    return access(*plc);
}

// The call's arguments are made text only when a trace wants them.
int Read(const char* name, Area area, int db, int start, int count, void* buffer,
         std::initializer_list<int> args) {
    Simulator& state = State();
    std::lock_guard lock(state.mutex);
    // The lambda runs inside AccessMemory while the lock is held; a non-zero plant refusal becomes
    // the library's code through CodeOf.
    const int rc = AccessMemory(state, start, count, buffer, [&](PlcImage& plc) {
        return CodeOf(ReadMemory(state.plant, plc, area, db, start, count, buffer));
    });
    if (state.Tracing()) {
        // The bytes read are appended only on success, as in "d_field_read(10, 20, 2) = 0 [80
        // 01]". On failure the buffer is not shown.
        Trace(state, std::string(name) + "(" + Args(args) + ")", rc,
              rc == 0 ? HexBytes(buffer, count) : "");
    }
    return rc;
}

int Write(const char* name, Area area, int db, int start, int count, const void* buffer,
          std::initializer_list<int> args) {
    Simulator& state = State();
    std::lock_guard lock(state.mutex);
    const int rc = AccessMemory(state, start, count, buffer, [&](PlcImage& plc) {
        return CodeOf(WriteMemory(state.plant, plc, area, db, start, count, buffer));
    });
    if (state.Tracing()) {
        // The bytes given are shown inside the argument list even when the write fails, as in
        // "d_field_write(10, 199, 2, [00 00]) = 0x8501". The null and count test keeps HexBytes
        // away from a null buffer or a non-positive count.
        const std::string bytes =
            buffer != nullptr && count > 0 ? ", " + HexBytes(buffer, count) : "";
        Trace(state, std::string(name) + "(" + Args(args) + bytes + ")", rc);
    }
    return rc;
}

}  // namespace
}  // namespace s7standin

using s7standin::Area;
using s7standin::State;

extern "C" {

// Loads the link with the first stationCount entries {MPI address, 0, slot, 0} of the list;
// the first station is selected.
PLC_EXPORT int ZELMPI_WINAPI load_tool(unsigned char stationCount, int reserved,
                                       const void* stationList) {
    s7standin::Simulator& state = State();
    std::lock_guard lock(state.mutex);
    const auto* entries = static_cast<const uint8_t*>(stationList);
    std::string list;
    std::vector<s7standin::Station> stations;
    // Entries are collected before the list is checked, so an invalid list is still traced in
    // full. An invalid list is rejected afterwards as a whole.
    for (int i = 0; entries != nullptr && i < stationCount; ++i) {
        const uint8_t* entry = entries + s7standin::kStationEntryBytes * i;
        if (state.Tracing()) {
            list += "[" + std::to_string(entry[0]) + " " + std::to_string(entry[1]) + " " +
                    std::to_string(entry[2]) + " " + std::to_string(entry[3]) + "]";
        }
        stations.push_back({entry[0], entry[2]});
    }
    int rc = 0;
    // The list is refused when it is null, empty, longer than one entry per MPI address, or names
    // an address above kHighestMpi.
    bool badList =
        entries == nullptr || stationCount < 1 || stationCount > s7standin::kMostStations;
    for (const s7standin::Station& station : stations) badList |= station.mpi > plant::kHighestMpi;
    // An injected failure takes precedence over a bad list and over an already-loaded link, and it
    // uses up one pending failure.
    if (s7standin::TakeInjectedFailure(state, rc)) {
    } else if (badList) {
        rc = W95_S7_BAD_STATION_LIST;
    } else if (state.linkLoaded) {
        // A second load_tool without an unload_tool in between keeps the old list and selection.
        rc = W95_S7_ALREADY_LOADED;
    } else {
        state.linkLoaded = true;
        state.stations = std::move(stations);
        // Position 1 is selected without checking that its station answers. Only select_station
        // and the memory accesses check that.
        state.selected = 1;
    }
    if (state.Tracing()) {
        s7standin::Trace(state,
                         "load_tool(" + std::to_string(stationCount) + ", " +
                             std::to_string(reserved) + ", " + list + ")",
                         rc);
    }
    return rc;
}

// Always succeeds, loaded or not.
PLC_EXPORT int ZELMPI_WINAPI unload_tool(void) {
    s7standin::Simulator& state = State();
    std::lock_guard lock(state.mutex);
    // Unlike the other calls, this one takes no injected failure. Its trace needs no Tracing()
    // test because the call text is constant.
    state.linkLoaded = false;
    state.stations.clear();
    state.selected = 0;
    s7standin::Trace(state, "unload_tool()", 0);
    return 0;
}

// Selects the station at a 1-based position of the loaded list; it must answer. A failure
// leaves no station selected.
PLC_EXPORT int ZELMPI_WINAPI select_station(int position) {
    s7standin::Simulator& state = State();
    std::lock_guard lock(state.mutex);
    int rc = 0;
    if (s7standin::TakeInjectedFailure(state, rc)) {
    } else if (!state.linkLoaded) {
        rc = W95_S7_LINK_NOT_LOADED;
    } else if (position < 1 || position > static_cast<int>(state.stations.size())) {
        rc = W95_S7_NOT_IN_LIST;
    } else {
        // selected must be set first because ReachSelectedPlc looks up the station through
        // state.selected.
        state.selected = position;
        s7standin::PlcImage* plc = nullptr;
        rc = s7standin::ReachSelectedPlc(state, plc);
    }
    // After any failure on a loaded link, no station is selected, so memory accesses answer "not
    // answering" until a select_station succeeds.
    if (rc != 0 && state.linkLoaded) state.selected = 0;
    if (state.Tracing()) {
        s7standin::Trace(state, "select_station(" + std::to_string(position) + ")", rc);
    }
    return rc;
}

PLC_EXPORT int ZELMPI_WINAPI e_read(int start, int count, void* buffer) {
    return s7standin::Read("e_read", Area::Inputs, 0, start, count, buffer, {start, count});
}

PLC_EXPORT int ZELMPI_WINAPI a_read(int start, int count, void* buffer) {
    return s7standin::Read("a_read", Area::Outputs, 0, start, count, buffer, {start, count});
}

PLC_EXPORT int ZELMPI_WINAPI m_read(int start, int count, void* buffer) {
    return s7standin::Read("m_read", Area::Markers, 0, start, count, buffer, {start, count});
}

PLC_EXPORT int ZELMPI_WINAPI d_field_read(int db, int start, int count, void* buffer) {
    return s7standin::Read("d_field_read", Area::DataBlock, db, start, count, buffer,
                           {db, start, count});
}

PLC_EXPORT int ZELMPI_WINAPI a_write(int start, int count, void* buffer) {
    return s7standin::Write("a_write", Area::Outputs, 0, start, count, buffer, {start, count});
}

PLC_EXPORT int ZELMPI_WINAPI m_write(int start, int count, void* buffer) {
    return s7standin::Write("m_write", Area::Markers, 0, start, count, buffer, {start, count});
}

PLC_EXPORT int ZELMPI_WINAPI d_field_write(int db, int start, int count, void* buffer) {
    return s7standin::Write("d_field_write", Area::DataBlock, db, start, count, buffer,
                            {db, start, count});
}

// Data words are 2 bytes: word w starts at byte 2w.
PLC_EXPORT int ZELMPI_WINAPI db_write(int db, int startWord, int* wordCount, void* buffer) {
    // A null wordCount is answered before Write is reached, so it takes the lock itself just to
    // trace, and it takes no injected failure.
    if (wordCount == nullptr) {
        s7standin::Simulator& state = State();
        std::lock_guard lock(state.mutex);
        s7standin::Trace(state, "db_write(" + s7standin::Args({db, startWord}) + ", null)",
                         W95_S7_BAD_ARGUMENT);
        return W95_S7_BAD_ARGUMENT;
    }
    const int words = *wordCount;
    // 0x3FFFFFFF is the largest value whose double still fits in an int. Out of range, start
    // becomes -1 and count 0, which AccessMemory refuses. In range, for example, startWord 10 with
    // 2 words covers bytes 20 to 23.
    const bool fits =
        startWord >= 0 && startWord <= 0x3FFFFFFF && words >= 0 && words <= 0x3FFFFFFF;
    // The trace shows the caller's word numbers, not the byte numbers passed on.
    return s7standin::Write("db_write", Area::DataBlock, db, fits ? 2 * startWord : -1,
                            fits ? 2 * words : 0, buffer, {db, startWord, words});
}

}  // extern "C"
