// zelhost poll: the tags of a list read cyclically, as the host's scan does, until Ctrl-C
// or the given number of cycles; then the host's shutdown with the worker thread's last log
// lines. On a terminal the table is redrawn in place with the module's log beneath it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "commands/session.h"
#include "host/plc_library.h"
#include "host/stop_signals.h"
#include "output/json_writer.h"
#include "output/poll_view.h"
#include "output/record_writer.h"
#include "output/terminal.h"
#include "output/value_json.h"
#include "tags/values.h"

namespace zelhost {

namespace {

// The number of module log lines tail_ keeps for the terminal view beneath the table.
constexpr size_t kLogTailLines = 8;
// The value column is narrower when redrawn in place on a terminal than in plain, appended frames.
constexpr size_t kTerminalValueWidth = 40;
constexpr size_t kPlainValueWidth = 60;

// A defined tag with its value buffer and its latest read result; values stays null for refused
// tags, so each use checks accepted first.
struct PolledTag {
    DefinedTag tag;
    std::unique_ptr<ValueArray> values;  // accepted tags only
    int result = -1;                     // -1: not read yet
};

// Into text, which keeps its room from cycle to cycle.
void ValuesText(const Host& host, const PolledTag& polled, std::string& text) {
    // Joins tag.tagEntry.count elements, starting at the host's first element, with single spaces
    // between them, so a count of 3 gives "a b c".
    const DefinedTag& tag = polled.tag;
    const size_t first = host.FirstElement(tag);
    const size_t chars = host.CharsToShow(tag);
    // clear() keeps the string's capacity, so the same row.value is refilled each cycle without
    // reallocating once it has grown.
    text.clear();
    for (size_t i = 0; i < static_cast<size_t>(tag.tagEntry.count); ++i) {
        if (i > 0) text += ' ';
        text += FormatValue(tag.tagEntry.type, *polled.values, first + i, chars);
    }
}

class PollRun {
  public:
    // The terminal width is read once, when the run is built; fileName and list are held by
    // reference and must outlive the run.
    PollRun(Session& session, const std::string& fileName, const TagList& list)
        : session_(session),
          fileName_(fileName),
          list_(list),
          tail_(kLogTailLines),
          screen_(TerminalColumns()) {}

    int Run();

  private:
    bool OnTerminal() const { return terminal_; }
    void Define();
    bool ReadAll();  // false when Ctrl-C cut the cycle short
    bool OpenRecord();
    void Record();
    void WaitUntil(std::chrono::steady_clock::time_point next);
    void PollCycle();
    void ShutDown();  // says why the polling ended and ends the instance
    void Show(const std::string& title);
    void ShowJson();
    // The rows' values, results and PLC states of the latest cycle, in place.
    void UpdateRows();
    const std::string& Title();

    Session& session_;
    const std::string& fileName_;
    const TagList& list_;
    std::vector<PolledTag> tags_;
    // Kept from cycle to cycle, so that a cycle allocates nothing once they have grown.
    std::vector<PollRow> rows_;
    std::string title_;
    std::string frame_;
    LogTail tail_;
    InPlaceScreen screen_;
    // This is set in Run before Define, so refusals printed during Define already go to the right
    // stream.
    bool terminal_ = false;
    int cycle_ = 0;
    // What the last cycle cost: requests that went to the PLCs, where the library can say.
    std::optional<unsigned> cycleRequests_;
    // How long the last cycle's reads took: benchmarks time a cycle by it, not by when its line
    // arrives.
    int64_t cycleReadUs_ = 0;
    // Set by a refused tag, a read that did not return DRV_OK, or a guard overrun; it turns the
    // exit code into kExitRefused.
    bool anyFailure_ = false;
    RecordWriter record_;
    // The wall-clock time stamped on the record row, taken at the start of the cycle; waits use
    // the steady clock instead.
    std::chrono::system_clock::time_point cycleTime_;
    // Ends the polling loop before the next cycle and makes the exit code kExitUsage.
    bool recordFailed_ = false;
};

// Defines the list's tags in order and pushes one PolledTag and one PollRow for each, so index i
// means the same tag in tags_ and rows_, which UpdateRows relies on.
void PollRun::Define() {
    for (const TagEntry& tagEntry : list_.tags) {
        PolledTag polled;
        polled.tag = session_.host.Define(tagEntry);
        KeepQuotedLines(session_, polled.tag.moduleLines);
        if (polled.tag.accepted) {
            // The buffer is sized by the host's payload byte count for this tag.
            polled.values = std::make_unique<ValueArray>(session_.host.PayloadBytes(polled.tag));
        } else {
            anyFailure_ = true;
            // Said once, above the table, where it stays readable.
            PrintRefusal(OnTerminal() ? session_.out : stderr, fileName_, polled.tag);
        }
        const TagEntry& entry = polled.tag.tagEntry;
        // A new row shows "-" as its result until its first read.
        PollRow row{entry.name, entry.address, std::string(TypeName(entry.type)), "", "-", ""};
        // An array type gets its count appended, so a count of 4 adds "[4]".
        if (entry.count > 1) row.type += "[" + std::to_string(entry.count) + "]";
        if (!polled.tag.accepted) {
            row.value = polled.tag.refusal;
            row.result = "REFUSED";
        }
        rows_.push_back(std::move(row));
        tags_.push_back(std::move(polled));
    }
}

bool PollRun::ReadAll() {
    for (PolledTag& polled : tags_) {
        // Checked before each tag, so Ctrl-C cuts the cycle short; the false result keeps
        // PollCycle from recording a partial row.
        if (StopRequested()) return false;
        if (!polled.tag.accepted) continue;
        polled.result = session_.host.Read(polled.tag, *polled.values);
        if (polled.result != zelmpi::DRV_OK) anyFailure_ = true;
        // Checked after every read, so an overrun is reported in each cycle where it happens.
        if (!polled.values->GuardIntact()) {
            anyFailure_ = true;
            ReportError("the module wrote past the value array of " + polled.tag.tagEntry.address);
        }
        // Passes on the module's log after each read; in terminal mode those lines land in tail_.
        session_.host.PassOnLog();
    }
    return true;
}

bool PollRun::OpenRecord() {
    const Options& options = session_.options;
    // Append wins when both append and force are set; with neither, a new record is made.
    const RecordMode mode = options.recordAppend  ? RecordMode::Append
                            : options.recordForce ? RecordMode::Replace
                                                  : RecordMode::New;
    std::string error;
    if (!record_.Open(*options.recordPath, mode, list_.tags, error)) {
        ReportError(error);
        return false;
    }
    return true;
}

// The cycle's row: tags in the order of the list, values only where the read answered OK.
void PollRun::Record() {
    // Without --record, nothing is written.
    if (!record_.IsOpen()) return;
    record_.BeginRow(cycleTime_);
    for (const PolledTag& polled : tags_) {
        const DefinedTag& tag = polled.tag;
        if (!tag.accepted) {
            // A refused tag gets a "REFUSED" result and no values.
            record_.AddTag(tag.tagEntry, "REFUSED", nullptr, 0, 0);
            continue;
        }
        const bool ok = polled.result == zelmpi::DRV_OK;
        const size_t chars = session_.host.CharsToShow(tag);
        // A failed read passes null values, so the row holds its result name but no values.
        record_.AddTag(tag.tagEntry, ResultName(polled.result), ok ? polled.values.get() : nullptr,
                       session_.host.FirstElement(tag), chars);
    }
    std::string error;
    // A failed row sets recordFailed_, and the loop stops before the next cycle.
    if (!record_.EndRow(error)) {
        ReportError(error);
        recordFailed_ = true;
    }
}

void PollRun::UpdateRows() {
    for (size_t i = 0; i < tags_.size(); ++i) {
        const PolledTag& polled = tags_[i];
        // Refused rows keep the refusal text and "REFUSED" set in Define.
        if (!polled.tag.accepted) continue;  // its refusal stays
        PollRow& row = rows_[i];
        if (polled.result == zelmpi::DRV_OK) {
            ValuesText(session_.host, polled, row.value);
        } else {
            row.value.clear();
        }
        // A result of -1 means the tag has not been read yet, for example when Ctrl-C stops the
        // first cycle before reaching it.
        if (polled.result < 0) {
            row.result = "-";
        } else {
            row.result = ResultName(polled.result);
        }
        // The PLC's state is queried again on each update.
        const int32_t plc = polled.tag.address.plc;
        row.plc = "PLC ";
        row.plc += std::to_string(plc);
        row.plc += ' ';
        row.plc += PlcStateName(session_.host.StateOfPlc(plc));
    }
}

// Rebuilds title_ in place, giving for example "cycle 3 of 10, every 1000 ms, instance 1, 2
// requests to PLCs, recording to r.csv"; the reference stays valid until the next call.
const std::string& PollRun::Title() {
    title_ = "cycle ";
    title_ += std::to_string(cycle_);
    if (session_.options.cycles) {
        title_ += " of ";
        title_ += std::to_string(*session_.options.cycles);
    }
    title_ += ", every ";
    title_ += std::to_string(session_.options.intervalMs);
    title_ += " ms, instance ";
    title_ += std::to_string(session_.options.instance);
    if (cycleRequests_) {
        title_ += ", ";
        title_ += std::to_string(*cycleRequests_);
        title_ += *cycleRequests_ == 1 ? " request" : " requests";
        title_ += " to PLCs";
    }
    if (record_.IsOpen()) {
        title_ += ", recording to ";
        title_ += *session_.options.recordPath;
    }
    return title_;
}

void PollRun::Show(const std::string& title) {
    // In JSON mode ShowJson prints each cycle instead.
    if (Json(session_)) return;
    UpdateRows();
    if (!OnTerminal()) {
        // One write a frame.
        frame_ = "zelhost poll ";
        frame_ += fileName_;
        frame_ += ": ";
        frame_ += title;
        frame_ += '\n';
        AppendPollTable(rows_, kPlainValueWidth, frame_);
        std::fwrite(frame_.data(), 1, frame_.size(), session_.out);
        std::fflush(session_.out);
        return;
    }
    // In terminal mode the title, table, a blank line and the indented log tail go to
    // screen_.Frame, which gives the text that redraws them in place.
    std::vector<std::string> lines{"zelhost poll " + fileName_ + ": " + title};
    const std::vector<std::string> table = RenderPollTable(rows_, kTerminalValueWidth);
    lines.insert(lines.end(), table.begin(), table.end());
    lines.emplace_back("");
    lines.emplace_back("module log:");
    for (const std::string& line : tail_.Lines()) lines.push_back("  " + line);
    const std::string frame = screen_.Frame(lines);
    std::fwrite(frame.data(), 1, frame.size(), session_.out);
    std::fflush(session_.out);
}

void PollRun::ShowJson() {
    if (!Json(session_)) return;
    JsonWriter json;
    json.BeginObject().Key("cycle").Number(cycle_).Key("readUs").Number(cycleReadUs_);
    if (cycleRequests_) json.Key("requests").Number(*cycleRequests_);
    json.Key("tags").BeginArray();
    for (const PolledTag& polled : tags_) {
        const DefinedTag& tag = polled.tag;
        json.BeginObject()
            .Key("name")
            .String(tag.tagEntry.name)
            .Key("address")
            .String(tag.tagEntry.address)
            .Key("type")
            .String(TypeName(tag.tagEntry.type));
        if (!tag.accepted) {
            json.Key("result").String("REFUSED").Key("refusal").String(tag.refusal).EndObject();
            continue;
        }
        json.Key("result").String(polled.result < 0 ? std::string("-") : ResultName(polled.result));
        json.Key("values").BeginArray();
        const size_t first = session_.host.FirstElement(tag);
        const size_t chars = session_.host.CharsToShow(tag);
        // The DRV_OK test sits in the loop condition, so a failed read gives an empty values
        // array.
        for (size_t i = 0;
             polled.result == zelmpi::DRV_OK && i < static_cast<size_t>(tag.tagEntry.count); ++i) {
            json.Raw(FormatValueJson(tag.tagEntry.type, *polled.values, first + i, chars));
        }
        json.EndArray()
            .Key("plc")
            .Number(tag.address.plc)
            .Key("plcState")
            .String(PlcStateName(session_.host.StateOfPlc(tag.address.plc)))
            .EndObject();
    }
    json.EndArray().EndObject();
    std::fprintf(session_.out, "%s\n", json.Text().c_str());
    std::fflush(session_.out);
}

void PollRun::WaitUntil(std::chrono::steady_clock::time_point next) {
    // Sleeps in slices of at most 50 ms, so Ctrl-C is noticed quickly; a 1000 ms wait takes about
    // 20 slices.
    while (!StopRequested() && std::chrono::steady_clock::now() < next) {
        const auto left = next - std::chrono::steady_clock::now();
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
        if (OnTerminal()) {
            const size_t before = tail_.Total();
            session_.host.PassOnLog();
            // On a terminal the frame is redrawn only when new log lines arrived during the slice.
            if (tail_.Total() != before) Show(Title());
        }
    }
}

int PollRun::Run() {
    // The record opens before the instance starts, so a bad record path ends with kExitUsage
    // without touching the PLC.
    if (session_.options.recordPath && !OpenRecord()) return kExitUsage;
    // In-place redrawing needs text output, a terminal on stdout, and ANSI sequences enabled.
    terminal_ = !Json(session_) && StdoutIsTerminal() && EnableAnsiOnStdout();
    if (terminal_) {
        // While the table is shown, module lines go to tail_ and are forwarded only when the log
        // writes to a file.
        session_.log.Hold();
        session_.host.SetLogSink([this](const std::string& line) {
            tail_.Add(line);
            if (session_.log.WritesToFile()) session_.log.Forward(line);
        });
    }
    StartInstance(session_);
    Define();

    // The cursor is hidden here and shown again in ShutDown.
    if (terminal_) std::fputs("\x1b[?25l", session_.out);  // no cursor blinking in the table
    const auto interval = std::chrono::milliseconds(session_.options.intervalMs);
    auto next = std::chrono::steady_clock::now();
    while (!StopRequested() && !recordFailed_ &&
           (!session_.options.cycles || cycle_ < *session_.options.cycles)) {
        // The first cycle starts at once, without waiting.
        if (cycle_ > 0) WaitUntil(next);
        if (StopRequested()) break;
        // Timing runs from start to start, so the cycle's own time counts against the interval; an
        // overrun leaves next in the past, and WaitUntil returns at once.
        next = std::chrono::steady_clock::now() + interval;
        PollCycle();
    }
    ShutDown();
    // A record failure decides the exit code before any read failure does.
    if (recordFailed_) return kExitUsage;
    return anyFailure_ ? kExitRefused : kExitOk;
}

void PollRun::PollCycle() {
    ++cycle_;
    cycleTime_ = std::chrono::system_clock::now();
    const std::optional<unsigned> requestsBefore = PlcRequestsSent();
    const auto readStart = std::chrono::steady_clock::now();
    const bool whole = ReadAll();
    cycleReadUs_ = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - readStart)
                       .count();
    if (const std::optional<unsigned> requestsAfter = PlcRequestsSent()) {
        // The request count is the difference between the counters; if only the later counter is
        // known, value_or makes the count 0.
        cycleRequests_ = *requestsAfter - requestsBefore.value_or(*requestsAfter);
    }
    // A cycle cut short by Ctrl-C is shown but not recorded.
    if (whole) Record();
    Show(Title());
    ShowJson();
}

void PollRun::ShutDown() {
    // A record failure is named as the reason ahead of a stop signal.
    const std::string ending = Title() + "; " +
                               (recordFailed_     ? std::string("the record failed")
                                : StopRequested() ? std::string("stopped by ") + StopSignalName()
                                                  : std::string("done"));
    if (OnTerminal()) {
        Show(ending + ", shutting down");
    } else if (!Json(session_)) {
        std::fprintf(session_.out, "zelhost poll %s: %s, shutting down\n", fileName_.c_str(),
                     ending.c_str());
        std::fflush(session_.out);
    }
    // EndInstance calls back while shutting down; the frame is redrawn only when the tail has
    // grown, so the worker thread's last lines show up.
    size_t shown = tail_.Total();
    EndInstance(session_, [&] {
        if (OnTerminal() && tail_.Total() != shown) {
            shown = tail_.Total();
            Show(ending + ", shutting down");
        }
    });
    // Afterwards the cursor comes back, held log output is released, module lines are forwarded
    // directly, and any pending lines are passed on.
    if (OnTerminal()) {
        Show(ending + ", shut down");
        std::fputs("\x1b[?25h", session_.out);
        session_.log.Release();
        session_.host.SetLogSink([this](const std::string& line) { session_.log.Forward(line); });
        session_.host.PassOnLog();
    }
    std::fflush(session_.out);
}

}  // namespace

// The run lives on the stack for the whole poll, so the fileName and list it references stay
// valid.
int RunPoll(Session& session, const std::string& fileName, const TagList& list) {
    PollRun run(session, fileName, list);
    return run.Run();
}

}  // namespace zelhost
