/*
 * Loads the module's DLL on Windows and finds its ZelMain entry, and finds the running executable.
 */
#include "platform/lean_windows.h"

#include "host/module_loader.h"

namespace zelhost {

const char* ModuleFileName() {
    return "zelmpi.dll";
}

ZelMainFunction LoadModuleEntry(const std::filesystem::path& path, std::string& error,
                                bool& missingEntry) {
    missingEntry = false;
    // An absolute path makes LoadLibraryW load that very file instead of searching for the name.
    HMODULE module = LoadLibraryW(std::filesystem::absolute(path).c_str());
    if (module == nullptr) {
        // The numeric Windows error code is all the message carries.
        error = "cannot load " + path.string() + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // Exported undecorated by the module definition file; a decorated name is tried as well.
    FARPROC entry = GetProcAddress(module, "ZelMain");
    if (entry == nullptr) entry = GetProcAddress(module, "ZelMain@4");
    if (entry == nullptr) {
        missingEntry = true;
        error = path.string() + " has no ZelMain";
        FreeLibrary(module);
        return nullptr;
    }
    // The FARPROC goes through void* to reach the entry's own function pointer type.
    return reinterpret_cast<ZelMainFunction>(reinterpret_cast<void*>(entry));
}

std::filesystem::path ExecutablePath() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A length equal to the buffer means the path was cut short, so it is refused just like a
    // failure.
    if (length == 0 || length == MAX_PATH) return {};
    return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace zelhost
