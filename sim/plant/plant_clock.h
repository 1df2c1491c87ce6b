// The clock that animated values and outages follow: the time since the plant was loaded, or a
// time a test has frozen.
#pragma once

#include <chrono>

namespace plant {

class PlantClock {
  public:
    // The plant was loaded now: the time starts again from 0.
    void Restart() { loadedAt_ = std::chrono::steady_clock::now(); }
    // The clock shows millisecondsSinceLoad until Run.
    void Freeze(long long millisecondsSinceLoad) {
        frozen_ = true;
        frozenMs_ = millisecondsSinceLoad;
    }
    void Run() { frozen_ = false; }

    // Milliseconds since the plant was loaded, or the frozen time.
    long long ElapsedMs() const {
        if (frozen_) return frozenMs_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - loadedAt_)
            .count();
    }

  private:
    std::chrono::steady_clock::time_point loadedAt_ = std::chrono::steady_clock::now();
    bool frozen_ = false;
    long long frozenMs_ = 0;
};

}  // namespace plant
