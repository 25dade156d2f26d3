/*
 * Checks Format, which writes a Variant through a runtime-style pattern using one locale's facts.
 * The cases cover named date and time formats, date tokens, number placeholders with sections,
 * scaling and exponents, named number formats, values that do not fit the pattern, and the default
 * that reads the process user locale. Each table row is read with ReadLocaleFacts for its own
 * locale and compared by RunCases, so adding a case only needs another row.
 */
#include "platform/automation/format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/automation/date_time.h"
#include "platform/automation/error.h"

namespace kw {
namespace {

struct Case {
    const char* locale;
    Variant value;
    const char* pattern;
    const char* expected;
};

// 5 March 2024, 14:05:09 (a Tuesday)
Date Afternoon() {
    return CombineDateTime(DateSerial(2024, 3, 5), TimeSerial(14, 5, 9));
}
Date Morning() {
    return CombineDateTime(DateSerial(2024, 3, 5), TimeSerial(9, 7, 3));
}
// Gives a date whose day part is 0 and whose time is s seconds, as a fraction of the 86400 seconds
// in a day.
Date Seconds(int s) {
    return Date{s / 86400.0};
}

void RunCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        // The trace names the locale, pattern and expected text, because many rows share one test
        // and a failure must say which row broke.
        SCOPED_TRACE(std::string(c->locale) + " pattern [" + c->pattern + "] expected [" +
                     c->expected + "]");
        const LocaleFacts facts = ReadLocaleFacts(c->locale);
        EXPECT_EQ(Format(c->value, c->pattern, facts), c->expected);
    }
}

TEST(Format, DateAndTimePatterns) {
    // "ddd w q y" gives "Tue 3 1 65": the weekday counted from Sunday as 1, the first quarter, and
    // day 65 of the leap year (31 + 29 + 5). Seconds(30) with "Mmm-d-yy" gives Dec-30-99, so day 0
    // is 30 December 1899. Date{-1.25} gives 1899-12-29 06:00, because the day part counts back
    // one day while the fraction 0.25 is still read forward as six hours.
    const Case cases[] = {
        {"en_US.UTF-8", Variant(Afternoon()), "Short Time", "14:05"},
        {"en_US.UTF-8", Variant(Afternoon()), "Medium Time", "02:05 PM"},
        {"en_US.UTF-8", Variant(Morning()), "Medium Time", "09:07 AM"},
        {"en_US.UTF-8", Variant(Afternoon()), "Long Time", "02:05:09 PM"},
        {"en_US.UTF-8", Variant(Afternoon()), "short date", "03/05/2024"},
        {"en_US.UTF-8", Variant(Afternoon()), "General Date", "03/05/2024 02:05:09 PM"},
        {"en_US.UTF-8", Variant(DateSerial(2024, 3, 5)), "General Date", "03/05/2024"},
        {"en_US.UTF-8", Variant(Date{0.5}), "General Date", "12:00:00 PM"},
        // Day 0 is the time alone, also at midnight (the default "DefaultTime").
        {"en_US.UTF-8", Variant(Date{0.0}), "General Date", "12:00:00 AM"},
        {"en_US.UTF-8", Variant(Date{0.0}), "", "12:00:00 AM"},
        {"de_DE.UTF-8", Variant(Date{0.0}), "General Date", "00:00:00"},
        {"en_US.UTF-8", Variant(Afternoon()), "h:nn:ss", "14:05:09"},
        {"en_US.UTF-8", Variant(Morning()), "h:nn:ss", "9:07:03"},
        {"en_US.UTF-8", Variant(Morning()), "hh:nn", "09:07"},
        {"en_US.UTF-8", Variant(Morning()), "hh:nn:ss", "09:07:03"},
        {"en_US.UTF-8", Variant(Morning()), "Hh:Nn:Ss", "09:07:03"},
        {"en_US.UTF-8", Variant(Afternoon()), "yyyy-mm-dd", "2024-03-05"},
        {"en_US.UTF-8", Variant(Afternoon()), "yyyy", "2024"},
        {"en_US.UTF-8", Variant(Afternoon()), "mm", "03"},
        {"en_US.UTF-8", Variant(Afternoon()), "dd", "05"},
        {"en_US.UTF-8", Variant(Afternoon()), "Mmm-d-yy h:mm AMPM", "Mar-5-24 2:05 PM"},
        {"en_US.UTF-8", Variant(Seconds(30)), "Mmm-d-yy h:mm AMPM", "Dec-30-99 12:00 AM"},
        {"en_US.UTF-8", Variant(Afternoon()), "h:mm:ss am/pm", "2:05:09 pm"},
        {"en_US.UTF-8", Variant(Afternoon()), "h A/P", "2 P"},
        {"en_US.UTF-8", Variant(Afternoon()), "dddd, mmmm d", "Tuesday, March 5"},
        {"en_US.UTF-8", Variant(Afternoon()), "ddd w q y", "Tue 3 1 65"},
        {"en_US.UTF-8", Variant(Afternoon()), "\"at\" h \\h", "at 14 h"},
        {"en_US.UTF-8", Variant(Afternoon()), "ttttt", "02:05:09 PM"},
        // Elapsed times: the time of day part, rounded to the second
        {"en_US.UTF-8", Variant(Date{1.5}), "h:nn:ss", "12:00:00"},
        {"en_US.UTF-8", Variant(Seconds(30)), "h:nn:ss", "0:00:30"},
        {"en_US.UTF-8", Variant(Date{5.0 / 24}), ":hh:nn:ss", ":05:00:00"},
        {"en_US.UTF-8", Variant(Date{0.49999}), "h:nn:ss", "11:59:59"},
        {"en_US.UTF-8", Variant(Date{0.99999999}), "h:nn:ss", "0:00:00"},
        {"en_US.UTF-8", Variant(1.25), "h:nn", "6:00"},
        {"en_US.UTF-8", Variant(Date{-1.25}), "yyyy-mm-dd hh:nn", "1899-12-29 06:00"},
        {"en_US.UTF-8", Variant("3/5/2024 14:05"), "yyyy-mm-dd hh:nn", "2024-03-05 14:05"},
        {"de_DE.UTF-8", Variant(Afternoon()), "Short Time", "14:05"},
        {"de_DE.UTF-8", Variant(Afternoon()), "Medium Time", "14:05"},
        {"de_DE.UTF-8", Variant(Afternoon()), "Long Time", "14:05:09"},
        {"de_DE.UTF-8", Variant(Afternoon()), "Short Date", "05.03.2024"},
        {"de_DE.UTF-8", Variant(Afternoon()), "General Date", "05.03.2024 14:05:09"},
        {"de_DE.UTF-8", Variant(Afternoon()), "h:nn:ss", "14:05:09"},
        {"de_DE.UTF-8", Variant(Afternoon()), "yyyy-mm-dd", "2024-03-05"},
        {"de_DE.UTF-8", Variant(Afternoon()), "dd/mm/yyyy", "05.03.2024"},
        {"de_DE.UTF-8", Variant(Afternoon()), "Mmm-d-yy h:mm AMPM", "Mär-5-24 14:05"},
        {"de_DE.UTF-8", Variant(Afternoon()), "dddd", "Dienstag"},
        {"fi_FI.UTF-8", Variant(Afternoon()), "General Date", "05.03.2024 14.05.09"},
    };
    // "h:nn:ss" drops the day part, so Date{1.5} writes 12:00:00 rather than 36 hours.
    // Date{0.99999999} is 86399.9991 seconds, which rounds to a whole day and wraps to 0:00:00. A
    // double such as 1.25 is taken as a date, and a text is first read as a date in the row's
    // locale. In de_DE the "/" of "dd/mm/yyyy" writes the locale's date separator.
    RunCases(std::begin(cases), std::end(cases));
}

TEST(Format, NumberPatterns) {
    // "0" rounds halves away from zero, 2.5 to 3 and -2.5 to -3, and a value that rounds to zero
    // loses its sign, so -0.0004 gives "0.000". A trailing comma divides by a thousand, so 1234567
    // with "#,##0," is 1234.567 rounded to 1,235, and "%" multiplies by 100. "#" writes nothing
    // for zero, so 0 with "#,###KB" is just "KB". A second section formats negatives without the
    // minus sign, and a third formats zero.
    const Case cases[] = {
        {"en_US.UTF-8", Variant(1234.5678), "0", "1235"},
        {"en_US.UTF-8", Variant(2.5), "0", "3"},
        {"en_US.UTF-8", Variant(-2.5), "0", "-3"},
        {"en_US.UTF-8", Variant(5), "00", "05"},
        {"en_US.UTF-8", Variant(123), "00", "123"},
        {"en_US.UTF-8", Variant(2.5), "0.000", "2.500"},
        {"en_US.UTF-8", Variant(0.0625), "#0.000", "0.063"},
        {"en_US.UTF-8", Variant(1.0005), "0.000", "1.001"},
        {"en_US.UTF-8", Variant(0.25), "#.00", ".25"},
        {"en_US.UTF-8", Variant(-0.0004), "0.000", "0.000"},
        {"en_US.UTF-8", Variant(1234567), "#,##0", "1,234,567"},
        {"en_US.UTF-8", Variant(999), "#,##0", "999"},
        {"en_US.UTF-8", Variant(0), "#,##0", "0"},
        {"en_US.UTF-8", Variant(-1234), "#,##0", "-1,234"},
        {"en_US.UTF-8", Variant(1234), "#,##0 ", "1,234 "},
        {"en_US.UTF-8", Variant(1536), "#,###KB", "1,536KB"},
        {"en_US.UTF-8", Variant(12), "#,###KB", "12KB"},
        {"en_US.UTF-8", Variant(0), "#,###KB", "KB"},
        {"en_US.UTF-8", Variant(12.345), " 000.00", " 012.35"},
        {"en_US.UTF-8", Variant(1234.5), " 000.00", " 1234.50"},
        {"en_US.UTF-8", Variant(1234567), "#,##0,", "1,235"},
        {"en_US.UTF-8", Variant(0.256), "0.0%", "25.6%"},
        {"en_US.UTF-8", Variant(-5), "0;(0)", "(5)"},
        {"en_US.UTF-8", Variant(0), "0;(0);\"none\"", "none"},
        {"en_US.UTF-8", Variant(5), "$0.00", "$5.00"},
        {"en_US.UTF-8", Variant(-5), "$0.00", "-$5.00"},
        {"en_US.UTF-8", Variant(5), "0\" items\"", "5 items"},
        {"en_US.UTF-8", Variant(5551234), "000-0000", "555-1234"},
        {"en_US.UTF-8", Variant(12345.678), "0.00E+00", "1.23E+04"},
        {"en_US.UTF-8", Variant(0.00012), "0.0E-00", "1.2E-04"},
        {"en_US.UTF-8", Variant(2), "0", "2"},
        {"en_US.UTF-8", Variant(true), "0", "-1"},
        {"en_US.UTF-8", Variant(Currency{12345}), "0.00", "1.23"},
        {"en_US.UTF-8", Variant("1,234.5"), "#,##0.00", "1,234.50"},
        {"en_US.UTF-8", Variant(DateSerial(2000, 1, 1)), "0", "36526"},
        {"en_US.UTF-8", Variant(1e20), "0", "100000000000000000000"},
        {"de_DE.UTF-8", Variant(1234567.891), "#,##0.000", "1.234.567,891"},
        {"de_DE.UTF-8", Variant(2.5), "0.000", "2,500"},
        {"de_DE.UTF-8", Variant(1536), "#,###KB", "1.536KB"},
        {"de_DE.UTF-8", Variant(1234), "#,##0 ", "1.234 "},
        {"de_DE.UTF-8", Variant(12.345), " 000.00", " 012,35"},
        {"de_DE.UTF-8", Variant("1.234,5"), "0.0", "1234,5"},
    };
    // Surplus placeholders pad with zeros, and surplus digits widen the field, as in " 1234.50".
    // True writes -1, Currency{12345} is 1.2345, and a date writes its serial day. In de_DE the
    // pattern's "," and "." write the locale's separators, so patterns stay in the runtime's
    // notation.
    RunCases(std::begin(cases), std::end(cases));
}

TEST(Format, NamedNumberFormats) {
    // Fixed and Standard keep two decimals, and Standard also groups thousands. Currency takes its
    // symbol and negative layout from the locale: en_US puts the minus before "$", and de_DE puts
    // "€" after the number. Yes/No, True/False and On/Off write the second word for zero and the
    // first word for any other value, so 2 gives True.
    const Case cases[] = {
        {"en_US.UTF-8", Variant(1234.5), "General Number", "1234.5"},
        {"en_US.UTF-8", Variant(1234.5), "Fixed", "1234.50"},
        {"en_US.UTF-8", Variant(1234.5), "Standard", "1,234.50"},
        {"en_US.UTF-8", Variant(0.125), "Percent", "12.50%"},
        {"en_US.UTF-8", Variant(1234.5), "Scientific", "1.23E+03"},
        {"en_US.UTF-8", Variant(-1234.5), "Currency", "-$1,234.50"},
        {"en_US.UTF-8", Variant(1234.5), "Currency", "$1,234.50"},
        {"en_US.UTF-8", Variant(0), "Yes/No", "No"},
        {"en_US.UTF-8", Variant(2), "True/False", "True"},
        {"en_US.UTF-8", Variant(-1), "On/Off", "On"},
        {"de_DE.UTF-8", Variant(-1234.5), "Currency", "-1.234,50 €"},
        {"de_DE.UTF-8", Variant(1234.5), "Standard", "1.234,50"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(Format, ValuesThatDoNotFitThePattern) {
    const LocaleFacts facts = ReadLocaleFacts("en_US.UTF-8");
    // Null writes nothing under a number pattern, and a text that is neither a number nor a date
    // is written back unchanged instead of raising.
    EXPECT_EQ(Format(Variant::Null(), "0.00", facts), "");
    EXPECT_EQ(Format(Variant("abc"), "0.00", facts), "abc");
    EXPECT_EQ(Format(Variant("abc"), "Short Date", facts), "abc");
    // With an empty pattern a value is written in its plain form, 2.5 as "2.5".
    EXPECT_EQ(Format(Variant(2.5), "", facts), "2.5");
    EXPECT_EQ(Format(Variant(Date{0.5}), "", facts), "12:00:00 PM");
    // Empty counts as 0 under a number pattern, but as empty text when there is no pattern.
    EXPECT_EQ(Format(Variant(), "0", facts), "0");
    EXPECT_EQ(Format(Variant(), "", facts), "");
    try {
        (void)Format(Variant(1e9), "yyyy", facts);
        ADD_FAILURE() << "a date beyond the year 9999 was formatted";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), err::Overflow);
    }
}

TEST(Format, UsesTheUserLocaleByDefault) {
    // The two-argument Format reads the process user locale set here. SetUserLocale("") at the end
    // makes the locale follow the environment again, so later tests are not affected.
    SetUserLocale("de_DE.UTF-8");
    EXPECT_EQ(Format(Variant(1.5), "0.0"), "1,5");
    SetUserLocale("en_US.UTF-8");
    EXPECT_EQ(Format(Variant(1.5), "0.0"), "1.5");
    SetUserLocale("");
}

}  // namespace
}  // namespace kw
