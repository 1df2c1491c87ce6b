#include "host/library_codes.h"

#include <cctype>
#include <cstdlib>
#include <iterator>

#include "host/plc_library.h"
#include "s7_ethernet.h"
#include "s7_standin.h"

namespace zelhost {

namespace {

struct CodeName {
    unsigned code;
    const char* name;  // after the library's prefix, S7_STANDIN_ or S7_ETHERNET_
    const char* meaning;
    bool ethernetOnly;
};

// The codes the two libraries share have the same values.
constexpr bool Same(int standin, int ethernet) {
    return standin == ethernet;
}
static_assert(Same(S7_STANDIN_STATION_NOT_ANSWERING, S7_ETHERNET_STATION_NOT_ANSWERING) &&
              Same(S7_STANDIN_LINK_NOT_LOADED, S7_ETHERNET_LINK_NOT_LOADED) &&
              Same(S7_STANDIN_PAST_AREA_END, S7_ETHERNET_PAST_AREA_END));

const CodeName kCodes[] = {
    {S7_STANDIN_BAD_STATION_LIST, "BAD_STATION_LIST", "the station list is not valid", false},
    {S7_STANDIN_ALREADY_LOADED, "ALREADY_LOADED", "the link is loaded already", false},
    {S7_STANDIN_NOT_IN_LIST, "NOT_IN_LIST", "no such position in the station list", false},
    {S7_STANDIN_BAD_ARGUMENT, "BAD_ARGUMENT", "a count, start or buffer not valid", false},
    {S7_ETHERNET_BAD_STATION_MAP, "BAD_STATION_MAP", "the station map is missing or malformed",
     true},
    {S7_STANDIN_STATION_NOT_ANSWERING, "STATION_NOT_ANSWERING",
     "the PLC does not answer (absent, not answering, wrong slot)", false},
    {S7_STANDIN_NO_DATA_BLOCK, "NO_DATA_BLOCK", "the PLC has no such data block", false},
    {S7_STANDIN_PAST_DATA_BLOCK_END, "PAST_DATA_BLOCK_END",
     "the access runs past the end of the data block", false},
    {S7_STANDIN_PAST_AREA_END, "PAST_AREA_END",
     "the access runs past the end of inputs, outputs or markers", false},
    {S7_ETHERNET_REFUSED, "REFUSED", "the PLC refused the access", true},
    {S7_STANDIN_LINK_NOT_LOADED, "LINK_NOT_LOADED", "the link is not loaded", false},
};

// What the Ethernet library says where the simulated one's words do not fit.
std::string EthernetMeaning(const CodeName& entry) {
    if (entry.code == S7_ETHERNET_STATION_NOT_ANSWERING)
        return "the PLC does not answer (not in the station map, no connection, time-out)";
    if (entry.code == S7_ETHERNET_BAD_STATION_MAP) {
        const std::string why = StationMapError();
        if (!why.empty()) return std::string(entry.meaning) + " (" + why + ")";
    }
    return entry.meaning;
}

// Where the module's lines print a library code: "rc=<hex>" and "load_tool failed(<hex>)".
const char* const kCodeMarkers[] = {"rc=", "failed("};

}  // namespace

std::string LibraryCodeMeaning(unsigned code) {
    const bool ethernet = LoadedPlcLink() == PlcLink::Ethernet;
    for (const CodeName& entry : kCodes) {
        if (entry.code != code || (entry.ethernetOnly && !ethernet)) continue;
        if (!ethernet) return std::string("S7_STANDIN_") + entry.name + ": " + entry.meaning;
        return std::string("S7_ETHERNET_") + entry.name + ": " + EthernetMeaning(entry);
    }
    return {};
}

std::string LibraryCodeNote(const std::string& logLine) {
    for (const char* marker : kCodeMarkers) {
        const size_t at = logLine.find(marker);
        if (at == std::string::npos) continue;
        const size_t digits = at + std::char_traits<char>::length(marker);
        size_t end = digits;
        while (end < logLine.size() && std::isxdigit(static_cast<unsigned char>(logLine[end])))
            ++end;
        if (end == digits || end - digits > 8) continue;
        const std::string hex = logLine.substr(digits, end - digits);
        const std::string meaning =
            LibraryCodeMeaning(static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16)));
        if (!meaning.empty()) return "library code 0x" + hex + " is " + meaning;
    }
    return {};
}

}  // namespace zelhost
