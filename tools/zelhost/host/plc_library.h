// The PLC library the module binds to: the simulated PLCs (the stand-in w95_s7) or real PLCs
// over Ethernet (the Ethernet w95_s7). zelhost loads the chosen one, process-wide, before the
// module: the module's imports then resolve to the library already loaded under that name.
// zelhost itself reaches the library's own calls only through the table below, so that the
// simulated library's controls are used only when that library is the one loaded.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace zelhost {

enum class PlcLink { Simulated, Ethernet };

const char* PlcLinkName(PlcLink link);  // "sim" or "ethernet"

// The library's own calls; those it does not have are nullptr.
struct PlcLibraryCalls {
    using TraceSink = void (*)(void* context, const char* line);
    // Both libraries.
    void (*setTraceSink)(TraceSink sink, void* context) = nullptr;
    // The simulated library.
    int (*loadPlantFile)(const char* path, char* error, int errorSize) = nullptr;
    int (*loadPlantText)(const char* text, char* error, int errorSize) = nullptr;
    void (*useDefaultPlant)() = nullptr;
    void (*setTraceStream)(std::FILE* stream) = nullptr;
    // The Ethernet library: why its last call failed, and a check of a station map.
    int (*lastError)(char* text, int size) = nullptr;
    int (*checkStationMap)(const char* path, const char* source, char* text, int size) = nullptr;
    // The Ethernet library: the requests it sent to PLCs so far (wraps).
    unsigned (*requestsSent)() = nullptr;
};

// Where the library of a link is looked for: beside zelhost (the simulated one; the Ethernet
// one in its ethernet/ folder), in an installed lib/ folder, and where this zelhost was built.
std::filesystem::path DefaultPlcLibraryPath(PlcLink link);

// Loads the library of the link (from path, or its default place) once per process. False with
// the reason when it cannot be loaded, is not the link's library, or another was loaded before.
bool LoadPlcLibrary(PlcLink link, const std::optional<std::filesystem::path>& path,
                    std::string& error);

// The loaded library's link and calls; the simulated library is loaded on first use when
// nothing was loaded before (e.g. in tests).
PlcLink LoadedPlcLink();
const PlcLibraryCalls& PlcLibrary();

// Points the Ethernet library at a station map (ZELMPI_STATIONS, as an absolute path); it
// reads the map at each load of its link.
bool SetStationMapPath(const std::filesystem::path& path);

// The requests the loaded library sent to PLCs so far (wraps), where it can say.
std::optional<unsigned> PlcRequestsSent();

// The Ethernet library's account of its last failed call (a refused station map, a failed
// connect), or "".
std::string EthernetLastError();

// Reads the station map the Ethernet library will read, through the library: the file given
// with --stations (path), else the one ZELMPI_STATIONS names or the one beside the library.
// False with "FILE:LINE: reason", or why the file cannot be opened, naming its source.
bool CheckStationMap(const std::optional<std::string>& path, std::string& reason);

}  // namespace zelhost
