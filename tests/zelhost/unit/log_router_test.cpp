// The log router: while holding, every line the host runtime logs is kept in the order
// written, from any thread, and drained once; released, lines go to the destination again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/log_router.h"
#include "hux_standin.h"

extern "C" int err(int level, const char* format, ...);

namespace {

using namespace zelhost;

std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(LogRouter, HoldsLinesUntilDrainedAndThenWritesToTheDestination) {
    const std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / "zelhost-log-router-test.log";
    std::filesystem::remove(path);
    {
        LogRouter log;
        std::string error;
        ASSERT_TRUE(log.UseFile(path, error)) << error;
        log.Hold();
        err(32, "held %d", 1);
        err(32, "held %d", 2);
        EXPECT_EQ(log.Drain(), (std::vector<std::string>{"held 1", "held 2"}));
        EXPECT_TRUE(log.Drain().empty());
        err(32, "held until the end");
        log.Release();
        err(32, "written at once");
        EXPECT_EQ(FileText(path), "written at once\n");
        EXPECT_EQ(log.Drain(), std::vector<std::string>{"held until the end"});
    }
    std::filesystem::remove(path);
}

// The driver's worker thread logs while the host drains.
TEST(LogRouter, KeepsEveryLineOfAnotherThreadOnceAndInOrder) {
    LogRouter log;
    log.Hold();
    constexpr int kLines = 2000;
    std::thread worker([] {
        for (int i = 0; i < kLines; ++i) err(32, "%d", i);
    });
    std::vector<std::string> lines;
    while (lines.size() < kLines) {
        for (std::string& line : log.Drain()) lines.push_back(std::move(line));
        std::this_thread::yield();
    }
    worker.join();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(lines[static_cast<size_t>(i)], std::to_string(i));
    log.Release();
}

}  // namespace
