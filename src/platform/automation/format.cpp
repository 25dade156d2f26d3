#include "platform/automation/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/date_text.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/automation/number_text.h"
#include "platform/automation/variant_array.h"

namespace kw {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() &&
           EqualsNoCase(text.substr(at, prefix.size()), prefix);
}

std::string TwoDigits(int value) {
    std::string out = std::to_string(value);
    if (out.size() < 2) out.insert(out.begin(), '0');
    return out;
}

// ---------------------------------------------------------------------------------------------
// Date patterns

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

struct DatePiece {
    DateToken token;
    std::string text;  // literal text
};

bool IsDesignator(DateToken t) {
    return t == DateToken::AmPmUpper || t == DateToken::AmPmLower || t == DateToken::APUpper ||
           t == DateToken::APLower || t == DateToken::AmPmLocale;
}

std::size_t RunLength(std::string_view pattern, std::size_t at, char letter) {
    std::size_t n = 0;
    while (at + n < pattern.size() && LowerAscii(pattern[at + n]) == letter) ++n;
    return n;
}

void AddLiteral(std::vector<DatePiece>& pieces, std::string_view text) {
    if (!pieces.empty() && pieces.back().token == DateToken::Literal) {
        pieces.back().text += text;
    } else {
        pieces.push_back({DateToken::Literal, std::string(text)});
    }
}

// Reads a quoted text or an escaped character at `i`; true when one was read.
bool ReadQuoted(std::string_view pattern, std::size_t& i, std::string& text) {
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
        const char lower = LowerAscii(c);
        if (StartsWithNoCase(pattern, i, "am/pm")) {
            pieces.push_back({c == 'a' ? DateToken::AmPmLower : DateToken::AmPmUpper, {}});
            i += 5;
            continue;
        }
        if (StartsWithNoCase(pattern, i, "a/p")) {
            pieces.push_back({c == 'a' ? DateToken::APLower : DateToken::APUpper, {}});
            i += 3;
            continue;
        }
        if (StartsWithNoCase(pattern, i, "ampm")) {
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
                n = std::min<std::size_t>(RunLength(pattern, i, 'd'), 6);
                static constexpr DateToken kDays[] = {DateToken::Day,       DateToken::Day2,
                                                      DateToken::DayAbbrev, DateToken::DayName,
                                                      DateToken::ShortDate, DateToken::LongDate};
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
        i += n;
    }
    // "m" means minutes right after an hour or right before a second.
    std::optional<DateToken> previous;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        DatePiece& piece = pieces[k];
        if (piece.token == DateToken::Literal || piece.token == DateToken::TimeSeparator ||
            piece.token == DateToken::DateSeparator) {
            continue;
        }
        if (piece.token == DateToken::MonthOrMinute || piece.token == DateToken::MonthOrMinute2) {
            bool minute = previous == DateToken::Hour || previous == DateToken::Hour2;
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

bool HasDateLetter(std::string_view pattern) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        std::string quoted;
        if (ReadQuoted(pattern, i, quoted)) continue;
        if (StartsWithNoCase(pattern, i, "am/pm") || StartsWithNoCase(pattern, i, "a/p") ||
            StartsWithNoCase(pattern, i, "ampm")) {
            return true;
        }
        switch (LowerAscii(pattern[i])) {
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
    const DateParts p = SplitDate(date, true);
    bool twelveHour = false;
    for (const auto& piece : pieces) {
        if (IsDesignator(piece.token)) {
            // A locale without designators keeps its 24-hour clock for AMPM.
            twelveHour = piece.token != DateToken::AmPmLocale ||
                         !(facts.amDesignator.empty() && facts.pmDesignator.empty());
        }
    }
    const bool afternoon = p.hour >= 12;
    const int shownHour = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
    const Date day = DateOnly(date);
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
                out += std::to_string(p.month);
                break;
            case DateToken::MonthOrMinute2:
                out += TwoDigits(p.month);
                break;
            case DateToken::MonthAbbrev:
                out += facts.abbreviatedMonthNames[static_cast<std::size_t>(p.month - 1)];
                break;
            case DateToken::MonthName:
                out += facts.monthNames[static_cast<std::size_t>(p.month - 1)];
                break;
            case DateToken::Quarter:
                out += std::to_string((p.month - 1) / 3 + 1);
                break;
            case DateToken::DayOfYear:
                out += std::to_string(DaysFromCivil(p.year, p.month, p.day) -
                                      DaysFromCivil(p.year, 1, 1) + 1);
                break;
            case DateToken::Year2:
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

// ---------------------------------------------------------------------------------------------
// Number patterns

// A non-negative number as decimal digits: value = 0.d1d2d3... × 10^exponent.
struct Decimal {
    std::string digits;  // no leading zeros; empty for zero
    int exponent = 0;
};

// The 15 significant digits the runtime works with, trailing zeros dropped.
Decimal ToDecimal(double value) {
    Decimal d;
    if (value == 0 || !std::isfinite(value)) return d;
    char buffer[40];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    if (ec != std::errc()) return d;
    const std::string_view text(buffer, static_cast<std::size_t>(ptr - buffer));
    const auto e = text.find('e');
    for (const char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') d.digits += c;
    }
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    d.exponent = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Rounds half away from zero to `fraction` digits after the point.
Decimal RoundDecimal(Decimal d, int fraction) {
    const int keep = d.exponent + fraction;
    if (static_cast<int>(d.digits.size()) <= keep) return d;
    if (keep < 0) return {};
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.exponent = 0;
    return d;
}

// The whole part's digits ("" for zero) and `fraction` digits after the point.
void SplitDecimal(const Decimal& d, int fraction, std::string& whole, std::string& frac) {
    whole.clear();
    frac.clear();
    for (int position = 0; position < d.exponent; ++position) {
        whole += position < static_cast<int>(d.digits.size())
                     ? d.digits[static_cast<std::size_t>(position)]
                     : '0';
    }
    for (int k = 0; k < fraction; ++k) {
        const int position = d.exponent + k;
        frac += position >= 0 && position < static_cast<int>(d.digits.size())
                    ? d.digits[static_cast<std::size_t>(position)]
                    : '0';
    }
}

enum class NumToken { Literal, Digit0, DigitHash, Point, Exponent };

struct NumPiece {
    NumToken token;
    std::string text;       // literal text; for Exponent the sign mode "+" or "-" and case
    bool fraction = false;  // digit placeholder after the point
};

struct NumberSection {
    std::vector<NumPiece> pieces;
    bool grouping = false;
    int scaleThousands = 0;
    int percent = 0;
    int wholePlaceholders = 0;
    int wholeZeros = 0;  // placeholders from the first '0' of the whole part to its end
    int fractionPlaceholders = 0;
    bool hasPoint = false;
    bool scientific = false;
    int exponentZeros = 0;
};

NumberSection ParseNumberSection(std::string_view pattern) {
    NumberSection s;
    bool afterPoint = false;
    bool inExponent = false;
    bool sawWholeZero = false;
    std::size_t i = 0;
    auto literal = [&s](std::string_view text) {
        if (!s.pieces.empty() && s.pieces.back().token == NumToken::Literal)
            s.pieces.back().text += text;
        else
            s.pieces.push_back({NumToken::Literal, std::string(text)});
    };
    while (i < pattern.size()) {
        std::string quoted;
        if (ReadQuoted(pattern, i, quoted)) {
            literal(quoted);
            continue;
        }
        const char c = pattern[i];
        if (c == '0' || c == '#') {
            if (inExponent) {
                s.exponentZeros += c == '0' ? 1 : 0;
                ++i;
                continue;
            }
            s.pieces.push_back({c == '0' ? NumToken::Digit0 : NumToken::DigitHash, {}, afterPoint});
            if (afterPoint) {
                ++s.fractionPlaceholders;
            } else {
                ++s.wholePlaceholders;
                if (c == '0') sawWholeZero = true;
                if (sawWholeZero) ++s.wholeZeros;
            }
            ++i;
            continue;
        }
        if (c == '.' && !afterPoint && !inExponent) {
            afterPoint = true;
            s.hasPoint = true;
            s.pieces.push_back({NumToken::Point, {}});
            ++i;
            continue;
        }
        if (c == ',' && !afterPoint && !inExponent) {
            // Between placeholders: thousands grouping; before the point or the end of the
            // digits: scale by a thousand.
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == ',') ++j;
            const bool digitBefore =
                !s.pieces.empty() && (s.pieces.back().token == NumToken::Digit0 ||
                                      s.pieces.back().token == NumToken::DigitHash);
            const bool digitAfter = j < pattern.size() && (pattern[j] == '0' || pattern[j] == '#');
            if (digitBefore && digitAfter) {
                s.grouping = true;
            } else if (digitBefore) {
                s.scaleThousands += static_cast<int>(j - i);
            } else {
                literal(pattern.substr(i, j - i));
            }
            i = j;
            continue;
        }
        if (c == '%') {
            ++s.percent;
            literal("%");
            ++i;
            continue;
        }
        if ((c == 'E' || c == 'e') && i + 1 < pattern.size() &&
            (pattern[i + 1] == '+' || pattern[i + 1] == '-') && !inExponent) {
            inExponent = true;
            s.scientific = true;
            s.pieces.push_back({NumToken::Exponent, std::string{c, pattern[i + 1]}});
            i += 2;
            continue;
        }
        // Any other character stands for itself (a whole UTF-8 character at a time).
        std::size_t end = i + 1;
        while (end < pattern.size() && (static_cast<unsigned char>(pattern[end]) & 0xC0) == 0x80)
            ++end;
        literal(pattern.substr(i, end - i));
        i = end;
    }
    return s;
}

std::vector<std::string_view> SplitSections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '"')
            quoted = !quoted;
        else if (pattern[i] == '\\' && !quoted)
            ++i;
        else if (pattern[i] == ';' && !quoted) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(std::min(start, pattern.size())));
    return sections;
}

std::string FormatNumberSection(const NumberSection& s, double magnitude, bool negative,
                                const LocaleFacts& facts) {
    double value = magnitude;
    for (int k = 0; k < s.percent; ++k) value *= 100;
    for (int k = 0; k < s.scaleThousands; ++k) value /= 1000;

    std::string whole;
    std::string fraction;
    std::string exponentText;
    if (s.scientific) {
        Decimal d = ToDecimal(value);
        const int wholeDigits = std::max(1, s.wholePlaceholders);
        int exponent = 0;
        if (!d.digits.empty()) {
            exponent = d.exponent - wholeDigits;
            d.exponent = wholeDigits;
            d = RoundDecimal(d, s.fractionPlaceholders);
            if (d.exponent > wholeDigits) {  // rounding carried into a new digit
                ++exponent;
                d.exponent = wholeDigits;
            }
        }
        SplitDecimal(d, s.fractionPlaceholders, whole, fraction);
        std::string digits = std::to_string(std::abs(exponent));
        while (static_cast<int>(digits.size()) < s.exponentZeros)
            digits.insert(digits.begin(), '0');
        exponentText = digits;
        if (exponent < 0) exponentText.insert(exponentText.begin(), '-');
    } else {
        const Decimal d = RoundDecimal(ToDecimal(value), s.fractionPlaceholders);
        SplitDecimal(d, s.fractionPlaceholders, whole, fraction);
    }
    while (static_cast<int>(whole.size()) < s.wholeZeros) whole.insert(whole.begin(), '0');
    // Trailing zeros shown by '#' placeholders are dropped.
    {
        int last = static_cast<int>(fraction.size()) - 1;
        int placeholder = s.fractionPlaceholders - 1;
        std::vector<NumToken> kinds;
        for (const auto& piece : s.pieces) {
            if (piece.fraction) kinds.push_back(piece.token);
        }
        while (last >= 0 && fraction[static_cast<std::size_t>(last)] == '0' &&
               kinds[static_cast<std::size_t>(placeholder)] == NumToken::DigitHash) {
            --last;
            --placeholder;
        }
        fraction.resize(static_cast<std::size_t>(last + 1));
    }
    const bool allZero = whole.find_first_not_of('0') == std::string::npos &&
                         fraction.find_first_not_of('0') == std::string::npos;

    std::string out;
    if (negative && !allZero) out += '-';
    const int total = static_cast<int>(whole.size());
    const int missing = s.wholePlaceholders - total;  // placeholders left without a digit
    int wholeIndex = 0;                               // placeholders of the whole part seen so far
    int fractionIndex = 0;
    int digitIndex = 0;  // next digit of `whole` to write
    auto writeDigit = [&](int k) {
        out += whole[static_cast<std::size_t>(k)];
        const int fromRight = total - 1 - k;
        if (s.grouping && fromRight > 0 && fromRight % 3 == 0) out += facts.thousandsSeparator;
    };
    for (const auto& piece : s.pieces) {
        switch (piece.token) {
            case NumToken::Literal:
                out += piece.text;
                break;
            case NumToken::Digit0:
            case NumToken::DigitHash:
                if (piece.fraction) {
                    if (fractionIndex < static_cast<int>(fraction.size())) {
                        out += fraction[static_cast<std::size_t>(fractionIndex)];
                    }
                    ++fractionIndex;
                } else {
                    if (wholeIndex == 0) {
                        // The first placeholder takes every digit the others have no room for.
                        while (digitIndex < total - s.wholePlaceholders + 1)
                            writeDigit(digitIndex++);
                    } else if (wholeIndex >= missing && digitIndex < total) {
                        writeDigit(digitIndex++);
                    }
                    ++wholeIndex;
                }
                break;
            case NumToken::Point:
                // A pattern with no whole-part placeholders still shows the digits before the
                // point.
                if (s.wholePlaceholders == 0) {
                    while (digitIndex < total) writeDigit(digitIndex++);
                }
                out += facts.decimalSeparator;
                break;
            case NumToken::Exponent:
                out += piece.text[0];
                if (piece.text[1] == '+' && exponentText.front() != '-') out += '+';
                out += exponentText;
                break;
        }
    }
    return out;
}

std::string FormatNumberPattern(double value, std::string_view pattern, const LocaleFacts& facts) {
    const auto sections = SplitSections(pattern);
    std::string_view chosen = sections[0];
    bool showSign = value < 0;
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        chosen = sections[1];
        showSign = false;  // the negative section writes its own sign, if any
    } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
        chosen = sections[2];
    }
    return FormatNumberSection(ParseNumberSection(chosen), std::fabs(value), showSign, facts);
}

std::string CurrencyText(double value, const LocaleFacts& facts) {
    // The platform's negative currency forms; the positive form drops sign and parentheses.
    static constexpr std::string_view kForms[] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                  "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                  "$ -1", "1- $", "($ 1)", "(1 $)"};
    const int mode = facts.negativeCurrencyMode >= 0 && facts.negativeCurrencyMode < 16
                         ? facts.negativeCurrencyMode
                         : 1;
    std::string number = "#,##0";
    if (facts.currencyFractionDigits > 0) {
        number += '.';
        number.append(static_cast<std::size_t>(facts.currencyFractionDigits), '0');
    }
    const std::string digits = FormatNumberPattern(std::fabs(value), number, facts);
    const bool negative = value < 0 && digits.find_first_not_of("0.,") != std::string::npos;
    std::string out;
    for (const char c : kForms[mode]) {
        if (c == '$')
            out += facts.currencySymbol;
        else if (c == '1')
            out += digits;
        else if (negative)
            out += c;
        else if (c == ' ')
            out += c;
    }
    // A locale without a currency symbol leaves no stray blank.
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

// ---------------------------------------------------------------------------------------------
// Values

// The value as a number for a number pattern; nullopt for a text that is no number.
std::optional<double> NumberFor(const Variant& value, const LocaleFacts& facts) {
    switch (value.type()) {
        case VarType::String: {
            double number = 0;
            if (ReadNumberText(value.rawString(), number, facts) != NumberRead::Ok)
                return std::nullopt;
            return number;
        }
        case VarType::Object:
        case VarType::Array:
        case VarType::Error:
            Raise(err::TypeMismatch);
        default:
            return value.toDouble();
    }
}

// The value as a date for a date pattern; nullopt for a text that is neither date nor number.
std::optional<Date> DateFor(const Variant& value, const LocaleFacts& facts) {
    if (value.type() == VarType::String) {
        Date date;
        if (ReadDateText(value.rawString(), date, facts)) return date;
        double number = 0;
        if (ReadNumberText(value.rawString(), number, facts) != NumberRead::Ok) return std::nullopt;
        if (!IsValidDateValue(number)) Raise(err::Overflow);
        return Date{number};
    }
    return value.toDate();
}

const std::string_view kNamedDateFormats[] = {"general date", "long date", "medium date",
                                              "short date",   "long time", "medium time",
                                              "short time"};

std::string NamedDatePattern(std::string_view name, const LocaleFacts& facts) {
    if (EqualsNoCase(name, "long date")) return facts.longDatePattern;
    if (EqualsNoCase(name, "medium date")) return "dd-mmm-yy";
    if (EqualsNoCase(name, "short date")) return facts.shortDatePattern;
    if (EqualsNoCase(name, "long time")) return facts.longTimePattern;
    if (EqualsNoCase(name, "medium time")) return facts.mediumTimePattern;
    if (EqualsNoCase(name, "short time")) return "hh:nn";
    return {};
}

std::optional<std::string> NamedNumberFormat(double value, std::string_view name,
                                             const LocaleFacts& facts) {
    if (EqualsNoCase(name, "general number"))
        return NumberToText(value, 15, facts.decimalSeparator);
    if (EqualsNoCase(name, "currency")) return CurrencyText(value, facts);
    const std::string decimals =
        facts.fractionDigits > 0
            ? "." + std::string(static_cast<std::size_t>(facts.fractionDigits), '0')
            : "";
    if (EqualsNoCase(name, "fixed")) return FormatNumberPattern(value, "0" + decimals, facts);
    if (EqualsNoCase(name, "standard"))
        return FormatNumberPattern(value, "#,##0" + decimals, facts);
    if (EqualsNoCase(name, "percent")) return FormatNumberPattern(value, "0.00%", facts);
    if (EqualsNoCase(name, "scientific")) return FormatNumberPattern(value, "0.00E+00", facts);
    if (EqualsNoCase(name, "yes/no")) return std::string(value != 0 ? "Yes" : "No");
    if (EqualsNoCase(name, "true/false")) return std::string(value != 0 ? "True" : "False");
    if (EqualsNoCase(name, "on/off")) return std::string(value != 0 ? "On" : "Off");
    return std::nullopt;
}

}  // namespace

std::string GeneralDateText(Date date, const LocaleFacts& facts) {
    const DateParts p = SplitDate(date, true);
    const bool noTime = p.hour == 0 && p.minute == 0 && p.second == 0;
    const bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
    if (dayZero) return FormatDatePattern(date, facts.longTimePattern, facts, 1);
    if (noTime) return FormatDatePattern(date, facts.shortDatePattern, facts, 1);
    return FormatDatePattern(date, facts.shortDatePattern, facts, 1) + " " +
           FormatDatePattern(date, facts.longTimePattern, facts, 1);
}

std::string Format(const Variant& value, std::string_view pattern, const LocaleFacts& facts) {
    if (value.isNull()) return {};
    if (pattern.empty()) {
        if (value.type() == VarType::Date) return GeneralDateText(value.rawDate(), facts);
        return value.toString();
    }
    for (const std::string_view named : kNamedDateFormats) {
        if (!EqualsNoCase(pattern, named)) continue;
        const auto date = DateFor(value, facts);
        if (!date) return value.toString();
        if (EqualsNoCase(named, "general date")) return GeneralDateText(*date, facts);
        return FormatDatePattern(*date, NamedDatePattern(named, facts), facts, 0);
    }
    double ignored = 0;
    if (value.type() == VarType::String &&
        ReadNumberText(value.rawString(), ignored, facts) != NumberRead::Ok) {
        // Texts keep their form unless the pattern needs a date and the text reads as one.
        Date date;
        if (HasDateLetter(pattern) && ReadDateText(value.rawString(), date, facts)) {
            return FormatDatePattern(date, pattern, facts, 0);
        }
        return value.rawString();
    }
    const auto number = NumberFor(value, facts);
    if (!number) return value.toString();
    if (auto named = NamedNumberFormat(*number, pattern, facts)) return *named;
    if (HasDateLetter(pattern)) {
        const auto date = DateFor(value, facts);
        if (!date) return value.toString();
        return FormatDatePattern(*date, pattern, facts, 0);
    }
    return FormatNumberPattern(*number, pattern, facts);
}

std::string Format(const Variant& value, std::string_view pattern) {
    return Format(value, pattern, UserLocale());
}

}  // namespace kw
