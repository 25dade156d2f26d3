// Times of day and durations as the options window shows and reads them.
//
// Promises:
//  - ReadTimeOfDay is the one reader of a time of day in text, never a date: hours and minutes
//    with optional seconds, separated by ":", "." or the locale's time separator (or the unit its
//    time format writes after the hours, as in "21時30"), 24-hour or
//    12-hour with a designator (the locale's own or AM/PM/A/P, before or after, case ignored). So
//    the stored texts of every locale read back as the time they were written for: "14.05" is
//    five past two in the afternoon, never the 14th of May, and "09.00" is nine o'clock.
//  - ReadTimeOfDayText reads what a user types where a time is asked for: a text that
//    ReadTimeOfDay reads is that time; any other text is read as the locale's date (with a time,
//    if any) and keeps its date part.
//  - TimeOfDay gives the time-of-day part of a date, to the second: day 0 plus a fraction below 1.
//    A negative date's time counts forward from its own midnight, as the automation date does.
//  - DefaultTimeOfDay gives the time of day the per-user "DefaultTime" (element 19 of the option
//    array, kept in the registry as text in the time format of whoever saved it last) stands for:
//    a text that ReadTimeOfDay reads is that time; any other value (a Date, a number, a text that
//    reads only as a date) goes through the runtime's date conversion and keeps its time of day.
//    A value with no conversion raises Type mismatch (13), as the conversion does.
//
// Durations typed as hours and minutes: the Scheduler tab's limit for missed jobs is shown and
// entered as "h:mm" in the user's locale ("1:30", or "1.30" where the locale separates hours and
// minutes with a point) and stored as whole minutes.
//  - The separator is the locale's time separator (or, in a locale whose time format writes
//    units after its fields, the unit after the hours, as older versions wrote "1時30"); numbers
//    are read in the locale's number format (blanks around them allowed). Nothing else is
//    accepted as a separator.
//  - TextToMinutes gives -1 for a text that is not a duration: "1:30" and "90" give 90, ":45" 45,
//    "2:" 120, "0:75" 75; "1:75" and "abc" give -1. A whole-minute count of 60 or more is accepted
//    only without hours (it is then split into hours and minutes).
//  - A number too large for 32 bits raises Overflow (6), as does a total that does not fit.
//  - MinutesToText writes the hours without leading zeros, the separator and the minutes with two
//    digits (90 -> "1:30", 5 -> "0:05").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"
#include "platform/system/locale_facts.h"

namespace kor {

// Total minutes of the text, or -1. hours and minutes receive the two parts when given (0 and -1
// for a text that is not a duration).
std::int32_t TextToMinutes(std::string_view text, const kw::LocaleFacts& facts,
                           std::int32_t* hours = nullptr, std::int32_t* minutes = nullptr);
std::int32_t TextToMinutes(std::string_view text, std::int32_t* hours = nullptr,
                           std::int32_t* minutes = nullptr);  // user's locale

std::string MinutesToText(std::int32_t minutes, const kw::LocaleFacts& facts);
std::string MinutesToText(std::int32_t minutes);  // user's locale

// A time of day only, or nothing.
std::optional<kw::Date> ReadTimeOfDay(std::string_view text, const kw::LocaleFacts& facts);
std::optional<kw::Date> ReadTimeOfDay(std::string_view text);  // user's locale

// A time of day, or else a date with or without a time, as the user types it.
bool ReadTimeOfDayText(std::string_view text, const kw::LocaleFacts& facts, kw::Date& value);
bool ReadTimeOfDayText(std::string_view text, kw::Date& value);  // user's locale

kw::Date TimeOfDay(kw::Date value);

kw::Date DefaultTimeOfDay(const kw::Variant& element);

}  // namespace kor
