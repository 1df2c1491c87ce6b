// Shared libraries loaded by path for the whole process: dlopen with RTLD_GLOBAL on POSIX,
// LoadLibrary on Windows. Loaded libraries stay loaded until the process ends.
#pragma once

#include <filesystem>
#include <string>

namespace zelhost {

// The library's handle, or nullptr with the reason in error.
void* LoadSharedLibrary(const std::filesystem::path& path, std::string& error);
// A call the library exports by name, or nullptr.
void* FindLibraryCall(void* library, const char* name);
// The file name of a library with this base name on this platform: libNAME.so or NAME.dll.
std::string SharedLibraryFileName(const std::string& name);

}  // namespace zelhost
