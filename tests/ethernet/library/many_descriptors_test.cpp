// A process that holds more descriptors than an fd_set can name (a SCADA host with many files and
// sockets open): the soft PLC started there serves, and the Ethernet library reads and writes
// through it, both waiting on sockets numbered above 1024.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ethernet_test_support.h"
#include "soft_plc/soft_plc.h"

namespace ethernet_test {
namespace {

constexpr int kHeldUpTo = 1100;  // past FD_SETSIZE (1024)

class ManyDescriptors : public EthernetTest {
  protected:
    void SetUp() override {
        EthernetTest::SetUp();
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit_), 0);
        rlimit raised = limit_;
        raised.rlim_cur =
            std::max<rlim_t>(limit_.rlim_cur, std::min<rlim_t>(limit_.rlim_max, 1400));
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
        // The lowest free numbers go first, so every socket opened afterwards is above them.
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
             fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
            held_.push_back(fd);
            if (fd >= kHeldUpTo) break;
        }
        if (held_.empty() || held_.back() < kHeldUpTo)
            GTEST_SKIP() << "cannot hold 1100 descriptors";
    }
    void TearDown() override {
        EthernetTest::TearDown();
        for (const int fd : held_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &limit_);
    }

  private:
    rlimit limit_{};
    std::vector<int> held_;
};

TEST_F(ManyDescriptors, TheSoftPlcServesTheLibrarysReadsAndWrites) {
    std::string error;
    softplc::ServeOptions options;
    options.basePort = 0;
    const std::unique_ptr<softplc::SoftPlc> soft =
        softplc::SoftPlc::StartText("plc 2\nslot 2\nmarkers 16\ndb 10 8\n", options, error);
    ASSERT_NE(soft, nullptr) << error;
    const uint8_t markers[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(soft->WriteBytes(2, plant::Area::Markers, 0, 0, 4, markers), plant::Refusal::None);
    WriteMap(soft->StationMapText());
    ASSERT_EQ(Link({{2}}), 0);

    uint8_t read[4] = {};
    EXPECT_EQ(m_read(0, 4, read), 0) << LastError();
    EXPECT_EQ(std::vector<uint8_t>(read, read + 4), std::vector<uint8_t>(markers, markers + 4));
    uint8_t written[3] = {0xA1, 0xB2, 0xC3};
    EXPECT_EQ(d_field_write(10, 2, 3, written), 0) << LastError();
    uint8_t served[3] = {};
    ASSERT_EQ(soft->ReadBytes(2, plant::Area::DataBlock, 10, 2, 3, served), plant::Refusal::None);
    EXPECT_EQ(std::vector<uint8_t>(served, served + 3), std::vector<uint8_t>(written, written + 3));
}

}  // namespace
}  // namespace ethernet_test
