#include "platform/system/timezone.h"

#include <cerrno>
#include <optional>

namespace kw {
namespace {

std::optional<std::tm> LocalParts(std::time_t at) {
    std::tm parts{};
    if (localtime_r(&at, &parts) == nullptr) return std::nullopt;
    return parts;
}

// Minutes to add to local time to reach universal time, for one broken-down local time.
std::int32_t BiasOf(const std::tm& parts) {
    return static_cast<std::int32_t>(-parts.tm_gmtoff / 60);
}

// Local noon of the given day; mid-month keeps the probe clear of any change of time.
std::optional<std::tm> ProbeDay(int year, int month) {
    std::tm wanted = CalendarParts(year, month, 15, 12);
    const std::time_t at = mktime(&wanted);
    if (at == static_cast<std::time_t>(-1)) return std::nullopt;
    return LocalParts(at);
}

}  // namespace

std::tm CalendarParts(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return parts;
}

TimeZoneFacts QueryTimeZone(std::time_t at) {
    tzset();
    TimeZoneFacts facts;
    const std::optional<std::tm> now = LocalParts(at);
    if (!now) return facts;

    // Standard and daylight offsets of the year: January and July cover both hemispheres; the
    // moment itself covers a zone whose summer time misses both probe days.
    std::optional<std::tm> standard;
    std::optional<std::tm> daylight;
    for (const std::optional<std::tm>& probe :
         {now, ProbeDay(now->tm_year + 1900, 1), ProbeDay(now->tm_year + 1900, 7)}) {
        if (!probe) continue;
        if (probe->tm_isdst > 0) {
            if (!daylight) daylight = probe;
        } else if (!standard) {
            standard = probe;
        }
    }

    if (!standard || !daylight) {
        // No change of time this year (or a zone that stays on its summer offset): one bias only.
        facts.bias = BiasOf(*now);
        if (now->tm_zone != nullptr) facts.standardName = now->tm_zone;
        facts.state = TimeZoneState::NoDaylightSaving;
        return facts;
    }
    facts.bias = BiasOf(*standard);
    facts.standardBias = 0;
    facts.daylightBias = BiasOf(*daylight) - facts.bias;
    if (standard->tm_zone != nullptr) facts.standardName = standard->tm_zone;
    if (daylight->tm_zone != nullptr) facts.daylightName = daylight->tm_zone;
    facts.state = now->tm_isdst > 0 ? TimeZoneState::Daylight : TimeZoneState::Standard;
    return facts;
}

TimeZoneFacts QueryTimeZone() {
    return QueryTimeZone(std::time(nullptr));
}

std::int32_t BiasAtUniversal(std::time_t at) {
    tzset();
    const std::optional<std::tm> parts = LocalParts(at);
    return parts ? BiasOf(*parts) : 0;
}

std::int32_t BiasAtLocal(int year, int month, int day, int hour, int minute, int second) {
    tzset();
    std::tm wanted = CalendarParts(year, month, day, hour, minute, second);
    errno = 0;
    const std::time_t at = mktime(&wanted);
    if (at == static_cast<std::time_t>(-1) && errno != 0) return 0;
    // mktime normalised `wanted` to the local time it chose, with that time's offset.
    return BiasOf(wanted);
}

}  // namespace kw
