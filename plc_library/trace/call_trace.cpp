/*
 * Formats call and note lines in fixed buffers and emits each one to the sink if set, else to the
 * stream, else to the standard error. On() gates every line, so nothing is formatted while tracing
 * is off.
 */
#include "trace/call_trace.h"

namespace plclib {

void CallTrace::SetSink(TraceSink sink, void* context) {
    sink_ = sink;
    sinkContext_ = context;
    // A null sink leaves any stream in place.
    if (sink != nullptr) stream_ = nullptr;
}

void CallTrace::SetStream(std::FILE* stream) {
    stream_ = stream;
    sink_ = nullptr;
    sinkContext_ = nullptr;
}

void CallTrace::Call(const char* call, int result, const char* detail, const uint8_t* bytes,
                     int count) const {
    if (!On()) return;
    LineText<5120> line;
    // Success prints the result in decimal and a failure in hex; for example, 258 prints as 0x102.
    line.Add(result == 0 ? "w95_s7: %s = %d" : "w95_s7: %s = 0x%X", call, result);
    if (detail != nullptr && detail[0] != '\0') line.Add(" %s", detail);
    if (bytes != nullptr && result == 0) {
        line.Add(" ");
        line.AddBytes(bytes, count);
    }
    Emit(line.text);
}

void CallTrace::Note(int plc, const char* what) const {
    if (!On()) return;
    LineText<640> line;
    if (plc < 0) {
        line.Add("w95_s7: %s", what);
    } else {
        line.Add("w95_s7: PLC %d %s", plc, what);
    }
    Emit(line.text);
}

void CallTrace::Emit(const char* line) const {
    if (sink_ != nullptr) {
        sink_(sinkContext_, line);
        return;
    }
    std::FILE* stream = stream_ != nullptr ? stream_ : stderr;
    std::fprintf(stream, "%s\n", line);
    std::fflush(stream);
}

}  // namespace plclib
