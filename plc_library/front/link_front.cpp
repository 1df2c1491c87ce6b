/*
 * Keeps the one link that the exported PLC calls share (whether it is loaded, its station list,
 * the selected station and the trace) and answers each call against it. Every entry point takes
 * the Link's mutex and builds a Request from the link and its arguments. It then runs the
 * backend's begin hook, which can hand back a failure code, makes its own checks, and only then
 * passes the request to the backend's reload, reach, read or write. Each call then writes its
 * trace line from the request's detail. A station is selected only after a load_tool or
 * select_station that succeeds.
 */
#include "front/link_front.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/plc_library_codes.h"

namespace plclib::front {
namespace {

// MPI addresses run from 0 to 126, so a list holds at most 127 stations. Each entry is four bytes,
// and the load keeps only the first and third.
constexpr int kHighestMpi = 126;
constexpr int kMostStations = kHighestMpi + 1;
constexpr int kStationEntryBytes = 4;
// Data words are 2 bytes; from here on a word count or start would not fit in bytes.
constexpr int kMostWords = 0x3FFFFFFF;

// Only the exact value "1" counts. A null name, a missing variable or any other value gives false.
bool VariableSet(const char* name) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    return value != nullptr && std::strcmp(value, "1") == 0;
}

struct Link {
    // The standard-error fallback is set from the backend's trace variable when the link is first
    // used. LoadTool reads the variable again on each load.
    Link() { trace.SetStandardErrorFallback(VariableSet(LinkBackend().traceVariable)); }

    std::mutex mutex;
    bool loaded = false;
    std::array<Station, kMostStations> stations{};
    int stationCount = 0;
    int selected = 0;  // 1-based position in stations; 0: none
    CallTrace trace;
};

Link& TheLink() {
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static Link link;
    return link;
}

// Runs a call; an exception (out of memory) never crosses the library's boundary.
template <typename Call>
int Shielded(Call call) {
    try {
        return call();
    } catch (...) {
        // The caller sees an ordinary failure code rather than an exception.
        return W95_S7_STATION_NOT_ANSWERING;
    }
}

int Begin(bool mayFail = true) {
    const Backend& backend = LinkBackend();
    // A backend without a begin hook never fails here. Any nonzero answer replaces the call's own
    // work. UnloadTool passes false and ignores the answer.
    return backend.begin != nullptr ? backend.begin(mayFail) : 0;
}

void TraceNote(void* context, int plc, const char* what) {
    // The context is the Link that RequestFor stores, so backend notes go to the same trace as the
    // calls.
    static_cast<const Link*>(context)->trace.Note(plc, what);
}

Request RequestFor(Link& link) {
    Request request;
    request.note = TraceNote;
    request.noteContext = &link;
    // With no station selected, the request keeps its default station.
    if (link.selected > 0) request.station = link.stations[static_cast<size_t>(link.selected - 1)];
    return request;
}

bool BadList(unsigned char stationCount, const uint8_t* entries) {
    // stationCount is an unsigned char, so counts from 128 to 255 are caught here; for example,
    // 200 entries gives W95_S7_BAD_STATION_LIST. Only the first byte of each entry is checked, and
    // an MPI address of 127 or above also fails the list.
    if (entries == nullptr || stationCount < 1 || stationCount > kMostStations) return true;
    for (int i = 0; i < stationCount; ++i) {
        if (entries[kStationEntryBytes * i] > kHighestMpi) return true;
    }
    return false;
}

void TraceLoad(const Link& link, unsigned char stationCount, int reserved, const uint8_t* entries,
               int rc, const Request& request) {
    if (!link.trace.On()) return;
    LineText<4608> call;
    call.Add("load_tool(%d, %d, ", stationCount, reserved);
    // Every entry is traced with all four bytes, including the two the load does not keep.
    for (int i = 0; entries != nullptr && i < stationCount; ++i) {
        const uint8_t* entry = entries + kStationEntryBytes * i;
        call.Add("[%d %d %d %d]", entry[0], entry[1], entry[2], entry[3]);
    }
    call.Add(")");
    link.trace.Call(call.text, rc, request.detail);
    // request.after is a further line the backend may leave. It is noted with plc -1, so it
    // carries no PLC number.
    if (request.after[0] != '\0') link.trace.Note(-1, request.after);
}

// The checks every read and write makes, then the backend's move.
int Access(Link& link, Request& request, int (*move)(Request&)) {
    // The order decides the code. An injected failure wins, then the link not being loaded, then a
    // bad argument, then no selection. For example, a read with a null buffer on an unloaded link
    // gives W95_S7_LINK_NOT_LOADED.
    if (const int injected = Begin(); injected != 0) return injected;
    if (!link.loaded) return W95_S7_LINK_NOT_LOADED;
    if (request.bytes == nullptr || request.count < 1 || request.start < 0) {
        return W95_S7_BAD_ARGUMENT;
    }
    if (link.selected == 0) return W95_S7_STATION_NOT_ANSWERING;
    return move(request);
}

// "name(db, start, count" for data blocks, "name(start, count" for the other areas.
template <size_t kSize>
void AddCall(LineText<kSize>& call, const char* name, Area area, int db, int start, int count) {
    if (area == Area::DataBlock) {
        call.Add("%s(%d, %d, %d", name, db, start, count);
    } else {
        call.Add("%s(%d, %d", name, start, count);
    }
}

Request AccessRequest(Link& link, Area area, int db, int start, int count, const void* buffer) {
    Request request = RequestFor(link);
    request.area = area;
    request.db = db;
    request.start = start;
    request.count = count;
    // Written bytes are only read.
    request.bytes = static_cast<uint8_t*>(const_cast<void*>(buffer));
    return request;
}

// A write as traced: the call's own numbers (db_write's words), then the bytes written.
int WriteTraced(Link& link, Request& request, const LineText<96>& numbers) {
    const int rc = Access(link, request, LinkBackend().write);
    if (link.trace.On()) {
        LineText<256> call;
        call.Add("%s", numbers.text);
        // Written bytes are shown whatever the result, unlike a read's, which Call shows only on
        // success.
        if (request.bytes != nullptr && request.count > 0) {
            call.Add(", ");
            call.AddBytes(request.bytes, request.count);
        }
        call.Add(")");
        link.trace.Call(call.text, rc, request.detail);
    }
    return rc;
}

}  // namespace

int LoadTool(unsigned char stationCount, int reserved, const void* stationList) {
    return Shielded([&] {
        Link& link = TheLink();
        std::lock_guard lock(link.mutex);
        // Reading the variable again lets a change made after the first call take effect. A
        // backend with no variable leaves the fallback as it was.
        if (const char* variable = LinkBackend().traceVariable; variable != nullptr) {
            link.trace.SetStandardErrorFallback(VariableSet(variable));
        }
        const auto* entries = static_cast<const uint8_t*>(stationList);
        // Stations are built in a local array and copied into the link only on success, so a
        // failed load leaves the link's previous list and selection in place.
        std::array<Station, kMostStations> stations{};
        Request request = RequestFor(link);
        int rc = Begin();
        // The branch is empty on purpose: the begin hook's code is kept as the answer.
        if (rc != 0) {
        } else if (BadList(stationCount, entries)) {
            rc = W95_S7_BAD_STATION_LIST;
        } else if (link.loaded) {
            rc = W95_S7_ALREADY_LOADED;
        } else {
            for (int i = 0; i < stationCount; ++i) {
                const uint8_t* entry = entries + kStationEntryBytes * i;
                // Byte 0, the MPI address, and byte 2 become the station's two fields; bytes 1 and
                // 3 are dropped.
                stations[static_cast<size_t>(i)] = {entry[0], entry[2]};
            }
            request.stations = stations.data();
            request.stationCount = stationCount;
            rc = LinkBackend().reload(request);
        }
        // request.stations is set only on the branch that reached reload, so a begin hook
        // answering 0 cannot mark the link loaded by itself.
        if (request.stations != nullptr && rc == 0) {
            link.stations = stations;
            link.stationCount = stationCount;
            link.loaded = true;
            // The first station is selected without asking the backend to reach it.
            link.selected = 1;
        }
        TraceLoad(link, stationCount, reserved, entries, rc, request);
        return rc;
    });
}

int UnloadTool() {
    return Shielded([] {
        Link& link = TheLink();
        std::lock_guard lock(link.mutex);
        // Begin's answer is ignored, so unload_tool returns 0 whatever the hook gives.
        Begin(false);
        link.loaded = false;
        link.stationCount = 0;
        link.selected = 0;
        link.trace.Call("unload_tool()", 0, nullptr);
        return 0;
    });
}

int SelectStation(int position) {
    return Shielded([&] {
        Link& link = TheLink();
        std::lock_guard lock(link.mutex);
        Request request = RequestFor(link);
        int rc = Begin();
        if (rc != 0) {
        } else if (!link.loaded) {
            rc = W95_S7_LINK_NOT_LOADED;
        } else if (position < 1 || position > link.stationCount) {
            rc = W95_S7_NOT_IN_LIST;
        } else {
            link.selected = position;
            request.station = link.stations[static_cast<size_t>(position - 1)];
            rc = LinkBackend().reach(request);
        }
        // Any failure while loaded clears the selection, whether it is a bad position, an injected
        // code or a station that does not answer. Reads and writes then give
        // W95_S7_STATION_NOT_ANSWERING until a select succeeds.
        if (rc != 0 && link.loaded) link.selected = 0;
        if (link.trace.On()) {
            LineText<48> call;
            call.Add("select_station(%d)", position);
            link.trace.Call(call.text, rc, request.detail);
        }
        return rc;
    });
}

int Read(const char* name, Area area, int db, int start, int count, void* buffer) {
    return Shielded([&] {
        Link& link = TheLink();
        std::lock_guard lock(link.mutex);
        Request request = AccessRequest(link, area, db, start, count, buffer);
        const int rc = Access(link, request, LinkBackend().read);
        if (link.trace.On()) {
            LineText<96> call;
            AddCall(call, name, area, db, start, count);
            call.Add(")");
            // The buffer is passed along, but Call shows its bytes only when rc is 0.
            link.trace.Call(call.text, rc, request.detail, request.bytes, count);
        }
        return rc;
    });
}

int Write(const char* name, Area area, int db, int start, int count, const void* buffer) {
    return Shielded([&] {
        Link& link = TheLink();
        std::lock_guard lock(link.mutex);
        Request request = AccessRequest(link, area, db, start, count, buffer);
        LineText<96> numbers;
        AddCall(numbers, name, area, db, start, count);
        return WriteTraced(link, request, numbers);
    });
}

// Data words are 2 bytes: word w starts at byte 2w.
int DbWrite(int db, int startWord, int* wordCount, void* buffer) {
    return Shielded([&] {
        Link& link = TheLink();
        std::lock_guard lock(link.mutex);
        // A null count is refused before the begin hook runs, so no injected code can replace it.
        // It is traced here because WriteTraced is not reached.
        if (wordCount == nullptr) {
            if (link.trace.On()) {
                LineText<64> call;
                call.Add("db_write(%d, %d, null)", db, startWord);
                link.trace.Call(call.text, W95_S7_BAD_ARGUMENT, nullptr);
            }
            return static_cast<int>(W95_S7_BAD_ARGUMENT);
        }
        const int words = *wordCount;
        // Word values above 0x3FFFFFFF would overflow int once doubled. They become start -1 and
        // count 0, which Access refuses with W95_S7_BAD_ARGUMENT, after the begin and loaded
        // checks. For example, startWord 0x40000000 gives start -1, and words 0 also gives
        // W95_S7_BAD_ARGUMENT. *wordCount is only read, never written back.
        const bool fits =
            startWord >= 0 && startWord <= kMostWords && words >= 0 && words <= kMostWords;
        Request request = AccessRequest(link, Area::DataBlock, db, fits ? 2 * startWord : -1,
                                        fits ? 2 * words : 0, buffer);
        LineText<96> numbers;
        numbers.Add("db_write(%d, %d, %d", db, startWord, words);
        return WriteTraced(link, request, numbers);
    });
}

void SetTraceSink(TraceSink sink, void* context) {
    Link& link = TheLink();
    std::lock_guard lock(link.mutex);
    link.trace.SetSink(sink, context);
}

void SetTraceStream(std::FILE* stream) {
    Link& link = TheLink();
    std::lock_guard lock(link.mutex);
    link.trace.SetStream(stream);
}

bool LinkLoaded() {
    Link& link = TheLink();
    std::lock_guard lock(link.mutex);
    return link.loaded;
}

int SelectedStation() {
    Link& link = TheLink();
    std::lock_guard lock(link.mutex);
    // The answer is -1 both when the link is unloaded and when it is loaded with nothing selected.
    if (!link.loaded || link.selected == 0) return -1;
    return link.stations[static_cast<size_t>(link.selected - 1)].mpi;
}

void Reset() {
    Link& link = TheLink();
    std::lock_guard lock(link.mutex);
    link.loaded = false;
    link.stationCount = 0;
    link.selected = 0;
    // SetStream(nullptr) also clears any sink, but the standard-error fallback is left as it was.
    link.trace.SetStream(nullptr);
}

}  // namespace plclib::front
