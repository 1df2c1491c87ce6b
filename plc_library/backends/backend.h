// What the front of the PLC library asks of the backend that moves the bytes: the front checks
// every call's arguments and keeps the station list and the selection; a backend reloads its
// set-up at load_tool, reaches a station, reads and writes. Each library links one backend.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plclib {

enum class Area { Inputs, Outputs, Markers, DataBlock };

// A station list entry {MPI address, 0, slot, 0}.
struct Station {
    int mpi = 0;
    int slot = 0;
};

// One call's record, filled by the front; the backend answers in the second part.
struct Request {
    // load_tool: the new station list.
    const Station* stations = nullptr;
    int stationCount = 0;
    // select_station, reads and writes: the selected station.
    Station station;
    // Reads and writes: checked by the front (count >= 1, start >= 0, bytes not null).
    Area area = Area::DataBlock;
    int db = 0;
    int start = 0;
    int count = 0;
    uint8_t* bytes = nullptr;  // a write only reads them

    // The backend's words for the call's trace line ("[exchange: no answer in time]"), and a line
    // of its own after it; empty when it has none.
    char detail[320] = {};
    char after[512] = {};
    // A line of the backend's about a station, traced at once ("PLC 2 lost its connection").
    void (*note)(void* context, int plc, const char* what) = nullptr;
    void* noteContext = nullptr;

    void Note(int plc, const char* what) const {
        if (note != nullptr) note(noteContext, plc, what);
    }
};

// Each call answers 0 or the library's code (platform/plc_library_codes.h).
struct Backend {
    // At the start of every call (but db_write without a word count): an answer that replaces
    // the call before the front checks anything (the simulated library's injected faults), or
    // 0; unload_tool, which always succeeds, passes mayFail false. nullptr: nothing to do.
    int (*begin)(bool mayFail) = nullptr;
    // load_tool with a valid list while the link is unloaded.
    int (*reload)(Request& request) = nullptr;
    // select_station: the station must answer.
    int (*reach)(Request& request) = nullptr;
    int (*read)(Request& request) = nullptr;
    int (*write)(Request& request) = nullptr;
    // An environment variable that, set to 1, traces to the standard error when no host
    // program traces; read at the start and at each load_tool. nullptr: none.
    const char* traceVariable = nullptr;
};

// The backend this library is built with.
const Backend& LinkBackend();

}  // namespace plclib
