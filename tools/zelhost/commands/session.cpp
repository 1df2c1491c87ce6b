/*
 * Helpers the commands share around one driver instance: error output, starting the instance with
 * OP_INIT from the command-line settings, routing the module's log so that known library codes get
 * a note, and ending the instance with a bounded wait for its worker thread. StartInstance and
 * EndInstance bracket a command's work. NoteLibraryCodes replaces the host's log sink, so it must
 * be called before lines are passed on for their notes to appear.
 */
#include "commands/session.h"

#include "host/library_codes.h"

namespace zelhost {

bool Json(const Session& session) {
    return session.options.format == OutputFormat::Json;
}

void ReportError(const std::string& message) {
    // Standard output is flushed first, so that when both streams reach one terminal the error
    // comes after the report lines already printed.
    std::fflush(stdout);
    std::fprintf(stderr, "zelhost: %s\n", message.c_str());
}

void StartInstance(Session& session) {
    InstanceSettings settings;
    settings.instance = session.options.instance;
    settings.startValue = session.options.startValue;
    settings.readTimeout = session.options.readTimeout;
    const int result = session.host.Start(settings);
    // Lines the module logged during OP_INIT are passed on before any error about its result is
    // reported.
    session.host.PassOnLog();
    if (result != zelmpi::DRV_OK) {
        ReportError(std::string("OP_INIT answered ") + ResultName(result) +
                    "; going on as the host does");
    }
    // Checked regardless of OP_INIT's result, because the start value alone decides whether the
    // instance was started.
    if (settings.startValue == 0) {
        ReportError(
            "start value 0: the instance was never started (no configuration file read, no "
            "worker thread); its reads and writes find no PLC link");
    }
}

void NoteLibraryCodes(Session& session) {
    session.log.Hold();
    // The sink captures the session by reference, so the session must outlive every later
    // PassOnLog.
    session.host.SetLogSink([&session](const std::string& line) {
        session.log.Forward(line);
        // An empty note means the line carries no known library code.
        if (const std::string note = LibraryCodeNote(line); !note.empty()) ReportError(note);
    });
}

void EndInstance(Session& session, const std::function<void()>& onTick) {
    if (!session.host.Shutdown(kShutdownWaitMs, onTick)) {
        // Set so the caller can tell that the worker thread may still be using the context;
        // kShutdownWaitMs 5000 reads as "5 s" in the message.
        session.workerStillRunning = true;
        ReportError("the module's worker thread did not end within " +
                    std::to_string(kShutdownWaitMs / 1000) + " s of the shutdown announcement");
    }
}

void KeepQuotedLines(Session& session, const std::vector<std::string>& lines) {
    // Without a log file the quoted lines are dropped here, since the report already shows them.
    if (!session.log.WritesToFile()) return;
    for (const std::string& line : lines) session.log.Forward(line);
}

void PrintRefusal(std::FILE* out, const std::string& fileName, const DefinedTag& tag) {
    const TagEntry& entry = tag.tagEntry;
    std::fprintf(out, "%s:%d: tag %s (%s, %s): %s\n", fileName.c_str(), entry.line,
                 entry.name.c_str(), entry.address.c_str(),
                 std::string(TypeName(entry.type)).c_str(), tag.refusal.c_str());
}

}  // namespace zelhost
