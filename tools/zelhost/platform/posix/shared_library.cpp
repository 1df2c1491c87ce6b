#include "host/shared_library.h"

#include <dlfcn.h>

namespace zelhost {

void* LoadSharedLibrary(const std::filesystem::path& path, std::string& error) {
    // Global: the module loaded later binds its imports to it. A bare name would make dlopen
    // search the library path; the caller named a file.
    const std::filesystem::path file = path.has_parent_path() ? path : "./" / path;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + path.string();
    }
    return library;
}

void* FindLibraryCall(void* library, const char* name) {
    return dlsym(library, name);
}

std::string SharedLibraryFileName(const std::string& name) {
    return "lib" + name + ".so";
}

}  // namespace zelhost
