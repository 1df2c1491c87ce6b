/* Calls of the Ethernet PLC library (w95_s7 reaching S7 PLCs over ISO-on-TCP) that a host
 * program uses beside the eleven link and memory calls the driver imports: why load_tool
 * refused the station map, and a trace of the calls with snap7's own error codes.
 * The station map format, the error codes and how connections behave: docs/ethernet-plcs.md. */
#ifndef S7_ETHERNET_H
#define S7_ETHERNET_H

#include "platform/plc_library_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Why the last load_tool refused the station map ("stations.txt:7: port 70000 is out of
 * range (1..65535)"), or "" after a load_tool that read it. Copies at most size - 1
 * characters and a terminating zero; returns the length of the whole text. */
int S7EthernetLastError(char* text, int size);

/* Hands one line per w95_s7 call to sink (without its line end), with snap7's code and text
 * when snap7 failed, e.g. "w95_s7: e_read(0, 2) = 0x4002 [snap7 0x000A0000: ...]";
 * NULL ends it. Called under the library's lock, from whichever thread calls the library.
 * Without a sink, ZELMPI_ETHERNET_TRACE=1 in the environment writes the lines to stderr. */
typedef void (*S7EthernetTraceSink)(void* context, const char* line);
void S7EthernetSetTraceSink(S7EthernetTraceSink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
