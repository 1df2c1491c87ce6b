// The eleven w95_s7 calls the driver imports, reaching S7 PLCs over ISO-on-TCP: the link to a
// station list, the selection of one station, and reads and writes of its memory. One lock
// serialises every call: the driver's worker may unload the link while another thread reads.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connect_failure.h"
#include "platform/plc_library.h"
#include "plc_connection.h"
#include "s7_ethernet.h"
#include "station_map.h"

#if defined(_WIN32)
#include "platform/lean_windows.h"
// Exported through the module definition file: the vendor's calls by ordinal only.
#define ETHERNET_EXPORT
#else
#include <dlfcn.h>
// Outside Windows, the calls are exported by name through default symbol visibility.
#define ETHERNET_EXPORT __attribute__((visibility("default")))
#endif

namespace s7ethernet {
namespace {

// A station list entry is 4 bytes; load_tool takes the MPI address from byte 0 and the slot from
// byte 2.
constexpr int kStationEntryBytes = 4;
// One entry per address from 0 to kHighestPlc.
constexpr int kMostStations = kHighestPlc + 1;
// Byte addresses travel as 24-bit bit addresses: from here on they would wrap to low ones.
constexpr long long kFirstUnreachableByte = 0x200000;
// Data block numbers are accepted only in 1..kLargestDataBlock; Transfer answers any other with
// W95_S7_NO_DATA_BLOCK.
constexpr int kLargestDataBlock = 65535;
constexpr char kMapFileName[] = "w95_s7_stations.txt";
// The address the library finds its own file by.
const char kInsideTheLibrary = 0;

// One entry of the loaded station list; connections are found by this mpi and slot pair.
struct Station {
    int mpi = 0;
    int slot = 0;
};

// Only the exact text "1" turns tracing on; "yes" or "10" do not.
bool TraceWanted() {
    const char* trace = std::getenv("ZELMPI_ETHERNET_TRACE");
    return trace != nullptr && std::strcmp(trace, "1") == 0;
}

// The whole state of the library, behind one mutex. Every exported call takes that mutex, except
// S7EthernetCheckStationMap, which works on a map of its own.
struct Library {
    std::mutex mutex;
    // Set by a successful load_tool and cleared by unload_tool; while it is false, Transfer
    // answers W95_S7_LINK_NOT_LOADED.
    bool loaded = false;
    // Only the first stationCount entries are meaningful.
    std::array<Station, kMostStations> stations{};
    int stationCount = 0;
    int selected = 0;                     // 1-based; 0: none
    // Points at an object owned by connections. It is cleared on each load, unload and selection,
    // and it may point at a closed connection after a failed transfer.
    PlcConnection* connection = nullptr;  // of the selected station, once reached
    // Replaced at each load_tool, and emptied when the map cannot be read.
    StationMap map;
    // Kept across selects and across unload_tool/load_tool while the station stays.
    std::vector<std::unique_ptr<PlcConnection>> connections;
    // Cleared at the start of most calls, so it describes only the latest call.
    char lastError[512] = {};
    S7EthernetTraceSink sink = nullptr;
    void* sinkContext = nullptr;
    // Read from the environment when the state is first built, and read again at each load_tool.
    bool traceToStderr = TraceWanted();

    bool Tracing() const { return sink != nullptr || traceToStderr; }
};

// A function-local static, built on first use; C++ makes that first construction thread-safe.
Library& State() {
    static Library library;
    return library;
}

// A sink takes precedence; stderr is used only when there is none. Flushing keeps the lines in
// call order.
void TraceLine(const Library& library, const char* line) {
    if (library.sink != nullptr) {
        library.sink(library.sinkContext, line);
    } else if (library.traceToStderr) {
        std::fprintf(stderr, "%s\n", line);
        std::fflush(stderr);
    }
}

// "w95_s7: <call> = <result>", then what snap7 said when it failed, then the bytes read.
void TraceCall(const Library& library, const char* call, int result, int snap7Code,
               const void* bytes = nullptr, int count = 0) {
    // A result of 0 prints in decimal and any other in hex, such as 0x4002. The bytes appear only
    // on success, at most 32 of them: three read bytes give " [01 02 03]", and 40 give the first
    // 32 followed by " ...".
    if (!library.Tracing()) return;
    char line[768];
    int used = std::snprintf(line, sizeof line,
                             result == 0 ? "w95_s7: %s = %d" : "w95_s7: %s = 0x%X", call, result);
    // snprintf returns the length it would have written, so used can pass the buffer's end; after
    // that, each later append is skipped and the line stays cut short.
    auto room = [&] { return used >= 0 && static_cast<size_t>(used) < sizeof line; };
    if (snap7Code != 0 && room()) {
        char text[256];
        ErrCliText(snap7Code, text, sizeof text);
        used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used),
                              " [snap7 0x%08X: %s]", static_cast<unsigned>(snap7Code), text);
    }
    if (bytes != nullptr && result == 0 && room()) {
        constexpr int kShownBytes = 32;
        const auto* data = static_cast<const uint8_t*>(bytes);
        used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " [");
        for (int i = 0; i < count && i < kShownBytes && room(); ++i) {
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used),
                                  i == 0 ? "%02X" : " %02X", data[i]);
        }
        if (room()) {
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%s]",
                                  count > kShownBytes ? " ..." : "");
        }
    }
    TraceLine(library, line);
}

// "w95_s7: PLC <plc> <what>", or "w95_s7: <what>" for plc -1.
void TraceNote(const Library& library, int plc, const char* what) {
    if (!library.Tracing()) return;
    char line[600];
    if (plc < 0) {
        std::snprintf(line, sizeof line, "w95_s7: %s", what);
    } else {
        std::snprintf(line, sizeof line, "w95_s7: PLC %d %s", plc, what);
    }
    TraceLine(library, line);
}

// The map named by ZELMPI_STATIONS, else w95_s7_stations.txt beside this library; source
// says which, for the user who has to find it.
void MapPath(char* path, size_t size, const char*& source) {
    // A set but empty ZELMPI_STATIONS counts as unset.
    const char* named = std::getenv("ZELMPI_STATIONS");
    if (named != nullptr && named[0] != '\0') {
        std::snprintf(path, size, "%s", named);
        source = "named by ZELMPI_STATIONS";
        return;
    }
    source = "w95_s7_stations.txt beside the library, as ZELMPI_STATIONS is not set";
    // If the library's own path cannot be found, path stays empty. The code below then writes the
    // bare file name, which is looked up in the current directory.
    path[0] = '\0';
#if defined(_WIN32)
    HMODULE module = nullptr;
    // Asks for the module that contains kInsideTheLibrary, which is this library, without raising
    // its reference count. A length equal to size means the path was cut short, so it is dropped.
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            &kInsideTheLibrary, &module)) {
        const DWORD length = GetModuleFileNameA(module, path, static_cast<DWORD>(size));
        if (length == 0 || length >= size) path[0] = '\0';
    }
#else
    Dl_info info{};
    // dladdr names the shared object file that holds the given address.
    if (dladdr(&kInsideTheLibrary, &info) != 0 && info.dli_fname != nullptr) {
        std::snprintf(path, size, "%s", info.dli_fname);
    }
#endif
    // Whichever separator comes last wins, so both slash styles work. For example,
    // "/opt/x/libw95.so" becomes "/opt/x/w95_s7_stations.txt".
    char* slash = std::strrchr(path, '/');
    char* backslash = std::strrchr(path, '\\');
    if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
    char* name = slash != nullptr ? slash + 1 : path;
    const size_t left = size - static_cast<size_t>(name - path);
    std::snprintf(name, left, "%s", kMapFileName);
}

// Reads and parses the map at path; on failure the reason is in error, naming the file as
// source says the user gave it.
bool ReadMapFile(const char* path, const char* source, StationMap& map, char* error,
                 size_t errorSize) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        // errno is saved at once, before any other library call can overwrite it.
        const int reason = errno;
        std::snprintf(error, errorSize, "%s: cannot open the station map (%s): %s", path, source,
                      std::strerror(reason));
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t got = 0;
    // The size is checked after each chunk is read, so reading stops once the text passes
    // kLargestMap. The rest of the file is never read, and ParseStationMap sees the text as
    // gathered.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= kLargestMap) {
        text.append(chunk, got);
    }
    // ferror tells a read error apart from a normal end of file.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::snprintf(error, errorSize, "%s: cannot read the station map", path);
        return false;
    }
    return ParseStationMap(text, path, map, error, errorSize);
}

// The map the next load_tool reads.
bool ReadMap(StationMap& map, char* error, size_t errorSize) {
    char path[1024];
    const char* source = "";
    MapPath(path, sizeof path, source);
    return ReadMapFile(path, source, map, error, errorSize);
}

// Where a user finds it: the standard error, the debugger's output on Windows, and
// S7EthernetLastError for the host program.
void ReportMapError(Library& library) {
    std::fprintf(stderr, "w95_s7: %s\n", library.lastError);
    std::fflush(stderr);
#if defined(_WIN32)
    char line[600];
    std::snprintf(line, sizeof line, "w95_s7: %s\n", library.lastError);
    OutputDebugStringA(line);
#endif
}

// The key is the pair: the same MPI address in another slot gets a connection of its own.
PlcConnection* FindConnection(Library& library, int mpi, int slot) {
    for (auto& connection : library.connections) {
        if (connection->mpi() == mpi && connection->slot() == slot) return connection.get();
    }
    return nullptr;
}

// Connects the selected station unless its connection is open (opened tells which). Returns 0
// or 0x4002.
int ReachSelected(Library& library, int& snap7Code, bool& opened) {
    // Requires selected to be in 1..stationCount. The connection pointer is cleared first, so any
    // failure leaves none. A new connection is kept even when its Open fails, and the next attempt
    // reuses it; opened is true whenever Open was tried, successful or not.
    opened = false;
    library.connection = nullptr;
    const Station& station = library.stations[static_cast<size_t>(library.selected - 1)];
    const Endpoint* endpoint = library.map.Find(station.mpi);
    // An MPI address that is missing from the map fails without a snap7 code, and snap7Code is
    // left as the caller set it.
    if (endpoint == nullptr) {
        std::snprintf(library.lastError, sizeof library.lastError,
                      "PLC %d is not in the station map", station.mpi);
        TraceNote(library, station.mpi, "is not in the station map");
        return W95_S7_STATION_NOT_ANSWERING;
    }
    PlcConnection* connection = FindConnection(library, station.mpi, station.slot);
    if (connection == nullptr) {
        library.connections.push_back(
            std::make_unique<PlcConnection>(station.mpi, station.slot, *endpoint));
        connection = library.connections.back().get();
    }
    if (!connection->open()) {
        opened = true;
        snap7Code = connection->Open();
        if (snap7Code != 0) {
            ExplainConnectFailure(station.mpi, station.slot, *endpoint, snap7Code,
                                  library.lastError, sizeof library.lastError);
            TraceNote(library, -1, library.lastError);
            return W95_S7_STATION_NOT_ANSWERING;
        }
    }
    library.connection = connection;
    return 0;
}

// What the PLC's refusal of an item means for the driver.
int RefusalCode(int snap7Code, bool dataBlock) {
    // Only the bits kept by errCliMask matter. "Not available" means a missing block for a data
    // block and the end of the area otherwise; "out of range" means past the block's end or the
    // area's end.
    switch (static_cast<longword>(snap7Code) & errCliMask) {
        case errCliItemNotAvailable:
            return dataBlock ? W95_S7_NO_DATA_BLOCK : W95_S7_PAST_AREA_END;
        case errCliAddressOutOfRange:
            return dataBlock ? W95_S7_PAST_DATA_BLOCK_END : W95_S7_PAST_AREA_END;
        default:
            return W95_S7_REFUSED;
    }
}

// A read or write of the selected station's memory, split into requests the PDU carries.
// A connection that was open before the call and lost its peer is reconnected once.
int Transfer(Library& library, bool write, int area, int db, int start, int count, uint8_t* bytes,
             int& snap7Code) {
    // The checks come in a fixed order: not loaded, bad arguments, block number, address range, no
    // selection. Adding in long long keeps start + count from overflowing int. For example, start
    // 0x1FFFFF with count 2 gives 0x200001, which is past the end.
    const bool dataBlock = area == S7AreaDB;
    if (!library.loaded) return W95_S7_LINK_NOT_LOADED;
    if (bytes == nullptr || count < 1 || start < 0) return W95_S7_BAD_ARGUMENT;
    if (dataBlock && (db < 1 || db > kLargestDataBlock)) return W95_S7_NO_DATA_BLOCK;
    if (static_cast<long long>(start) + count > kFirstUnreachableByte) {
        return dataBlock ? W95_S7_PAST_DATA_BLOCK_END : W95_S7_PAST_AREA_END;
    }
    if (library.selected == 0) return W95_S7_STATION_NOT_ANSWERING;
    // A connection kept from before this call may have lost its peer since: that one is worth
    // a reconnect, a connection opened just now is not.
    bool wasOpen = true;
    // Only a connection that was already open before this call is worth one reconnect. opened is
    // true when ReachSelected just tried Open.
    if (library.connection == nullptr || !library.connection->open()) {
        bool opened = false;
        const int reached = ReachSelected(library, snap7Code, opened);
        if (reached != 0) return reached;
        wasOpen = !opened;
    }
    PlcConnection& connection = *library.connection;
    bool retried = false;
    int done = 0;
    // Requests are split at the connection's current limit. With a limit of 200, a count of 500
    // goes as 200, 200 and 100, each at start + done.
    while (done < count) {
        const int limit = write ? connection.WriteLimit() : connection.ReadLimit();
        const int size = std::min(count - done, limit);
        // A limit below 1 counts as a malformed answer, so the loop fails instead of spinning with
        // size 0.
        Outcome outcome = Outcome::Malformed;
        snap7Code = kMalformedAnswer;
        if (size >= 1) {
            outcome = write
                          ? connection.Write(area, db, start + done, size, bytes + done, snap7Code)
                          : connection.Read(area, db, start + done, size, bytes + done, snap7Code);
        }
        if (outcome == Outcome::Done) {
            done += size;
            continue;
        }
        // A refusal leaves the connection open, because the PLC answered in order.
        if (outcome == Outcome::Refused) return RefusalCode(snap7Code, dataBlock);
        // A late or odd answer would be taken for the next request's: start afresh.
        connection.Close();
        // After a successful reconnect, continue resends only the chunk that failed, since done
        // has not moved. Both flags stop a second reconnect within the same call.
        if (outcome == Outcome::LinkLost && wasOpen && !retried) {
            retried = true;
            wasOpen = false;
            TraceNote(library, connection.mpi(), "lost its connection; reconnecting");
            const int reopened = connection.Open();
            if (reopened == 0) continue;
            snap7Code = reopened;
            ExplainConnectFailure(connection.mpi(), connection.slot(), connection.endpoint(),
                                  reopened, library.lastError, sizeof library.lastError);
            TraceNote(library, -1, library.lastError);
        }
        // Any other failure leaves the connection closed. library.connection still points at it,
        // so the next transfer sees it closed and reaches the station again.
        return W95_S7_STATION_NOT_ANSWERING;
    }
    // A success reports no snap7 code, even after a reconnect.
    snap7Code = 0;
    return 0;
}

// Runs a call; an exception (out of memory) never crosses the library's boundary.
template <typename Call>
int Shielded(Call call) {
    try {
        return call();
    } catch (...) {
        return W95_S7_STATION_NOT_ANSWERING;
    }
}

// "name(1, 2, 3)"
void CallText(char* text, size_t size, const char* name, std::initializer_list<int> args) {
    // Appending stops once the text is cut short. For example, d_field_read with {5, 0, 4} gives
    // "d_field_read(5, 0, 4)".
    int used = std::snprintf(text, size, "%s(", name);
    bool first = true;
    for (int arg : args) {
        if (used < 0 || static_cast<size_t>(used) >= size) return;
        used += std::snprintf(text + used, size - static_cast<size_t>(used), first ? "%d" : ", %d",
                              arg);
        first = false;
    }
    if (used >= 0 && static_cast<size_t>(used) < size) {
        std::snprintf(text + used, size - static_cast<size_t>(used), ")");
    }
}

// The buffer is traced only on success, and at most 32 of its bytes; the args are the caller's own
// values, as passed to the exported call.
int Read(const char* name, int area, int db, int start, int count, void* buffer,
         std::initializer_list<int> args) {
    return Shielded([&] {
        Library& library = State();
        std::lock_guard lock(library.mutex);
        library.lastError[0] = '\0';
        int snap7Code = 0;
        const int rc = Transfer(library, false, area, db, start, count,
                                static_cast<uint8_t*>(buffer), snap7Code);
        if (library.Tracing()) {
            char call[96];
            CallText(call, sizeof call, name, args);
            TraceCall(library, call, rc, snap7Code, buffer, count);
        }
        return rc;
    });
}

// Written bytes never appear in the trace, only the call and its result.
int Write(const char* name, int area, int db, int start, int count, const void* buffer,
          std::initializer_list<int> args) {
    return Shielded([&] {
        Library& library = State();
        std::lock_guard lock(library.mutex);
        library.lastError[0] = '\0';
        int snap7Code = 0;
        // Written bytes are only read.
        const int rc = Transfer(library, true, area, db, start, count,
                                static_cast<uint8_t*>(const_cast<void*>(buffer)), snap7Code);
        if (library.Tracing()) {
            char call[96];
            CallText(call, sizeof call, name, args);
            TraceCall(library, call, rc, snap7Code);
        }
        return rc;
    });
}

}  // namespace
}  // namespace s7ethernet

using s7ethernet::Library;
using s7ethernet::State;

extern "C" {

// Loads the link with the first stationCount entries {MPI address, 0, slot, 0} of the list and
// reads the station map again; the first station is selected. Connections of stations that
// stay with the same peer are kept, the others closed.
ETHERNET_EXPORT int ZELMPI_WINAPI load_tool(unsigned char stationCount, int reserved,
                                            const void* stationList) {
    // The list is checked before the loaded state, so a bad list is reported even while loaded. An
    // already loaded link does not read the map again, and a map that fails to read is emptied so
    // that no old endpoint is left in it.
    return s7ethernet::Shielded([&] {
        Library& library = State();
        std::lock_guard lock(library.mutex);
        library.traceToStderr = s7ethernet::TraceWanted();
        library.lastError[0] = '\0';
        const auto* entries = static_cast<const uint8_t*>(stationList);
        bool badList =
            entries == nullptr || stationCount < 1 || stationCount > s7ethernet::kMostStations;
        for (int i = 0; !badList && i < stationCount; ++i) {
            badList = entries[s7ethernet::kStationEntryBytes * i] > s7ethernet::kHighestPlc;
        }
        int rc = 0;
        if (badList) {
            rc = W95_S7_BAD_STATION_LIST;
        } else if (library.loaded) {
            rc = W95_S7_ALREADY_LOADED;
        } else if (!s7ethernet::ReadMap(library.map, library.lastError, sizeof library.lastError)) {
            library.map = s7ethernet::StationMap{};
            s7ethernet::ReportMapError(library);
            rc = W95_S7_BAD_STATION_MAP;
        } else {
            library.stationCount = stationCount;
            for (int i = 0; i < stationCount; ++i) {
                const uint8_t* entry = entries + s7ethernet::kStationEntryBytes * i;
                // Bytes 1 and 3 of each entry are ignored.
                library.stations[static_cast<size_t>(i)] = {entry[0], entry[2]};
            }
            // A connection stays only when the new map still lists its MPI address with the same
            // peer and the new list still holds its mpi and slot pair.
            const auto stays = [&](const s7ethernet::PlcConnection& connection) {
                const s7ethernet::Endpoint* endpoint = library.map.Find(connection.mpi());
                if (endpoint == nullptr || !endpoint->SamePeer(connection.endpoint())) {
                    return false;
                }
                for (int i = 0; i < library.stationCount; ++i) {
                    const s7ethernet::Station& station = library.stations[static_cast<size_t>(i)];
                    if (station.mpi == connection.mpi() && station.slot == connection.slot()) {
                        return true;
                    }
                }
                return false;
            };
            // Dropped connections are closed before they are erased. A kept one takes the new
            // map's endpoint; Find cannot return null here, because stays already checked it.
            std::erase_if(library.connections, [&](auto& connection) {
                if (stays(*connection)) {
                    connection->UpdateEndpoint(*library.map.Find(connection->mpi()));
                    return false;
                }
                connection->Close();
                return true;
            });
            // The first station is selected but not yet connected; the first transfer reaches it
            // through ReachSelected.
            library.loaded = true;
            library.selected = 1;
            library.connection = nullptr;
        }
        if (library.Tracing()) {
            char call[64];
            std::snprintf(call, sizeof call, "load_tool(%d, %d, %d stations)", stationCount,
                          reserved, badList ? 0 : stationCount);
            s7ethernet::TraceCall(library, call, rc, 0);
            if (rc == W95_S7_BAD_STATION_MAP) {
                s7ethernet::TraceNote(library, -1, library.lastError);
            }
        }
        return rc;
    });
}

// Always succeeds, loaded or not. Connections stay open for the next load_tool.
ETHERNET_EXPORT int ZELMPI_WINAPI unload_tool(void) {
    // The map and all connections stay; only the selection and the loaded flag are cleared.
    return s7ethernet::Shielded([] {
        Library& library = State();
        std::lock_guard lock(library.mutex);
        library.lastError[0] = '\0';
        library.loaded = false;
        library.stationCount = 0;
        library.selected = 0;
        library.connection = nullptr;
        s7ethernet::TraceCall(library, "unload_tool()", 0, 0);
        return 0;
    });
}

// Selects the station at a 1-based position of the loaded list and connects it unless its
// connection is open. A failure leaves no station selected.
ETHERNET_EXPORT int ZELMPI_WINAPI select_station(int position) {
    // selected is set before ReachSelected, which reads it. Selecting a station whose connection
    // is already open reuses that connection.
    return s7ethernet::Shielded([&] {
        Library& library = State();
        std::lock_guard lock(library.mutex);
        library.lastError[0] = '\0';
        int rc = 0;
        int snap7Code = 0;
        if (!library.loaded) {
            rc = W95_S7_LINK_NOT_LOADED;
        } else if (position < 1 || position > library.stationCount) {
            rc = W95_S7_NOT_IN_LIST;
        } else {
            library.selected = position;
            bool opened = false;
            rc = s7ethernet::ReachSelected(library, snap7Code, opened);
        }
        if (rc != 0 && library.loaded) {
            library.selected = 0;
            library.connection = nullptr;
        }
        if (library.Tracing()) {
            char call[48];
            std::snprintf(call, sizeof call, "select_station(%d)", position);
            s7ethernet::TraceCall(library, call, rc, snap7Code);
        }
        return rc;
    });
}

// Each read call passes its own area, block 0, and its arguments for the trace.
ETHERNET_EXPORT int ZELMPI_WINAPI e_read(int start, int count, void* buffer) {
    return s7ethernet::Read("e_read", S7AreaPE, 0, start, count, buffer, {start, count});
}

ETHERNET_EXPORT int ZELMPI_WINAPI a_read(int start, int count, void* buffer) {
    return s7ethernet::Read("a_read", S7AreaPA, 0, start, count, buffer, {start, count});
}

ETHERNET_EXPORT int ZELMPI_WINAPI m_read(int start, int count, void* buffer) {
    return s7ethernet::Read("m_read", S7AreaMK, 0, start, count, buffer, {start, count});
}

ETHERNET_EXPORT int ZELMPI_WINAPI d_field_read(int db, int start, int count, void* buffer) {
    return s7ethernet::Read("d_field_read", S7AreaDB, db, start, count, buffer, {db, start, count});
}

ETHERNET_EXPORT int ZELMPI_WINAPI a_write(int start, int count, void* buffer) {
    return s7ethernet::Write("a_write", S7AreaPA, 0, start, count, buffer, {start, count});
}

ETHERNET_EXPORT int ZELMPI_WINAPI m_write(int start, int count, void* buffer) {
    return s7ethernet::Write("m_write", S7AreaMK, 0, start, count, buffer, {start, count});
}

ETHERNET_EXPORT int ZELMPI_WINAPI d_field_write(int db, int start, int count, void* buffer) {
    return s7ethernet::Write("d_field_write", S7AreaDB, db, start, count, buffer,
                             {db, start, count});
}

// Data words are 2 bytes: word w starts at byte 2w.
ETHERNET_EXPORT int ZELMPI_WINAPI db_write(int db, int startWord, int* wordCount, void* buffer) {
    // A null wordCount is answered and traced here, and Transfer is never reached.
    if (wordCount == nullptr) {
        return s7ethernet::Shielded([&] {
            Library& library = State();
            std::lock_guard lock(library.mutex);
            char call[64];
            std::snprintf(call, sizeof call, "db_write(%d, %d, null)", db, startWord);
            s7ethernet::TraceCall(library, call, W95_S7_BAD_ARGUMENT, 0);
            return static_cast<int>(W95_S7_BAD_ARGUMENT);
        });
    }
    const int words = *wordCount;
    // Bounding both values to 0x3FFFFFFF keeps the doubling within int. Out of range, start
    // becomes -1, which Transfer rejects as a bad argument; 0 words also give count 0 and the same
    // answer. For example, startWord 10 with 3 words gives start 20 and count 6.
    const bool fits =
        startWord >= 0 && startWord <= 0x3FFFFFFF && words >= 0 && words <= 0x3FFFFFFF;
    return s7ethernet::Write("db_write", S7AreaDB, db, fits ? 2 * startWord : -1,
                             fits ? 2 * words : 0, buffer, {db, startWord, words});
}

// Returns the whole length even when text receives only part of it; with a null text or a size of
// 0 or less, it only measures.
ETHERNET_EXPORT int S7EthernetLastError(char* text, int size) {
    return s7ethernet::Shielded([&] {
        Library& library = State();
        std::lock_guard lock(library.mutex);
        const int length = static_cast<int>(std::strlen(library.lastError));
        if (text != nullptr && size > 0)
            std::snprintf(text, static_cast<size_t>(size), "%s", library.lastError);
        return length;
    });
}

ETHERNET_EXPORT int S7EthernetCheckStationMap(const char* path, const char* source, char* text,
                                              int size) {
    // Uses a local map, so it changes nothing in the library's state and needs no lock. A null
    // path looks the map up as load_tool does, and text gets "" when the map is good.
    return s7ethernet::Shielded([&] {
        s7ethernet::StationMap map;
        char error[sizeof Library::lastError] = "";
        const bool good =
            path == nullptr
                ? s7ethernet::ReadMap(map, error, sizeof error)
                : s7ethernet::ReadMapFile(path, source != nullptr ? source : "named by the host",
                                          map, error, sizeof error);
        if (text != nullptr && size > 0)
            std::snprintf(text, static_cast<size_t>(size), "%s", error);
        return good ? 0 : static_cast<int>(W95_S7_BAD_STATION_MAP);
    });
}

// A null sink ends the sink; the stderr trace chosen by the environment then applies again.
ETHERNET_EXPORT void S7EthernetSetTraceSink(S7EthernetTraceSink sink, void* context) {
    s7ethernet::Shielded([&] {
        Library& library = State();
        std::lock_guard lock(library.mutex);
        library.sink = sink;
        library.sinkContext = context;
        return 0;
    });
}

}  // extern "C"
