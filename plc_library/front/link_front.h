// The front of the PLC library: every call's checks, the station list and the selection with
// their failure rules, db_write's words, the trace, and the shield that keeps exceptions inside.
// One lock serialises every call: the driver's worker may unload the link while another thread
// reads. The backend (backends/backend.h) moves the bytes.
#pragma once

#include <cstdio>

#include "backends/backend.h"
#include "trace/call_trace.h"

namespace plclib::front {

int LoadTool(unsigned char stationCount, int reserved, const void* stationList);
int UnloadTool();
int SelectStation(int position);
// name is the call's, for the trace.
int Read(const char* name, Area area, int db, int start, int count, void* buffer);
int Write(const char* name, Area area, int db, int start, int count, const void* buffer);
int DbWrite(int db, int startWord, int* wordCount, void* buffer);

// For host programs.
void SetTraceSink(TraceSink sink, void* context);
void SetTraceStream(std::FILE* stream);
bool LinkLoaded();
// The MPI address of the selected station, or -1.
int SelectedStation();
// Link unloaded, nothing selected, no trace.
void Reset();

}  // namespace plclib::front
