/*
 * Checks the cached locale facts and the locale-dependent time, duration, file-time and time-zone
 * conversions against fixed expectations, one locale or zone at a time. The parameterised suites
 * switch the user locale through an InLocale member, which reloads the cache before each test body
 * and restores it afterwards. The cache does not follow later changes by itself, so every locale
 * or zone change must be followed by a reload. File-time and UTC tests build universal moments,
 * set the zone with ScopedTimeZone and compare the split date as text. The WinNT override is
 * cleared after each FileTimes test.
 */
#include "locale/locale_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/routines.h"
#include "platform/automation/date_time.h"
#include "platform/automation/format.h"
#include "platform/automation/variant_array.h"
#include "platform/system/locale_facts.h"
#include "support/time_zone_guard.h"

namespace {

using testing_support::ScopedTimeZone;
using testing_support::UniversalTime;

// File time (100 ns since 1601-01-01 universal time) of a universal calendar moment.
std::int64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second,
                        std::int64_t hundredNanoseconds = 0) {
    std::tm parts = kw::CalendarParts(year, month, day, hour, minute, second);
    // timegm reads the parts as universal time, so the process time zone cannot shift the result.
    const std::int64_t unixSeconds = ::timegm(&parts);
    // 11644473600 seconds separate 1601-01-01 from 1970-01-01. Adding it and scaling by 10^7 gives
    // 100 ns ticks; for example, 1970-01-01 00:00:00 becomes 116444736000000000.
    return (unixSeconds + 11644473600LL) * 10'000'000LL + hundredNanoseconds;
}

kw::Date DateOf(int year, int month, int day, int hour, int minute, int second) {
    // The millisecond field is zero, so results built from these dates compare against ".000"
    // texts.
    return kw::MakeDate(kw::DateParts{year, month, day, hour, minute, second, 0});
}

std::string PartsText(const kw::DateParts& p) {
    char text[64];
    // The fields are zero-padded and fixed-width, so the result can be compared as a whole string
    // with the expected texts below.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second, p.millisecond);
    return text;
}

std::string DateText(kw::Date date) {
    return PartsText(kw::SplitDate(date));
}

// Switches the user's locale (and with it the cache) for one test.
class InLocale {
  public:
    // Reloading is what makes the new locale visible to the cache; without it the test would read
    // the previous locale's facts.
    explicit InLocale(const char* name) {
        kw::SetUserLocale(name);
        kor::KOR_LocaleReload();
    }
    ~InLocale() {
        // Resets and reloads again, so the next test does not inherit this locale's cache.
        kw::SetUserLocale("");
        kor::KOR_LocaleReload();
    }
    // A copy would run the destructor twice and reset the locale while the original is still in
    // use.
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;
};

struct LocaleCase {
    const char* name;
    std::int32_t localeId, primaryLanguage, subLanguage;
    bool clock24;
    const char* thousands;
    const char* decimal;
    std::int32_t firstDayOfWeek;
    const char* monday;
    const char* sunday;
    const char* afternoon;  // 14:05:09 as KOR_TimeText writes it
};

// Makes gtest print only the locale name for a failing parameter instead of the struct's raw
// bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

const LocaleCase kLocales[] = {
    {"en_US.UTF-8", 1033, 9, 1, false, ",", ".", 6, "Mon", "Sun", "02:05 PM"},
    {"de_DE.UTF-8", 1031, 7, 1, true, ".", ",", 0, "Mo", "So", "14:05"},
};

class LocaleSettings : public ::testing::TestWithParam<LocaleCase> {
  protected:
    // Member initialisers run before the test body, so the locale is already switched when each
    // TEST_P starts.
    InLocale locale_{GetParam().name};
};

TEST_P(LocaleSettings, CacheHoldsTheLocaleFacts) {
    const LocaleCase& c = GetParam();
    const kor::LocaleCache& cache = kor::KOR_Locale();
    EXPECT_EQ(cache.localeId, c.localeId);
    EXPECT_EQ(cache.primaryLanguage, c.primaryLanguage);
    EXPECT_EQ(cache.subLanguage, c.subLanguage);
    EXPECT_EQ(cache.clock24, c.clock24);
    EXPECT_EQ(cache.timeSeparator, ":");
    EXPECT_EQ(cache.thousandsSeparator, c.thousands);
    EXPECT_EQ(cache.decimalSeparator, c.decimal);
    EXPECT_EQ(cache.firstDayOfWeek, c.firstDayOfWeek);
    // The front and back of the list are compared with the Monday and Sunday names, so the list
    // must start on Monday and end on Sunday.
    EXPECT_EQ(cache.abbreviatedDayNames.front(), c.monday);
    EXPECT_EQ(cache.abbreviatedDayNames.back(), c.sunday);
    for (const std::string& day : cache.abbreviatedDayNames) {
        EXPECT_FALSE(day.empty());
        // A day name equal to its own NUL-trimmed form carries no trailing NUL bytes from the
        // platform buffer.
        EXPECT_EQ(day, kor::KOR_TrimNul(day));
        EXPECT_NE(day.front(), ' ');
        EXPECT_NE(day.back(), ' ');
    }
}

TEST_P(LocaleSettings, TimeTextFollowsTheClock) {
    const LocaleCase& c = GetParam();
    // The seconds are dropped. A 12-hour clock keeps the leading zero, giving "02:05 PM" rather
    // than "2:05 PM".
    EXPECT_EQ(kor::KOR_TimeText(DateOf(2023, 7, 15, 14, 5, 9)), c.afternoon);
    // Without an argument: the time now, in the same form.
    const std::string now = kor::KOR_TimeText();
    if (c.clock24) {
        EXPECT_THAT(now, ::testing::MatchesRegex("[0-9][0-9]:[0-9][0-9]"));
    } else {
        EXPECT_THAT(now, ::testing::MatchesRegex("[0-9][0-9]:[0-9][0-9] (AM|PM)"));
    }
}

TEST_P(LocaleSettings, DurationTexts) {
    // Durations are fractions of a day: one minute is 1/1440 and one second is 1/86400.
    constexpr double kMinute = 1.0 / 1440;
    constexpr double kSecond = 1.0 / 86400;
    struct {
        double days;
        const char* text;
    } const cases[] = {
        {1.5, "1:12:00:00"},
        {-30 * kMinute, "0:30:00"},
        {2 + 5.0 / 24, "2:05:00:00"},
        {-(2 + 5.0 / 24), "2:05:00:00"},
        {0, "0:00:00"},
        {1, "1:00:00:00"},
        {10.0 / 24, "10:00:00"},
        {1 - kSecond, "23:59:59"},
        {123 + kSecond, "123:00:00:01"},
        {59.6 * kSecond, "0:01:00"},
        // A hair below a whole day or two days still reads as the whole day.
        {2 - 1e-9, "2:00:00:00"},
        {1 - 1e-9, "1:00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& c : cases) {
        // Streaming the day count names the failing row, because the loop has no other trace.
        EXPECT_EQ(kor::KOR_DurationText(kw::Date{c.days}), c.text) << c.days;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleSettings, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<LocaleCase>& param) {
                             // gtest accepts only letters, digits and underscores in test names.
                             // The first five characters, such as "en_US", qualify, while ".UTF-8"
                             // would not.
                             return std::string(param.param.name).substr(0, 5);
                         });

// Times in locales whose time format writes a unit after each field (Chinese, Japanese,
// Korean) and in locales with a separator of their own: the separator is the locale's where it
// has one (the point of Finland), ":" where it has none, and never the unit of the hours.
struct SeparatorCase {
    const char* name;
    const char* separator;
    const char* hourUnit;
    const char* afternoon;  // KOR_TimeText of 14:05:09
    const char* longTime;   // 14:05:09 as "Long Time"
    const char* dayAndAHalf;  // KOR_DurationText of 1.5 days
    const char* halfMinute;   // KOR_DurationText of 30 seconds
};

void PrintTo(const SeparatorCase& c, std::ostream* os) { *os << c.name; }

// Only the Finnish row has a separator other than ':'. The CJK rows have an hour unit, but the
// expected texts still use ':'.
const SeparatorCase kSeparatorLocales[] = {
    {"ja_JP.UTF-8", ":", "時", "14:05", "14:05:09", "1:12:00:00", "0:00:30"},
    {"zh_CN.UTF-8", ":", "时", "14:05", "14:05:09", "1:12:00:00", "0:00:30"},
    {"zh_TW.UTF-8", ":", "時", "14:05", "14:05:09", "1:12:00:00", "0:00:30"},
    {"ko_KR.UTF-8", ":", "시", "14:05", "14:05:09", "1:12:00:00", "0:00:30"},
    {"en_US.UTF-8", ":", "", "02:05 PM", "02:05:09 PM", "1:12:00:00", "0:00:30"},
    {"de_DE.UTF-8", ":", "", "14:05", "14:05:09", "1:12:00:00", "0:00:30"},
    {"fr_FR.UTF-8", ":", "", "14:05", "14:05:09", "1:12:00:00", "0:00:30"},
    {"fi_FI.UTF-8", ".", "", "14.05", "14.05.09", "1.12.00.00", "0.00.30"},
};

class TimeSeparators : public ::testing::TestWithParam<SeparatorCase> {
  protected:
    InLocale locale_{GetParam().name};
};

TEST_P(TimeSeparators, TimesAndDurationsTakeTheLocalesSeparatorOrAColon) {
    const SeparatorCase& c = GetParam();
    EXPECT_EQ(kor::KOR_Locale().timeSeparator, c.separator);
    // The hour unit is read only to show that the locale has one; none of the expected texts
    // contain it.
    EXPECT_EQ(kw::UserLocale().hourUnit, c.hourUnit);
    const kw::Date afternoon = DateOf(2023, 7, 15, 14, 5, 9);
    EXPECT_EQ(kor::KOR_TimeText(afternoon), c.afternoon);
    // "Long Time" keeps the seconds that KOR_TimeText drops, so 14:05:09 appears in full.
    EXPECT_EQ(kw::Format(kw::Variant(afternoon), "Long Time"), c.longTime);
    EXPECT_EQ(kor::KOR_DurationText(kw::Date{1.5}), c.dayAndAHalf);
    EXPECT_EQ(kor::KOR_DurationText(kw::Date{30.0 / 86400}), c.halfMinute);
    // The general date keeps the locale's own date and the time as above.
    EXPECT_NE(kw::Format(kw::Variant(afternoon), "General Date").find(c.longTime),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Locales, TimeSeparators, ::testing::ValuesIn(kSeparatorLocales),
                         [](const ::testing::TestParamInfo<SeparatorCase>& param) {
                             return std::string(param.param.name).substr(0, 5);
                         });

class FileTimes : public ::testing::Test {
  protected:
    // std::nullopt lifts the forced answer set in RoundingToEvenSeconds, so later tests do not see
    // a forced platform.
    void TearDown() override { kor::KOR_SetWinNTOverride(std::nullopt); }
};

TEST_F(FileTimes, TurnedIntoLocalDates) {
    struct {
        const char* zone;
        std::int64_t fileTime;
        const char* local;
    } const cases[] = {
        {"UTC", FileTimeOf(2023, 7, 15, 10, 0, 1), "2023-07-15 10:00:01.000"},
        // Milliseconds are dropped.
        {"UTC", FileTimeOf(2023, 7, 15, 10, 0, 1, 9'990'000), "2023-07-15 10:00:01.000"},
        // Each file time keeps the offset its own day had.
        {"Europe/Berlin", FileTimeOf(2023, 7, 15, 10, 0, 0), "2023-07-15 12:00:00.000"},
        {"Europe/Berlin", FileTimeOf(2023, 1, 15, 10, 0, 0), "2023-01-15 11:00:00.000"},
        {"Europe/Berlin", FileTimeOf(2023, 12, 31, 23, 30, 0), "2024-01-01 00:30:00.000"},
        {"America/New_York", FileTimeOf(2024, 3, 1, 3, 0, 0), "2024-02-29 22:00:00.000"},
        {"UTC", FileTimeOf(1601, 1, 1, 0, 0, 1), "1601-01-01 00:00:01.000"},
        {"UTC", FileTimeOf(1899, 12, 29, 6, 0, 0), "1899-12-29 06:00:00.000"},
        {"UTC", FileTimeOf(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.local);
        // The guard is created inside the loop, so each case gets its own zone and the zone is
        // restored at the end of each iteration.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(DateText(kor::KOR_FILETIMEToDate(c.fileTime)), c.local);
    }
}

TEST_F(FileTimes, ValuesNoDateCanHoldGiveTheZeroDate) {
    ScopedTimeZone zone("UTC");
    for (const std::int64_t fileTime :
         {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
          FileTimeOf(10000, 1, 1, 0, 0, 0), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(kor::KOR_FILETIMEToDate(fileTime).value, 0.0) << fileTime;
        EXPECT_EQ(kor::KOR_FILETIMEToDate(fileTime, true).value, 0.0) << fileTime;
    }
}

// With true, the NT-family path drops anything under 1 ms and then rounds up to the next even
// second; the other path rounds down to an even second. For 3 s + 0.999 s, NT gives 4 and the
// others give 2. For 0 s + 9'999 ticks (under 1 ms), both give 0.
TEST_F(FileTimes, RoundingToEvenSeconds) {
    ScopedTimeZone zone("UTC");
    struct {
        int second;
        std::int64_t hundredNanoseconds;
        const char* ntFamily;
        const char* others;
    } const cases[] = {
        {1, 0, "2023-07-15 10:00:02.000", "2023-07-15 10:00:00.000"},
        {2, 0, "2023-07-15 10:00:02.000", "2023-07-15 10:00:02.000"},
        {0, 5'000'000, "2023-07-15 10:00:02.000", "2023-07-15 10:00:00.000"},  // 0.5 s
        {0, 10'000, "2023-07-15 10:00:02.000", "2023-07-15 10:00:00.000"},     // 1 ms
        {0, 9'999, "2023-07-15 10:00:00.000", "2023-07-15 10:00:00.000"},      // under 1 ms
        {3, 9'990'000, "2023-07-15 10:00:04.000", "2023-07-15 10:00:02.000"},
        {59, 0, "2023-07-15 10:01:00.000", "2023-07-15 10:00:58.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.second) + "s + " + std::to_string(c.hundredNanoseconds));
        const std::int64_t fileTime =
            FileTimeOf(2023, 7, 15, 10, 0, c.second, c.hundredNanoseconds);
        // The override is flipped inside each case so that the same file time is converted under
        // both platform answers.
        kor::KOR_SetWinNTOverride(true);
        EXPECT_EQ(DateText(kor::KOR_FILETIMEToDate(fileTime, true)), c.ntFamily);
        kor::KOR_SetWinNTOverride(false);
        EXPECT_EQ(DateText(kor::KOR_FILETIMEToDate(fileTime, true)), c.others);
    }
    // Rounding up may carry into the next day.
    kor::KOR_SetWinNTOverride(true);
    // 23:59:59 rounds up to 24:00, which carries into the next day, month and year.
    EXPECT_EQ(DateText(kor::KOR_FILETIMEToDate(FileTimeOf(2023, 12, 31, 23, 59, 59), true)),
              "2024-01-01 00:00:00.000");
}

TEST(LocalToUTC, AddsTheBiasOfThatLocalTime) {
    struct {
        const char* zone;
        kw::Date local;
        const char* universal;
    } const cases[] = {
        {"UTC", DateOf(2023, 7, 15, 12, 0, 0), "2023-07-15 12:00:00.000"},
        {"Europe/Berlin", DateOf(2023, 7, 15, 12, 0, 0), "2023-07-15 10:00:00.000"},
        {"Europe/Berlin", DateOf(2023, 1, 15, 12, 0, 0), "2023-01-15 11:00:00.000"},
        {"Europe/Berlin", DateOf(2023, 1, 1, 0, 30, 0), "2022-12-31 23:30:00.000"},
        {"America/New_York", DateOf(2023, 1, 15, 21, 0, 0), "2023-01-16 02:00:00.000"},
        {"Asia/Kolkata", DateOf(2023, 7, 15, 12, 0, 0), "2023-07-15 06:30:00.000"},
        // Before day 0 the automation date counts back; the moment still moves by the bias.
        {"America/New_York", DateOf(1899, 12, 29, 22, 0, 0), "1899-12-30 03:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + DateText(c.local));
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(DateText(kor::KOR_LocalToUTC(c.local)), c.universal);
        // The Variant overload must produce the same moment and come back typed as a Date.
        const kw::Variant converted = kor::KOR_LocalToUTC(kw::Variant(c.local));
        ASSERT_EQ(converted.type(), kw::VarType::Date);
        EXPECT_EQ(DateText(converted.rawDate()), c.universal);
    }
}

TEST(LocalToUTC, ValuesThatAreNoDateComeBackUnchanged) {
    ScopedTimeZone zone("Europe/Berlin");
    // Berlin is chosen so that every conversion below moves the time by a visible two hours.
    const double julyNoon = DateOf(2023, 7, 15, 12, 0, 0).value;

    // Numbers count as dates.
    const kw::Variant fromDouble = kor::KOR_LocalToUTC(kw::Variant(julyNoon));
    ASSERT_EQ(fromDouble.type(), kw::VarType::Date);
    EXPECT_EQ(DateText(fromDouble.rawDate()), "2023-07-15 10:00:00.000");
    // Day 45122 is read as midnight local on 2023-07-15, which gives 22:00 of the day before in
    // universal time.
    const kw::Variant fromLong = kor::KOR_LocalToUTC(kw::Variant(std::int32_t{45122}));
    ASSERT_EQ(fromLong.type(), kw::VarType::Date);
    EXPECT_EQ(DateText(fromLong.rawDate()), "2023-07-14 22:00:00.000");

    // Text that parses as a number is converted like the number itself.
    const kw::Variant fromText = kor::KOR_LocalToUTC(kw::Variant("45122"));
    ASSERT_EQ(fromText.type(), kw::VarType::Date);
    EXPECT_EQ(DateText(fromText.rawDate()), "2023-07-14 22:00:00.000");

    const kw::Variant unchanged[] = {
        kw::Variant("1e12"),
        kw::Variant(true),
        kw::Variant(),
        kw::Variant::Null(),
        kw::Variant("not a date"),
        kw::Variant(std::numeric_limits<double>::quiet_NaN()),
        kw::Variant(1e12),
        kw::Variant(kw::Date{std::numeric_limits<double>::infinity()}),
    };
    for (const kw::Variant& value : unchanged) {
        const kw::Variant result = kor::KOR_LocalToUTC(value);
        EXPECT_EQ(result.type(), value.type());
        if (value.type() == kw::VarType::String) {
            EXPECT_EQ(result.rawString(), value.rawString());
        }
        // NaN is skipped because it never compares equal to itself.
        if (value.type() == kw::VarType::Double && !std::isnan(value.rawDouble())) {
            EXPECT_EQ(result.rawDouble(), value.rawDouble());
        }
    }
}

// The bias is in minutes with universal = local + bias, so zones east of UTC are negative. Berlin
// in July is -120 with daylight saving and -60 without it.
TEST(TimeZoneBias, WithAndWithoutDaylightSaving) {
    struct {
        const char* zone;
        int year, month;
        std::int32_t withDaylight, baseOnly;
    } const cases[] = {
        {"Europe/Berlin", 2023, 7, -120, -60},
        {"Europe/Berlin", 2023, 1, -60, -60},
        {"UTC", 2023, 7, 0, 0},
        {"America/New_York", 2023, 7, 240, 300},
        {"America/New_York", 2023, 1, 300, 300},
        {"Australia/Sydney", 2023, 1, -660, -600},
        {"Asia/Kolkata", 2023, 7, -330, -330},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " month " + std::to_string(c.month));
        ScopedTimeZone zone(c.zone);
        // Reloading at a chosen universal moment picks which half of the year's offset the cache
        // reads. For example, Sydney in January is in summer time, giving -660 against a base of
        // -600.
        kor::KOR_LocaleReload(UniversalTime(c.year, c.month, 15));
        EXPECT_EQ(kor::KOR_TimeZoneBias(true), c.withDaylight);
        EXPECT_EQ(kor::KOR_TimeZoneBias(false), c.baseOnly);
        // The cache keeps the zone it read, whatever TZ says later.
        ScopedTimeZone other("Asia/Tokyo");
        EXPECT_EQ(kor::KOR_TimeZoneBias(true), c.withDaylight);
    }
    // Both zone guards have been restored by the end of the loop, so this reload gives later tests
    // a cache of the process's own zone.
    kor::KOR_LocaleReload();
}

}  // namespace
