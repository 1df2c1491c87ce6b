/*
 * Loads the module's shared object on POSIX and finds its ZelMain entry, and finds the running
 * executable through /proc/self/exe.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <array>

#include "host/module_loader.h"

namespace zelhost {

const char* ModuleFileName() {
    return "zelmpi.so";
}

ZelMainFunction LoadModuleEntry(const std::filesystem::path& path, std::string& error,
                                bool& missingEntry) {
    missingEntry = false;
    // A bare file name would make dlopen search the library path; the user named a file.
    const std::filesystem::path file = path.has_parent_path() ? path : "./" / path;
    // RTLD_NOW binds every symbol at once, so an import the module cannot resolve fails here
    // rather than at a later call.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + path.string();
        return nullptr;
    }
    // Clears any error left pending by earlier dl calls before the lookup.
    dlerror();
    void* entry = dlsym(module, "ZelMain");
    if (entry == nullptr) {
        // missingEntry tells the caller the file did load but lacks the entry, unlike a file that
        // does not load.
        missingEntry = true;
        error = path.string() + " has no ZelMain";
        dlclose(module);
        return nullptr;
    }
    return reinterpret_cast<ZelMainFunction>(entry);
}

std::filesystem::path ExecutablePath() {
    std::array<char, 4096> buffer{};
    // readlink adds no terminating null, so the returned length bounds the string; zero or less
    // gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(length)));
}

}  // namespace zelhost
