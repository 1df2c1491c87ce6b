// komfort's two calls.
#include "komfort/plc_real.h"
#include "platform/plc_library.h"
#include "plc_export.h"

extern "C" {

// Both calls always return 0. The bytes are taken most significant first, so 3F 80 00 00 gives
// 1.0f.
PLC_EXPORT int ZELMPI_WINAPI plc_real_to_float(const void* plcBytes, float* value) {
    plclib::PlcRealToFloat(plcBytes, value);
    return 0;
}

PLC_EXPORT int ZELMPI_WINAPI float_to_plc_real(const float* value, void* plcBytes) {
    plclib::FloatToPlcReal(value, plcBytes);
    return 0;
}

}  // extern "C"
