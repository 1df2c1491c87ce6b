/* Calls of the stand-in PLC library (w95_s7) that a host program uses beside the eleven link
 * and memory calls the driver imports: which simulated plant the link reaches, fault
 * injection, a look into PLC memory, the clock of animated values, and a call trace.
 * The plant file format and the default plant: docs/simulated-plcs.md; the answer codes:
 * platform/plc_library_codes.h. */
#ifndef S7_STANDIN_H
#define S7_STANDIN_H

#include <stdio.h>

#include "platform/plc_library_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PLC memory areas for S7StandinReadBytes and S7StandinWriteBytes. */
enum {
    S7_STANDIN_DATA_BLOCK = 'D',
    S7_STANDIN_INPUTS = 'I',
    S7_STANDIN_OUTPUTS = 'Q',
    S7_STANDIN_MARKERS = 'M'
};

/* Replaces the plant with the one the file describes. Returns 0, or non-zero with the plant
 * unchanged and a message in error (e.g. "line 12: data block 11 is not defined on PLC 2";
 * error may be NULL). */
int S7StandinLoadFile(const char* path, char* error, int errorSize);
/* The same for the text of a plant file held in memory. */
int S7StandinLoadText(const char* text, char* error, int errorSize);
/* The default plant: every MPI address 0..126 is an answering PLC (any slot) with 1024 bytes
 * of inputs and outputs, 2048 marker bytes and data blocks 1..999 of 1024 zero bytes. */
void S7StandinUseDefault(void);
/* Default plant, link not loaded, no faults, clock running, no trace: a fresh process. */
void S7StandinReset(void);

/* The next count calls (every w95_s7 call except unload_tool) answer code and do nothing.
 * A count of 0 ends an injection still pending. */
void S7StandinFailNextCalls(int count, int code);
/* A PLC that is present stops answering (0) or answers again (non-zero). Returns 0, or -1
 * when the plant has no PLC at that MPI address. */
int S7StandinSetAnswering(int mpi, int answering);

/* PLC memory as the PLC holds it, animated values brought up to date; any PLC, reachable or
 * not. db is used for S7_STANDIN_DATA_BLOCK only. Return 0 or one of the answer codes
 * (W95_S7_STATION_NOT_ANSWERING when there is no PLC at mpi). Writing inputs simulates
 * the field; an animated value is overwritten by its animation on the next read. */
int S7StandinReadBytes(int mpi, int area, int db, int start, int count, void* bytes);
int S7StandinWriteBytes(int mpi, int area, int db, int start, int count, const void* bytes);

/* Animated values follow the milliseconds since the plant was loaded. Freezing the clock
 * makes them follow the given time instead, until S7StandinRunClock. */
void S7StandinFreezeClock(long long millisecondsSinceLoad);
void S7StandinRunClock(void);

/* Whether the link is loaded (1) or not (0), and the MPI address of the selected station
 * (-1 when none is selected). */
int S7StandinLinkLoaded(void);
int S7StandinSelectedStation(void);

/* Writes one line per w95_s7 call to stream (NULL: no trace), e.g.
 * "w95_s7: d_field_read(10, 20, 2) = 0 [00 2A]". The caller keeps the stream open. */
void S7StandinSetTraceStream(FILE* stream);
/* The same lines handed to sink instead (without their line ends), until it is set to NULL;
 * a sink replaces the stream and the other way round. Called under the library's lock, from
 * whichever thread calls the library. Without stream or sink no trace text is made. */
typedef void (*S7StandinTraceSink)(void* context, const char* line);
void S7StandinSetTraceSink(S7StandinTraceSink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
