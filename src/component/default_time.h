// The per-user "DefaultTime" (element 19 of the option array): the default time of day of new
// schedules, kept in the registry as text in the time format of whoever saved it last.
//
// Promises:
//  - ReadTimeOfDay reads a text as a time of day only, never as a date: hours and minutes with
//    optional seconds, separated by ":", "." or the user's time separator, 24-hour or 12-hour
//    with a designator (the user's own or AM/PM/A/P, before or after, case ignored). So the
//    stored texts of every locale read back as the time they were written for: "14.05" is five
//    past two in the afternoon, never the 14th of May, and "09.00" is nine o'clock.
//  - DefaultTimeOfDay gives the time of day an element stands for: a text that reads as a time of
//    day is that time; any other value (a Date, a number, a text that reads only as a date) goes
//    through the runtime's date conversion and keeps its time of day. A value with no conversion
//    raises Type mismatch (13), as the conversion does.
//  - The result is always a time of day: day 0 plus a fraction below 1.
#pragma once

#include <optional>
#include <string_view>

#include "platform/automation/variant.h"

namespace kor {

std::optional<kw::Date> ReadTimeOfDay(std::string_view text);

kw::Date DefaultTimeOfDay(const kw::Variant& element);

}  // namespace kor
