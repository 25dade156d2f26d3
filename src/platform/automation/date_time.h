// Calendar arithmetic on the automation date (days since 30 December 1899, time of day as the
// fraction; before that day the whole part counts back while the fraction still adds time of day,
// so -1.25 is 29 December 1899, 06:00) and conversions to and from the system's time.
//
// Promises:
//  - Dates from 1 January 100 to 31 December 9999 are valid; SplitDate and conversions of values
//    outside raise AutomationError 6 (Overflow), DateSerial outside raises 5.
//  - SplitDate rounds to the millisecond; whole-date arithmetic goes through ToMilliseconds /
//    FromMilliseconds, a linear count that has no hole around day 0.
//  - The calendar is the proleptic Gregorian one.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/automation/variant.h"

namespace kw {

struct DateParts {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const DateParts&) const = default;
};

inline constexpr double kMinDateValue = -657434.0;  // 1 January 100
inline constexpr double kMaxDateValue = 2958466.0;  // first moment after 31 December 9999

// True for a finite value inside the valid range.
bool IsValidDateValue(double value);

// Milliseconds since 30 December 1899 00:00 as a straight count, and back.
std::int64_t ToMilliseconds(Date date);
Date FromMilliseconds(std::int64_t milliseconds);

// Calendar parts (6 outside the valid range). `roundToSecond` rounds to the nearest second
// first, as formatting shows dates.
DateParts SplitDate(Date date, bool roundToSecond = false);
// Packs calendar parts; raises 5 unless they name a real date and time of day.
Date MakeDate(const DateParts& parts);

// DateSerial: month and day may run over (month 13 is January of the next year, day 0 the last
// day of the month before); years 0..29 mean 2000..2029 and 30..99 mean 1930..1999. Raises 5 for a
// result outside the valid range.
Date DateSerial(int year, int month, int day);
// TimeSerial: hours, minutes and seconds may run over or be negative (-1 hour is 23:00 of the day
// before).
Date TimeSerial(int hour, int minute, int second);
// The day of `datePart` with the time of day of `timePart`.
Date CombineDateTime(Date datePart, Date timePart);
// The whole-day part (time 00:00) and the time-of-day part (day 0) of a date.
Date DateOnly(Date date);
Date TimeOnly(Date date);

// Weekday 1..7 counted from `firstDayOfWeek` (1 Sunday ... 7 Saturday, the runtime's numbering;
// 0 takes the user's locale).
int Weekday(Date date, int firstDayOfWeek = 1);

// Days from 1 January 1970 for a calendar day, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// The current local time, with milliseconds.
Date Now();
// Seconds since 1970 (UTC) to a date in local time, or in universal time with `utc`.
Date FromTimeT(std::time_t seconds, bool utc = false);
// A date read as local time (or universal time with `utc`) to seconds since 1970.
std::time_t ToTimeT(Date date, bool utc = false);

}  // namespace kw
