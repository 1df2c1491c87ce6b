// The PLC's REAL is an IEEE 754 single, most significant byte first.
#include <cstdint>
#include <cstring>

#include "platform/plc_library.h"
#include "w95_s7/plc_export.h"

extern "C" {

// Assembles the four bytes most significant first into an integer and then copies its bit pattern
// into the float; for example, 3F C0 00 00 gives 1.5. Always returns 0.
PLC_EXPORT int ZELMPI_WINAPI plc_real_to_float(const void* plcBytes, float* value) {
    const auto* bytes = static_cast<const uint8_t*>(plcBytes);
    const uint32_t bits = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                          uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
    std::memcpy(value, &bits, sizeof bits);
    return 0;
}

// The reverse of plc_real_to_float: the float's bit pattern goes out most significant byte first,
// so -0.25 becomes BE 80 00 00. Always returns 0.
PLC_EXPORT int ZELMPI_WINAPI float_to_plc_real(const float* value, void* plcBytes) {
    uint32_t bits = 0;
    std::memcpy(&bits, value, sizeof bits);
    auto* bytes = static_cast<uint8_t*>(plcBytes);
    bytes[0] = static_cast<uint8_t>(bits >> 24);
    bytes[1] = static_cast<uint8_t>(bits >> 16);
    bytes[2] = static_cast<uint8_t>(bits >> 8);
    bytes[3] = static_cast<uint8_t>(bits);
    return 0;
}

}  // extern "C"
