// Dates and times as text in the user's locale: reading what a user typed into a date or time
// field, as the runtime's date conversion and IsDate did.
//
// Promises:
//  - ReadDateText accepts a date, a time, or a date followed (or preceded) by a time:
//    dates as numbers in the locale's order (month/day/year, day.month.year, ...) with the
//    locale's date separator or "/", "-", "."; a four-digit first number means year-month-day;
//    two numbers are month and day (or day and month) of the current year; month names and
//    abbreviations of the locale or English; two-digit years 00..29 are 2000..2029 and 30..99
//    1930..1999.
//    Times as hours and minutes with optional seconds, separated by ":" or the locale's time
//    separator, 24-hour or 12-hour with a designator (the locale's or AM/PM/A/P, before or after,
//    with or without a blank); a lone hour with a designator ("3 PM").
//  - Values must be real: month 1..12, a day the month has, hours 0..23 (1..12 with a designator),
//    minutes and seconds 0..59, years 100..9999. Anything else is refused; it never throws.
//  - A time without a date gives day 0 (30 December 1899) plus the time.
#pragma once

#include <string_view>

#include "platform/automation/variant.h"
#include "platform/system/locale_facts.h"

namespace kw {

bool ReadDateText(std::string_view text, Date& value, const LocaleFacts& facts);
bool ReadDateText(std::string_view text, Date& value);  // user's locale

}  // namespace kw
