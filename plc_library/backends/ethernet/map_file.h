// The station map's file: named by ZELMPI_STATIONS, else w95_s7_stations.txt beside the library.
#pragma once

#include <cstddef>

#include "backends/ethernet/station_map.h"

namespace s7ethernet {

// Reads and parses the map the next load_tool reads; on failure the reason is in error.
bool ReadMap(StationMap& map, char* error, size_t errorSize);

// The same for the map at path, which the user named as source says ("named by --stations").
bool ReadMapFile(const char* path, const char* source, StationMap& map, char* error,
                 size_t errorSize);

// Where a user finds a refused map: the standard error, and the debugger's output on Windows.
void ReportMapError(const char* error);

}  // namespace s7ethernet
