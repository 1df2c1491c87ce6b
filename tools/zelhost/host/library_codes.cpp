#include "host/library_codes.h"

#include <cctype>
#include <cstdlib>
#include <iterator>

#include "s7_standin.h"

namespace zelhost {

namespace {

struct CodeName {
    unsigned code;
    const char* name;
    const char* meaning;
};

const CodeName kCodes[] = {
    {S7_STANDIN_BAD_STATION_LIST, "S7_STANDIN_BAD_STATION_LIST", "the station list is not valid"},
    {S7_STANDIN_ALREADY_LOADED, "S7_STANDIN_ALREADY_LOADED", "the link is loaded already"},
    {S7_STANDIN_NOT_IN_LIST, "S7_STANDIN_NOT_IN_LIST", "no such position in the station list"},
    {S7_STANDIN_BAD_ARGUMENT, "S7_STANDIN_BAD_ARGUMENT", "a count, start or buffer not valid"},
    {S7_STANDIN_STATION_NOT_ANSWERING, "S7_STANDIN_STATION_NOT_ANSWERING",
     "the PLC does not answer (absent, not answering, wrong slot)"},
    {S7_STANDIN_NO_DATA_BLOCK, "S7_STANDIN_NO_DATA_BLOCK", "the PLC has no such data block"},
    {S7_STANDIN_PAST_DATA_BLOCK_END, "S7_STANDIN_PAST_DATA_BLOCK_END",
     "the access runs past the end of the data block"},
    {S7_STANDIN_PAST_AREA_END, "S7_STANDIN_PAST_AREA_END",
     "the access runs past the end of inputs, outputs or markers"},
    {S7_STANDIN_LINK_NOT_LOADED, "S7_STANDIN_LINK_NOT_LOADED", "the link is not loaded"},
};

// Where the module's lines print a library code: "rc=<hex>" and "load_tool failed(<hex>)".
const char* const kCodeMarkers[] = {"rc=", "failed("};

}  // namespace

std::string LibraryCodeMeaning(unsigned code) {
    for (const CodeName& entry : kCodes) {
        if (entry.code == code) return std::string(entry.name) + ": " + entry.meaning;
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
