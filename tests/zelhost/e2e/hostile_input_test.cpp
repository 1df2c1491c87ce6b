// zelhost when things around it go wrong: signals that ask it to stop, a log that cannot be
// written, an instance that was never started, and PLC library codes in the module's log.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "zelhost_process.h"

extern char** environ;

namespace {

using namespace zelhost_e2e;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// zelhost polling in the background, its output in files.
class RunningPoll : public ZelhostProcess {
  protected:
    void Start() {
        WriteFile(dir / "t.tags", "level 02DW0100020 word\n");
        const std::string out = (dir / "out.txt").string();
        const std::string err = (dir / "err.txt").string();
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::string tags = (dir / "t.tags").string();
        const char* const argv[] = {ZELHOST_BINARY, "poll", tags.c_str(),
                                    "--interval",   "50",   nullptr};
        const int spawned = posix_spawn(&pid, ZELHOST_BINARY, &files, nullptr,
                                        const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(spawned, 0);
    }
    // Waits (bounded) until the poll has shown a second cycle: its instance runs.
    bool WaitUntilPolling() const {
        for (int i = 0; i < 1000; ++i) {
            if (Contains(ReadFile(dir / "out.txt"), "cycle 2")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits (bounded) for zelhost to end; its exit status, or -1 when it ended by a signal.
    int Wait() {
        for (int i = 0; i < 3000; ++i) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -2;
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ZelhostProcess::TearDown();
    }
    pid_t pid = -1;
};

// SIGTERM, and a Ctrl-C delivered twice at once (a signal sent to the whole process group, as
// `timeout -s INT` does), end the poll as the host does: shutdown announced, the worker's
// unload waited for.
TEST_F(RunningPoll, StopSignalShutsTheInstanceDownCleanly) {
    const struct {
        std::vector<int> signals;
        const char* stoppedBy;
    } cases[] = {{{SIGTERM}, "stopped by SIGTERM"}, {{SIGINT, SIGINT}, "stopped by Ctrl-C"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stoppedBy);
        Start();
        ASSERT_TRUE(WaitUntilPolling());
        for (const int signal : c.signals) kill(pid, signal);
        EXPECT_EQ(Wait(), 0);
        EXPECT_TRUE(Contains(ReadFile(dir / "out.txt"), c.stoppedBy));
        const std::string err = ReadFile(dir / "err.txt");
        EXPECT_TRUE(Contains(err, "RavUDE : ShutDown !!!\nRavUDE: unload_tool() success 0")) << err;
    }
}

using TroubleAround = ZelhostProcess;

// What zelhost adds to the module's own lines when the trouble lies outside the tag.
TEST_F(TroubleAround, IsNamedOnStandardErrorWithTheStatusItCauses) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{"read", "02DW0990020"},
         1,
         "RavUDE : db_read failed (Plc#2,db=99,Addr=20),rc=8500\nzelhost: library code 0x8500 "
         "is W95_S7_NO_DATA_BLOCK: the PLC has no such data block\n"},
        {{"read", "02DW0100020", "--start-value", "0"},
         1,
         "zelhost: start value 0: the instance was never started (no configuration file read, "
         "no worker thread); its reads and writes find no PLC link\n"},
        {{"read", "02DW0100020", "--log", "/dev/full"},
         2,
         "zelhost: cannot write the log file /dev/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ProcessResult run = Zelhost(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    }
}

}  // namespace
