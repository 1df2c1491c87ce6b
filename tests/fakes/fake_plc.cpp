/*
 * Stands in for the PLC library's C entry points, with one process-wide PlcState behind a mutex
 * holding, for each call kind, a queue of scripted results and a default, plus zero-filled memory
 * for each data block, each area and, when stations are modelled, each (station, data block) pair.
 * Every entry point first records its call and arguments in the call log, then takes its result
 * from NextResult, and touches memory only when that result is 0. A failed read floods the
 * caller's buffer with kFailedReadFill instead. The test helpers in namespace fakes script results
 * and set or inspect the same memory, and ResetPlc drops all of it.
 */
#include "fakes/fake_plc.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "fakes/call_log.h"
#include "komfort/plc_real.h"
#include "platform/plc_library.h"

namespace fakes {
namespace {

// Size of every array indexed by PlcCall; it counts on FloatToReal being the last enumerator, so
// an enumerator added after it needs this changed.
constexpr size_t kCallKinds = static_cast<size_t>(PlcCall::FloatToReal) + 1;
// Every start the driver can name (16-bit offsets, times 4) plus a full transfer buffer.
constexpr int kMemoryBytes = 4 * 65536 + 1024;
// Byte written over a whole buffer when a read fails, so a test can see whether the driver passed
// failed data on.
constexpr uint8_t kFailedReadFill = 0xEE;

// All fake state in one instance; the mutex guards every field, including the memory maps.
struct PlcState {
    std::mutex mutex;
    // FIFO of scripted results for each call, indexed by the PlcCall value; QueuePlcResults
    // appends and NextResult pops the front.
    std::array<std::deque<int>, kCallKinds> queued;
    // Answer when a call's queue is empty; value-initialised to 0, so an unscripted call succeeds.
    std::array<int, kCallKinds> defaults{};
    // Single data-block image keyed by block number, used by every data-block access unless
    // stations are modelled.
    std::map<int, std::vector<uint8_t>> dataBlocks;
    // One image per PlcArea value: inputs, outputs and markers.
    std::array<std::vector<uint8_t>, 3> areas;
    // ModelStations
    bool stations = false;
    // Set only by a load_tool answering 0 while stations are modelled; cleared by any unload_tool.
    bool linkLoaded = false;
    // Station numbers (first byte of each 4-byte list entry) from the last successful load_tool,
    // in list order.
    std::vector<int> loadedPlcs;
    int selected = 0;  // 1-based position in loadedPlcs; 0: none
    // Filled lazily and never shared with dataBlocks, so a station's blocks differ from the single
    // image.
    std::map<std::pair<int, int>, std::vector<uint8_t>> stationBlocks;  // (plc, db)
};

// Function-local static: built on first use and shared by every thread, including those the kernel
// fake runs in Run mode.
PlcState& Plc() {
    static PlcState state;
    return state;
}

// Takes the mutex itself, so a caller must not already hold it (std::mutex is not recursive); each
// entry point therefore calls this before locking for memory access.
int NextResult(PlcCall call) {
    PlcState& plc = Plc();
    std::lock_guard lock(plc.mutex);
    auto& queue = plc.queued[static_cast<size_t>(call)];
    if (queue.empty()) return plc.defaults[static_cast<size_t>(call)];
    const int result = queue.front();
    queue.pop_front();
    return result;
}

// The memory behind a data block or an area, created zero-filled on first use. Callers hold
// the mutex.
std::vector<uint8_t>& DataBlockMemory(int db) {
    // operator[] inserts an empty vector for a new block; the empty test then sizes it once, and
    // it stays sized until ResetPlc clears the map.
    std::vector<uint8_t>& memory = Plc().dataBlocks[db];
    if (memory.empty()) memory.assign(kMemoryBytes, 0);
    return memory;
}

// The memory a data-block access reaches: the one image, or with ModelStations the selected
// station's (nullptr with the code to answer when there is none). Callers hold the mutex.
std::vector<uint8_t>* ReachedDataBlock(int db, int& code) {
    PlcState& plc = Plc();
    // Without ModelStations every station reaches this one image, whatever was loaded or selected.
    if (!plc.stations) return &DataBlockMemory(db);
    if (!plc.linkLoaded || plc.selected == 0) {
        // A missing link takes precedence: loaded but with nothing selected answers
        // STATION_NOT_ANSWERING, not loaded answers LINK_NOT_LOADED.
        code = plc.linkLoaded ? W95_S7_STATION_NOT_ANSWERING : W95_S7_LINK_NOT_LOADED;
        return nullptr;
    }
    // selected is 1-based, hence the minus one; the key is the station number from the list, not
    // the position, e.g. a list of stations 5 and 7 with position 2 selected reaches (7, db).
    std::vector<uint8_t>& memory =
        plc.stationBlocks[{plc.loadedPlcs[static_cast<size_t>(plc.selected - 1)], db}];
    if (memory.empty()) memory.assign(kMemoryBytes, 0);
    return &memory;
}

// Same map and keys as ReachedDataBlock, so bytes a test sets here are what the selected station
// later reads; it ignores the link state.
std::vector<uint8_t>& StationMemory(int station, int db) {
    std::vector<uint8_t>& memory = Plc().stationBlocks[{station, db}];
    if (memory.empty()) memory.assign(kMemoryBytes, 0);
    return memory;
}

std::vector<uint8_t>& AreaMemory(PlcArea area) {
    std::vector<uint8_t>& memory = Plc().areas[static_cast<size_t>(area)];
    if (memory.empty()) memory.assign(kMemoryBytes, 0);
    return memory;
}

// Written as start <= kMemoryBytes - count so that start + count cannot overflow int; e.g. count
// 1024 allows starts up to 4 * 65536 exactly, and any negative start or count is refused.
bool InMemory(int start, int count) {
    return start >= 0 && count >= 0 && start <= kMemoryBytes - count;
}

// An out-of-range request copies nothing and leaves the caller's buffer as it was.
void CopyOut(std::vector<uint8_t>& memory, int start, int count, void* buffer) {
    if (InMemory(start, count)) {
        std::memcpy(buffer, memory.data() + start, static_cast<size_t>(count));
    }
}

// An out-of-range store is silently dropped.
void CopyIn(std::vector<uint8_t>& memory, int start, int count, const void* buffer) {
    if (InMemory(start, count)) {
        std::memcpy(memory.data() + start, buffer, static_cast<size_t>(count));
    }
}

// Produces the log form "[12 34 00 FF]"; zero or negative count gives "[]". The 4-char buffer
// holds a space, two hex digits and the terminator.
std::string HexBytes(const void* buffer, int count) {
    std::string text = "[";
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text + "]";
}

// Joins with ", ", e.g. {10, 20, 2} gives "10, 20, 2".
std::string Args(std::initializer_list<int> numbers) {
    std::string text;
    for (int number : numbers) {
        if (!text.empty()) text += ", ";
        text += std::to_string(number);
    }
    return text;
}

// Records before the result is known, so failed calls are logged too; a count of 0 or less returns
// at once without touching the buffer.
int AreaRead(const char* name, PlcCall call, PlcArea area, int start, int count, void* buffer) {
    Record(std::string(name) + "(" + Args({start, count}) + ")");
    const int result = NextResult(call);
    if (count <= 0) return result;
    if (result != 0) {
        std::memset(buffer, kFailedReadFill, static_cast<size_t>(count));
        return result;
    }
    std::lock_guard lock(Plc().mutex);
    CopyOut(AreaMemory(area), start, count, buffer);
    return result;
}

// The logged bytes are those the caller offered, even when the scripted result then refuses the
// store.
int AreaWrite(const char* name, PlcCall call, PlcArea area, int start, int count, void* buffer) {
    Record(std::string(name) + "(" + Args({start, count}) + ", " + HexBytes(buffer, count) + ")");
    const int result = NextResult(call);
    if (result != 0) return result;
    std::lock_guard lock(Plc().mutex);
    CopyIn(AreaMemory(area), start, count, buffer);
    return result;
}

}  // namespace

// Cleared vectors and maps are re-created zero-filled on next access, so memory reads as all zero
// afterwards.
void ResetPlc() {
    PlcState& plc = Plc();
    std::lock_guard lock(plc.mutex);
    for (auto& queue : plc.queued) queue.clear();
    plc.defaults.fill(0);
    plc.dataBlocks.clear();
    for (auto& area : plc.areas) area.clear();
    plc.stations = false;
    plc.linkLoaded = false;
    plc.loadedPlcs.clear();
    plc.selected = 0;
    plc.stationBlocks.clear();
}

// Stays on until ResetPlc; it does not load a link or select a station.
void ModelStations() {
    std::lock_guard lock(Plc().mutex);
    Plc().stations = true;
}

void SetStationBytes(int plc, int db, int start, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(Plc().mutex);
    CopyIn(StationMemory(plc, db), start, static_cast<int>(bytes.size()), bytes.data());
}

// The vector starts zeroed, so a range outside memory comes back as count zero bytes.
std::vector<uint8_t> StationBytes(int plc, int db, int start, int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    std::lock_guard lock(Plc().mutex);
    CopyOut(StationMemory(plc, db), start, count, bytes.data());
    return bytes;
}

// Appends, so several calls queue their results one after another.
void QueuePlcResults(PlcCall call, std::vector<int> results) {
    PlcState& plc = Plc();
    std::lock_guard lock(plc.mutex);
    auto& queue = plc.queued[static_cast<size_t>(call)];
    queue.insert(queue.end(), results.begin(), results.end());
}

void SetPlcDefaultResult(PlcCall call, int result) {
    PlcState& plc = Plc();
    std::lock_guard lock(plc.mutex);
    plc.defaults[static_cast<size_t>(call)] = result;
}

void SetDataBlockBytes(int db, int start, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(Plc().mutex);
    CopyIn(DataBlockMemory(db), start, static_cast<int>(bytes.size()), bytes.data());
}

// Reads the single image only; with ModelStations the data-block calls reach station memory
// instead, read through StationBytes.
std::vector<uint8_t> DataBlockBytes(int db, int start, int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    std::lock_guard lock(Plc().mutex);
    CopyOut(DataBlockMemory(db), start, count, bytes.data());
    return bytes;
}

void SetAreaBytes(PlcArea area, int start, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(Plc().mutex);
    CopyIn(AreaMemory(area), start, static_cast<int>(bytes.size()), bytes.data());
}

std::vector<uint8_t> AreaBytes(PlcArea area, int start, int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    std::lock_guard lock(Plc().mutex);
    CopyOut(AreaMemory(area), start, count, bytes.data());
    return bytes;
}

}  // namespace fakes

using fakes::PlcArea;
using fakes::PlcCall;

extern "C" {

// The log shows stationCount + 1 entries of 4 bytes, capped at 16, e.g. count 1 logs two entries;
// the link changes only when stations are modelled and the load answers 0, so a failed load keeps
// the previous list and selection.
int load_tool(unsigned char stationCount, int reserved, const void* stationList) {
    std::string text = "load_tool(" + fakes::Args({stationCount, reserved}) + ", ";
    const auto* entries = static_cast<const uint8_t*>(stationList);
    const int shown = stationCount < 16 ? stationCount + 1 : 16;  // the list's room
    for (int i = 0; i < shown; ++i) {
        const uint8_t* entry = entries + 4 * i;
        text += "[" + std::to_string(entry[0]) + " " + std::to_string(entry[1]) + " " +
                std::to_string(entry[2]) + " " + std::to_string(entry[3]) + "]";
    }
    fakes::Record(text + ")");
    const int result = fakes::NextResult(PlcCall::LoadTool);
    fakes::PlcState& plc = fakes::Plc();
    std::lock_guard lock(plc.mutex);
    if (plc.stations && result == 0) {
        plc.linkLoaded = true;
        plc.loadedPlcs.clear();
        // Takes the first byte of each of the first stationCount entries, e.g. entry [5 0 2 0]
        // adds station 5.
        for (int i = 0; i < stationCount && i < 16; ++i) plc.loadedPlcs.push_back(entries[4 * i]);
        // A load selects nothing; a data-block access before select_station answers
        // STATION_NOT_ANSWERING.
        plc.selected = 0;
    }
    return result;
}

int unload_tool(void) {
    fakes::Record("unload_tool()");
    const int result = fakes::NextResult(PlcCall::UnloadTool);
    fakes::PlcState& plc = fakes::Plc();
    std::lock_guard lock(plc.mutex);
    // Clears the link whatever the result and whether or not stations are modelled.
    plc.linkLoaded = false;
    plc.loadedPlcs.clear();
    plc.selected = 0;
    return result;
}

int select_station(int position) {
    fakes::Record("select_station(" + std::to_string(position) + ")");
    int result = fakes::NextResult(PlcCall::SelectStation);
    fakes::PlcState& plc = fakes::Plc();
    std::lock_guard lock(plc.mutex);
    // Without station modelling the scripted result is all a select does.
    if (!plc.stations) return result;
    // A scripted failure is kept; otherwise the link check comes before the range check, and
    // positions run 1 to the list size.
    if (result == 0 && !plc.linkLoaded) result = W95_S7_LINK_NOT_LOADED;
    if (result == 0 && (position < 1 || position > static_cast<int>(plc.loadedPlcs.size()))) {
        result = W95_S7_NOT_IN_LIST;
    }
    // Any failure leaves no station selected, even if one was before.
    plc.selected = result == 0 ? position : 0;
    return result;
}

int e_read(int start, int count, void* buffer) {
    return fakes::AreaRead("e_read", PlcCall::ERead, PlcArea::Inputs, start, count, buffer);
}

int a_read(int start, int count, void* buffer) {
    return fakes::AreaRead("a_read", PlcCall::ARead, PlcArea::Outputs, start, count, buffer);
}

int m_read(int start, int count, void* buffer) {
    return fakes::AreaRead("m_read", PlcCall::MRead, PlcArea::Markers, start, count, buffer);
}

// Unlike AreaRead, the station checks may turn a 0 result into a link code, which also counts as a
// failed read and fills the buffer.
int d_field_read(int db, int start, int count, void* buffer) {
    fakes::Record("d_field_read(" + fakes::Args({db, start, count}) + ")");
    int result = fakes::NextResult(PlcCall::DFieldRead);
    if (count <= 0) return result;
    std::lock_guard lock(fakes::Plc().mutex);
    // ReachedDataBlock writes result only when it answers nullptr; a scripted failure skips it.
    std::vector<uint8_t>* memory = result == 0 ? fakes::ReachedDataBlock(db, result) : nullptr;
    if (memory == nullptr) {
        std::memset(buffer, fakes::kFailedReadFill, static_cast<size_t>(count));
        return result;
    }
    fakes::CopyOut(*memory, start, count, buffer);
    return result;
}

int a_write(int start, int count, void* buffer) {
    return fakes::AreaWrite("a_write", PlcCall::AWrite, PlcArea::Outputs, start, count, buffer);
}

int m_write(int start, int count, void* buffer) {
    return fakes::AreaWrite("m_write", PlcCall::MWrite, PlcArea::Markers, start, count, buffer);
}

// A scripted failure stores nothing; with stations modelled a missing link or selection replaces
// the 0 result with its code and stores nothing either.
int d_field_write(int db, int start, int count, void* buffer) {
    fakes::Record("d_field_write(" + fakes::Args({db, start, count}) + ", " +
                  fakes::HexBytes(buffer, count) + ")");
    int result = fakes::NextResult(PlcCall::DFieldWrite);
    if (result != 0) return result;
    std::lock_guard lock(fakes::Plc().mutex);
    std::vector<uint8_t>* memory = fakes::ReachedDataBlock(db, result);
    if (memory != nullptr) fakes::CopyIn(*memory, start, count, buffer);
    return result;
}

// Data words are 2 bytes: word w starts at byte 2w.
int db_write(int db, int startWord, int* wordCount, void* buffer) {
    // Word count is read through the pointer and not changed; e.g. start word 6 and two words
    // store bytes 12 to 15.
    const int bytes = 2 * *wordCount;
    fakes::Record("db_write(" + fakes::Args({db, startWord, *wordCount}) + ", " +
                  fakes::HexBytes(buffer, bytes) + ")");
    int result = fakes::NextResult(PlcCall::DbWrite);
    if (result != 0) return result;
    std::lock_guard lock(fakes::Plc().mutex);
    std::vector<uint8_t>* memory = fakes::ReachedDataBlock(db, result);
    if (memory != nullptr) fakes::CopyIn(*memory, 2 * startWord, bytes, buffer);
    return result;
}

int plc_real_to_float(const void* plcBytes, float* value) {
    fakes::Record("plc_real_to_float(" + fakes::HexBytes(plcBytes, 4) + ")");
    // Converts with the real library routine whatever result is scripted, so the output is filled
    // even when a failure is answered.
    plclib::PlcRealToFloat(plcBytes, value);
    return fakes::NextResult(PlcCall::RealToFloat);
}

int float_to_plc_real(const float* value, void* plcBytes) {
    char text[64];
    // %g keeps the log short, e.g. 1.5 records "float_to_plc_real(1.5)".
    std::snprintf(text, sizeof text, "float_to_plc_real(%g)", static_cast<double>(*value));
    fakes::Record(text);
    plclib::FloatToPlcReal(value, plcBytes);
    return fakes::NextResult(PlcCall::FloatToReal);
}

}  // extern "C"
