/*
 * Tests the Date value as a count of days from 30 December 1899, with the time of day as its
 * fraction. The builders DateSerial, TimeSerial and MakeDate, the reverse SplitDate, and the
 * conversions to and from milliseconds and time_t are checked against fixed serials and against
 * each other. Months, days and hours out of range run over into the neighbouring unit, while
 * results outside the years 100 to 9999 raise errors. Weekday and local time depend on the locale
 * and TZ, which guards set for a scope.
 */
#include "platform/automation/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "automation/error_of.h"
#include "automation/locale_guard.h"
#include "platform/automation/error.h"

namespace kw {
namespace {

using test::ErrorOf;

TEST(DateTime, DateSerialCountsFromThirtiethDecember1899) {
    struct Case {
        int y, m, d;
        double expected;
    };
    // 1 March 1900 is 61: 1 January is 2, January adds 31 and February adds 28, since 1900 is no
    // leap year.
    const Case cases[] = {
        {1899, 12, 30, 0},
        {1899, 12, 31, 1},
        {1900, 1, 1, 2},
        {1900, 3, 1, 61},
        {2000, 1, 1, 36526},
        {2024, 3, 5, 45356},
        {1899, 12, 29, -1},
        {100, 1, 1, -657434},
        {9999, 12, 31, 2958465},
        // running over
        {2024, 14, 1, 45689},   // 1 February 2025
        {2024, 3, 0, 45351},    // 29 February 2024
        {2024, 0, 1, 45261},    // 1 December 2023
        {2024, 1, 367, 45658},  // 1 January 2025 (2024 has 366 days)
        // two-digit years
        {24, 3, 5, 45356},
        {29, 1, 1, 47119},
        {30, 1, 1, 10959},
        {99, 12, 31, 36525},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        EXPECT_EQ(DateSerial(c.y, c.m, c.d).value, c.expected);
    }
    // Year 10000 fails, and so does any run-over past 31 December 9999 or before 1 January 100.
    EXPECT_EQ(ErrorOf([] { (void)DateSerial(10000, 1, 1); }), err::InvalidProcedureCall);
    EXPECT_EQ(ErrorOf([] { (void)DateSerial(9999, 12, 32); }), err::InvalidProcedureCall);
    EXPECT_EQ(ErrorOf([] { (void)DateSerial(100, 1, 0); }), err::InvalidProcedureCall);
}

TEST(DateTime, NegativeDatesAddTheirFractionAsTimeOfDay) {
    struct Case {
        double value;
        DateParts parts;
    };
    // The fraction always counts forward as time of day: -1.25 is day -1, 29 December, plus 0.25,
    // which is 06:00 rather than 18:00 of the day before.
    const Case cases[] = {
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {-2.5, {1899, 12, 28, 12, 0, 0, 0}},
        {2.75, {1900, 1, 1, 18, 0, 0, 0}},
        {0.5, {1899, 12, 30, 12, 0, 0, 0}},
        {45356.0 + 0.5 / 86400, {2024, 3, 5, 0, 0, 0, 500}},
    };
    // The last case adds half a second, 0.5 / 86400 of a day, which splits into 500 milliseconds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SplitDate(Date{c.value}), c.parts);
        EXPECT_NEAR(MakeDate(c.parts).value, c.value, 1e-9);
        // Round trips through MakeDate and through milliseconds must come back within 1e-9 days.
        EXPECT_NEAR(FromMilliseconds(ToMilliseconds(Date{c.value})).value, c.value, 1e-9);
    }
    // Rounding to the second carries into the next day.
    EXPECT_EQ(SplitDate(Date{0.99999999}, true), (DateParts{1899, 12, 31, 0, 0, 0, 0}));
    // 3e6 lies past 2958465, the serial of 31 December 9999; NaN is refused the same way.
    EXPECT_EQ(ErrorOf([] { (void)SplitDate(Date{3e6}); }), err::Overflow);
    EXPECT_EQ(ErrorOf([] { (void)SplitDate(Date{NAN}); }), err::Overflow);
    // MakeDate does not run over the way DateSerial does, so 29 February 2023 is an error.
    EXPECT_EQ(ErrorOf([] {
                  (void)MakeDate(DateParts{2023, 2, 29, 0, 0, 0, 0});
              }),
              err::InvalidProcedureCall);
}

TEST(DateTime, TimeSerialRunsOverAndCombines) {
    EXPECT_DOUBLE_EQ(TimeSerial(6, 0, 0).value, 0.25);
    EXPECT_DOUBLE_EQ(TimeSerial(0, 90, 0).value, 1.5 / 24);
    // 25 hours runs over into 01:00 of day 1; -1 hour reads as 23:00 of the day before.
    EXPECT_EQ(SplitDate(TimeSerial(25, 0, 0)), (DateParts{1899, 12, 31, 1, 0, 0, 0}));
    EXPECT_EQ(SplitDate(TimeSerial(-1, 0, 0)), (DateParts{1899, 12, 29, 23, 0, 0, 0}));
    // Day -2 combined with 0.25 gives -2.25, because the time is added after the sign; DateOnly
    // and TimeOnly split it back.
    const Date combined = CombineDateTime(DateSerial(1899, 12, 28), TimeSerial(6, 0, 0));
    EXPECT_DOUBLE_EQ(combined.value, -2.25);
    EXPECT_DOUBLE_EQ(DateOnly(combined).value, -2.0);
    EXPECT_DOUBLE_EQ(TimeOnly(combined).value, 0.25);
    EXPECT_DOUBLE_EQ(TimeOnly(Date{45356.75}).value, 0.75);
}

TEST(DateTime, Weekday) {
    const Date tuesday = DateSerial(2024, 3, 5);
    EXPECT_EQ(Weekday(tuesday), 3);     // Sunday = 1
    EXPECT_EQ(Weekday(tuesday, 2), 2);  // Monday = 1
    EXPECT_EQ(Weekday(Date{0}), 7);     // 30 December 1899 was a Saturday
    // -1.5 is 29 December, a Friday; the fraction does not change the day.
    EXPECT_EQ(Weekday(Date{-1.5}), 6);
    {
        test::LocaleGuard locale("de_DE.UTF-8");  // weeks start on Monday
        // A first day of 0 takes the start of the week from the locale.
        EXPECT_EQ(Weekday(tuesday, 0), 2);
    }
    {
        test::LocaleGuard locale("en_US.UTF-8");  // weeks start on Sunday
        EXPECT_EQ(Weekday(tuesday, 0), 3);
    }
}

TEST(DateTime, SystemTimeInLocalAndUniversalTime) {
    test::EnvGuard tz("TZ", "Europe/Berlin");
    // True asks for universal time; without it the same instant is 01:00 in Berlin.
    EXPECT_EQ(FromTimeT(0, true), DateSerial(1970, 1, 1));
    EXPECT_EQ(SplitDate(FromTimeT(0)), (DateParts{1970, 1, 1, 1, 0, 0, 0}));
    // 1 July 2024 12:00 UTC is 14:00 in Berlin (daylight saving time).
    const std::time_t july = 1719835200;
    EXPECT_EQ(SplitDate(FromTimeT(july)), (DateParts{2024, 7, 1, 14, 0, 0, 0}));
    EXPECT_EQ(ToTimeT(FromTimeT(july)), july);
    EXPECT_EQ(ToTimeT(FromTimeT(july, true), true), july);
    // One day after the epoch in universal time is 86400 seconds.
    EXPECT_EQ(ToTimeT(DateSerial(1970, 1, 2), true), 86400);

    const Date before = FromTimeT(std::time(nullptr));
    const Date now = Now();
    // The added second covers the fraction of a second that Now may carry past the whole-second
    // time().
    const Date after = FromTimeT(std::time(nullptr) + 1);
    EXPECT_LE(before.value, now.value);
    EXPECT_LE(now.value, after.value);
}

}  // namespace
}  // namespace kw
