#include "loaded_module.h"

#include <dlfcn.h>

namespace floorbench {

LoadedModule::LoadedModule(const std::string& path) : path_(path) {
    // Kept loaded to the end of the program: its code is what is measured.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "dlopen failed";
        return;
    }
    zelMain_ = reinterpret_cast<ZelMainFunction>(dlsym(handle_, "ZelMain"));
    if (zelMain_ == nullptr) {
        error_ = path + " has no ZelMain";
        return;
    }
    // The module's few log lines (a connection) go nowhere.
    using SetLogFile = int (*)(const char*);
    if (auto setLogFile = reinterpret_cast<SetLogFile>(dlsym(handle_, "HuxStandinSetLogFile"))) {
        setLogFile("/dev/null");
    }
}

int32_t LoadedModule::Call(int32_t operation, void* params) {
    zelmpi::DriverRequest request{context_.get(), operation, 1, 0, params};
    return zelMain_(&request);
}

bool LoadedModule::Parse(const char* address, int32_t hostType, zelmpi::TagAddress& tag) {
    zelmpi::TagDefinition definition{address, 0, hostType, 1, {}};
    if (Call(zelmpi::OP_PARSE, &definition) != zelmpi::DRV_OK) return false;
    tag = definition.tag;
    return true;
}

}  // namespace floorbench
