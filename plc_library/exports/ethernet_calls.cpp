// The Ethernet library's calls for host programs: why a call failed, a check of a station map,
// the requests sent, and the trace.
#include <cstdio>

#include "backends/ethernet/ethernet_backend.h"
#include "backends/ethernet/map_file.h"
#include "backends/ethernet/plc_connection.h"
#include "backends/ethernet/s7_ethernet.h"
#include "front/link_front.h"
#include "plc_export.h"

extern "C" {

PLC_EXPORT int S7EthernetLastError(char* text, int size) {
    return s7ethernet::LastError(text, size);
}

PLC_EXPORT int S7EthernetCheckStationMap(const char* path, const char* source, char* text,
                                         int size) {
    try {
        s7ethernet::StationMap map;
        char error[512] = "";
        const bool good =
            path == nullptr
                ? s7ethernet::ReadMap(map, error, sizeof error)
                : s7ethernet::ReadMapFile(path, source != nullptr ? source : "named by the host",
                                          map, error, sizeof error);
        if (text != nullptr && size > 0)
            std::snprintf(text, static_cast<size_t>(size), "%s", error);
        return good ? 0 : static_cast<int>(W95_S7_BAD_STATION_MAP);
    } catch (...) {  // out of memory: never across the library's boundary
        return W95_S7_BAD_STATION_MAP;
    }
}

PLC_EXPORT unsigned int S7EthernetRequestsSent(void) {
    return s7ethernet::PlcConnection::RequestsSent();
}

PLC_EXPORT void S7EthernetSetTraceSink(S7EthernetTraceSink sink, void* context) {
    plclib::front::SetTraceSink(sink, context);
}

}  // extern "C"
