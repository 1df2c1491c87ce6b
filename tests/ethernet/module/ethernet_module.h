// The module as a host on Linux loads it for real PLCs: the Ethernet PLC library first, loaded
// RTLD_GLOBAL, then the module, whose w95_s7 imports bind to that library by its SONAME. One
// process binds one library, so these tests run apart from the simulated-library ones.
// ZelMain here forwards to the loaded module, so that the shared e2e host (e2e_host.h) drives it.
#pragma once

#include <filesystem>
#include <string>

#include "zelmpi/zelmpi.h"

namespace ethernet_module {

// Loads both (once); false with the reason when either cannot be loaded.
bool LoadModule(std::string& error);

// A file in the temporary folder, unique to this process, removed with the object.
class TempFile {
  public:
    TempFile(const std::string& name, const std::string& text);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace ethernet_module
