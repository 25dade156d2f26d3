// Date patterns of Format: "yyyy-mm-dd", "h:nn AMPM", "dddd", "ttttt" and the rest, read into pieces
// and written for one date in the locale's names and separators.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/date_time.h"
#include "platform/automation/format.h"
#include "platform/automation/format_patterns.h"
#include "platform/system/ascii.h"

namespace kw::format_detail {

// Pads to at least two digits: 5 gives "05", 12 stays "12" and 123 keeps all three.
std::string TwoDigits(int value) {
    std::string out = std::to_string(value);
    if (out.size() < 2) out.insert(out.begin(), '0');
    return out;
}

enum class DateToken {
    Literal,
    TimeSeparator,
    DateSeparator,
    General,    // c
    Day,        // d
    Day2,       // dd
    DayAbbrev,  // ddd
    DayName,    // dddd
    ShortDate,  // ddddd
    LongDate,   // dddddd
    Weekday,    // w
    Week,       // ww
    // m and mm stay undecided until the second pass of ParseDatePattern turns them into minutes
    // next to an hour or second; otherwise they write the month.
    MonthOrMinute,
    MonthOrMinute2,
    MonthAbbrev,  // mmm
    MonthName,    // mmmm
    Quarter,      // q
    DayOfYear,    // y
    Year2,        // yy
    Year4,        // yyyy
    Hour,         // h
    Hour2,        // hh
    Minute,       // n
    Minute2,      // nn
    Second,       // s
    Second2,      // ss
    LongTime,     // ttttt
    AmPmUpper,    // AM/PM
    AmPmLower,    // am/pm
    APUpper,      // A/P
    APLower,      // a/p
    AmPmLocale,   // AMPM
};

// text is filled only for Literal pieces; every other token writes from the date and the locale.
struct DatePiece {
    DateToken token;
    std::string text;  // literal text
};

// The five designator forms. Any of them in a pattern switches hours to the 12-hour clock, with
// AMPM doing so only when the locale has designators.
bool IsDesignator(DateToken t) {
    return t == DateToken::AmPmUpper || t == DateToken::AmPmLower || t == DateToken::APUpper ||
           t == DateToken::APLower || t == DateToken::AmPmLocale;
}

// Counts how many characters from `at` match `letter` while ignoring case, so `letter` must be
// lower case; "DDdd" gives 4.
std::size_t RunLength(std::string_view pattern, std::size_t at, char letter) {
    std::size_t n = 0;
    while (at + n < pattern.size() && AsciiLower(pattern[at + n]) == letter) ++n;
    return n;
}

// Merges into a preceding literal, so a run of plain characters becomes one piece.
void AddLiteral(std::vector<DatePiece>& pieces, std::string_view text) {
    if (!pieces.empty() && pieces.back().token == DateToken::Literal) {
        pieces.back().text += text;
    } else {
        pieces.push_back({DateToken::Literal, std::string(text)});
    }
}

// Reads a quoted text or an escaped character at `i`; true when one was read.
bool ReadQuoted(std::string_view pattern, std::size_t& i, std::string& text) {
    // An unclosed quote takes the rest of the pattern as literal text; a pair of quotes with
    // nothing between them gives empty text.
    if (pattern[i] == '"') {
        const auto close = pattern.find('"', i + 1);
        const auto end = close == std::string_view::npos ? pattern.size() : close;
        text.assign(pattern.substr(i + 1, end - i - 1));
        i = close == std::string_view::npos ? pattern.size() : close + 1;
        return true;
    }
    if (pattern[i] == '\\') {
        // A backslash escapes one whole character, which may be several UTF-8 bytes.
        std::size_t end = i + 1;
        // A backslash at the very end yields empty text and just moves past it.
        if (end < pattern.size()) {
            ++end;
            while (end < pattern.size() &&
                   (static_cast<unsigned char>(pattern[end]) & 0xC0) == 0x80)
                ++end;
        }
        text.assign(pattern.substr(i + 1, end - i - 1));
        i = end;
        return true;
    }
    return false;
}

std::vector<DatePiece> ParseDatePattern(std::string_view pattern) {
    std::vector<DatePiece> pieces;
    std::size_t i = 0;
    while (i < pattern.size()) {
        std::string quoted;
        if (ReadQuoted(pattern, i, quoted)) {
            AddLiteral(pieces, quoted);
            continue;
        }
        const char c = pattern[i];
        const char lower = AsciiLower(c);
        // The designators are checked before the letter switch, so the m in AM/PM or AMPM is not
        // read as month or minute. A lower-case first letter chooses lower-case output, so "am/PM"
        // writes am or pm.
        if (StartsWithAsciiNoCase(pattern, i, "am/pm")) {
            pieces.push_back({c == 'a' ? DateToken::AmPmLower : DateToken::AmPmUpper, {}});
            i += 5;
            continue;
        }
        if (StartsWithAsciiNoCase(pattern, i, "a/p")) {
            pieces.push_back({c == 'a' ? DateToken::APLower : DateToken::APUpper, {}});
            i += 3;
            continue;
        }
        if (StartsWithAsciiNoCase(pattern, i, "ampm")) {
            pieces.push_back({DateToken::AmPmLocale, {}});
            i += 4;
            continue;
        }
        std::size_t n = 0;
        switch (lower) {
            case ':':
                pieces.push_back({DateToken::TimeSeparator, {}});
                ++i;
                continue;
            case '/':
                pieces.push_back({DateToken::DateSeparator, {}});
                ++i;
                continue;
            case 'c':
                pieces.push_back({DateToken::General, {}});
                ++i;
                continue;
            case 'q':
                pieces.push_back({DateToken::Quarter, {}});
                ++i;
                continue;
            case 'd': {
                // Runs longer than the table are cut, and the rest is read on the next turn of the
                // loop: eight d's give LongDate followed by Day2.
                n = std::min<std::size_t>(RunLength(pattern, i, 'd'), 6);
                static constexpr DateToken kDays[] = {DateToken::Day,       DateToken::Day2,
                                                      DateToken::DayAbbrev, DateToken::DayName,
                                                      DateToken::ShortDate, DateToken::LongDate};
                // n is at least 1 because the run starts at this very character, so kDays[n - 1]
                // stays in range.
                pieces.push_back({kDays[n - 1], {}});
                break;
            }
            case 'w':
                n = std::min<std::size_t>(RunLength(pattern, i, 'w'), 2);
                pieces.push_back({n == 1 ? DateToken::Weekday : DateToken::Week, {}});
                break;
            case 'm':
                n = std::min<std::size_t>(RunLength(pattern, i, 'm'), 4);
                pieces.push_back({n == 1   ? DateToken::MonthOrMinute
                                  : n == 2 ? DateToken::MonthOrMinute2
                                  : n == 3 ? DateToken::MonthAbbrev
                                           : DateToken::MonthName,
                                  {}});
                break;
            case 'y':
                // Only one, two or four y's are meaningful. "yyy" gives Year2 and then DayOfYear
                // for the third y, and five y's give Year4 and then DayOfYear.
                n = RunLength(pattern, i, 'y');
                if (n >= 4) {
                    n = 4;
                    pieces.push_back({DateToken::Year4, {}});
                } else if (n >= 2) {
                    n = 2;
                    pieces.push_back({DateToken::Year2, {}});
                } else {
                    pieces.push_back({DateToken::DayOfYear, {}});
                }
                break;
            case 'h':
                n = std::min<std::size_t>(RunLength(pattern, i, 'h'), 2);
                pieces.push_back({n == 1 ? DateToken::Hour : DateToken::Hour2, {}});
                break;
            case 'n':
                n = std::min<std::size_t>(RunLength(pattern, i, 'n'), 2);
                pieces.push_back({n == 1 ? DateToken::Minute : DateToken::Minute2, {}});
                break;
            case 's':
                n = std::min<std::size_t>(RunLength(pattern, i, 's'), 2);
                pieces.push_back({n == 1 ? DateToken::Second : DateToken::Second2, {}});
                break;
            case 't':
                // Fewer than five t's are ordinary text, written one character at a time; six give
                // LongTime and a literal t.
                if (RunLength(pattern, i, 't') >= 5) {
                    pieces.push_back({DateToken::LongTime, {}});
                    n = 5;
                } else {
                    AddLiteral(pieces, pattern.substr(i, 1));
                    n = 1;
                }
                break;
            default:
                AddLiteral(pieces, pattern.substr(i, 1));
                n = 1;
                break;
        }
        // Every case leaves n at least 1, so the loop always moves on.
        i += n;
    }
    // "m" means minutes right after an hour or right before a second.
    std::optional<DateToken> previous;
    // The second pass. previous holds the last piece that is not literal text or a separator,
    // after any change made to it, so in "h:mm" the mm follows Hour and becomes Minute2.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        DatePiece& piece = pieces[k];
        if (piece.token == DateToken::Literal || piece.token == DateToken::TimeSeparator ||
            piece.token == DateToken::DateSeparator) {
            continue;
        }
        if (piece.token == DateToken::MonthOrMinute || piece.token == DateToken::MonthOrMinute2) {
            bool minute = previous == DateToken::Hour || previous == DateToken::Hour2;
            // Looking ahead stops at the first piece that is not text or a separator. "mm:ss"
            // makes minutes, while "mm/dd ss" keeps the month because dd comes first.
            for (std::size_t next = k + 1; !minute && next < pieces.size(); ++next) {
                const DateToken t = pieces[next].token;
                if (t == DateToken::Literal || t == DateToken::TimeSeparator ||
                    t == DateToken::DateSeparator) {
                    continue;
                }
                minute = t == DateToken::Second || t == DateToken::Second2;
                break;
            }
            if (minute) {
                piece.token = piece.token == DateToken::MonthOrMinute ? DateToken::Minute
                                                                      : DateToken::Minute2;
            }
        }
        previous = piece.token;
    }
    return pieces;
}

// Scans with the same rules as ParseDatePattern but stops at the first date token. Quoted or
// escaped letters do not count, so a pattern such as 0 "days" stays a number pattern, and ':' or
// '/' alone make no date pattern.
bool HasDateLetter(std::string_view pattern) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        std::string quoted;
        if (ReadQuoted(pattern, i, quoted)) continue;
        if (StartsWithAsciiNoCase(pattern, i, "am/pm") ||
            StartsWithAsciiNoCase(pattern, i, "a/p") || StartsWithAsciiNoCase(pattern, i, "ampm")) {
            return true;
        }
        switch (AsciiLower(pattern[i])) {
            case 'd':
            case 'm':
            case 'y':
            case 'h':
            case 'n':
            case 's':
            case 'w':
            case 'q':
            case 'c':
                return true;
            case 't':
                // t counts only as part of ttttt, matching the tokenizer.
                if (RunLength(pattern, i, 't') >= 5) return true;
                break;
            default:
                break;
        }
        ++i;
    }
    return false;
}

std::string FormatDatePieces(const std::vector<DatePiece>& pieces, Date date,
                             const LocaleFacts& facts, int depth);

std::string FormatDatePattern(Date date, std::string_view pattern, const LocaleFacts& facts,
                              int depth) {
    return FormatDatePieces(ParseDatePattern(pattern), date, facts, depth);
}

std::string FormatDatePieces(const std::vector<DatePiece>& pieces, Date date,
                             const LocaleFacts& facts, int depth) {
    // Parts come rounded to the second, so 10:15:59.6 writes 10:16:00.
    const DateParts p = SplitDate(date, true);
    bool twelveHour = false;
    // The last designator in the pattern decides, since the loop does not stop at the first one.
    for (const auto& piece : pieces) {
        if (IsDesignator(piece.token)) {
            // A locale without designators keeps its 24-hour clock for AMPM.
            twelveHour = piece.token != DateToken::AmPmLocale ||
                         !(facts.amDesignator.empty() && facts.pmDesignator.empty());
        }
    }
    const bool afternoon = p.hour >= 12;
    // On the 12-hour clock 0 and 12 show as 12 and 13 shows as 1; otherwise the hour stands.
    const int shownHour = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
    const Date day = DateOnly(date);
    // Days since day 0 on the linear millisecond count, negative before 30 December 1899; only the
    // ww week uses it.
    const std::int64_t dayNumber = ToMilliseconds(day) / 86'400'000;
    std::string out;
    for (const auto& piece : pieces) {
        switch (piece.token) {
            case DateToken::Literal:
                out += piece.text;
                break;
            case DateToken::TimeSeparator:
                out += facts.timeSeparator;
                break;
            case DateToken::DateSeparator:
                out += facts.dateSeparator;
                break;
            case DateToken::General:
                // c, ddddd, dddddd and ttttt write nothing at depth 2, which stops locale patterns
                // from expanding further. Format starts at depth 0 and GeneralDateText at depth 1.
                if (depth < 2) out += GeneralDateText(date, facts);
                break;
            case DateToken::Day:
                out += std::to_string(p.day);
                break;
            case DateToken::Day2:
                out += TwoDigits(p.day);
                break;
            case DateToken::DayAbbrev:
            case DateToken::DayName: {
                // Weekday(…, Monday first) - 1 indexes the Monday-first name lists.
                const auto index = static_cast<std::size_t>(Weekday(date, 2) - 1);
                out += piece.token == DateToken::DayAbbrev ? facts.abbreviatedDayNames[index]
                                                           : facts.dayNames[index];
                break;
            }
            case DateToken::ShortDate:
                if (depth < 2)
                    out += FormatDatePattern(date, facts.shortDatePattern, facts, depth + 1);
                break;
            case DateToken::LongDate:
                if (depth < 2)
                    out += FormatDatePattern(date, facts.longDatePattern, facts, depth + 1);
                break;
            case DateToken::Weekday:
                // w counts from Sunday as 1, while the day names use the Monday-first lists.
                out += std::to_string(Weekday(date, 1));
                break;
            case DateToken::Week: {
                // Weeks counted from Sunday, the first week holding 1 January (the runtime's
                // default).
                const std::int64_t jan1 = DaysFromCivil(p.year, 1, 1) + 25'569;
                const int jan1Weekday = Weekday(Date{static_cast<double>(jan1)}, 1);
                out += std::to_string((dayNumber - jan1 + jan1Weekday - 1) / 7 + 1);
                break;
            }
            case DateToken::MonthOrMinute:
                // MonthOrMinute still here means the second pass judged it a month.
                out += std::to_string(p.month);
                break;
            case DateToken::MonthOrMinute2:
                out += TwoDigits(p.month);
                break;
            case DateToken::MonthAbbrev:
                // month is 1..12 from SplitDate, so the index is 0..11.
                out += facts.abbreviatedMonthNames[static_cast<std::size_t>(p.month - 1)];
                break;
            case DateToken::MonthName:
                out += facts.monthNames[static_cast<std::size_t>(p.month - 1)];
                break;
            case DateToken::Quarter:
                // Quarters by month: November gives (11 - 1) / 3 + 1 = 4.
                out += std::to_string((p.month - 1) / 3 + 1);
                break;
            case DateToken::DayOfYear:
                // Day of the year by difference of day counts: 1 March 2024 is 60 days after 1
                // January, so it writes 61.
                out += std::to_string(DaysFromCivil(p.year, p.month, p.day) -
                                      DaysFromCivil(p.year, 1, 1) + 1);
                break;
            case DateToken::Year2:
                // Last two digits, padded: 2005 writes 05.
                out += TwoDigits(p.year % 100);
                break;
            case DateToken::Year4: {
                std::string year = std::to_string(p.year);
                while (year.size() < 4) year.insert(year.begin(), '0');
                out += year;
                break;
            }
            case DateToken::Hour:
                out += std::to_string(shownHour);
                break;
            case DateToken::Hour2:
                out += TwoDigits(shownHour);
                break;
            case DateToken::Minute:
                out += std::to_string(p.minute);
                break;
            case DateToken::Minute2:
                out += TwoDigits(p.minute);
                break;
            case DateToken::Second:
                out += std::to_string(p.second);
                break;
            case DateToken::Second2:
                out += TwoDigits(p.second);
                break;
            case DateToken::LongTime:
                if (depth < 2)
                    out += FormatDatePattern(date, facts.longTimePattern, facts, depth + 1);
                break;
            case DateToken::AmPmUpper:
                // afternoon comes from the rounded hour, so 11:59:59.7 counts as 12:00:00 PM.
                out += afternoon ? "PM" : "AM";
                break;
            case DateToken::AmPmLower:
                out += afternoon ? "pm" : "am";
                break;
            case DateToken::APUpper:
                out += afternoon ? "P" : "A";
                break;
            case DateToken::APLower:
                out += afternoon ? "p" : "a";
                break;
            case DateToken::AmPmLocale:
                // When the clock stays at 24 hours, "h:nn AMPM" writes 14:05 without a trailing
                // blank.
                if (twelveHour) {
                    out += afternoon ? facts.pmDesignator : facts.amDesignator;
                } else if (!out.empty() && out.back() == ' ') {
                    out.pop_back();  // no designator: the blank that would part it goes too
                }
                break;
        }
    }
    return out;
}

}  // namespace kw::format_detail
