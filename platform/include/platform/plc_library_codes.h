/* What the PLC library's calls answer besides 0 for success, the same for the simulated and
 * the Ethernet library. The module, the libraries and host programs all take them from here. */
#ifndef PLATFORM_PLC_LIBRARY_CODES_H
#define PLATFORM_PLC_LIBRARY_CODES_H

enum {
    W95_S7_BAD_STATION_LIST = 0x0101, /* load_tool: count 0, no list, MPI address > 126 */
    W95_S7_ALREADY_LOADED = 0x0102,   /* load_tool: the link is loaded; unload it first */
    W95_S7_NOT_IN_LIST = 0x0103,      /* select_station: no such position in the list */
    W95_S7_BAD_ARGUMENT = 0x0104,     /* count below 1, negative start, no buffer */
    W95_S7_BAD_STATION_MAP = 0x0105,  /* Ethernet load_tool: no station map, or a malformed one */
    /* absent, not answering, wrong slot, none selected; Ethernet: not in the station map, no
     * connection, time-out, malformed answer */
    W95_S7_STATION_NOT_ANSWERING = 0x4002,
    W95_S7_NO_DATA_BLOCK = 0x8500,       /* the data block does not exist in the PLC */
    W95_S7_PAST_DATA_BLOCK_END = 0x8501, /* the access runs past the end of the data block */
    W95_S7_PAST_AREA_END = 0x8502,  /* past inputs, outputs or markers (Ethernet: or 2 MB on) */
    W95_S7_REFUSED = 0x8503,        /* Ethernet: the PLC refused the access otherwise */
    W95_S7_LINK_NOT_LOADED = 0xFF10 /* no load_tool yet, or unload_tool since */
};

#endif
