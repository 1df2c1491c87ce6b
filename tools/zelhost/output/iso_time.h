// Points in time as ISO 8601 text with milliseconds and the UTC offset of the local time,
// e.g. 2026-03-14T09:26:53.589+01:00, and back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelhost {

// Appends the local time of the point with its offset from UTC.
void AppendIsoTime(std::string& out, std::chrono::system_clock::time_point time);

// The same text for a given instant and offset, for tests and for labels.
void AppendIsoTime(std::string& out, int64_t unixMs, int offsetMinutes);

struct IsoTime {
    int64_t unixMs = 0;     // milliseconds since 1970-01-01T00:00:00Z
    int offsetMinutes = 0;  // of the local time written; 0 for Z or no offset
};

// YYYY-MM-DDTHH:MM:SS, optional fraction of a second, then Z, +HH:MM, -HH:MM or nothing (UTC
// assumed). A space may stand for the T. False when the text is not such a time.
bool ParseIsoTime(std::string_view text, IsoTime& time);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);

}  // namespace zelhost
