/*
 * Finds, reads and parses the station map: ReadMap picks the path from ZELMPI_STATIONS or the
 * library's folder, ReadText loads the file whole, and ParseStationMap turns the text into the
 * map. Each failure leaves a sentence in the caller's error buffer naming the path, and
 * ReportMapError puts that sentence where the user can see it.
 */
#include "backends/ethernet/map_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/ethernet/os_services.h"

namespace s7ethernet {
namespace {

constexpr char kMapFileName[] = "w95_s7_stations.txt";

// The map named by ZELMPI_STATIONS, else w95_s7_stations.txt beside this library; source
// says which, for the user who has to find it.
void MapPath(char* path, size_t size, const char*& source) {
    const char* named = std::getenv("ZELMPI_STATIONS");
    // An empty variable counts as not set, so the file beside the library is used.
    if (named != nullptr && named[0] != '\0') {
        std::snprintf(path, size, "%s", named);
        source = "named by ZELMPI_STATIONS";
        return;
    }
    source = "w95_s7_stations.txt beside the library, as ZELMPI_STATIONS is not set";
    BesideLibrary(kMapFileName, path, size);
}

bool ReadText(const char* path, const char* source, std::string& text, char* error,
              size_t errorSize) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        // errno is taken at once, before snprintf or strerror can change it.
        const int reason = errno;
        std::snprintf(error, errorSize, "%s: cannot open the station map (%s): %s", path, source,
                      std::strerror(reason));
        return false;
    }
    char chunk[4096];
    size_t got = 0;
    // The size is checked after each chunk is read: the first chunk that finds the text already
    // longer than kLargestMap is not appended, so the text holds at most kLargestMap plus 4096
    // bytes.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= kLargestMap) {
        text.append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) std::snprintf(error, errorSize, "%s: cannot read the station map", path);
    return !failed;
}

}  // namespace

void ReportMapError(const char* error) {
    char line[600];
    std::snprintf(line, sizeof line, "w95_s7: %s\n", error);
    std::fputs(line, stderr);
    std::fflush(stderr);
    ToDebugger(line);
}

bool ReadMapFile(const char* path, const char* source, StationMap& map, char* error,
                 size_t errorSize) {
    std::string text;
    // Parsing runs only when the whole text was read.
    return ReadText(path, source, text, error, errorSize) &&
           ParseStationMap(text, path, map, error, errorSize);
}

bool ReadMap(StationMap& map, char* error, size_t errorSize) {
    char path[1024];
    const char* source = "";
    MapPath(path, sizeof path, source);
    return ReadMapFile(path, source, map, error, errorSize);
}

}  // namespace s7ethernet
