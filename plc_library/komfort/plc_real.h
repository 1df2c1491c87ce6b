// The PLC's REAL is an IEEE 754 single, most significant byte first: komfort's conversion, for
// every library and fake that answers plc_real_to_float and float_to_plc_real.
#pragma once

#include <cstdint>
#include <cstring>

namespace plclib {

inline void PlcRealToFloat(const void* plcBytes, float* value) {
    const auto* bytes = static_cast<const uint8_t*>(plcBytes);
    const uint32_t bits = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                          uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
    std::memcpy(value, &bits, sizeof bits);
}

inline void FloatToPlcReal(const float* value, void* plcBytes) {
    uint32_t bits = 0;
    std::memcpy(&bits, value, sizeof bits);
    auto* bytes = static_cast<uint8_t*>(plcBytes);
    bytes[0] = static_cast<uint8_t>(bits >> 24);
    bytes[1] = static_cast<uint8_t>(bits >> 16);
    bytes[2] = static_cast<uint8_t>(bits >> 8);
    bytes[3] = static_cast<uint8_t>(bits);
}

}  // namespace plclib
