/*
 * Tests reading numbers from user text in a locale and writing them back. ReadNumberText gives a
 * double plus a NumberRead outcome, and ReadCurrencyText gives a value scaled by 10000 and read
 * exactly. NumberToText writes a double with a given count of significant digits and a given
 * decimal separator. The writing test reads its own output back, so the two directions are checked
 * against each other.
 */
#include "platform/automation/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kw {
namespace {

struct ReadCase {
    const char* locale;
    const char* text;
    // The outcome expected; value is checked only when this is Ok.
    NumberRead result;
    double value;
};

TEST(NumberText, ReadsWhatUsersTypeInTheirLocale) {
    // Grouping separators must close three-digit groups after the first group, which may be
    // longer, so "1234,567" is read but "1,2345" and "1,234,56" are not. "&H" with up to four
    // digits is a 16-bit value, so "&HFFFF" is -1, while "&H10000" is 65536 and eight F digits are
    // -1 as a 32-bit value. "1D2" uses D as the exponent mark, parentheses negate, and the
    // locale's currency symbol is skipped. Underflow reads as 0, but overflow is reported.
    const ReadCase cases[] = {
        {"en_US.UTF-8", "42", NumberRead::Ok, 42},
        {"en_US.UTF-8", "  42  ", NumberRead::Ok, 42},
        {"en_US.UTF-8", "\t-42\r\n", NumberRead::Ok, -42},
        {"en_US.UTF-8", "+1.5", NumberRead::Ok, 1.5},
        {"en_US.UTF-8", ".5", NumberRead::Ok, 0.5},
        {"en_US.UTF-8", "5.", NumberRead::Ok, 5},
        {"en_US.UTF-8", "1,234,567.25", NumberRead::Ok, 1234567.25},
        {"en_US.UTF-8", "12,345", NumberRead::Ok, 12345},
        {"en_US.UTF-8", "1234,567", NumberRead::Ok, 1234567},
        {"en_US.UTF-8", "1,2,3", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "1,2345", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "1,234,56", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "1e3", NumberRead::Ok, 1000},
        {"en_US.UTF-8", "2.5E-2", NumberRead::Ok, 0.025},
        {"en_US.UTF-8", "1D2", NumberRead::Ok, 100},
        {"en_US.UTF-8", "(5)", NumberRead::Ok, -5},
        {"en_US.UTF-8", "$5", NumberRead::Ok, 5},
        {"en_US.UTF-8", "-$5.25", NumberRead::Ok, -5.25},
        {"en_US.UTF-8", "&H1F", NumberRead::Ok, 31},
        {"en_US.UTF-8", "&HFFFF", NumberRead::Ok, -1},
        {"en_US.UTF-8", "&H10000", NumberRead::Ok, 65536},
        {"en_US.UTF-8", "&HFFFFFFFF", NumberRead::Ok, -1},
        {"en_US.UTF-8", "&O17", NumberRead::Ok, 15},
        {"en_US.UTF-8", "1e-400", NumberRead::Ok, 0},
        {"en_US.UTF-8", "1e400", NumberRead::Overflow, 0},
        {"en_US.UTF-8", "&H100000000", NumberRead::Overflow, 0},
        {"en_US.UTF-8", "", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "   ", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "-", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", ".", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "1,,2", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", ",5", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "5,", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "1.2.3", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "1e", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "--5", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "5 5", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "inf", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "nan", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "0x10", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "&HG", NumberRead::NotNumber, 0},
        {"en_US.UTF-8", "1.234,5", NumberRead::NotNumber, 0},
        {"de_DE.UTF-8", "1.234,5", NumberRead::Ok, 1234.5},
        {"de_DE.UTF-8", "-0,75", NumberRead::Ok, -0.75},
        {"de_DE.UTF-8", "5 €", NumberRead::Ok, 5},
        {"de_DE.UTF-8", "1,234.5", NumberRead::NotNumber, 0},
        {"de_DE.UTF-8", "1.5", NumberRead::NotNumber, 0},  // not read as fifteen
        {"fr_FR.UTF-8", "1 234,5", NumberRead::Ok, 1234.5},
        {"fr_FR.UTF-8",
         "1\xE2\x80\xAF"
         "234,5",
         NumberRead::Ok, 1234.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " [" + c.text + "]");
        const LocaleFacts facts = ReadLocaleFacts(c.locale);
        // Preset to a sentinel, so a case reported Ok that never wrote the value fails the check
        // below.
        double value = -999;
        EXPECT_EQ(ReadNumberText(c.text, value, facts), c.result);
        if (c.result == NumberRead::Ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

TEST(NumberText, CurrencyTextIsReadExactly) {
    struct Case {
        const char* text;
        NumberRead result;
        std::int64_t scaled;
    };
    // Text is scaled by 10000 without passing through a double, so the int64 limits are reached
    // exactly. The fifth decimal rounds half to even: 0.00015 is 1.5 units and becomes 2, 0.00005
    // is 0.5 and becomes 0, and 0.000051 is above half and becomes 1. "1e15" is 1e19 once scaled,
    // past the int64 maximum, and "&HFF" is 255, scaled to 2550000.
    const Case cases[] = {
        {"922337203685477.5807", NumberRead::Ok, 9223372036854775807},
        {"-922337203685477.5808", NumberRead::Ok, std::numeric_limits<std::int64_t>::min()},
        {"922337203685477.5808", NumberRead::Overflow, 0},
        {"1e15", NumberRead::Overflow, 0},
        {"1.23456", NumberRead::Ok, 12346},
        {"0.00005", NumberRead::Ok, 0},  // half to even: 0
        {"0.00015", NumberRead::Ok, 2},  // half to even: 2
        {"0.000051", NumberRead::Ok, 1},
        {"-0.00015", NumberRead::Ok, -2},
        {"2.5e-3", NumberRead::Ok, 25},
        {"1.5E3", NumberRead::Ok, 15000000},
        {"1e-30", NumberRead::Ok, 0},
        {"0", NumberRead::Ok, 0},
        {"$1,000.10", NumberRead::Ok, 10001000},
        {"&HFF", NumberRead::Ok, 2550000},
        {"x", NumberRead::NotNumber, 0},
    };
    const LocaleFacts facts = ReadLocaleFacts("en_US.UTF-8");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t scaled = -999;
        EXPECT_EQ(ReadCurrencyText(c.text, scaled, facts), c.result);
        if (c.result == NumberRead::Ok) {
            EXPECT_EQ(scaled, c.scaled);
        }
    }
}

TEST(NumberText, WritesFifteenDigitsThatReadBack) {
    struct Case {
        double value;
        int digits;
        const char* expected;
    };
    // 0.3 - 0.1 is slightly below 0.2 in binary, but fifteen significant digits round it to "0.2".
    // 1e14 still fits in fifteen digits and is written in full, while 1e20 switches to E notation.
    // 0.1f written with seven digits gives "0.1" rather than the float's longer binary value.
    const Case cases[] = {
        {0.1, 15, "0.1"},         {0.3 - 0.1, 15, "0.2"},
        {1e20, 15, "1E+20"},      {-1e-20, 15, "-1E-20"},
        {123.456, 15, "123.456"}, {1e14, 15, "100000000000000"},
        {0.1f, 7, "0.1"},         {2.0 / 3.0, 15, "0.666666666666667"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string text = NumberToText(c.value, c.digits, ".");
        EXPECT_EQ(text, c.expected);
        double back = 0;
        // Read back with the "C" facts, whose decimal separator is the "." passed to NumberToText
        // above.
        ASSERT_EQ(ReadNumberText(text, back, ReadLocaleFacts("C")), NumberRead::Ok);
        // The tolerance is relative, one part in a million of the value, because fifteen digits
        // cannot carry every bit of a double.
        EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-6);
    }
    // The third argument is written as the decimal separator.
    EXPECT_EQ(NumberToText(2.5, 15, ","), "2,5");
}

}  // namespace
}  // namespace kw
