// Durations typed as hours and minutes: the texts the Scheduler tab accepts for the missed-jobs
// limit, read and written with ":" and with the "." of a Finnish locale.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "component/time_text.h"
#include "platform/automation/error.h"
#include "platform/system/locale_facts.h"

namespace kor {
namespace {

struct MinutesCase {
    const char* locale;
    const char* text;
    std::int32_t minutes;
    std::int32_t hoursPart;
    std::int32_t minutesPart;
};

TEST(TextToMinutes, ReadsHoursAndMinutesInTheLocale) {
    const MinutesCase cases[] = {
        {"en_US.UTF-8", "1:30", 90, 1, 30},   {"en_US.UTF-8", "90", 90, 1, 30},
        {"en_US.UTF-8", ":45", 45, 0, 45},    {"en_US.UTF-8", "2:", 120, 2, 0},
        {"en_US.UTF-8", "0:75", 75, 1, 15},   {"en_US.UTF-8", "1:75", -1, 0, -1},
        {"en_US.UTF-8", "abc", -1, 0, -1},    {"en_US.UTF-8", "", 0, 0, 0},
        {"en_US.UTF-8", "1:05 ", 65, 1, 5},  {"en_US.UTF-8", " 1:05", -1, 0, -1},  {"en_US.UTF-8", "10:00", 600, 10, 0},
        {"en_US.UTF-8", "1.30", 1, 0, 1},   {"en_US.UTF-8", "a:30", -1, 0, -1},
        {"en_US.UTF-8", "1:3x", -1, 0, -1},   {"en_US.UTF-8", "-5", -1, 0, -1},
        {"fi_FI.UTF-8", "1.30", 90, 1, 30},   {"fi_FI.UTF-8", "90", 90, 1, 30},
        {"fi_FI.UTF-8", ".45", 45, 0, 45},    {"fi_FI.UTF-8", "1.75", -1, 0, -1},
        {"fi_FI.UTF-8", "1:30", -1, 0, -1},   {"fi_FI.UTF-8", "2.", 120, 2, 0},
        // Locales whose time format writes units after the fields: ":" as written now, and the
        // unit of the hours as older versions wrote it.
        {"ja_JP.UTF-8", "1:30", 90, 1, 30},   {"ja_JP.UTF-8", "1時30", 90, 1, 30},
        {"zh_CN.UTF-8", "1时30", 90, 1, 30},   {"ko_KR.UTF-8", "1시30", 90, 1, 30},
        {"ko_KR.UTF-8", "10:00", 600, 10, 0}, {"ja_JP.UTF-8", "1分30", -1, 0, -1},
    };
    for (const MinutesCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        const kw::LocaleFacts facts = kw::ReadLocaleFacts(c.locale);
        std::int32_t hours = 99;
        std::int32_t minutes = 99;
        EXPECT_EQ(TextToMinutes(c.text, facts, &hours, &minutes), c.minutes);
        EXPECT_EQ(hours, c.hoursPart);
        EXPECT_EQ(minutes, c.minutesPart);
    }
}

TEST(TextToMinutes, ANumberTooLargeRaisesOverflow) {
    const kw::LocaleFacts facts = kw::ReadLocaleFacts("en_US.UTF-8");
    try {
        TextToMinutes("40000000:00", facts);
        FAIL() << "no overflow";
    } catch (const kw::AutomationError& e) {
        EXPECT_EQ(e.number(), kw::err::Overflow);
    }
    EXPECT_THROW(TextToMinutes("99999999999", facts), kw::AutomationError);
}

TEST(MinutesToText, WritesHoursSeparatorAndTwoDigitMinutes) {
    const kw::LocaleFacts us = kw::ReadLocaleFacts("en_US.UTF-8");
    const kw::LocaleFacts fi = kw::ReadLocaleFacts("fi_FI.UTF-8");
    EXPECT_EQ(MinutesToText(90, us), "1:30");
    EXPECT_EQ(MinutesToText(5, us), "0:05");
    EXPECT_EQ(MinutesToText(600, us), "10:00");
    EXPECT_EQ(MinutesToText(0, us), "0:00");
    EXPECT_EQ(MinutesToText(90, fi), "1.30");
    for (const char* locale : {"ja_JP.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ko_KR.UTF-8"}) {
        EXPECT_EQ(MinutesToText(90, kw::ReadLocaleFacts(locale)), "1:30") << locale;
    }
    // What is written reads back as the same duration.
    for (std::int32_t minutes : {0, 1, 59, 60, 61, 1439, 100000}) {
        EXPECT_EQ(TextToMinutes(MinutesToText(minutes, fi), fi), minutes);
        EXPECT_EQ(TextToMinutes(MinutesToText(minutes, us), us), minutes);
    }
}

// A time of day as the window writes it now and as older versions wrote it in locales whose time
// format writes units after the fields ("21時30"): both read back as the same time.
TEST(ReadTimeOfDay, TheUnitOfTheHoursStillReadsAsTheSeparator) {
    struct Case {
        const char* locale;
        const char* text;
        int minutes;  // after midnight; -1: no time of day
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "21:30", 21 * 60 + 30}, {"ja_JP.UTF-8", "21時30", 21 * 60 + 30},
        {"zh_TW.UTF-8", "07時05", 7 * 60 + 5},  {"zh_CN.UTF-8", "07时05", 7 * 60 + 5},
        {"ko_KR.UTF-8", "21시30", 21 * 60 + 30}, {"ja_JP.UTF-8", "21分30", -1},
        {"en_US.UTF-8", "21時30", -1},           {"fi_FI.UTF-8", "21.30", 21 * 60 + 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        const std::optional<kw::Date> time = ReadTimeOfDay(c.text, kw::ReadLocaleFacts(c.locale));
        ASSERT_EQ(time.has_value(), c.minutes >= 0);
        if (time) {
            EXPECT_EQ(static_cast<int>(std::lround(time->value * 1440)), c.minutes);
        }
    }
}

}  // namespace
}  // namespace kor
