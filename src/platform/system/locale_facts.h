// Locale facts: what the user's POSIX locale says about writing numbers, dates and times, in the
// terms the product's code asks for (separators, clock, day names, the platform's language number).
//
// Promises:
//  - The facts are read once per process from the user's locale: LC_ALL, then the category that
//    applies (LC_TIME for dates and times, LC_NUMERIC for numbers, LC_MONETARY for currency,
//    LC_MESSAGES for the language), then LANG, through newlocale/nl_langinfo_l. The process's own
//    setlocale state is never changed.
//  - A locale that cannot be opened is read as the "C" locale; a query that gives nothing leaves
//    its item empty or 0 (or the sensible default named at the item). Nothing here raises.
//  - Time and date patterns are written in the pattern language of kw::Format
//    ("hh:nn:ss AMPM", "dd.mm.yyyy"): ':' stands for the time separator, '/' for the date
//    separator.
//  - SetUserLocale() replaces the user's locale for the rest of the process (tests, start-up of a
//    host that is told its locale) and drops the cached facts; earlier references stay readable.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// Order of day, month and year in the locale's short date.
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

struct LocaleFacts {
    // Name of the locale the time facts were read from ("de_DE.UTF-8", "C").
    std::string name;
    // The original platform's language identifier (1033 en_US, 1031 de_DE, ...); its low 10 bits
    // are the primary language, the value divided by 1024 the sub-language.
    std::uint32_t languageId = 1033;

    // Times.
    bool clock24 = true;
    // The text the locale writes between hours and minutes (and, where it has them, minutes and
    // seconds) when that is punctuation; ":" for locales whose time format writes a unit after
    // each field instead ("%H時%M分%S秒", "%H시 %M분 %S초"), and their time patterns then take
    // ":" between the fields too.
    std::string timeSeparator = ":";
    // In those locales the unit written after the hours ("時", "시"), which readers of times
    // accept in the place of the separator; empty elsewhere.
    std::string hourUnit;
    std::string amDesignator;  // empty in locales without a 12-hour clock
    std::string pmDesignator;
    std::string longTimePattern = "hh:nn:ss";      // from the locale's time format
    std::string shortTimePattern = "hh:nn";        // the long pattern without its seconds
    std::string mediumTimePattern = "hh:nn AMPM";  // 12-hour hours and minutes with designator

    // Dates.
    std::string dateSeparator = "/";
    DateOrder dateOrder = DateOrder::MonthDayYear;
    std::string shortDatePattern = "mm/dd/yyyy";
    std::string longDatePattern = "dddd, mmmm dd, yyyy";
    std::array<std::string, 7> abbreviatedDayNames;  // Monday first
    std::array<std::string, 7> dayNames;             // Monday first
    std::array<std::string, 12> abbreviatedMonthNames;
    std::array<std::string, 12> monthNames;
    // First day of the week as the platform numbers it: 0 Monday ... 6 Sunday.
    int firstDayOfWeek = 6;

    // Numbers.
    std::string decimalSeparator = ".";
    std::string thousandsSeparator;
    int fractionDigits = 2;          // the locale gives no such fact; 2 as usual
    int currencyFractionDigits = 2;  // 2 when the locale gives none
    bool leadingZero = true;
    int negativeNumberMode = 1;    // "-1.1"
    int negativeCurrencyMode = 1;  // "-$1.1"
    std::string currencySymbol;
};

// The user's locale facts, read on first use.
const LocaleFacts& UserLocale();

// Switches the user's locale for the rest of the process ("de_DE.UTF-8"); an empty name goes back
// to the environment. Clears the cache, so the next UserLocale() reads the new locale.
void SetUserLocale(std::string_view localeName);

// Reads the facts of a named locale without caching them.
LocaleFacts ReadLocaleFacts(std::string_view localeName);

// The platform language identifier for a locale name ("de_DE.UTF-8@euro" -> 1031). A language
// without its country gives the language's primary entry (de_XX -> 1031); anything unknown, "C"
// and "POSIX" give 1033.
std::uint32_t LanguageIdForLocale(std::string_view localeName);

// Turns a strftime time or date format into a kw::Format pattern ("%I:%M:%S %p" ->
// "hh:nn:ss AMPM"). Exposed for tests.
std::string PatternFromStrftime(std::string_view strftimeFormat, std::string_view timeSeparator,
                                std::string_view dateSeparator);

}  // namespace kw
