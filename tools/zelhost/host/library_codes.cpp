/*
 * Turns the PLC library's numeric answer codes into their header name and a plain meaning, and
 * picks such codes out of module log lines. LibraryCodeNote scans a line for each marker, reads
 * the hexadecimal digits after it and passes the value to LibraryCodeMeaning, which searches the
 * fixed table. Rows marked Ethernet-only match only while the Ethernet link is loaded. Under that
 * link EthernetMeaning may add the library's last-error text. Nothing is cached: each call asks
 * again for the loaded link and, where needed, the library's last error.
 */
#include "host/library_codes.h"

#include <cctype>
#include <cstdlib>
#include <iterator>

#include "host/plc_library.h"
#include "platform/plc_library_codes.h"

namespace zelhost {

namespace {

// One table row: the code, its macro spelling and its meaning; ethernetOnly makes the row match
// only while the Ethernet link is loaded, so under the simulated link that code goes unexplained.
struct CodeName {
    unsigned code;
    const char* name;
    const char* meaning;
    bool ethernetOnly;
};

// A code with its name as the header spells it.
#define NAMED(code) code, #code

// The lookup is linear and takes the first row whose code and link fit, so a code listed twice
// would always use its earlier row.
const CodeName kCodes[] = {
    {NAMED(W95_S7_BAD_STATION_LIST), "the station list is not valid", false},
    {NAMED(W95_S7_ALREADY_LOADED), "the link is loaded already", false},
    {NAMED(W95_S7_NOT_IN_LIST), "no such position in the station list", false},
    {NAMED(W95_S7_BAD_ARGUMENT), "a count, start or buffer not valid", false},
    {NAMED(W95_S7_BAD_STATION_MAP), "the station map is missing or malformed", true},
    {NAMED(W95_S7_STATION_NOT_ANSWERING),
     "the PLC does not answer (absent, not answering, wrong slot)", false},
    {NAMED(W95_S7_NO_DATA_BLOCK), "the PLC has no such data block", false},
    {NAMED(W95_S7_PAST_DATA_BLOCK_END), "the access runs past the end of the data block", false},
    {NAMED(W95_S7_PAST_AREA_END), "the access runs past the end of inputs, outputs or markers",
     false},
    {NAMED(W95_S7_REFUSED), "the PLC refused the access", true},
    {NAMED(W95_S7_LINK_NOT_LOADED), "the link is not loaded", false},
};

#undef NAMED

// What the Ethernet library says where the simulated one's words do not fit.
std::string EthernetMeaning(const CodeName& entry) {
    // The library's own account, where it has one, says what failed and what to check.
    if (entry.code == W95_S7_STATION_NOT_ANSWERING) {
        // EthernetLastError gives "" when the library has no lastError call or nothing to say, and
        // then the fixed fallback text below is used.
        const std::string why = EthernetLastError();
        if (!why.empty()) return "the PLC does not answer: " + why;
        return "the PLC does not answer (not in the station map, no connection, time-out)";
    }
    // A bad station map keeps the table's meaning and only appends the library's reason in
    // parentheses; without a reason it falls through to the plain meaning.
    if (entry.code == W95_S7_BAD_STATION_MAP) {
        const std::string why = EthernetLastError();
        if (!why.empty()) return std::string(entry.meaning) + " (" + why + ")";
    }
    return entry.meaning;
}

// Where the module's lines print a library code: "rc=<hex>" and "load_tool failed(<hex>)".
const char* const kCodeMarkers[] = {"rc=", "failed("};

}  // namespace

std::string LibraryCodeMeaning(unsigned code) {
    // LoadedPlcLink reports Simulated until a library is loaded, so before any load only rows not
    // marked Ethernet-only can match.
    const bool ethernet = LoadedPlcLink() == PlcLink::Ethernet;
    for (const CodeName& entry : kCodes) {
        if (entry.code != code || (entry.ethernetOnly && !ethernet)) continue;
        // For example, "W95_S7_REFUSED: the PLC refused the access", followed by the library's
        // reason where EthernetMeaning adds one.
        return std::string(entry.name) + ": " + (ethernet ? EthernetMeaning(entry) : entry.meaning);
    }
    // Empty for an unknown code, and for an Ethernet-only code under the simulated link.
    return {};
}

std::string LibraryCodeNote(const std::string& logLine) {
    for (const char* marker : kCodeMarkers) {
        const size_t at = logLine.find(marker);
        if (at == std::string::npos) continue;
        // Index of the first character after the marker, where the hexadecimal digits must start.
        const size_t digits = at + std::char_traits<char>::length(marker);
        size_t end = digits;
        while (end < logLine.size() && std::isxdigit(static_cast<unsigned char>(logLine[end])))
            ++end;
        // No digits, or more than eight (more than 32 bits), skips to the next marker; only the
        // first occurrence of each marker is examined, "rc=" before "failed(".
        if (end == digits || end - digits > 8) continue;
        const std::string hex = logLine.substr(digits, end - digits);
        // For example, "failed(101)" gives hex "101", and strtoul in base 16 yields 257.
        const std::string meaning =
            LibraryCodeMeaning(static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16)));
        // The note quotes the digits as the line wrote them, so leading zeros and letter case are
        // kept.
        if (!meaning.empty()) return "library code 0x" + hex + " is " + meaning;
    }
    return {};
}

}  // namespace zelhost
