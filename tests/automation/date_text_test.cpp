/*
 * Checks ReadDateText, which reads date and time text by the conventions of a locale given by
 * name. Each case builds LocaleFacts with ReadLocaleFacts, parses into a Date preset to an odd
 * value, and compares the SplitDate parts of the result with parts built by D or T. Rejected texts
 * only check the returned flag. Text without a date lands on 30 December 1899, day zero, and a
 * date without a year takes the current local year.
 */
#include "platform/automation/date_text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/automation/date_time.h"

namespace kw {
namespace {

// Current local year, expected for texts such as "3/5" that give no year.
int ThisYear() {
    const std::time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

struct Case {
    const char* locale;
    const char* text;
    bool ok;
    DateParts expected;  // checked when ok
};

// Date parts with the time defaulting to midnight; the last field, milliseconds, is always 0 here.
DateParts D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateParts{y, mo, d, h, mi, s, 0};
}
// Time-only parts fall on 30 December 1899, the day whose serial is 0.
DateParts T(int h, int mi, int s = 0) {
    return DateParts{1899, 12, 30, h, mi, s, 0};
}

TEST(DateText, ReadsDatesAndTimesInTheLocale) {
    const int year = ThisYear();
    // Two-digit years pivot: 24 and 29 become 2024 and 2029, while 30 becomes 1930. A date must
    // exist (29 February only in leap 2024, no 31 April), years stop at 9999, and text left after
    // a valid date makes the whole read fail.
    const Case cases[] = {
        // en_US: month/day/year, 12-hour clock
        {"en_US.UTF-8", "3/5/2024", true, D(2024, 3, 5)},
        {"en_US.UTF-8", " 03/05/2024 ", true, D(2024, 3, 5)},
        {"en_US.UTF-8", "3-5-2024", true, D(2024, 3, 5)},
        {"en_US.UTF-8", "3/5/24", true, D(2024, 3, 5)},
        {"en_US.UTF-8", "1/2/29", true, D(2029, 1, 2)},
        {"en_US.UTF-8", "1/2/30", true, D(1930, 1, 2)},
        {"en_US.UTF-8", "3/5", true, D(year, 3, 5)},
        {"en_US.UTF-8", "2024-03-05", true, D(2024, 3, 5)},
        {"en_US.UTF-8", "2024-03-05 14:05:09", true, D(2024, 3, 5, 14, 5, 9)},
        {"en_US.UTF-8", "3/5/2024 2:05 PM", true, D(2024, 3, 5, 14, 5)},
        {"en_US.UTF-8", "2:05 PM 3/5/2024", true, D(2024, 3, 5, 14, 5)},
        {"en_US.UTF-8", "Mar 5, 2024", true, D(2024, 3, 5)},
        {"en_US.UTF-8", "5 March 2024", true, D(2024, 3, 5)},
        {"en_US.UTF-8", "5-Mar-24", true, D(2024, 3, 5)},
        {"en_US.UTF-8", "2/29/2024", true, D(2024, 2, 29)},
        {"en_US.UTF-8", "10:30", true, T(10, 30)},
        {"en_US.UTF-8", "10:30:15", true, T(10, 30, 15)},
        {"en_US.UTF-8", "0:00:30", true, T(0, 0, 30)},
        {"en_US.UTF-8", "23:59:59", true, T(23, 59, 59)},
        {"en_US.UTF-8", "10:30 PM", true, T(22, 30)},
        {"en_US.UTF-8", "10:30pm", true, T(22, 30)},
        {"en_US.UTF-8", "12:15 AM", true, T(0, 15)},
        {"en_US.UTF-8", "12:15 PM", true, T(12, 15)},
        {"en_US.UTF-8", "3 PM", true, T(15, 0)},
        {"en_US.UTF-8", "3p", true, T(15, 0)},
        {"en_US.UTF-8", "13/5/2024", false, {}},
        {"en_US.UTF-8", "2/30/2024", false, {}},
        {"en_US.UTF-8", "2/29/2023", false, {}},
        {"en_US.UTF-8", "4/31/2024", false, {}},
        {"en_US.UTF-8", "0/5/2024", false, {}},
        {"en_US.UTF-8", "1/1/10000", false, {}},
        {"en_US.UTF-8", "1/1/99999", false, {}},
        {"en_US.UTF-8", "13:30 PM", false, {}},
        {"en_US.UTF-8", "24:00", false, {}},
        {"en_US.UTF-8", "10:60", false, {}},
        {"en_US.UTF-8", "10:30:60", false, {}},
        {"en_US.UTF-8", "10:30:15:01", false, {}},
        {"en_US.UTF-8", "5", false, {}},
        {"en_US.UTF-8", "PM", false, {}},
        {"en_US.UTF-8", "", false, {}},
        {"en_US.UTF-8", "   ", false, {}},
        {"en_US.UTF-8", "abc", false, {}},
        {"en_US.UTF-8", "3/5/2024/1", false, {}},
        {"en_US.UTF-8", "3/5/2024 xyz", false, {}},
        {"en_US.UTF-8", "3//5", false, {}},
        {"en_US.UTF-8", "3/5 10:00 2024", false, {}},
        {"en_US.UTF-8", "1234567890:00", false, {}},
        // de_DE: day.month.year, 24-hour clock
        {"de_DE.UTF-8", "05.03.2024", true, D(2024, 3, 5)},
        {"de_DE.UTF-8", "5.3.2024 14:05", true, D(2024, 3, 5, 14, 5)},
        {"de_DE.UTF-8", "5. 3. 2024", true, D(2024, 3, 5)},
        {"de_DE.UTF-8", "3/5/2024", true, D(2024, 5, 3)},
        {"de_DE.UTF-8", "5. Mär 2024", true, D(2024, 3, 5)},
        {"de_DE.UTF-8", "5. März 2024", true, D(2024, 3, 5)},
        {"de_DE.UTF-8", "14:05", true, T(14, 5)},
        {"de_DE.UTF-8", "2 PM", true, T(14, 0)},
        {"de_DE.UTF-8", "31.4.2024", false, {}},
        // fi_FI: "." separates both the date's and the time's parts
        {"fi_FI.UTF-8", "5.3.2024 14.05", true, D(2024, 3, 5, 14, 5)},
        {"fi_FI.UTF-8", "14:05", true, T(14, 5)},
        // sv_SE: year-month-day
        {"sv_SE.UTF-8", "24-03-05", true, D(2024, 3, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " [" + c.text + "]");
        const LocaleFacts facts = ReadLocaleFacts(c.locale);
        // Preset to an odd value, so a success that never wrote the value would fail the
        // comparison.
        Date value{-12345};
        const bool ok = ReadDateText(c.text, value, facts);
        EXPECT_EQ(ok, c.ok);
        // Parts are compared only when both sides expect success, since the failing cases carry
        // empty parts.
        if (ok && c.ok) {
            EXPECT_EQ(SplitDate(value), c.expected);
        }
    }
}

TEST(DateText, TimeAloneIsDayZero) {
    Date value;
    ASSERT_TRUE(ReadDateText("6:00", value, ReadLocaleFacts("en_US.UTF-8")));
    // Six hours is a quarter of a day: 6 / 24 = 0.25.
    EXPECT_DOUBLE_EQ(value.value, 0.25);
}

}  // namespace
}  // namespace kw
