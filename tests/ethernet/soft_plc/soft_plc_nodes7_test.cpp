// nodes7 (JavaScript, written apart from snap7) reads and writes the soft PLC: the served
// protocol is S7 as other clients speak it, not only as snap7's own client does.
#include <array>
#include <cstdio>
#include <string>

#include "soft_plc_test_support.h"

namespace {

// Runs the command and returns what it printed; exitCode gets its exit status.
std::string RunCommand(const std::string& command, int& exitCode) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        exitCode = -1;
        return output;
    }
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
        output += chunk.data();
    }
    exitCode = pclose(pipe);
    return output;
}

TEST(SoftPlcNodes7, ReadsTagsAndWritesOneLikeAnyS7Client) {
    auto soft = softplc_test::StartSoftPlc();
    ASSERT_NE(soft, nullptr);
    const std::string command = std::string("\"") + NODE_EXECUTABLE + "\" \"" + NODES7_SCRIPT +
                                "\" " + std::to_string(soft->PortOf(2));
    int exitCode = 0;
    const std::string output = RunCommand(command, exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output,
              "{\"read\":{\"word\":1234,\"real\":3.25,\"input\":5,\"marker\":true},"
              "\"written\":true}\n");

    std::array<uint8_t, 2> written{};
    ASSERT_EQ(soft->ReadBytes(2, plant::Area::DataBlock, 10, 30, 2, written.data()),
              plant::Refusal::None);
    EXPECT_EQ(written[0], 0xFE);  // -321
    EXPECT_EQ(written[1], 0xBF);
}

}  // namespace
