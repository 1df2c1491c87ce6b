// zelhost over Ethernet: `zelhost serve` runs the demo plant's PLCs as soft PLCs and writes the
// station map; `zelhost poll --stations MAP` reaches them through the module and the Ethernet
// PLC library. A malformed map is refused with the file and the line named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "zelhost_process.h"

namespace {

using namespace zelhost_e2e;

const std::string kExamples = EXAMPLES_DIR;

// `zelhost serve` in the background, in the test's directory; ended by its pid.
class ServeProcess {
  public:
    ServeProcess(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
        std::vector<std::string> words{ZELHOST_BINARY, "serve"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string out = (dir / "serve.out").string();
        const std::string err = (dir / "serve.err").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (::chdir(dir.c_str()) != 0 || outFile < 0 || errFile < 0 || ::dup2(outFile, 1) < 0 ||
                ::dup2(errFile, 2) < 0) {
                ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~ServeProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

// Waits (bounded) until the file has content, or the server ended.
bool WaitForFile(const std::filesystem::path& path, const ServeProcess& server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && server.Running()) {
        std::error_code error;
        if (std::filesystem::file_size(path, error) > 0 && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

using Ethernet = ZelhostProcess;

TEST_F(Ethernet, PollsEveryDemoTagFromTheServedSoftPlcs) {
    ServeProcess server(dir, {"--port", "0", "--write-map", "map.txt"});
    ASSERT_TRUE(WaitForFile(dir / "map.txt", server)) << ReadFile(dir / "serve.err");
    const std::string map = ReadFile(dir / "map.txt");
    EXPECT_EQ(Count(map, "plc "), 2u) << map;

    const ProcessResult run = Zelhost({"poll", kExamples + "/demo.tags", "--stations", "map.txt",
                                       "--cycles", "1", "--format", "json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(run.out, "\"result\":"), 18u) << run.out;
    EXPECT_EQ(Count(run.out, "\"result\":\"OK\""), 18u) << run.out;
    EXPECT_EQ(Count(run.out, "\"plcState\":\"online\""), 18u) << run.out;
    EXPECT_NE(run.out.find("\"name\":\"total\",\"address\":\"02DW0100002\",\"type\":\"word\","
                           "\"result\":\"OK\",\"values\":[1234]"),
              std::string::npos)
        << run.out;
}

TEST_F(Ethernet, AMalformedStationMapIsNamedWithItsLine) {
    WriteFile(dir / "bad.txt", "# two PLCs\nplc 2 = 127.0.0.1:102\nplc 3 = 127.0.0.1:70000\n");
    const ProcessResult run = Zelhost({"read", "02DW0100002", "--stations", "bad.txt"});
    EXPECT_NE(run.status, 0);
    const std::string why = "bad.txt:3: port 70000 is out of range (1..65535)";
    EXPECT_NE(run.err.find("W95_S7_BAD_STATION_MAP"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
}

}  // namespace
