// The axes of the trend chart: value ranges with round ticks (1, 2 or 5 times a power of ten)
// and time ticks on round local clock times, with labels as people read clocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelhost {

struct ValueAxis {
    double low = 0;  // the axis's range: round numbers around the data
    double high = 1;
    double step = 1;
    std::vector<double> ticks;
    int decimals = 0;  // what the labels need to tell the ticks apart
};

// An axis over [lowest, highest] with about maxTicks ticks. A range of one value is widened
// around it; integerValues keeps steps whole.
ValueAxis MakeValueAxis(double lowest, double highest, int maxTicks, bool integerValues);

// The label of a tick: fixed decimals, no "-0".
std::string ValueLabel(double value, int decimals);

struct TimeAxis {
    int64_t stepMs = 1000;
    std::vector<int64_t> ticks;  // milliseconds since 1970, on round local times
};

// Ticks over [startMs, endMs] of the local time with offsetMinutes, at least minSpacingMs
// apart: 1, 2, 5, 10, 20, 50, 100, 200, 500 ms; 1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min;
// 1, 2, 3, 6, 12 h; 1, 2, 7 days.
TimeAxis MakeTimeAxis(int64_t startMs, int64_t endMs, int offsetMinutes, int64_t minSpacingMs);

// 16:41:30 for steps of seconds, 16:41:30.5 below, 16:41 for minutes and hours, 12-13 (month
// and day) for days and at local midnight.
std::string TimeLabel(int64_t unixMs, int offsetMinutes, int64_t stepMs);

// "UTC+01:00", "UTC-05:30", "UTC".
std::string OffsetName(int offsetMinutes);

}  // namespace zelhost
