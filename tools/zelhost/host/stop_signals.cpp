#include "host/stop_signals.h"

#include <chrono>
#include <csignal>

namespace zelhost {

namespace {

// A second signal within this time of the first is the same request, delivered twice.
constexpr int kSameRequestMs = 500;

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t firstSignalMs = 0;  // since WatchStopSignals
std::chrono::steady_clock::time_point watchStart;

int MillisecondsSinceStart() {
    // steady_clock reads the monotonic clock (clock_gettime, QueryPerformanceCounter): no
    // lock, no allocation, so it may run in a signal handler.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - watchStart)
                                .count());
}

extern "C" void OnStopSignal(int signal) {
    std::signal(signal, OnStopSignal);  // the Windows runtime resets the handler on each signal
    const int now = MillisecondsSinceStart();
    if (stopSignal == 0) {
        firstSignalMs = now;
        stopSignal = signal;
        return;
    }
    if (signal == SIGINT && now - firstSignalMs >= kSameRequestMs) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

}  // namespace

void WatchStopSignals() {
    watchStart = std::chrono::steady_clock::now();
    stopSignal = 0;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

bool StopRequested() {
    return stopSignal != 0;
}

const char* StopSignalName() {
    return stopSignal == SIGTERM ? "SIGTERM" : "Ctrl-C";
}

}  // namespace zelhost
