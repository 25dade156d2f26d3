// Durations typed as hours and minutes: the Scheduler tab's limit for missed jobs is shown and
// entered as "h:mm" in the user's locale ("1:30", or "1.30" where the locale separates hours and
// minutes with a point) and stored as whole minutes.
//
// Promises:
//  - The separator is the locale's time separator; numbers are read in the locale's number format
//    (blanks around them allowed). Nothing else is accepted as a separator.
//  - TextToMinutes gives -1 for a text that is not a duration: "1:30" and "90" give 90, ":45" 45,
//    "2:" 120, "0:75" 75; "1:75" and "abc" give -1. A whole-minute count of 60 or more is accepted
//    only without hours (it is then split into hours and minutes).
//  - A number too large for 32 bits raises Overflow (6), as does a total that does not fit.
//  - MinutesToText writes the hours without leading zeros, the separator and the minutes with two
//    digits (90 -> "1:30", 5 -> "0:05").
#pragma once

#include <cstdint>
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

// Reads a time of day (or a date with a time) as the user types it. Where the locale writes times
// with the separator of its dates ("14.05" in Finnish), a text that reads as a time with that
// separator is a time, not the 14th of May. The value keeps its date part, if any.
bool ReadTimeOfDayText(std::string_view text, const kw::LocaleFacts& facts, kw::Date& value);
bool ReadTimeOfDayText(std::string_view text, kw::Date& value);  // user's locale

// The time of day of a date value, to the second (no date part).
kw::Date TimeOfDay(kw::Date value);

}  // namespace kor
