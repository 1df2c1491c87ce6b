/*
 * Finds this library's own file, on Windows through the module holding a known address and
 * elsewhere through dladdr, and builds the path of a file beside it; ToDebugger writes only on
 * Windows.
 */
#include "backends/ethernet/os_services.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include "platform/lean_windows.h"
#else
#include <dlfcn.h>
#endif

namespace s7ethernet {
namespace {

// The address the library finds its own file by.
const char kInsideTheLibrary = 0;

void LibraryPath(char* path, size_t size) {
    path[0] = '\0';
#if defined(_WIN32)
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT looks the module up without taking a reference that would need freeing.
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            &kInsideTheLibrary, &module)) {
        const DWORD length = GetModuleFileNameA(module, path, static_cast<DWORD>(size));
        // A length that fills the buffer means the name was cut short; an empty path is kept
        // rather than a wrong one.
        if (length == 0 || length >= size) path[0] = '\0';
    }
#else
    Dl_info info{};
    if (dladdr(&kInsideTheLibrary, &info) != 0 && info.dli_fname != nullptr) {
        std::snprintf(path, size, "%s", info.dli_fname);
    }
#endif
}

}  // namespace

void BesideLibrary(const char* name, char* path, size_t size) {
    LibraryPath(path, size);
    char* slash = std::strrchr(path, '/');
    char* backslash = std::strrchr(path, '\\');
    // Either separator may end the folder, so the later of the two is taken.
    if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
    char* file = slash != nullptr ? slash + 1 : path;
    const size_t left = size - static_cast<size_t>(file - path);
    std::snprintf(file, left, "%s", name);
}

void ToDebugger([[maybe_unused]] const char* line) {
#if defined(_WIN32)
    OutputDebugStringA(line);
#endif
}

}  // namespace s7ethernet
