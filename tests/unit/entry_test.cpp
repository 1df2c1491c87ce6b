// The entry point, its table and the description block, through ZelMain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fakes/call_log.h"
#include "zelmpi/zelmpi.h"

namespace {

using namespace zelmpi;

TEST(Describe, FillsTheBlockAndLeavesBytes20To27) {
    DriverInfo info;
    // The 0xA5 fill lets the last loop show that the describe handler never writes the bytes in
    // untouched.
    std::memset(&info, 0xA5, sizeof info);
    // Describe works without an instance, so the request passes a null context and only the info
    // block.
    DriverRequest request{nullptr, OP_DESCRIBE, 0, 0, &info};
    ASSERT_EQ(ZelMain(&request), DRV_OK);
    EXPECT_EQ(info.driverCode, 82);
    EXPECT_STREQ(info.deviceName, "SIEMENS, SIMATIC S7");
    EXPECT_EQ(info.contextSize, 336);
    EXPECT_EQ(info.firstHostConstant, 1);
    EXPECT_EQ(info.secondHostConstant, 3);
    for (uint8_t byte : info.untouched) EXPECT_EQ(byte, 0xA5);

    // A second describe into a zeroed block must give the same deviceName and banner; EXPECT_EQ
    // compares the two values as they are stored, so the test requires both calls to yield
    // identical values.
    DriverInfo again{};
    request.params = &again;
    ASSERT_EQ(ZelMain(&request), DRV_OK);
    EXPECT_EQ(again.deviceName, info.deviceName);
    EXPECT_EQ(again.banner, info.banner);
}

TEST(Describe, BannerIsSixFrameLinesOf63CodePage437Characters) {
    DriverInfo info{};
    DriverRequest request{nullptr, OP_DESCRIBE, 0, 0, &info};
    ASSERT_EQ(ZelMain(&request), DRV_OK);
    const std::string banner(info.banner);
    // 385 is one leading newline plus six lines of 63 characters, each followed by a newline: 1 +
    // 6 × 64.
    ASSERT_EQ(banner.size(), 385u);
    ASSERT_EQ(banner[0], '\n');
    EXPECT_EQ(banner.find('\r'), std::string::npos);
    // Line i starts at 1 + 64i, because every earlier line takes 63 characters plus its newline,
    // which gives 1, 65, 129, 193, 257 and 321.
    const std::string lines[] = {banner.substr(1, 63),   banner.substr(65, 63),
                                 banner.substr(129, 63), banner.substr(193, 63),
                                 banner.substr(257, 63), banner.substr(321, 63)};
    // The newline after line i + 1 sits at 64 + 64i, right after its 63 characters; for i = 5 that
    // is 384, the last character of the banner.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(banner[static_cast<size_t>(64 + 64 * i)], '\n') << "after line " << i + 1;
    EXPECT_EQ(lines[0], "\xDA" + std::string(61, '\xC4') + "\xBF");
    EXPECT_EQ(lines[1], "\xB3 " + std::string(5, '\xDB') + std::string(6, '\xB2') +
                            std::string(6, '\xB1') + std::string(6, '\xB0') + " Z E L M P I " +
                            std::string(6, '\xB0') + std::string(6, '\xB1') +
                            std::string(6, '\xB2') + std::string(5, '\xDB') + " \xB3");
    EXPECT_EQ(lines[2], "\xB3" + std::string(11, ' ') + "SIEMENS SIMATIC S7, Driver installed." +
                            std::string(13, ' ') + "\xB3");
    EXPECT_EQ(lines[3], "\xB3" + std::string(8, ' ') +
                            "Siemens SIMATIC S7, S7-300/400, PC/MPI cable" + std::string(9, ' ') +
                            "\xB3");
    // Only the frame character and the seven-space indent of the fifth line are fixed; its text is
    // checked just by how it ends.
    EXPECT_EQ(lines[4].substr(0, 8), "\xB3" + std::string(7, ' '));
    EXPECT_EQ(lines[4].back(), '\xB3');
    // Characters 8 to 61 lie between the indent and the closing frame character at 62; trailing
    // spaces are cut away before the last 15 characters are compared.
    const std::string notice = lines[4].substr(8, 54);
    const auto end = notice.find_last_not_of(' ');
    EXPECT_EQ(notice.substr(0, end + 1).substr(end + 1 - 15), " - Version 8.00");
    EXPECT_EQ(lines[5], "\xC0" + std::string(61, '\xC4') + "\xD9");
}

TEST(OperationTable, NoOperationsAnswerOkAndTouchNothing) {
    DriverContext context;
    // The 0x5A context fill and the 0x3C parameter fill let the loops below prove that neither
    // no-operation code writes a single byte.
    std::memset(&context, 0x5A, sizeof context);
    unsigned char params[64];
    std::memset(params, 0x3C, sizeof params);
    fakes::ResetAllFakes();
    for (int32_t code : {OP_NOP_2, OP_NOP_11}) {
        DriverRequest request{&context, code, 1, 0, params};
        EXPECT_EQ(ZelMain(&request), DRV_OK) << code;
    }
    for (unsigned char byte : params) EXPECT_EQ(byte, 0x3C);
    const auto* raw = reinterpret_cast<const unsigned char*>(&context);
    for (size_t i = 0; i < sizeof context; ++i) EXPECT_EQ(raw[i], 0x5A) << i;
    EXPECT_TRUE(fakes::Calls().empty());
}

TEST(OperationTable, CodesWithoutHandlerFailAndCallNothing) {
    fakes::ResetAllFakes();
    // Zero, the codes between and around the handled ones, a negative and both int32_t extremes
    // must all be refused before any handler runs and before the fake log records a call.
    for (int32_t code : {0, 8, 9, 16, -1, 1000, INT32_MIN, INT32_MAX}) {
        // A null context and block: a missing handler must not look at them.
        DriverRequest request{nullptr, code, 0, 0, nullptr};
        EXPECT_EQ(ZelMain(&request), DRV_FAILED) << code;
    }
    EXPECT_TRUE(fakes::Calls().empty());
}

}  // namespace
