// The moment by which one exchange with a PLC must be over, however many steps it takes.
#pragma once

#include <chrono>

namespace s7ethernet {

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    static Deadline In(int milliseconds) {
        return Deadline(Clock::now() + std::chrono::milliseconds(milliseconds));
    }

    // Milliseconds left, rounded up so that a wait never ends before the deadline; 0 once past.
    int RemainingMs() const {
        const auto left = at_ - Clock::now();
        if (left <= Clock::duration::zero()) return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

    bool Passed() const { return Clock::now() >= at_; }

  private:
    explicit Deadline(Clock::time_point at) : at_(at) {}
    Clock::time_point at_;
};

}  // namespace s7ethernet
