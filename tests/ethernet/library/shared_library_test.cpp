// The built libw95_s7.so as a host loads it: its own station map beside it when ZELMPI_STATIONS
// names none, and the calls reaching a PLC.
#include <dlfcn.h>

#include "ethernet_test_support.h"

namespace ethernet_test {
namespace {

// Opens the built shared library with dlopen before each test and finds its exports by name, as a
// host process does. SetUp must succeed before Call is used, since Call resolves names against the
// stored handle. TearDown calls unload_tool before dlclose, so the library drops its links while
// its code is still mapped. The test loads once with ZELMPI_STATIONS unset, then reads a data
// block through a map it writes.
class SharedLibraryTest : public EthernetTest {
  protected:
    void SetUp() override {
        EthernetTest::SetUp();
        library_ = ::dlopen(ETHERNET_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << ::dlerror();
    }
    void TearDown() override {
        if (library_ != nullptr) {
            Call<int (*)()>("unload_tool")();
            ::dlclose(library_);
        }
        EthernetTest::TearDown();
    }

    template <typename Function>
    Function Call(const char* name) {
        void* symbol = ::dlsym(library_, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function>(symbol);
    }

    void* library_ = nullptr;
};

TEST_F(SharedLibraryTest, FindsItsMapAndReachesThePlc) {
    const auto load = Call<int (*)(unsigned char, int, const void*)>("load_tool");
    const auto lastError = Call<int (*)(char*, int)>("S7EthernetLastError");
    const auto read = Call<int (*)(int, int, int, void*)>("d_field_read");
    const uint8_t list[] = {2, 0, kSlot, 0};
    ::unsetenv("ZELMPI_STATIONS");
    ASSERT_EQ(load(1, 0, list), 0x0105);
    char text[600] = "";
    lastError(text, sizeof text);
    const std::string beside = std::string(ETHERNET_LIBRARY_DIR) + "/w95_s7_stations.txt";
    // The rfind at position 0 is a prefix check: the message must start with the path beside the
    // library and the reason, whatever system error text follows.
    EXPECT_EQ(std::string(text).rfind(beside + ": cannot open the station map", 0), 0u) << text;

    TestPlcServer plc(5);
    WriteMap(Line(2, plc));
    ::setenv("ZELMPI_STATIONS", mapPath().c_str(), 1);
    ASSERT_EQ(load(1, 0, list), 0);
    uint8_t bytes[3] = {};
    ASSERT_EQ(read(7, 597, 3, bytes), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), plc.Peek('D', 7, 597, 3));
    Call<int (*)()>("unload_tool")();
    ASSERT_EQ(load(1, 0, list), 0);  // keeps the connection; closed before the PLC goes
    WriteMap("");
    // An empty map no longer names PLC 2, and the load answers 0x0102, unlike the 0x0105 of a map
    // that cannot be opened.
    ASSERT_EQ(load(1, 0, list), 0x0102);
    Call<int (*)()>("unload_tool")();
    ASSERT_EQ(load(1, 0, list), 0);
}

}  // namespace
}  // namespace ethernet_test
