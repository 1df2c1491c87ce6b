#include "ethernet_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "hux_standin.h"

namespace ethernet_module {

namespace {

ZelMainFunction& Entry() {
    static ZelMainFunction entry = nullptr;
    return entry;
}

std::string LoadBoth() {
    // Both stay loaded to the end: the module's worker thread outlives any request.
    if (dlopen(ETHERNET_PLC_LIBRARY, RTLD_NOW | RTLD_GLOBAL) == nullptr) return dlerror();
    void* module = dlopen(ZELMPI_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return dlerror();
    Entry() = reinterpret_cast<ZelMainFunction>(dlsym(module, "ZelMain"));
    if (Entry() == nullptr) return std::string(ZELMPI_MODULE) + " has no ZelMain";
    // The module must have bound to the Ethernet library, not to the stand-in beside it.
    if (dlsym(RTLD_DEFAULT, "S7EthernetLastError") == nullptr ||
        dlsym(RTLD_DEFAULT, "S7StandinLoadText") != nullptr) {
        return "the Ethernet PLC library is not the one loaded";
    }
    return {};
}

// The end of the test process is the end of the host: it announces shutdown and waits for
// every instance's worker thread to unload the link and remove its message client.
class HostShutdown : public ::testing::Environment {
  public:
    void TearDown() override {
        if (Entry() == nullptr) return;
        HuxStandinAnnounceShutdown();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (HuxStandinClientCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(HuxStandinClientCount(), 0);
    }
};

const ::testing::Environment* const kHostShutdown =
    ::testing::AddGlobalTestEnvironment(new HostShutdown);

}  // namespace

bool LoadModule(std::string& error) {
    static const std::string reason = LoadBoth();
    error = reason;
    return reason.empty();
}

TempFile::TempFile(const std::string& name, const std::string& text)
    : path_(std::filesystem::temp_directory_path() /
            ("zelmpi-e2e-ethernet-" + std::to_string(::getpid()) + "-" + name)) {
    std::ofstream(path_, std::ios::binary) << text;
}

TempFile::~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace ethernet_module

extern "C" int32_t ZELMPI_WINAPI ZelMain(zelmpi::DriverRequest* request) {
    return ethernet_module::Entry()(request);
}
