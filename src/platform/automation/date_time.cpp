/*
 * Converts between the Date number (whole days since 30 December 1899, with the time of day in the
 * fraction), civil date parts, milliseconds and time_t. Nearly every conversion passes through a
 * signed millisecond count, built by ToMilliseconds and read back by FromMilliseconds. Civil dates
 * become day counts through DaysFromCivil and CivilFromDays, shifted by kEpochOffsetDays. Values
 * outside the runtime's range raise err::Overflow or err::InvalidProcedureCall instead of
 * returning.
 */
#include "platform/automation/date_time.h"

#include <cmath>
#include <ctime>

#include "platform/automation/error.h"
#include "platform/system/locale_facts.h"

namespace kw {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from 1 January 1970 back to 30 December 1899.
constexpr std::int64_t kEpochOffsetDays = 25'569;

// This division rounds toward minus infinity, unlike the built-in /. For example, FloorDiv(-1,
// 1000) is -1, where -1 / 1000 is 0. This keeps negative millisecond counts on the right day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

}  // namespace

bool IsValidDateValue(double value) {
    return std::isfinite(value) && value >= kMinDateValue && value < kMaxDateValue;
}

// For a negative date, the fraction still counts forward from its day. So -1.25 gives -86,400,000
// + 21,600,000 = -64,800,000, which FloorDiv puts on day -1 at 06:00.
std::int64_t ToMilliseconds(Date date) {
    if (!std::isfinite(date.value) || std::fabs(date.value) > 1e9) Raise(err::Overflow);
    const double whole = std::trunc(date.value);
    const double fraction = std::fabs(date.value - whole);
    return static_cast<std::int64_t>(whole) * kMsPerDay +
           static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(kMsPerDay)));
}

Date FromMilliseconds(std::int64_t milliseconds) {
    const std::int64_t day = FloorDiv(milliseconds, kMsPerDay);
    const double fraction =
        static_cast<double>(milliseconds - day * kMsPerDay) / static_cast<double>(kMsPerDay);
    const auto whole = static_cast<double>(day);
    // This is the inverse of ToMilliseconds: -64,800,000 gives day -1 and fraction 0.25, and so
    // -1.25.
    return Date{day >= 0 ? whole + fraction : whole - fraction};
}

// Counts days from 1 January 1970 in the proleptic Gregorian calendar. Years start in March so
// that a leap day falls at the end of one. For example, 1970-01-01 gives doe 135,080 plus 4 eras
// of 146,097, and 719,468 brings that to 0. 1899-12-30 gives -25,569.
std::int64_t DaysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = month > 2 ? month - 3 : month + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// This is the exact inverse of DaysFromCivil, using the same March-based eras of 146,097 days.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

DateParts SplitDate(Date date, bool roundToSecond) {
    if (!IsValidDateValue(date.value)) Raise(err::Overflow);
    std::int64_t ms = ToMilliseconds(date);
    // Adding 500 before flooring rounds half a second up. The rounding can carry 23:59:59.5 into
    // the next day.
    if (roundToSecond) ms = FloorDiv(ms + 500, 1000) * 1000;
    const std::int64_t day = FloorDiv(ms, kMsPerDay);
    std::int64_t rest = ms - day * kMsPerDay;
    DateParts parts;
    CivilFromDays(day - kEpochOffsetDays, parts.year, parts.month, parts.day);
    if (parts.year > 9999) Raise(err::Overflow);  // rounding carried past the last day
    parts.hour = static_cast<int>(rest / 3'600'000);
    rest %= 3'600'000;
    parts.minute = static_cast<int>(rest / 60'000);
    rest %= 60'000;
    parts.second = static_cast<int>(rest / 1000);
    parts.millisecond = static_cast<int>(rest % 1000);
    return parts;
}

// Every field is checked against its real range, including the month's length and leap years,
// before anything is computed.
Date MakeDate(const DateParts& p) {
    const bool valid = p.year >= 100 && p.year <= 9999 && p.month >= 1 && p.month <= 12 &&
                       p.day >= 1 && p.day <= DaysInMonth(p.year, p.month) && p.hour >= 0 &&
                       p.hour < 24 && p.minute >= 0 && p.minute < 60 && p.second >= 0 &&
                       p.second < 60 && p.millisecond >= 0 && p.millisecond < 1000;
    if (!valid) Raise(err::InvalidProcedureCall);
    const std::int64_t day = DaysFromCivil(p.year, p.month, p.day) + kEpochOffsetDays;
    const std::int64_t ms =
        ((static_cast<std::int64_t>(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 +
        p.millisecond;
    return FromMilliseconds(day * kMsPerDay + ms);
}

// Years 0 to 29 become 2000 to 2029 and 30 to 99 become 1930 to 1999. Months and days may run
// over. For example, (2024, 14, 1) gives monthIndex 2024*12+13, which is February 2025. Day 0
// gives the last day of the previous month.
Date DateSerial(int year, int month, int day) {
    std::int64_t y = year;
    if (y >= 0 && y <= 29)
        y += 2000;
    else if (y >= 30 && y <= 99)
        y += 1900;
    // Months run over into years in both directions.
    const std::int64_t monthIndex = y * 12 + (static_cast<std::int64_t>(month) - 1);
    const std::int64_t normalYear = FloorDiv(monthIndex, 12);
    const auto normalMonth = static_cast<int>(monthIndex - normalYear * 12 + 1);
    // This first check keeps the int cast and DaysFromCivil in range, while the final check
    // against the Date limits judges the day actually reached.
    if (normalYear < 99 || normalYear > 10000) Raise(err::InvalidProcedureCall);
    const std::int64_t days = DaysFromCivil(static_cast<int>(normalYear), normalMonth, 1) +
                              kEpochOffsetDays + (static_cast<std::int64_t>(day) - 1);
    if (static_cast<double>(days) < kMinDateValue || static_cast<double>(days) >= kMaxDateValue) {
        Raise(err::InvalidProcedureCall);
    }
    return Date{static_cast<double>(days)};
}

// Out-of-range parts run over into other days: (25, 0, 0) is day 1 at 01:00, and (-1, 0, 0) is day
// -1 at 23:00, which is -1.9583.
Date TimeSerial(int hour, int minute, int second) {
    const std::int64_t seconds =
        static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
    const Date result = FromMilliseconds(seconds * 1000);
    if (!IsValidDateValue(result.value)) Raise(err::InvalidProcedureCall);
    return result;
}

// The result takes the day of datePart and only the time of day of timePart, whatever day timePart
// itself falls on.
Date CombineDateTime(Date datePart, Date timePart) {
    const std::int64_t dayMs = FloorDiv(ToMilliseconds(datePart), kMsPerDay) * kMsPerDay;
    const std::int64_t timeMs = ToMilliseconds(timePart);
    return FromMilliseconds(dayMs + (timeMs - FloorDiv(timeMs, kMsPerDay) * kMsPerDay));
}

Date DateOnly(Date date) {
    return FromMilliseconds(FloorDiv(ToMilliseconds(date), kMsPerDay) * kMsPerDay);
}

Date TimeOnly(Date date) {
    const std::int64_t ms = ToMilliseconds(date);
    return FromMilliseconds(ms - FloorDiv(ms, kMsPerDay) * kMsPerDay);
}

// An argument of 0 means the locale's first day. For example, a locale Monday (0) maps to (0 + 1)
// % 7 + 1 = 2.
int Weekday(Date date, int firstDayOfWeek) {
    if (firstDayOfWeek < 0 || firstDayOfWeek > 7) Raise(err::InvalidProcedureCall);
    if (firstDayOfWeek == 0) {
        // The locale counts 0 Monday .. 6 Sunday; the runtime 1 Sunday .. 7 Saturday.
        firstDayOfWeek = (UserLocale().firstDayOfWeek + 1) % 7 + 1;
    }
    const std::int64_t day = FloorDiv(ToMilliseconds(date), kMsPerDay);
    // Day 0 (30 December 1899) was a Saturday: 6 when Sunday is 0.
    const auto sundayBased = static_cast<int>(((day % 7) + 7 + 6) % 7);
    return (sundayBased - (firstDayOfWeek - 1) + 7) % 7 + 1;
}

namespace {

// The date parts of a broken-down time, to the second; a leap second shows as :59.
DateParts PartsOf(const tm& fields) {
    DateParts parts;
    parts.year = fields.tm_year + 1900;
    parts.month = fields.tm_mon + 1;
    parts.day = fields.tm_mday;
    parts.hour = fields.tm_hour;
    parts.minute = fields.tm_min;
    parts.second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
    return parts;
}

}  // namespace

Date Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    DateParts parts = PartsOf(local);
    // tm has no sub-second field, so the milliseconds come straight from tv_nsec.
    parts.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
    return MakeDate(parts);
}

Date FromTimeT(std::time_t seconds, bool utc) {
    tm fields{};
    const tm* ok = utc ? gmtime_r(&seconds, &fields) : localtime_r(&seconds, &fields);
    if (ok == nullptr) Raise(err::Overflow);
    const DateParts parts = PartsOf(fields);
    // MakeDate would raise InvalidProcedureCall for these years; checking first reports them as
    // Overflow instead.
    if (parts.year < 100 || parts.year > 9999) Raise(err::Overflow);
    return MakeDate(parts);
}

std::time_t ToTimeT(Date date, bool utc) {
    // Rounding to the second first means that 12:00:00.6 becomes 12:00:01, not 12:00:00.
    const DateParts parts = SplitDate(date, true);
    tm fields{};
    fields.tm_year = parts.year - 1900;
    fields.tm_mon = parts.month - 1;
    fields.tm_mday = parts.day;
    fields.tm_hour = parts.hour;
    fields.tm_min = parts.minute;
    fields.tm_sec = parts.second;
    // -1 lets mktime decide whether daylight saving time applies to that local time.
    fields.tm_isdst = -1;
    return utc ? timegm(&fields) : mktime(&fields);
}

}  // namespace kw
