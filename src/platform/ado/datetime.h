// Automation dates as database text: the stored form of date-time values and its reading back.
//
// Promises:
//  - StoredDateText writes the form the product's SQL literals use, so that a literal made from a
//    time compares equal to the value stored from the same time: "yyyy-mm-dd hh:nn:ss"; a value
//    without time of day as "yyyy-mm-dd"; a value on the zero date (30 December 1899, a time span
//    such as 0:00:30) as "hh:nn:ss". Values are rounded to the whole second.
//  - TimestampText always writes "yyyy-mm-dd hh:nn:ss" (the zero date as 1899-12-30), the form a
//    timestamp column takes.
//  - ParseDateText reads all three forms, plus a "T" separator and fractional seconds; it gives
//    nothing for text that is not a valid date or time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"

namespace kw::ado {

struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

CivilTime ToCivil(Date d);
Date FromCivil(const CivilTime& c);

std::string StoredDateText(Date d);
std::string TimestampText(Date d);
std::optional<Date> ParseDateText(std::string_view text);

}  // namespace kw::ado
