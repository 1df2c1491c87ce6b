/*
 * Builds ordered lists of places to look for the module and the demo plant, relative to the
 * running binary and to paths fixed at build time, and returns the first that is a regular file.
 * ExecutableDirectory feeds every list; when it is empty, only the build-time paths remain.
 */
#include "host/resources.h"

#include "host/module_loader.h"

namespace zelhost {

namespace {

constexpr const char* kDemoPlant = "demo_plant.sim";

}  // namespace

std::filesystem::path ExecutableDirectory() {
    const std::filesystem::path executable = ExecutablePath();
    return executable.empty() ? std::filesystem::path() : executable.parent_path();
}

std::optional<std::filesystem::path> FirstExisting(
    const std::vector<std::filesystem::path>& candidates) {
    for (const std::filesystem::path& candidate : candidates) {
        // The error_code overload makes an unreadable candidate count as absent rather than throw;
        // empty paths are skipped.
        std::error_code error;
        if (!candidate.empty() && std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> ModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    const std::filesystem::path directory = ExecutableDirectory();
    if (!directory.empty()) {
        candidates.push_back(directory / ModuleFileName());
        candidates.push_back(directory.parent_path() / "lib" / ModuleFileName());
    }
#ifdef ZELHOST_BUILD_MODULE
    candidates.emplace_back(ZELHOST_BUILD_MODULE);
#endif
    // The bare file name keeps the list non-empty, which DefaultModulePath's front() relies on.
    if (candidates.empty()) candidates.emplace_back(ModuleFileName());
    return candidates;
}

std::filesystem::path DefaultModulePath() {
    const std::vector<std::filesystem::path> candidates = ModuleCandidates();
    // For example, with neither the binary's folder nor lib/ holding the module, the build path is
    // used if it exists, else the folder beside the binary is named.
    return FirstExisting(candidates).value_or(candidates.front());
}

std::optional<std::filesystem::path> DefaultSimPath() {
    std::vector<std::filesystem::path> candidates;
    const std::filesystem::path directory = ExecutableDirectory();
    if (!directory.empty()) {
        candidates.push_back(directory / kDemoPlant);
        candidates.push_back(directory.parent_path() / "share" / "zelmpi" / kDemoPlant);
    }
#ifdef ZELHOST_SOURCE_EXAMPLES
    candidates.push_back(std::filesystem::path(ZELHOST_SOURCE_EXAMPLES) / kDemoPlant);
#endif
    // No fallback here: nullopt lets LoadSimulation try the embedded copy next.
    return FirstExisting(candidates);
}

}  // namespace zelhost
