// A fixture for tests of the Ethernet PLC library: soft PLCs on loopback, a station map in a
// temporary file that ZELMPI_STATIONS names, and the link loaded with a station list.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/plc_library.h"
#include "s7_ethernet.h"
#include "test_plc_server.h"

namespace ethernet_test {

inline constexpr int kSlot = 2;

struct Station {
    int mpi = 0;
    int slot = kSlot;
};

class EthernetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mapPath_ = ::testing::TempDir() + "w95_s7_stations_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        ::setenv("ZELMPI_STATIONS", mapPath_.c_str(), 1);
        unload_tool();
    }

    void TearDown() override {
        // No station stays: every connection closes before the soft PLCs go.
        WriteMap("");
        Link({{0}});
        unload_tool();
        std::remove(mapPath_.c_str());
    }

    void WriteMap(const std::string& text) {
        std::ofstream(mapPath_, std::ios::binary | std::ios::trunc) << text;
    }

    static std::string Line(int plc, const TestPlcServer& soft, const std::string& options = "") {
        return "plc " + std::to_string(plc) + " = 127.0.0.1:" + std::to_string(soft.port()) +
               (options.empty() ? "" : " " + options) + "\n";
    }

    // Unloads, then loads the link with {mpi, 0, slot, 0} entries.
    static int Link(std::vector<Station> stations) {
        std::vector<uint8_t> list;
        for (const Station& station : stations) {
            list.insert(list.end(), {static_cast<uint8_t>(station.mpi), 0,
                                     static_cast<uint8_t>(station.slot), 0});
        }
        unload_tool();
        return load_tool(static_cast<unsigned char>(stations.size()), 0, list.data());
    }

    static std::string LastError() {
        char text[600] = "";
        S7EthernetLastError(text, sizeof text);
        return text;
    }

    // Waits for a condition the other side of a socket makes true, with a generous bound.
    template <typename Condition>
    static bool Eventually(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    const std::string& mapPath() const { return mapPath_; }

  private:
    std::string mapPath_;
};

}  // namespace ethernet_test
