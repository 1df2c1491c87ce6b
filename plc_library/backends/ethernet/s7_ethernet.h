/* Calls of the Ethernet PLC library (w95_s7 reaching S7 PLCs over ISO-on-TCP) that a host
 * program uses beside the eleven link and memory calls the driver imports: why a call failed,
 * a check of a station map, the requests sent, and a trace of the calls.
 * The station map format, the error codes and how connections behave: docs/ethernet-plcs.md. */
#ifndef S7_ETHERNET_H
#define S7_ETHERNET_H

#include "platform/plc_library_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Why the last call failed, where the library can say more than its code: a refused station
 * map ("stations.txt:7: port 70000 is out of range (1..65535)"), a PLC missing from the map, or
 * a connection that failed and how ("PLC 2 at 10.0.0.5:102 refused the ISO connection for
 * rack 0, slot 3, type PG: check ..."); "" after a call that did not fail or has nothing to add.
 * Copies at most size - 1 characters and a terminating zero; returns the length of the whole
 * text. */
int S7EthernetLastError(char* text, int size);

/* Reads and parses a station map without touching the link: the file at path, which the user
 * named as source says ("named by --stations", in the reason when it cannot be opened), or
 * with path NULL the map the next load_tool reads. Returns 0 for a good map, else
 * W95_S7_BAD_STATION_MAP with the reason in text as S7EthernetLastError gives it. */
int S7EthernetCheckStationMap(const char* path, const char* source, char* text, int size);

/* Requests (read and write jobs) sent to PLCs since the library was loaded, counted modulo 2^32:
 * a host program that reads it before and after a cycle sees what the cycle cost. A read that
 * a station's cache (`cache MS` in the station map) answered sent none. */
unsigned int S7EthernetRequestsSent(void);

/* Hands one line per w95_s7 call to sink (without its line end), with why the connection
 * failed, e.g. "w95_s7: e_read(0, 2) = 0x4002 [exchange: malformed answer (PDU reference)]";
 * NULL ends it. Called under the library's lock, from whichever thread calls the library.
 * Without a sink, ZELMPI_ETHERNET_TRACE=1 in the environment writes the lines to stderr. */
typedef void (*S7EthernetTraceSink)(void* context, const char* line);
void S7EthernetSetTraceSink(S7EthernetTraceSink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
