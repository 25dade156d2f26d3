// Durations typed as hours and minutes: the texts the Scheduler tab accepts for the missed-jobs
// limit, read and written with ":" and with the "." of a Finnish locale.
#include <gtest/gtest.h>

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
    // What is written reads back as the same duration.
    for (std::int32_t minutes : {0, 1, 59, 60, 61, 1439, 100000}) {
        EXPECT_EQ(TextToMinutes(MinutesToText(minutes, fi), fi), minutes);
        EXPECT_EQ(TextToMinutes(MinutesToText(minutes, us), us), minutes);
    }
}

}  // namespace
}  // namespace kor
