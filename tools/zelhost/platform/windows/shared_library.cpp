#include "host/shared_library.h"

#include "platform/lean_windows.h"

namespace zelhost {

void* LoadSharedLibrary(const std::filesystem::path& path, std::string& error) {
    // Loaded by its full path, the library is the one a module importing its name gets, and
    // its own imports are looked for in its folder first.
    HMODULE library = LoadLibraryExW(std::filesystem::absolute(path).c_str(), nullptr,
                                     LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        error = "cannot load " + path.string() + " (error " + std::to_string(GetLastError()) + ")";
    }
    return reinterpret_cast<void*>(library);
}

void* FindLibraryCall(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string SharedLibraryFileName(const std::string& name) {
    return name + ".dll";
}

}  // namespace zelhost
