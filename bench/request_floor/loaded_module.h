// A driver module loaded as a host loads it, with one instance context of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zelmpi/zelmpi.h"

namespace floorbench {

class LoadedModule {
  public:
    // Loads the module at path; on failure ok() is false and error() says why.
    explicit LoadedModule(const std::string& path);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const { return zelMain_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // ZelMain with a request for this module's context.
    int32_t Call(int32_t operation, void* params);
    ZelMainFunction zelMain() const { return zelMain_; }
    zelmpi::DriverContext* context() { return context_.get(); }

    // OP_PARSE; false when the module refuses the address.
    bool Parse(const char* address, int32_t hostType, zelmpi::TagAddress& tag);

  private:
    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
    ZelMainFunction zelMain_ = nullptr;
    std::unique_ptr<zelmpi::DriverContext> context_ = std::make_unique<zelmpi::DriverContext>();
};

}  // namespace floorbench
