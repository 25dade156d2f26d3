// Time-zone facts of the local zone, in the terms the product's date conversions use: offsets in
// minutes counted so that universal time = local time + bias, and which of standard or daylight
// time is in effect.
//
// Promises:
//  - Facts come from the C library's zone data (TZ, else /etc/localtime); tzset() runs on every
//    query, so a changed TZ is seen at once.
//  - bias is the standard-time bias: a zone one hour east of Greenwich (UTC+1) gives -60.
//  - standardBias is 0; daylightBias is the daylight offset's bias minus the standard one (-60 for
//    the usual one hour of summer time), found by probing January and July of the year asked about.
//    A zone without daylight saving in that year has daylightBias 0 and state NoDaylightSaving.
//  - bias + (state == Daylight ? daylightBias : standardBias) is the zone's bias at the moment
//    asked about.
//  - Nothing raises; a moment the C library cannot break down gives the facts of universal time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace kw {

// The time-zone query's result, numbered as the original platform numbered it.
enum class TimeZoneState : std::int32_t {
    NoDaylightSaving = 0,
    Standard = 1,
    Daylight = 2,
};

struct TimeZoneFacts {
    std::int32_t bias = 0;          // minutes; universal = local + bias (standard time)
    std::int32_t standardBias = 0;  // added to bias while standard time is in effect
    std::int32_t daylightBias = 0;  // added to bias while daylight time is in effect
    std::string standardName;       // zone abbreviation of standard time ("CET")
    std::string daylightName;       // zone abbreviation of daylight time ("CEST"); empty without
    TimeZoneState state = TimeZoneState::NoDaylightSaving;
};

// Facts of the local zone for the moment `at` (universal time as time_t), and for now.
TimeZoneFacts QueryTimeZone(std::time_t at);
TimeZoneFacts QueryTimeZone();

// A calendar date and time (month 1-12) broken down for the C library's mktime and timegm, with
// tm_isdst = -1 so that mktime decides between standard and daylight time itself.
std::tm CalendarParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The zone's full bias (minutes, universal = local + bias) at the universal moment `at`.
std::int32_t BiasAtUniversal(std::time_t at);

// The zone's full bias at a local wall-clock time (month 1-12). A time that the change to summer
// time skips, or that the change back repeats, is read as the C library's mktime reads it.
std::int32_t BiasAtLocal(int year, int month, int day, int hour, int minute, int second);

}  // namespace kw
