/*
 * Builds the chart's value and time axes and the text of their labels. MakeValueAxis chooses a
 * round step from the data range, widens the range outward to whole steps, and lists the ticks
 * with the decimals their labels need, which ValueLabel then prints. MakeTimeAxis takes the first
 * step of its table that keeps ticks far enough apart and places ticks on whole steps of local
 * time, stored back as UTC milliseconds. TimeLabel formats a tick by that same step, and
 * OffsetName names the offset.
 */
#include "plot/trend_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/iso_time.h"

namespace zelhost {

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Division that rounds toward minus infinity, where / truncates toward zero: FloorDiv(-1, 1000)
// has quotient 0 and remainder -1, so it gives -1. This holds for the positive divisors every
// caller here passes.
int64_t FloorDiv(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// The smallest of 1, 2, 5 times a power of ten that is at least rough.
double RoundStep(double rough) {
    // power is the largest power of ten not above rough; rough 0.23 gives 0.1, and since 1 × 0.1
    // and 2 × 0.1 fall short, the result is 0.5. The 1e-9 slack lets a rough that floating error
    // puts just above 2 × power still take 2.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough * (1 - 1e-9)) return factor * power;
    }
    return 10 * power;
}

}  // namespace

ValueAxis MakeValueAxis(double lowest, double highest, int maxTicks, bool integerValues) {
    // Non-finite or reversed bounds fall back to 0..1, such as the +inf and -inf that PanelAxis
    // passes when no read had a value.
    if (!std::isfinite(lowest) || !std::isfinite(highest) || lowest > highest) {
        lowest = 0;
        highest = 1;
    }
    if (lowest == highest) {
        // One value is widened by a tenth of its size, at least 1: 50 gives 45..55, and 0.3 gives
        // -0.7..1.3.
        const double margin = std::max(1.0, std::fabs(lowest) * 0.1);
        lowest -= margin;
        highest += margin;
    }
    ValueAxis axis;
    const int intervals = std::max(1, maxTicks - 1);
    // Example: 0..37 with maxTicks 6 gives 5 intervals, rough 7.4, step 10, range 0..40 and 5
    // ticks.
    axis.step = RoundStep((highest - lowest) / intervals);
    if (integerValues) axis.step = std::max(1.0, axis.step);
    axis.low = std::floor(lowest / axis.step) * axis.step;
    axis.high = std::ceil(highest / axis.step) * axis.step;
    // Rounding outwards can add intervals; past one too many, take the next step.
    if ((axis.high - axis.low) / axis.step > intervals + 1.5) {
        // Multiplying by 1.01 pushes just past the current step, so RoundStep returns the next of
        // 1, 2, 5: a step of 2 becomes 5, and 5 becomes 10.
        axis.step = RoundStep(axis.step * 1.01);
        axis.low = std::floor(lowest / axis.step) * axis.step;
        axis.high = std::ceil(highest / axis.step) * axis.step;
    }
    // The ratio can come out a hair under a whole number, so it is rounded. Each tick is low + i ×
    // step, so floating error does not build up from tick to tick.
    const auto count = static_cast<int>(std::lround((axis.high - axis.low) / axis.step));
    for (int i = 0; i <= count; ++i) axis.ticks.push_back(axis.low + i * axis.step);
    // Digits after the point down to the step's first significant digit: a step of 0.2 needs 1,
    // 0.05 needs 2, and 5 needs 0. The slack keeps a step of 0.1 whose log10 lies just below -1
    // from asking for 2.
    axis.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(axis.step) + 1e-9)));
    return axis;
}

std::string ValueLabel(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string label = text;
    // A label made only of '-', '0' and '.' drops its sign, as when -0.04 with one decimal prints
    // "-0.0".
    if (label.find_first_not_of("-0.") == std::string::npos && label.front() == '-') {
        label.erase(0, 1);
    }
    return label;
}

TimeAxis MakeTimeAxis(int64_t startMs, int64_t endMs, int offsetMinutes, int64_t minSpacingMs) {
    static constexpr int64_t kSteps[] = {1,
                                         2,
                                         5,
                                         10,
                                         20,
                                         50,
                                         100,
                                         200,
                                         500,
                                         kSecond,
                                         2 * kSecond,
                                         5 * kSecond,
                                         10 * kSecond,
                                         15 * kSecond,
                                         30 * kSecond,
                                         kMinute,
                                         2 * kMinute,
                                         5 * kMinute,
                                         10 * kMinute,
                                         15 * kMinute,
                                         30 * kMinute,
                                         kHour,
                                         2 * kHour,
                                         3 * kHour,
                                         6 * kHour,
                                         12 * kHour,
                                         kDay,
                                         2 * kDay,
                                         7 * kDay,
                                         30 * kDay,
                                         365 * kDay};
    TimeAxis axis;
    axis.stepMs = kSteps[std::size(kSteps) - 1];
    // The table ascends, so this takes the smallest step at least minSpacingMs. When no step is
    // large enough, the last one set above stays.
    for (const int64_t step : kSteps) {
        if (step >= minSpacingMs) {
            axis.stepMs = step;
            break;
        }
    }
    // Round on the local clock: a tick at every whole step of local time.
    const int64_t offsetMs = int64_t{offsetMinutes} * kMinute;
    // Rounds start up to a whole step on the local clock. With offset +60 minutes and 5-minute
    // steps, a start at 10:07:20 local gives a first tick at 10:10 local, stored minus the offset
    // as UTC; day steps thus fall on local midnight.
    const int64_t firstLocal =
        FloorDiv(startMs + offsetMs + axis.stepMs - 1, axis.stepMs) * axis.stepMs;
    // Ticks run up to endMs inclusive. The list is empty when no whole step falls inside the
    // range.
    for (int64_t local = firstLocal; local - offsetMs <= endMs; local += axis.stepMs) {
        axis.ticks.push_back(local - offsetMs);
    }
    return axis;
}

std::string TimeLabel(int64_t unixMs, int offsetMinutes, int64_t stepMs) {
    const int64_t localMs = unixMs + int64_t{offsetMinutes} * kMinute;
    const int64_t days = FloorDiv(localMs, kDay);
    const int64_t msOfDay = localMs - days * kDay;
    char text[32];
    // Shows month and day for steps of a day or more. It does the same for minute-or-coarser ticks
    // at local midnight, so a 6-hour axis labels its 00:00 tick with the date and the day change
    // shows.
    if (stepMs >= kDay || (msOfDay == 0 && stepMs >= kMinute)) {
        int64_t year = 0;
        unsigned month = 0;
        unsigned day = 0;
        CivilFromDays(days, year, month, day);
        std::snprintf(text, sizeof text, "%02u-%02u", month, day);
        return text;
    }
    const int hours = static_cast<int>(msOfDay / kHour);
    const int minutes = static_cast<int>(msOfDay / kMinute % 60);
    const int seconds = static_cast<int>(msOfDay / kSecond % 60);
    const int ms = static_cast<int>(msOfDay % kSecond);
    if (stepMs >= kMinute) {
        std::snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
    } else if (stepMs >= kSecond) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    } else {
        // Sub-second steps of 100 ms and up show tenths, 10 ms and up show hundredths, and finer
        // steps show milliseconds. For example, 530 ms at step 500 gives divisor 100 and ".5",
        // while 50 ms at step 20 gives ".05" through the zero-padded width.
        const int decimals = stepMs >= 100 ? 1 : stepMs >= 10 ? 2 : 3;
        const int divisor = decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%0*d", hours, minutes, seconds, decimals,
                      ms / divisor);
    }
    return text;
}

std::string OffsetName(int offsetMinutes) {
    if (offsetMinutes == 0) return "UTC";
    // The sign is printed apart from the magnitude, so / and % work on a non-negative number: -330
    // gives UTC-05:30.
    const int minutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[16];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

}  // namespace zelhost
