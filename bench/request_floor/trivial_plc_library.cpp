// An in-memory PLC library: every call only copies bytes, so whatever a request costs beyond
// it is the caller's own work. The benchmark program links it, and the module it loads binds
// its PLC imports to it.
#include <cstdint>
#include <cstring>

#include "komfort/plc_real.h"
#include "platform/kernel.h"
#include "platform/plc_library.h"

#define TRIVIAL_EXPORT __attribute__((visibility("default")))

namespace {

constexpr int kAreaBytes = 1 << 16;
constexpr int kPastTheEnd = 0x8501;

// Every data block shares one image: only the copying matters here.
alignas(64) uint8_t dataBlocks[kAreaBytes];
alignas(64) uint8_t inputs[kAreaBytes];
alignas(64) uint8_t outputs[kAreaBytes];
alignas(64) uint8_t markers[kAreaBytes];

bool Fits(int start, int count) {
    return start >= 0 && count >= 0 && start <= kAreaBytes - count;
}

int CopyOut(const uint8_t* area, int start, int count, void* buffer) {
    if (!Fits(start, count)) return kPastTheEnd;
    std::memcpy(buffer, area + start, static_cast<size_t>(count));
    return 0;
}

int CopyIn(uint8_t* area, int start, int count, const void* buffer) {
    if (!Fits(start, count)) return kPastTheEnd;
    std::memcpy(area + start, buffer, static_cast<size_t>(count));
    return 0;
}

}  // namespace

extern "C" {

TRIVIAL_EXPORT int load_tool(unsigned char, int, const void*) {
    return 0;
}
TRIVIAL_EXPORT int unload_tool(void) {
    return 0;
}
TRIVIAL_EXPORT int select_station(int) {
    return 0;
}

TRIVIAL_EXPORT int e_read(int start, int count, void* buffer) {
    return CopyOut(inputs, start, count, buffer);
}
TRIVIAL_EXPORT int a_read(int start, int count, void* buffer) {
    return CopyOut(outputs, start, count, buffer);
}
TRIVIAL_EXPORT int m_read(int start, int count, void* buffer) {
    return CopyOut(markers, start, count, buffer);
}
TRIVIAL_EXPORT int d_field_read(int, int start, int count, void* buffer) {
    return CopyOut(dataBlocks, start, count, buffer);
}
TRIVIAL_EXPORT int a_write(int start, int count, void* buffer) {
    return CopyIn(outputs, start, count, buffer);
}
TRIVIAL_EXPORT int m_write(int start, int count, void* buffer) {
    return CopyIn(markers, start, count, buffer);
}
TRIVIAL_EXPORT int d_field_write(int, int start, int count, void* buffer) {
    return CopyIn(dataBlocks, start, count, buffer);
}
TRIVIAL_EXPORT int db_write(int, int startWord, int* wordCount, void* buffer) {
    return CopyIn(dataBlocks, 2 * startWord, 2 * *wordCount, buffer);
}

TRIVIAL_EXPORT int plc_real_to_float(const void* plcBytes, float* value) {
    plclib::PlcRealToFloat(plcBytes, value);
    return 0;
}
TRIVIAL_EXPORT int float_to_plc_real(const float* value, void* plcBytes) {
    plclib::FloatToPlcReal(value, plcBytes);
    return 0;
}

// The wait for a freshly loaded link means nothing against memory.
TRIVIAL_EXPORT void Sleep(unsigned int) {}

}  // extern "C"
