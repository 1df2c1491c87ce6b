// The eleven w95_s7 calls the driver imports, as the front answers them.
#include "front/link_front.h"
#include "platform/plc_library.h"
#include "plc_export.h"

using plclib::Area;
namespace front = plclib::front;

extern "C" {

// Loads the link with the first stationCount entries {MPI address, 0, slot, 0} of the list;
// the first station is selected.
PLC_EXPORT int ZELMPI_WINAPI load_tool(unsigned char stationCount, int reserved,
                                       const void* stationList) {
    return front::LoadTool(stationCount, reserved, stationList);
}

// Always succeeds, loaded or not.
PLC_EXPORT int ZELMPI_WINAPI unload_tool(void) {
    return front::UnloadTool();
}

// Selects the station at a 1-based position of the loaded list; it must answer. A failure
// leaves no station selected.
PLC_EXPORT int ZELMPI_WINAPI select_station(int position) {
    return front::SelectStation(position);
}

PLC_EXPORT int ZELMPI_WINAPI e_read(int start, int count, void* buffer) {
    return front::Read("e_read", Area::Inputs, 0, start, count, buffer);
}

PLC_EXPORT int ZELMPI_WINAPI a_read(int start, int count, void* buffer) {
    return front::Read("a_read", Area::Outputs, 0, start, count, buffer);
}

PLC_EXPORT int ZELMPI_WINAPI m_read(int start, int count, void* buffer) {
    return front::Read("m_read", Area::Markers, 0, start, count, buffer);
}

PLC_EXPORT int ZELMPI_WINAPI d_field_read(int db, int start, int count, void* buffer) {
    return front::Read("d_field_read", Area::DataBlock, db, start, count, buffer);
}

PLC_EXPORT int ZELMPI_WINAPI a_write(int start, int count, void* buffer) {
    return front::Write("a_write", Area::Outputs, 0, start, count, buffer);
}

PLC_EXPORT int ZELMPI_WINAPI m_write(int start, int count, void* buffer) {
    return front::Write("m_write", Area::Markers, 0, start, count, buffer);
}

PLC_EXPORT int ZELMPI_WINAPI d_field_write(int db, int start, int count, void* buffer) {
    return front::Write("d_field_write", Area::DataBlock, db, start, count, buffer);
}

PLC_EXPORT int ZELMPI_WINAPI db_write(int db, int startWord, int* wordCount, void* buffer) {
    return front::DbWrite(db, startWord, wordCount, buffer);
}

}  // extern "C"
