/*
 * Tests the locale facts read from the system: the language identifier for a locale name, and the
 * separators, patterns, names and currency rules that ReadLocaleFacts gives for several locales.
 * It also checks how strftime formats become runtime patterns, and how UserLocale follows the LC_*
 * variables and an explicit switch. A locale the system does not know falls back to the "C" facts
 * without raising.
 */
#include "platform/system/locale_facts.h"

#include <gtest/gtest.h>

#include "automation/locale_guard.h"

namespace kw {
namespace {

TEST(LocaleFacts, LanguageIdentifiers) {
    struct Case {
        const char* name;
        std::uint32_t id;
    };
    // The codeset and a modifier such as "@euro" leave the identifier unchanged. A country with no
    // entry of its own takes its language's primary entry, and "C", "POSIX", an unknown name and
    // the empty name all give the same identifier as en_US.
    const Case cases[] = {
        {"en_US.UTF-8", 1033},
        {"en_GB.UTF-8", 2057},
        {"de_DE.UTF-8@euro", 1031},
        {"de_AT", 3079},
        {"de_CH.utf8", 2055},
        {"fr_CA.UTF-8", 3084},
        {"pt_BR.UTF-8", 1046},
        {"zh_TW.UTF-8", 1028},
        {"el_GR.UTF-8", 1032},
        {"de_LU.UTF-8", 1031},  // a country not listed: the language's primary entry
        {"fr_BE.UTF-8", 1036},
        {"es_AR.UTF-8", 3082},
        {"sv", 1053},
        {"C", 1033},
        {"POSIX", 1033},
        {"C.UTF-8", 1033},
        {"xx_YY.UTF-8", 1033},
        {"", 1033},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanguageIdForLocale(c.name), c.id);
    }
}

TEST(LocaleFacts, UnitedStatesAndGermany) {
    const LocaleFacts us = ReadLocaleFacts("en_US.UTF-8");
    EXPECT_FALSE(us.clock24);
    EXPECT_EQ(us.timeSeparator, ":");
    EXPECT_EQ(us.amDesignator, "AM");
    EXPECT_EQ(us.pmDesignator, "PM");
    // Patterns use the runtime's tokens, "nn" for minutes and "AMPM" for the designator, not
    // strftime codes.
    EXPECT_EQ(us.longTimePattern, "hh:nn:ss AMPM");
    EXPECT_EQ(us.shortTimePattern, "hh:nn AMPM");
    EXPECT_EQ(us.mediumTimePattern, "hh:nn AMPM");
    EXPECT_EQ(us.dateSeparator, "/");
    EXPECT_EQ(us.dateOrder, DateOrder::MonthDayYear);
    EXPECT_EQ(us.shortDatePattern, "mm/dd/yyyy");
    EXPECT_EQ(us.decimalSeparator, ".");
    EXPECT_EQ(us.thousandsSeparator, ",");
    EXPECT_EQ(us.currencyFractionDigits, 2);
    EXPECT_EQ(us.currencySymbol, "$");
    EXPECT_EQ(us.negativeCurrencyMode, 1);
    EXPECT_EQ(us.firstDayOfWeek, 6);  // Sunday
    // Day names start at Monday as index 0, whatever firstDayOfWeek says, and month names are
    // indexed from 0, so index 2 is March.
    EXPECT_EQ(us.abbreviatedDayNames[0], "Mon");
    EXPECT_EQ(us.abbreviatedDayNames[6], "Sun");
    EXPECT_EQ(us.monthNames[2], "March");
    EXPECT_EQ(us.languageId, 1033u);

    const LocaleFacts de = ReadLocaleFacts("de_DE.UTF-8");
    EXPECT_TRUE(de.clock24);
    EXPECT_EQ(de.timeSeparator, ":");
    EXPECT_EQ(de.amDesignator, "");
    EXPECT_EQ(de.longTimePattern, "hh:nn:ss");
    EXPECT_EQ(de.shortTimePattern, "hh:nn");
    EXPECT_EQ(de.mediumTimePattern, "hh:nn");
    EXPECT_EQ(de.dateSeparator, ".");
    EXPECT_EQ(de.dateOrder, DateOrder::DayMonthYear);
    // The pattern keeps "/" even though the separator is ".", because "/" stands for dateSeparator
    // and is replaced when Format writes the date.
    EXPECT_EQ(de.shortDatePattern, "dd/mm/yyyy");
    EXPECT_EQ(de.decimalSeparator, ",");
    EXPECT_EQ(de.thousandsSeparator, ".");
    EXPECT_EQ(de.currencySymbol, "€");
    EXPECT_EQ(de.negativeCurrencyMode, 8);
    EXPECT_EQ(de.firstDayOfWeek, 0);  // Monday
    EXPECT_EQ(de.abbreviatedDayNames[0], "Mo");
    EXPECT_EQ(de.abbreviatedMonthNames[2], "Mär");
    EXPECT_EQ(de.languageId, 1031u);
}

TEST(LocaleFacts, OtherLocalesAndFailures) {
    // Britain writes am/pm strings but a 24-hour time format: the time format decides.
    const LocaleFacts gb = ReadLocaleFacts("en_GB.UTF-8");
    EXPECT_TRUE(gb.clock24);
    EXPECT_EQ(gb.shortDatePattern, "dd/mm/yy");
    // Finland separates hours and minutes with a point, as its dates.
    const LocaleFacts fi = ReadLocaleFacts("fi_FI.UTF-8");
    EXPECT_EQ(fi.timeSeparator, ".");
    // The point in the Finnish time format is the time separator, so the pattern still writes ":"
    // for it.
    EXPECT_EQ(fi.longTimePattern, "hh:nn:ss");
    EXPECT_EQ(fi.shortDatePattern, "dd/mm/yyyy");
    EXPECT_EQ(ReadLocaleFacts("ja_JP.UTF-8").currencyFractionDigits, 0);
    EXPECT_EQ(ReadLocaleFacts("sv_SE.UTF-8").dateOrder, DateOrder::YearMonthDay);

    // A locale that does not exist reads as "C" and raises nothing.
    const LocaleFacts missing = ReadLocaleFacts("xx_YY.UTF-8");
    // The fallback reports its own name, "C", not the name that was asked for.
    EXPECT_EQ(missing.name, "C");
    EXPECT_EQ(missing.languageId, 1033u);
    EXPECT_EQ(missing.decimalSeparator, ".");
    EXPECT_EQ(missing.thousandsSeparator, "");
    EXPECT_TRUE(missing.clock24);
    EXPECT_EQ(missing.currencyFractionDigits, 2);
}

TEST(LocaleFacts, StrftimeFormatsBecomePatterns) {
    struct Case {
        const char* format;
        const char* timeSeparator;
        const char* dateSeparator;
        const char* pattern;
    };
    const Case cases[] = {
        {"%I:%M:%S %p", ":", "/", "hh:nn:ss AMPM"}, {"%l:%M %P", ":", "/", "h:nn AMPM"},
        {"%H.%M.%S", ".", ".", "hh:nn:ss"},         {"%d.%m.%Y", ":", ".", "dd/mm/yyyy"},
        {"%e %B %Y", ":", "/", "d mmmm yyyy"},      {"%a %d %b %y", ":", "/", "ddd dd mmm yy"},
        {"%H:%M:%S %Z", ":", "/", "hh:nn:ss"},      {"%Hh%M", "h", "/", "hh:nn"},
        {"%H Uhr %M", ":", "/", "hh\" Uhr \"nn"},   {"%%%H", ":", "/", "\"%\"hh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(PatternFromStrftime(c.format, c.timeSeparator, c.dateSeparator), c.pattern);
    }
}

TEST(LocaleFacts, UserLocaleFollowsTheEnvironmentAndTheSwitch) {
    // LC_ALL is removed because it would override each category variable set below.
    test::EnvGuard all("LC_ALL", std::nullopt);
    test::EnvGuard time("LC_TIME", "en_US.UTF-8");
    test::EnvGuard numeric("LC_NUMERIC", "de_DE.UTF-8");
    test::EnvGuard messages("LC_MESSAGES", "fr_FR.UTF-8");
    test::EnvGuard lang("LANG", "C");
    // SetUserLocale("") reads the environment again, and UserLocale keeps the facts it read until
    // the next such call, so a call must follow each change of the variables.
    SetUserLocale("");
    EXPECT_FALSE(UserLocale().clock24);             // from LC_TIME
    EXPECT_EQ(UserLocale().decimalSeparator, ",");  // from LC_NUMERIC
    EXPECT_EQ(UserLocale().languageId, 1036u);      // from LC_MESSAGES
    EXPECT_EQ(UserLocale().currencySymbol, "");     // LC_MONETARY unset: LANG=C

    {
        test::EnvGuard override("LC_ALL", "de_DE.UTF-8");
        SetUserLocale("");
        EXPECT_TRUE(UserLocale().clock24);
        EXPECT_EQ(UserLocale().currencySymbol, "€");
    }

    // The inner guard has restored LC_ALL, but no SetUserLocale call followed, so UserLocale still
    // holds the de_DE facts and before reads 1031.
    const LocaleFacts& before = UserLocale();
    SetUserLocale("en_GB.UTF-8");
    EXPECT_EQ(UserLocale().languageId, 2057u);
    EXPECT_EQ(before.languageId, 1031u);  // facts handed out earlier stay readable
    SetUserLocale("");
}

}  // namespace
}  // namespace kw
