// zelhost over Ethernet: `zelhost serve` runs the demo plant's PLCs as soft PLCs and writes the
// station map; `zelhost poll --stations MAP` reaches them through the module and the Ethernet
// PLC library. A malformed map is refused with the file and the line named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "refusing_peer.h"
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
    ~ServeProcess() { Stop(); }
    // SIGTERM, then the wait for its end.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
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

// Like a CPU, the soft PLC refuses a connection to another slot; --trace says so.
TEST_F(Ethernet, AStationInAnotherSlotIsRefusedAndTraced) {
    ServeProcess server(dir, {"--port", "0", "--write-map", "map.txt", "--trace"});
    ASSERT_TRUE(WaitForFile(dir / "map.txt", server)) << ReadFile(dir / "serve.err");
    WriteFile(dir / "ravUDE01.int", "2=3\n");
    const ProcessResult run = Zelhost({"read", "02DW0100002", "--stations", "map.txt"});
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_NE(run.err.find("refused the ISO connection for rack 0, slot 3, type PG"),
              std::string::npos)
        << run.err;
    server.Stop();
    const std::string err = ReadFile(dir / "serve.err");
    EXPECT_NE(err.find("PLC 2: connection from 127.0.0.1:"), std::string::npos) << err;
    EXPECT_NE(err.find("(TSAP 0103) refused: no CPU at the TSAP it asks for"), std::string::npos)
        << err;
}

TEST_F(Ethernet, ServeHoldsAnswersBackAndCountsTheRequests) {
    ServeProcess server(dir, {"--port", "0", "--write-map", "map.txt", "--answer-delay", "100"});
    ASSERT_TRUE(WaitForFile(dir / "map.txt", server)) << ReadFile(dir / "serve.err");
    const ProcessResult run = Zelhost({"read", "02DW0100002", "--stations", "map.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("1234"), std::string::npos) << run.out;
    server.Stop();
    const std::string err = ReadFile(dir / "serve.err");
    EXPECT_NE(err.find("each read's and write's answer is held back 100 ms"), std::string::npos)
        << err;
    EXPECT_NE(err.find("the soft PLCs stop (served: PLC 2 "), std::string::npos) << err;
    EXPECT_EQ(err.find("PLC 2 0 requests"), std::string::npos) << err;
}

// With `cache` on the PLCs' lines a learned cycle costs a few requests instead of one a tag,
// and poll shows it; every tag still reads OK.
TEST_F(Ethernet, PollShowsTheRequestsACycleCostWithAndWithoutTheCache) {
    ServeProcess server(dir, {"--port", "0", "--write-map", "map.txt"});
    ASSERT_TRUE(WaitForFile(dir / "map.txt", server)) << ReadFile(dir / "serve.err");
    std::string cached;
    std::istringstream lines(ReadFile(dir / "map.txt"));
    for (std::string line; std::getline(lines, line);) {
        cached += line + (line.rfind("plc ", 0) == 0 ? " cache 60000\n" : "\n");
    }
    WriteFile(dir / "cached.txt", cached);
    // The requests of each of three cycles.
    const auto requests = [&](const char* map) {
        const ProcessResult run = Zelhost({"poll", kExamples + "/demo.tags", "--stations", map,
                                           "--cycles", "3", "--interval", "0", "--format", "json"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Count(run.out, "\"result\":\"OK\""), 3 * 18u) << run.out;
        std::vector<int> perCycle;
        for (size_t at = run.out.find("\"requests\":"); at != std::string::npos;
             at = run.out.find("\"requests\":", at + 1)) {
            perCycle.push_back(std::atoi(run.out.c_str() + at + 11));
        }
        return perCycle;
    };
    const std::vector<int> plain = requests("map.txt");
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_GE(plain[0], 18);
    EXPECT_EQ(plain[1], plain[0]);
    EXPECT_EQ(plain[2], plain[0]);
    const std::vector<int> coalesced = requests("cached.txt");
    ASSERT_EQ(coalesced.size(), 3u);
    EXPECT_LE(coalesced[2] * 4, plain[2]) << coalesced[2] << " against " << plain[2];
}

// A station map that cannot be used is a fault in an input file: refused before the module is
// loaded, with the file and line, or with where the map was named.
TEST_F(Ethernet, ABadStationMapIsRefusedBeforeTheModuleLoads) {
    WriteFile(dir / "bad.txt", "# two PLCs\nplc 2 = 127.0.0.1:102\nplc 3 = 127.0.0.1:70000\n");
    const std::string absent = (dir / "absent.txt").string();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* stations;  // ZELMPI_STATIONS; nullptr: unset
        std::string err;
    };
    const Case cases[] = {
        {"a malformed map",
         {"--stations", "bad.txt"},
         nullptr,
         "bad.txt:3: port 70000 is out of range (1..65535)\n"},
        {"--stations names a file that is not there",
         {"--stations", "nope.txt"},
         absent.c_str(),
         "nope.txt: cannot open the station map (named by --stations): No such file or "
         "directory\n"},
        {"ZELMPI_STATIONS names a file that is not there",
         {"--link", "ethernet"},
         absent.c_str(),
         absent + ": cannot open the station map (named by ZELMPI_STATIONS): No such file or "
                  "directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stations != nullptr) {
            ::setenv("ZELMPI_STATIONS", c.stations, 1);
        } else {
            ::unsetenv("ZELMPI_STATIONS");
        }
        std::vector<std::string> arguments{"read", "02DW0100002"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = Zelhost(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");  // the module was never loaded: no log, no banner
    }
    ::unsetenv("ZELMPI_STATIONS");
}

// A PLC that refuses the connection answers OFFLINE like a dead one, but zelhost's note and the
// trace say what failed and what to check.
TEST_F(Ethernet, ARefusedConnectionIsExplained) {
    ethernet_test::UnlistenedPort unlistened;
    ethernet_test::RefusingPeer refusing(ethernet_test::RefusingPeer::Answer::DisconnectRequest);
    struct Case {
        const char* what;
        int port;
        std::string note;
    };
    const std::string at = "the PLC does not answer: PLC 2 at 127.0.0.1:";
    const Case cases[] = {
        {"nothing listens", unlistened.port(),
         at + std::to_string(unlistened.port()) +
             ": the port refuses TCP connections: check the address and port in the station map"},
        {"the PLC refuses the ISO connection", refusing.port(),
         at + std::to_string(refusing.port()) +
             " refused the ISO connection for rack 0, slot 2, type PG: check the rack and "
             "connection type in the station map and the CPU slot in the driver's instance "
             "configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "map.txt",
                  "plc 2 = 127.0.0.1:" + std::to_string(c.port) + " connect 300\n");
        const ProcessResult run =
            Zelhost({"read", "02DW0100002", "--stations", "map.txt", "--trace"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("zelhost: library code 0x4002 is "
                               "W95_S7_STATION_NOT_ANSWERING: " +
                               c.note + "\n"),
                  std::string::npos)
            << run.err;
        const std::string traced = "w95_s7: " + c.note.substr(c.note.find("PLC 2 at"));
        EXPECT_NE(run.err.find(traced), std::string::npos) << run.err;
    }
}

}  // namespace
