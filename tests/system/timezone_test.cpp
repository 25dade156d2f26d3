/*
 * Checks kw::QueryTimeZone, BiasAtUniversal and BiasAtLocal for named zones, each set through TZ
 * only for the span of its check. Biases are in minutes and positive west of Greenwich: New York
 * is 300 and Berlin -60. The standard bias is expected to be 0, and the daylight bias is the extra
 * shift while summer time holds, so the bias plus the part in effect gives the offset at that
 * moment. Moments are built in universal time, at noon by default, so results do not depend on the
 * machine's own zone.
 */
#include "platform/system/timezone.h"

#include <gtest/gtest.h>

#include "support/time_zone_guard.h"

namespace {

using kw::TimeZoneState;
using testing_support::ScopedTimeZone;
using testing_support::UniversalTime;

// bias is the zone's standard offset in minutes. daylightBias is what summer time adds, 0 for
// zones without summer time, whose daylight name is then empty.
struct ZoneCase {
    const char* zone;
    int year, month, day;
    std::int32_t bias;
    std::int32_t daylightBias;
    TimeZoneState state;
    const char* standardName;
    const char* daylightName;
};

// Both hemispheres, zones east and west of Greenwich, half-hour offsets and zones without summer
// time, each asked about on a fixed day.
const ZoneCase kZones[] = {
    {"Europe/Berlin", 2023, 7, 15, -60, -60, TimeZoneState::Daylight, "CET", "CEST"},
    {"Europe/Berlin", 2023, 1, 15, -60, -60, TimeZoneState::Standard, "CET", "CEST"},
    {"UTC", 2023, 7, 15, 0, 0, TimeZoneState::NoDaylightSaving, "UTC", ""},
    {"America/New_York", 2024, 7, 1, 300, -60, TimeZoneState::Daylight, "EST", "EDT"},
    {"America/New_York", 2024, 12, 1, 300, -60, TimeZoneState::Standard, "EST", "EDT"},
    {"Australia/Sydney", 2023, 1, 15, -600, -60, TimeZoneState::Daylight, "AEST", "AEDT"},
    {"Australia/Sydney", 2023, 7, 15, -600, -60, TimeZoneState::Standard, "AEST", "AEDT"},
    {"Asia/Kolkata", 2023, 7, 15, -330, 0, TimeZoneState::NoDaylightSaving, "IST", ""},
    {"America/Phoenix", 2023, 7, 15, 420, 0, TimeZoneState::NoDaylightSaving, "MST", ""},
};

TEST(TimeZone, FactsOfZonesOnFixedDays) {
    for (const ZoneCase& c : kZones) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month));
        // The guard sets TZ and calls tzset, and puts the previous zone back when the loop body
        // ends.
        ScopedTimeZone zone(c.zone);
        const std::time_t at = UniversalTime(c.year, c.month, c.day);
        const kw::TimeZoneFacts facts = kw::QueryTimeZone(at);
        EXPECT_EQ(facts.bias, c.bias);
        EXPECT_EQ(facts.standardBias, 0);
        EXPECT_EQ(facts.daylightBias, c.daylightBias);
        EXPECT_EQ(facts.state, c.state);
        EXPECT_EQ(facts.standardName, c.standardName);
        EXPECT_EQ(facts.daylightName, c.daylightName);

        // The facts add up to the zone's offset at that moment.
        const std::int32_t inEffect =
            facts.state == TimeZoneState::Daylight ? facts.daylightBias : facts.standardBias;
        EXPECT_EQ(facts.bias + inEffect, kw::BiasAtUniversal(at));
    }
}

TEST(TimeZone, BiasAtUniversalFollowsTheChangeOfTime) {
    ScopedTimeZone zone("Europe/Berlin");
    // Summer time began on 26 March 2023 at 01:00 universal time.
    EXPECT_EQ(kw::BiasAtUniversal(UniversalTime(2023, 3, 26, 0, 59)), -60);
    // At 00:59 universal time the offset is still -60; one minute later it is -120.
    EXPECT_EQ(kw::BiasAtUniversal(UniversalTime(2023, 3, 26, 1, 0)), -120);
}

TEST(TimeZone, BiasAtLocalTime) {
    ScopedTimeZone zone("Europe/Berlin");
    struct {
        int month, day, hour;
        std::int32_t bias;
    } const cases[] = {
        {1, 15, 12, -60}, {7, 15, 12, -120}, {3, 26, 1, -60},  // the last hour of winter time
        {3, 26, 4, -120},                                      // the first hours of summer time
        {10, 29, 4, -60},                                      // after the change back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
        EXPECT_EQ(kw::BiasAtLocal(2023, c.month, c.day, c.hour, 0, 0), c.bias);
    }
}

// The same July moment must give -60 under Berlin and then 300 under New York, so QueryTimeZone
// must read the zone as currently set, not a value cached earlier.
TEST(TimeZone, ChangedZoneIsSeenAtOnce) {
    const std::time_t at = UniversalTime(2023, 7, 15);
    {
        ScopedTimeZone zone("Europe/Berlin");
        EXPECT_EQ(kw::QueryTimeZone(at).bias, -60);
    }
    {
        ScopedTimeZone zone("America/New_York");
        EXPECT_EQ(kw::QueryTimeZone(at).bias, 300);
    }
}

}  // namespace
