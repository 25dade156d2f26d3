// The locale cache and the date-time conversions the component shares (module MKORLocale): times
// and durations written in the user's locale, file times turned into local dates, local dates into
// universal time, and the time-zone bias.
//
// Promises:
//  - The cache is read once per process, on the first call of any routine here, from the user's
//    locale facts (kw::UserLocale) and the local zone's facts (kw::QueryTimeZone). A fact the
//    system does not give stays empty or 0; nothing here raises.
//  - Texts are written with kw::Format in the user's locale: the named formats "Short Time" and
//    "Medium Time" and the patterns "0", ":hh:nn:ss" and "h:nn:ss" keep their automation meaning.
//  - File times count 100 ns since 1601-01-01 universal time. They are turned into local time with
//    the zone's rule for that moment, so a winter file time read in summer keeps its winter offset.
//  - Local dates are turned into universal time with the zone's bias at that local time, which is
//    the current bias for the current time.
//  - KOR_LocaleReload() drops the cache and reads it again (after the locale or TZ was switched).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/automation/variant.h"
#include "platform/system/timezone.h"

namespace kor {

struct LocaleCache {
    // The time-zone query: bias, standard bias, daylight bias and which one is in effect.
    kw::TimeZoneFacts timeZone;
    // Full language identifier; its low 10 bits are the primary language, the value divided by
    // 1024 the sub-language.
    std::int32_t localeId = 0;
    std::int32_t primaryLanguage = 0;
    std::int32_t subLanguage = 0;
    bool clock24 = false;
    std::string timeSeparator;
    std::string thousandsSeparator;
    std::string decimalSeparator;
    std::int16_t fractionDigits = 0;
    std::int16_t currencyFractionDigits = 0;
    bool leadingZero = false;
    std::int16_t negativeNumberMode = 0;
    std::int16_t negativeCurrencyMode = 0;
    std::int32_t firstDayOfWeek = 0;                 // 0 Monday ... 6 Sunday
    std::array<std::string, 7> abbreviatedDayNames;  // Monday first
};

// Reads the cache when it has not been read yet.
void KOR_LocaleInit();

// The cache, read first when needed.
const LocaleCache& KOR_Locale();

// Drops the cache and reads it again now; the zone facts are those of `zoneMoment` (universal time)
// when given, else of now. For a host told of a changed locale, and for tests.
void KOR_LocaleReload(std::optional<std::time_t> zoneMoment = std::nullopt);

// The time of day of `time` (default: now) in "Short Time" when the locale uses a 24-hour clock,
// otherwise in "Medium Time" (with its AM/PM designator).
std::string KOR_TimeText(std::optional<kw::Date> time = std::nullopt);

// A duration (days and fraction) as text: a negative duration counts as positive; with at least one
// whole day the whole days followed by the rest as ":hh:nn:ss" (2 days 5 hours -> "2:05:00:00"),
// otherwise "h:nn:ss". The duration is taken to the nearest second first, so a value a hair below a
// whole day or hour is not shown a day or an hour short.
std::string KOR_DurationText(kw::Date duration);

// A file time as a local date (seconds kept, milliseconds dropped). Zero gives the zero date, as
// does a file time that no date can hold (negative, or after the year 9999). With roundToEven the
// seconds are made even as file systems with two-second stamps keep them: on the NT family
// (KOR_IsWinNT) up to the next even second (10:00:01 -> 10:00:02; any milliseconds count as part of
// a second), else down (10:00:01 -> 10:00:00).
kw::Date KOR_FILETIMEToDate(std::int64_t fileTime, bool roundToEven = false);

// The same moment as a local date, in universal time: the date plus the zone's bias in days. A
// value that is no valid number or date (Empty, Null, a text that reads as neither, an object, an
// array) comes back unchanged; numbers and date texts come back as Date.
kw::Variant KOR_LocalToUTC(const kw::Variant& localDate);
kw::Date KOR_LocalToUTC(kw::Date localDate);

// The bias in minutes (universal = local + bias): the base bias, plus the standard bias while
// standard time is in effect or the daylight bias while daylight time is; without includeDaylight,
// or in a zone without daylight saving, the base bias alone.
std::int32_t KOR_TimeZoneBias(bool includeDaylight);

}  // namespace kor
