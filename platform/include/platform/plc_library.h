// The PLC vendor's MPI library (w95_s7 and komfort), imported by ordinal. Defined by the
// library, never by the module. Buffers hold PLC memory, most significant byte first.
#pragma once

#include "zelmpi/platform_abi.h"

// The vendor's calls use the Windows API convention (ZELMPI_WINAPI), as ZelMain does.

extern "C" {
// w95_s7
int ZELMPI_WINAPI load_tool(unsigned char stationCount, int reserved, const void* stationList);
int ZELMPI_WINAPI unload_tool(void);
int ZELMPI_WINAPI select_station(int position);  // 1-based position in the loaded list
int ZELMPI_WINAPI e_read(int start, int count, void* buffer);
int ZELMPI_WINAPI a_read(int start, int count, void* buffer);
int ZELMPI_WINAPI m_read(int start, int count, void* buffer);
int ZELMPI_WINAPI d_field_read(int db, int start, int count, void* buffer);
int ZELMPI_WINAPI a_write(int start, int count, void* buffer);
int ZELMPI_WINAPI m_write(int start, int count, void* buffer);
int ZELMPI_WINAPI d_field_write(int db, int start, int count, void* buffer);
int ZELMPI_WINAPI db_write(int db, int startWord, int* wordCount, void* buffer);
// komfort
int ZELMPI_WINAPI plc_real_to_float(const void* plcBytes, float* value);
int ZELMPI_WINAPI float_to_plc_real(const float* value, void* plcBytes);
}
