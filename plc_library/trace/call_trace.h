// The library's trace: one line per call, "w95_s7: d_field_read(10, 20, 2) = 0 [00 2A]", handed
// to a host program's sink or written to a stream. The front's lock guards it.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plclib {

using TraceSink = void (*)(void* context, const char* line);

// Text built in place, cut at its size: a trace line never allocates.
template <size_t kSize>
struct LineText {
    char text[kSize] = {};
    size_t used = 0;

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "[00 2A]": the first 32 bytes, then " ..." for the rest.
    void AddBytes(const uint8_t* bytes, int count);
};

class CallTrace {
  public:
    bool On() const { return sink_ != nullptr || stream_ != nullptr || toStandardError_; }
    // A sink replaces the stream and the other way round; nullptr ends either.
    void SetSink(TraceSink sink, void* context);
    void SetStream(std::FILE* stream);
    // The fallback when neither is set: the standard error, or nothing.
    void SetStandardErrorFallback(bool on) { toStandardError_ = on; }

    // "w95_s7: <call> = <result>", then the backend's detail, then the bytes read, if any.
    void Call(const char* call, int result, const char* detail, const uint8_t* bytes = nullptr,
              int count = 0) const;
    // "w95_s7: PLC <plc> <what>", or "w95_s7: <what>" for plc -1.
    void Note(int plc, const char* what) const;

  private:
    void Emit(const char* line) const;

    TraceSink sink_ = nullptr;
    void* sinkContext_ = nullptr;
    std::FILE* stream_ = nullptr;
    bool toStandardError_ = false;
};

template <size_t kSize>
void LineText<kSize>::Add(const char* format, ...) {
    if (used >= kSize - 1) return;
    va_list args;
    va_start(args, format);
    const int wrote = std::vsnprintf(text + used, kSize - used, format, args);
    va_end(args);
    if (wrote > 0) used = std::min(used + static_cast<size_t>(wrote), kSize - 1);
}

template <size_t kSize>
void LineText<kSize>::AddBytes(const uint8_t* bytes, int count) {
    constexpr int kShownBytes = 32;
    Add("[");
    for (int i = 0; i < count && i < kShownBytes; ++i) Add(i == 0 ? "%02X" : " %02X", bytes[i]);
    Add("%s]", count > kShownBytes ? " ..." : "");
}

}  // namespace plclib
