/*
 * Loads one of two builds of the w95_s7 library once per process and exposes its exported calls
 * through one PlcLibraryCalls table. All state lives in the function-local LoadedLibrary; its
 * mutex serialises LoadPlcLibrary, LoadedPlcLink and PlcLibrary, and LoadLocked does the work
 * under that lock. The first successful load fixes the link: a later load of the same link
 * succeeds without doing anything, and one of the other link fails. PlcLibrary loads the simulated
 * library on demand, and the helpers that follow all go through it and give their own fallback
 * when a call is nullptr.
 */
#include "host/plc_library.h"

#include <mutex>
#include <vector>

#include "host/environment.h"
#include "host/resources.h"
#include "host/shared_library.h"

namespace zelhost {

namespace {

// loaded stays false after a failed load, so a later call tries again; link stays Simulated, which
// LoadedPlcLink reports, until a load succeeds.
struct LoadedLibrary {
    std::mutex mutex;
    bool loaded = false;
    PlcLink link = PlcLink::Simulated;
    PlcLibraryCalls calls;
};

// A function-local static, constructed once on first use even under concurrent callers, and alive
// until the process ends.
LoadedLibrary& Loaded() {
    static LoadedLibrary loaded;
    return loaded;
}

template <typename Call>
void Find(void* library, const char* name, Call& call) {
    // Call is the table member's function-pointer type; a name the library does not export leaves
    // the member nullptr.
    call = reinterpret_cast<Call>(FindLibraryCall(library, name));
}

// For example, the Ethernet link with zelhost in /opt/z/bin gives /opt/z/bin/ethernet/FILE,
// /opt/z/ethernet/FILE and /opt/z/lib/ethernet/FILE, then the build path; the simulated link gives
// /opt/z/bin/FILE and /opt/z/lib/FILE.
std::vector<std::filesystem::path> Candidates(PlcLink link) {
    const std::string file = SharedLibraryFileName("w95_s7");
    // For the simulated link the folder is empty, so the file sits directly in each directory.
    const std::filesystem::path folder = link == PlcLink::Ethernet ? "ethernet" : "";
    std::vector<std::filesystem::path> candidates;
    const std::filesystem::path directory = ExecutableDirectory();
    if (!directory.empty()) {
        candidates.push_back(directory / folder / file);
        // The Windows release archive: zelhost.exe in simulator/, the library in ethernet/.
        if (link == PlcLink::Ethernet)
            candidates.push_back(directory.parent_path() / folder / file);
        candidates.push_back(directory.parent_path() / "lib" / folder / file);
    }
#if defined(ZELHOST_BUILD_SIMULATED_PLC) && defined(ZELHOST_BUILD_ETHERNET_PLC)
    // The build-tree path is added only when both build macros are defined, and it is always the
    // last candidate.
    candidates.emplace_back(link == PlcLink::Ethernet ? ZELHOST_BUILD_ETHERNET_PLC
                                                      : ZELHOST_BUILD_SIMULATED_PLC);
#endif
    return candidates;
}

bool LoadLocked(LoadedLibrary& loaded, PlcLink link,
                const std::optional<std::filesystem::path>& path, std::string& error) {
    // A repeated load of the same link returns true at once and ignores path.
    if (loaded.loaded) {
        if (loaded.link == link) return true;
        error = std::string("the ") + PlcLinkName(loaded.link) + " PLC library is loaded already";
        return false;
    }
    // An explicit path skips the candidate search entirely.
    const std::filesystem::path file = path ? *path : DefaultPlcLibraryPath(link);
    void* library = LoadSharedLibrary(file, error);
    if (library == nullptr) {
        error = "cannot load the " + std::string(PlcLinkName(link)) + " PLC library: " + error;
        return false;
    }
    PlcLibraryCalls calls;
    if (link == PlcLink::Ethernet) {
        // The module imports komfort as well: the one shipped with this w95_s7, when there is
        // one, rather than whichever the search path finds first.
        std::string ignored;
        // komfort is loaded only when it exists beside the chosen w95_s7, and a failure to load it
        // is ignored.
        if (const auto komfort =
                FirstExisting({file.parent_path() / SharedLibraryFileName("komfort")}))
            LoadSharedLibrary(*komfort, ignored);
        Find(library, "S7EthernetSetTraceSink", calls.setTraceSink);
        Find(library, "S7EthernetLastError", calls.lastError);
        Find(library, "S7EthernetCheckStationMap", calls.checkStationMap);
        Find(library, "S7EthernetRequestsSent", calls.requestsSent);
        // Only lastError and checkStationMap are required; setTraceSink and requestsSent may be
        // missing and stay nullptr.
        if (calls.lastError == nullptr || calls.checkStationMap == nullptr) {
            error = file.string() + " is not the Ethernet PLC library";
            return false;
        }
    } else {
        Find(library, "S7StandinSetTraceSink", calls.setTraceSink);
        Find(library, "S7StandinSetTraceStream", calls.setTraceStream);
        Find(library, "S7StandinLoadFile", calls.loadPlantFile);
        Find(library, "S7StandinLoadText", calls.loadPlantText);
        Find(library, "S7StandinUseDefault", calls.useDefaultPlant);
        // The three plant calls are required; the trace calls are optional.
        if (calls.loadPlantFile == nullptr || calls.loadPlantText == nullptr ||
            calls.useDefaultPlant == nullptr) {
            error = file.string() + " is not the simulated PLC library";
            return false;
        }
    }
    // State is committed only after every check passes, so a rejected library leaves nothing
    // marked loaded.
    loaded.calls = calls;
    loaded.link = link;
    loaded.loaded = true;
    return true;
}

}  // namespace

const char* PlcLinkName(PlcLink link) {
    return link == PlcLink::Ethernet ? "ethernet" : "sim";
}

std::filesystem::path DefaultPlcLibraryPath(PlcLink link) {
    const std::vector<std::filesystem::path> candidates = Candidates(link);
    // No candidates only when the binary's folder is unknown and no build path exists: the bare
    // file name is left to the platform loader's own search.
    if (candidates.empty()) return SharedLibraryFileName("w95_s7");
    // When none exists, the first candidate is returned so the load error names the likeliest
    // place.
    return FirstExisting(candidates).value_or(candidates.front());
}

bool LoadPlcLibrary(PlcLink link, const std::optional<std::filesystem::path>& path,
                    std::string& error) {
    LoadedLibrary& loaded = Loaded();
    std::lock_guard lock(loaded.mutex);
    return LoadLocked(loaded, link, path, error);
}

PlcLink LoadedPlcLink() {
    LoadedLibrary& loaded = Loaded();
    std::lock_guard lock(loaded.mutex);
    // Does not trigger a load, unlike PlcLibrary.
    return loaded.link;
}

const PlcLibraryCalls& PlcLibrary() {
    LoadedLibrary& loaded = Loaded();
    std::lock_guard lock(loaded.mutex);
    if (!loaded.loaded) {
        std::string ignored;  // the calls stay nullptr, and their users say what is missing
        LoadLocked(loaded, PlcLink::Simulated, std::nullopt, ignored);
    }
    // The table lives in the static, so the returned reference stays valid for the rest of the
    // process.
    return loaded.calls;
}

bool SetStationMapPath(const std::filesystem::path& path) {
    std::error_code error;
    // If the path cannot be made absolute, false is returned and ZELMPI_STATIONS is left unset.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return !error && SetEnvironmentValue("ZELMPI_STATIONS", absolute.string());
}

std::optional<unsigned> PlcRequestsSent() {
    const PlcLibraryCalls& calls = PlcLibrary();
    // nullopt whenever the loaded library does not export the count, as with the simulated
    // library.
    if (calls.requestsSent == nullptr) return std::nullopt;
    return calls.requestsSent();
}

std::string EthernetLastError() {
    const PlcLibraryCalls& calls = PlcLibrary();
    if (calls.lastError == nullptr) return {};
    // The buffer starts empty, so a call that writes nothing gives "".
    char text[600] = "";
    calls.lastError(text, static_cast<int>(sizeof text));
    return text;
}

bool CheckStationMap(const std::optional<std::string>& path, std::string& reason) {
    const PlcLibraryCalls& calls = PlcLibrary();
    if (calls.checkStationMap == nullptr) {
        reason = "the loaded PLC library cannot check a station map";
        return false;
    }
    char text[600] = "";
    // A nullptr path lets the library pick the map itself; the second argument is the source named
    // in its messages when a path is given.
    const int rc = calls.checkStationMap(path ? path->c_str() : nullptr, "named by --stations",
                                         text, static_cast<int>(sizeof text));
    // The text is copied on success too, where it may be empty.
    reason = text;
    return rc == 0;
}

}  // namespace zelhost
