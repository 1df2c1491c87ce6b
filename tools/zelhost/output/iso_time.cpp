/*
 * Converts between instants, in milliseconds since the Unix epoch, and ISO 8601 text. Writing
 * shifts the instant by the offset, splits it by floor division into whole days and milliseconds
 * of the day, and turns the days into a date with CivilFromDays. The system-clock overload first
 * asks the C library for the local offset at that second. Parsing checks the fixed-width fields,
 * reads an optional fraction and offset, and goes back through DaysFromCivil before subtracting
 * the offset.
 */
#include "output/iso_time.h"

#include <cstdio>
#include <ctime>

namespace zelhost {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// The local time's offset from UTC at the given second.
int LocalOffsetMinutes(std::time_t seconds) {
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
    gmtime_s(&utc, &seconds);
#else
    localtime_r(&seconds, &local);
    gmtime_r(&seconds, &utc);
#endif
    // Both broken-down times become minutes on the same civil day count, and their difference is
    // the offset. For example, local 10:00 against 09:00 UTC on the same day gives +60; across
    // midnight, the day count carries the difference.
    const auto asUtcMinutes = [](const std::tm& t) {
        return (DaysFromCivil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1),
                              static_cast<unsigned>(t.tm_mday)) *
                    1440 +
                t.tm_hour * 60 + t.tm_min);
    };
    return static_cast<int>(asUtcMinutes(local) - asUtcMinutes(utc));
}

// Rounds toward negative infinity where C++ division truncates toward zero. FloorDiv(-1, 1000)
// gives -1, not 0, so an instant just before 1970 falls in the previous second and day.
int64_t FloorDiv(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

// From Howard Hinnant's public-domain date algorithms.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // January and February are counted as months of the previous year, so the leap day ends the
    // shifted year and the month-length formula needs no leap case.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(year, 400);
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. Traced, 1970-01-01 gives era 4
    // and day of era 135080; 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

void AppendIsoTime(std::string& out, int64_t unixMs, int offsetMinutes) {
    // Example: unixMs 0 with offset +60 gives localMs 3600000, day 0 and msOfDay 3600000, so the
    // text is 1970-01-01T01:00:00.000+01:00.
    const int64_t localMs = unixMs + int64_t{offsetMinutes} * 60000;
    const int64_t days = FloorDiv(localMs, kMsPerDay);
    const int64_t msOfDay = localMs - days * kMsPerDay;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[48];
    const int length = std::snprintf(
        text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d",
        static_cast<long long>(year), month, day, static_cast<int>(msOfDay / 3600000),
        static_cast<int>(msOfDay / 60000 % 60), static_cast<int>(msOfDay / 1000 % 60),
        static_cast<int>(msOfDay % 1000), offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    if (length > 0) out.append(text, static_cast<size_t>(length));
}

void AppendIsoTime(std::string& out, std::chrono::system_clock::time_point time) {
    const int64_t unixMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // The offset is looked up at the whole second that holds the instant; floor division keeps
    // instants before 1970 on the right second.
    const auto seconds = static_cast<std::time_t>(FloorDiv(unixMs, 1000));
    AppendIsoTime(out, unixMs, LocalOffsetMinutes(seconds));
}

bool ParseIsoTime(std::string_view text, IsoTime& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The size check follows the year's own bounds-checked digits and comes before any fixed index
    // from 4 on, so text shorter than 19 characters fails without being read past its end.
    if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
        !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, hour) || text[13] != ':' ||
        !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    size_t at = 19;
    int ms = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        int digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Only the first three fraction digits count, and fewer digits are scaled up: ".5"
            // gives 500 ms, ".123456" gives 123.
            if (digits < 3) ms = ms * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return false;
        for (; digits < 3; ++digits) ms *= 10;
    }
    int offsetMinutes = 0;
    if (at < text.size()) {
        // Z must be the last character, and an offset must be exactly the six characters ±HH:MM at
        // the end of the text.
        if (text[at] == 'Z' && at + 1 == text.size()) {
            ++at;
        } else if (text[at] == '+' || text[at] == '-') {
            int offsetHours = 0, offsetMins = 0;
            if (!Digits(text, at + 1, 2, offsetHours) || text.size() != at + 6 ||
                text[at + 3] != ':' || !Digits(text, at + 4, 2, offsetMins) || offsetHours > 23 ||
                offsetMins > 59) {
                return false;
            }
            offsetMinutes = (offsetHours * 60 + offsetMins) * (text[at] == '-' ? -1 : 1);
            at = text.size();
        } else {
            return false;
        }
    }
    const int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const int64_t localMs =
        days * kMsPerDay + ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + ms;
    // The parsed wall time is local to the offset, so the offset is subtracted: 01:00+01:00 gives
    // the same unixMs as 00:00Z.
    time.unixMs = localMs - int64_t{offsetMinutes} * 60000;
    time.offsetMinutes = offsetMinutes;
    return true;
}

}  // namespace zelhost
