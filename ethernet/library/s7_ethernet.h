/* Calls of the Ethernet PLC library (w95_s7 reaching S7 PLCs over ISO-on-TCP) that a host
 * program uses beside the eleven link and memory calls the driver imports: why load_tool
 * refused the station map, and a trace of the calls with snap7's own error codes.
 * The station map format, the error codes and how connections behave: docs/ethernet-plcs.md. */
#ifndef S7_ETHERNET_H
#define S7_ETHERNET_H

#ifdef __cplusplus
extern "C" {
#endif

/* The library's answers; every other call result is 0 for success. The codes the simulated
 * library shares have the same values (s7_standin.h). */
enum {
    S7_ETHERNET_BAD_STATION_LIST = 0x0101, /* load_tool: count 0, no list, MPI address > 126 */
    S7_ETHERNET_ALREADY_LOADED = 0x0102,   /* load_tool: the link is loaded; unload it first */
    S7_ETHERNET_NOT_IN_LIST = 0x0103,      /* select_station: no such position in the list */
    S7_ETHERNET_BAD_ARGUMENT = 0x0104,     /* count below 1, negative start, no buffer */
    S7_ETHERNET_BAD_STATION_MAP = 0x0105,  /* load_tool: no station map, or a malformed one */
    /* not in the map, no connection, time-out, malformed answer, none selected */
    S7_ETHERNET_STATION_NOT_ANSWERING = 0x4002,
    S7_ETHERNET_NO_DATA_BLOCK = 0x8500,       /* the data block does not exist in the PLC */
    S7_ETHERNET_PAST_DATA_BLOCK_END = 0x8501, /* past the end of the data block */
    S7_ETHERNET_PAST_AREA_END = 0x8502,       /* past inputs, outputs or markers, or 2 MB on */
    S7_ETHERNET_REFUSED = 0x8503,             /* the PLC refused the access for another reason */
    S7_ETHERNET_LINK_NOT_LOADED = 0xFF10      /* no load_tool yet, or unload_tool since */
};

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
