// poll --record and plot run as processes: the record of a plant with a PLC that does not
// answer, an existing record refused, added to or replaced, a run killed in the middle that
// keeps its finished rows, and the chart of a record checked as XML and rendered to PNG.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "zelhost_process.h"

namespace {

using namespace zelhost_e2e;

// PLC 2 answers, PLC 3 is there but does not.
constexpr const char* kPlant =
    "plc 2\n db 10 64\n counter word DB10.20 1000\n string DB10.40 10 \"a, b\"\n"
    "plc 3\n answering no\n db 20 16\n";
// Each tag's name and type must match kHeader below. The first two tags are expected to read OK
// and pump_speed to come back OFFLINE, as the row check in the first test shows.
constexpr const char* kTags =
    "seconds 02DW0100020 word\n"
    "label 02DS010004010 string\n"
    "pump_speed 03DW0200000 word\n";
// There is one time column, then a value column "name (type)" and a result column per tag. Three
// tags give seven columns and so six commas.
constexpr const char* kHeader =
    "time,seconds (word),seconds result,label (string),label result,pump_speed (word),"
    "pump_speed result";

// The record's lines without their CRLF; fails the test on a line that does not end in one.
std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Lines end only at CRLF, so a bare LF stays inside a line. Empty text gives no lines.
    // Trailing text without CRLF fails the test and is dropped.
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without its end: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Skipping two characters steps over both the CR and the LF.
        start = end + 2;
    }
    return lines;
}

// Every comma counts, including one inside a quoted field. Callers therefore allow for the comma
// in the label "a, b".
size_t Commas(const std::string& line) {
    return static_cast<size_t>(std::count(line.begin(), line.end(), ','));
}

// std::system returns the raw wait status, which is zero only when the command exited with 0. The
// command's output is thrown away.
bool RunsOk(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class RecordAndPlot : public ZelhostProcess {
  protected:
    // The base class makes the fresh directory first. Every poll in these tests runs inside it and
    // names plant.sim and plant.tags relative to it.
    void SetUp() override {
        ZelhostProcess::SetUp();
        WriteFile(dir / "plant.sim", kPlant);
        WriteFile(dir / "plant.tags", kTags);
    }

    // A record's rows after its header, which must be the header of kTags.
    std::vector<std::string> Rows(const char* name) {
        // The record must start with the three UTF-8 BOM bytes. rfind at position 0 returns 0 only
        // for such a prefix.
        const std::string text = ReadFile(dir / name);
        EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
        // The BOM is cut off before splitting, so the header compares as plain text.
        std::vector<std::string> lines = RecordLines(text.substr(3));
        // A record with no lines comes back empty, and its header is not checked.
        if (lines.empty()) return lines;
        EXPECT_EQ(lines[0], kHeader);
        lines.erase(lines.begin());
        return lines;
    }

    // Renders the SVG to PNG as a browser would draw it; the PNG's width and height.
    std::pair<uint32_t, uint32_t> Render(const std::string& svg) {
        // The PNG is written next to the SVG under the same name plus ".png".
        const std::string svgPath = (dir / svg).string();
        const std::string pngPath = svgPath + ".png";
        EXPECT_TRUE(RunsOk("xmllint --noout " + ShellQuoted(svgPath))) << "not well-formed XML";
        EXPECT_TRUE(RunsOk("rsvg-convert -o " + ShellQuoted(pngPath) + " " + ShellQuoted(svgPath)))
            << "rsvg-convert (Debian's librsvg2-bin, see scripts/setup.sh) cannot render it";
        const std::string png = ReadFile(pngPath);
        // A PNG has an 8-byte signature, then the IHDR chunk's length and type. Its width sits at
        // byte 16 and its height at byte 20, so 24 bytes are needed to read both.
        if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
            ADD_FAILURE() << "no PNG";
            return {0, 0};
        }
        // Reads four bytes as a big-endian number. Each byte is cast to unsigned char so values of
        // 0x80 and above are not sign-extended; bytes 00 00 03 C0 give 960.
        const auto big = [&](size_t at) {
            return static_cast<uint32_t>(static_cast<unsigned char>(png[at]) << 24 |
                                         static_cast<unsigned char>(png[at + 1]) << 16 |
                                         static_cast<unsigned char>(png[at + 2]) << 8 |
                                         static_cast<unsigned char>(png[at + 3]));
        };
        return {big(16), big(20)};
    }
};

TEST_F(RecordAndPlot, RecordsEachCycleAndTreatsAnExistingRecordAsTold) {
    // Two cycles with no wait between them, so a fresh record gets exactly two rows.
    const std::vector<std::string> poll{"poll",     "plant.tags", "--sim",      "plant.sim",
                                        "--cycles", "2",          "--interval", "0",
                                        "--log",    "log.txt",    "--record",   "run.csv"};
    // Each case starts from a copy of the base arguments, so extras never pile up from one case to
    // the next.
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = poll;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    ProcessResult run = Zelhost(poll);
    EXPECT_EQ(run.status, 1) << run.err;  // PLC 3 does not answer
    std::vector<std::string> rows = Rows("run.csv");
    // One row per cycle: two cycles, two rows.
    ASSERT_EQ(rows.size(), 2u);
    for (const std::string& row : rows) {
        // 2026-03-14T09:26:53.589+01:00
        ASSERT_GE(row.size(), 30u) << row;
        // The timestamp has a 10-character date, then 'T' at index 10, then an 8-character time of
        // day, then '.' at 19. The 29-character stamp plus a comma explains the 30-character
        // minimum.
        EXPECT_EQ(row[10], 'T');
        EXPECT_EQ(row[19], '.');
        // After the first ",OK," come the quoted string, its OK, an empty pump_speed value and
        // OFFLINE.
        EXPECT_EQ(row.substr(row.find(",OK,")), ",OK,\"a, b\",OK,,OFFLINE") << row;
    }

    struct Case {
        const char* what;
        std::vector<std::string> extra;
        int status;
        const char* error;
        size_t rows;
    };
    // The cases run in order on the same run.csv. Without a flag the run is refused with status 2
    // and the two rows stay. --append then adds two more for four. --force replaces all four with
    // two.
    const Case cases[] = {
        {"exists",
         {},
         2,
         "zelhost: the record run.csv exists; --append adds to it, --force replaces it\n",
         2},
        {"append", {"--append"}, 1, "", 4},
        {"force", {"--force"}, 1, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run = Zelhost(with(c.extra));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(Rows("run.csv").size(), c.rows);
    }

    // The record drawn: the counter and the PLC that did not answer, the string listed.
    run = Zelhost({"plot", "run.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "run.svg: 2 rows; drawn: seconds, pump_speed; not plotted: label (string)\n");
    const auto [width, height] = Render("run.svg");
    // The chart width is fixed at 960; only the height is allowed to vary.
    EXPECT_EQ(width, 960u);
    EXPECT_GT(height, 300u);
}

// Killed or stopped in the middle of a run, the record keeps every cycle it finished, whole.
TEST_F(RecordAndPlot, AnInterruptedRunKeepsEveryFinishedCycle) {
    // Ctrl-C lets zelhost end the run itself, while SIGKILL stops it with no chance to clean up.
    for (const int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal == SIGINT ? "Ctrl-C" : "killed");
        // A record left by the previous signal would make the run refuse with status 2, as the
        // "exists" case above shows.
        std::filesystem::remove(dir / "run.csv");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child runs in the test directory so that the relative file names resolve. 127
            // marks a child that never reached zelhost.
            if (chdir(dir.c_str()) != 0) _exit(127);
            // Both streams go to out.txt, which is shown if the run never produces three rows.
            const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            // Without --cycles the poll keeps cycling every 20 ms until the signal arrives.
            execl(ZELHOST_BINARY, ZELHOST_BINARY, "poll", "plant.tags", "--sim", "plant.sim",
                  "--interval", "20", "--log", "log.txt", "--record", "run.csv",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until three rows are there; a minute at most, so that a broken run cannot hang.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        size_t rows = 0;
        while (rows < 3 && std::chrono::steady_clock::now() < giveUp) {
            const std::string text = ReadFile(dir / "run.csv");
            // Rows are the newlines minus one for the header. A row still being written, without
            // its newline, is not counted.
            rows = text.empty()
                       ? 0
                       : static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
            if (rows < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The signal is sent even after the minute has run out, so the child never outlives the
        // test. The child is reaped before any assertion can return.
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_GE(rows, 3u) << ReadFile(dir / "out.txt");
        // After Ctrl-C, zelhost exits normally with the status for a PLC that did not answer. A
        // killed run reports the signal instead.
        if (signal == SIGINT) {
            EXPECT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 1);  // PLC 3 did not answer
        } else {
            EXPECT_TRUE(WIFSIGNALED(status));
        }
        const std::vector<std::string> kept = Rows("run.csv");
        // More cycles can finish between the last read and the signal, so the record may hold more
        // rows than were counted.
        EXPECT_GE(kept.size(), rows);
        for (const std::string& row : kept) {
            EXPECT_EQ(Commas(row), Commas(kHeader) + 1) << row;  // one inside the string
            // pump_speed is the last column, so finding OFFLINE in it shows each row reached its
            // end.
            EXPECT_NE(row.find(",OFFLINE"), std::string::npos) << row;
        }
    }
}

// The fixed record has float, word, bit and string tags. pump is OFFLINE in the second and third
// rows, and level FAILED in the fifth.
TEST_F(RecordAndPlot, PlotDrawsAFixedRecordAndRefusesWhatItCannotDraw) {
    WriteFile(dir / "fixed.csv",
              "time,level (float),level result,pump (word),pump result,run (bit),run result,"
              "label (string),label result\r\n"
              "2026-03-14T09:00:00.000+01:00,10,OK,100,OK,0,OK,a,OK\r\n"
              "2026-03-14T09:00:01.000+01:00,20,OK,,OFFLINE,1,OK,b,OK\r\n"
              "2026-03-14T09:00:02.000+01:00,30,OK,,OFFLINE,1,OK,c,OK\r\n"
              "2026-03-14T09:00:03.000+01:00,25,OK,400,OK,0,OK,d,OK\r\n"
              "2026-03-14T09:00:04.000+01:00,,FAILED,500,OK,1,OK,e,OK\r\n");
    ProcessResult run = Zelhost({"plot", "fixed.csv", "--output", "chart.svg"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "chart.svg: 5 rows; drawn: level, pump, run; not plotted: label (string)\n");
    const std::string svg = ReadFile(dir / "chart.svg");
    // Offline and failed results are drawn as shaded bands with their own class.
    EXPECT_NE(svg.find("<rect class=\"band offline\""), std::string::npos);
    EXPECT_NE(svg.find("<rect class=\"band failed\""), std::string::npos);
    const auto [width, height] = Render("chart.svg");
    EXPECT_EQ(width, 960u);
    EXPECT_GT(height, 300u);

    // "-" as --output sends the SVG to standard output. --tags limits the panels to pump.
    run = Zelhost({"plot", "fixed.csv", "--tags", "pump", "--output", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("<?xml", 0), 0u);
    EXPECT_NE(run.out.find("<g class=\"panel\" data-tag=\"pump\""), std::string::npos);
    EXPECT_EQ(run.out.find("data-tag=\"level\""), std::string::npos);

    // This record ends lines with LF alone and holds only a string tag. The one error expected for
    // it is nothing to plot.
    WriteFile(dir / "text.csv", "time,label (string),label result\n2026-03-14T09:00:00Z,a,OK\n");
    WriteFile(dir / "bad.csv", "when,x\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Each fault exits with status 2 and exactly this text on stderr.
    const Case cases[] = {
        {{"plot", "missing.csv"},
         "zelhost: cannot read the record missing.csv: No such file or directory\n"},
        {{"plot", "fixed.csv", "--tags", "level,nope"},
         "zelhost: fixed.csv has no tag 'nope' (tags: level, pump, run, label)\n"},
        {{"plot", "bad.csv"},
         "zelhost: bad.csv: line 1: a record's first column is 'time', not 'when'\n"},
        {{"plot", "text.csv"},
         "zelhost: nothing to plot in text.csv: strings and byte blocks are not drawn\n"},
        {{"plot", "fixed.csv", "--output", "fixed.csv"},
         "zelhost: the chart would replace the record fixed.csv; name another --output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        run = Zelhost(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.error);
    }
}

}  // namespace
