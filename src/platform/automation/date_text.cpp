#include "platform/automation/date_text.h"

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "platform/automation/date_time.h"
#include "platform/system/ascii.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 12> kEnglishMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Letters of words: ASCII letters and every byte of a multi-byte UTF-8 character.
bool IsWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return !prefix.empty() && text.size() - at >= prefix.size() &&
           text.compare(at, prefix.size(), prefix) == 0;
}

enum class Kind { Number, Word, DateSeparator, TimeSeparator, Ambiguous, Gap };

struct Token {
    Kind kind;
    std::string text;
    int value = 0;   // numbers
    int digits = 0;  // numbers
};

// Splits the text into numbers, words and separators. The locale's time separator is a time
// separator unless it is also a date separator character ("." in some locales): then it is
// Ambiguous and its place in the text decides.
bool Tokenize(std::string_view text, const LocaleFacts& facts, std::vector<Token>& tokens) {
    const std::string_view timeSeparator = facts.timeSeparator;
    const std::string_view dateSeparator = facts.dateSeparator;
    auto isDateChar = [](char c) { return c == '/' || c == '-' || c == '.'; };
    const bool timeSeparatorAmbiguous =
        timeSeparator.size() == 1 &&
        (isDateChar(timeSeparator[0]) || timeSeparator == dateSeparator);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c) || c == ',') {
            if (tokens.empty() || tokens.back().kind != Kind::Gap)
                tokens.push_back({Kind::Gap, {}});
            ++i;
        } else if (IsDigit(c)) {
            Token token{Kind::Number, {}};
            while (i < text.size() && IsDigit(text[i])) {
                if (token.digits >= 9) return false;  // no part of a date has so many digits
                token.value = token.value * 10 + (text[i] - '0');
                ++token.digits;
                ++i;
            }
            tokens.push_back(token);
        } else if (c == ':') {
            tokens.push_back({Kind::TimeSeparator, ":"});
            ++i;
        } else if (StartsWith(text, i, timeSeparator) && !timeSeparatorAmbiguous &&
                   !IsWordByte(timeSeparator[0])) {
            tokens.push_back({Kind::TimeSeparator, std::string(timeSeparator)});
            i += timeSeparator.size();
        } else if (timeSeparatorAmbiguous && c == timeSeparator[0]) {
            tokens.push_back({Kind::Ambiguous, std::string(1, c)});
            ++i;
        } else if (isDateChar(c)) {
            tokens.push_back({Kind::DateSeparator, std::string(1, c)});
            ++i;
        } else if (StartsWith(text, i, dateSeparator)) {
            tokens.push_back({Kind::DateSeparator, std::string(dateSeparator)});
            i += dateSeparator.size();
        } else if (StartsWith(text, i, timeSeparator)) {
            // A time separator that is itself a word (as some locales write hours): a separator.
            tokens.push_back({Kind::TimeSeparator, std::string(timeSeparator)});
            i += timeSeparator.size();
        } else if (IsWordByte(c)) {
            Token token{Kind::Word, {}};
            while (i < text.size() && IsWordByte(text[i]) && !StartsWith(text, i, timeSeparator)) {
                token.text += text[i++];
            }
            // An abbreviation may end with a point ("Mär.", "Sept.").
            if (i < text.size() && text[i] == '.' && !timeSeparatorAmbiguous) ++i;
            tokens.push_back(token);
        } else {
            return false;
        }
    }
    return true;
}

// 1..12 for a month name or abbreviation of the locale or English, else 0.
int MonthFromWord(std::string_view word, const LocaleFacts& facts) {
    const std::string lower = AsciiLower(word);
    if (lower.empty()) return 0;
    for (int m = 0; m < 12; ++m) {
        const auto index = static_cast<std::size_t>(m);
        if (lower == AsciiLower(facts.monthNames[index]) ||
            lower == AsciiLower(facts.abbreviatedMonthNames[index])) {
            return m + 1;
        }
        const std::string_view english = kEnglishMonths[index];
        if (lower == english || (lower.size() >= 3 && english.substr(0, lower.size()) == lower)) {
            return m + 1;
        }
    }
    return 0;
}

// 1 for AM, 2 for PM, 0 for anything else.
int DesignatorFromWord(std::string_view word, const LocaleFacts& facts) {
    const std::string lower = AsciiLower(word);
    if (!facts.amDesignator.empty() && lower == AsciiLower(facts.amDesignator)) return 1;
    if (!facts.pmDesignator.empty() && lower == AsciiLower(facts.pmDesignator)) return 2;
    if (lower == "am" || lower == "a") return 1;
    if (lower == "pm" || lower == "p") return 2;
    return 0;
}

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

int FullYear(const Token& number) {
    if (number.digits <= 2) return number.value < 30 ? 2000 + number.value : 1900 + number.value;
    return number.value;
}

struct Parsed {
    bool hasDate = false;
    int year = 0, month = 0, day = 0;
    bool hasTime = false;
    int hour = 0, minute = 0, second = 0;
    int designator = 0;
};

// Reads the date elements (numbers and month names in order).
bool AssembleDate(const std::vector<Token>& elements, const LocaleFacts& facts, Parsed& out) {
    if (elements.empty()) return true;
    std::vector<const Token*> numbers;
    int month = 0;
    int monthPosition = -1;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].kind == Kind::Word) {
            if (month != 0) return false;
            month = MonthFromWord(elements[i].text, facts);
            if (month == 0) return false;
            monthPosition = static_cast<int>(i);
        } else {
            numbers.push_back(&elements[i]);
        }
    }
    out.hasDate = true;
    if (month != 0) {
        out.month = month;
        if (numbers.size() == 1) {
            // "Mar 5" or "5 Mar" in the current year; "Mar 2024" the first of the month.
            if (numbers[0]->digits >= 3 || numbers[0]->value > 31) {
                out.year = FullYear(*numbers[0]);
                out.day = 1;
            } else {
                out.year = CurrentYear();
                out.day = numbers[0]->value;
            }
            return true;
        }
        if (numbers.size() != 2) return false;
        // A long first number is the year ("2024 Mar 5"); otherwise day then year.
        if (numbers[0]->digits >= 3 || (monthPosition > 0 && numbers[0]->value > 31)) {
            out.year = FullYear(*numbers[0]);
            out.day = numbers[1]->value;
        } else {
            out.day = numbers[0]->value;
            out.year = FullYear(*numbers[1]);
        }
        return true;
    }
    if (numbers.size() == 3) {
        const Token& a = *numbers[0];
        const Token& b = *numbers[1];
        const Token& c = *numbers[2];
        if (a.digits >= 3 || facts.dateOrder == DateOrder::YearMonthDay) {
            out.year = FullYear(a);
            out.month = b.value;
            out.day = c.value;
        } else if (facts.dateOrder == DateOrder::DayMonthYear) {
            out.day = a.value;
            out.month = b.value;
            out.year = FullYear(c);
        } else {
            out.month = a.value;
            out.day = b.value;
            out.year = FullYear(c);
        }
        return true;
    }
    if (numbers.size() == 2) {
        const Token& a = *numbers[0];
        const Token& b = *numbers[1];
        if (a.digits >= 3 || b.digits >= 3) return false;
        out.year = CurrentYear();
        if (facts.dateOrder == DateOrder::DayMonthYear) {
            out.day = a.value;
            out.month = b.value;
        } else {
            out.month = a.value;
            out.day = b.value;
        }
        return true;
    }
    return false;  // a lone number is no date
}

bool ReadTimeTokens(const std::vector<Token>& tokens, std::size_t& i, Parsed& out) {
    // hour (sep minute (sep second)?)?
    const Token& hour = tokens[i];
    out.hasTime = true;
    out.hour = hour.value;
    if (hour.digits > 2) return false;
    ++i;
    int fields = 1;
    while (fields < 3 && i + 1 < tokens.size() &&
           (tokens[i].kind == Kind::TimeSeparator || tokens[i].kind == Kind::Ambiguous) &&
           tokens[i + 1].kind == Kind::Number) {
        if (tokens[i + 1].digits > 2) return false;
        (fields == 1 ? out.minute : out.second) = tokens[i + 1].value;
        i += 2;
        ++fields;
    }
    return true;
}

}  // namespace

bool ReadDateText(std::string_view text, Date& value, const LocaleFacts& facts) {
    std::vector<Token> tokens;
    if (!Tokenize(text, facts, tokens)) return false;
    // Designators glued to words of the time are already separate tokens (digits end a word).
    Parsed parsed;
    std::vector<Token> dateElements;
    // Date elements read before the time; a date may stand before or after the time, not both.
    std::size_t elementsBeforeTime = 0;
    std::size_t i = 0;
    auto skipGaps = [&] {
        while (i < tokens.size() && tokens[i].kind == Kind::Gap) ++i;
    };
    skipGaps();
    if (i == tokens.size()) return false;
    while (i < tokens.size()) {
        const Token& token = tokens[i];
        if (token.kind == Kind::Gap) {
            ++i;
            continue;
        }
        if (token.kind == Kind::Word) {
            const int designator = DesignatorFromWord(token.text, facts);
            if (designator != 0 && MonthFromWord(token.text, facts) == 0) {
                if (parsed.designator != 0) return false;
                parsed.designator = designator;
                ++i;
                continue;
            }
            dateElements.push_back(token);
            ++i;
            // A month name may be followed by a separator ("5-Mar-2024").
            if (i < tokens.size() &&
                (tokens[i].kind == Kind::DateSeparator || tokens[i].kind == Kind::Ambiguous)) {
                ++i;
            }
            continue;
        }
        if (token.kind != Kind::Number) return false;
        // A number: the start of a time when a time separator follows, or when it stands alone
        // before a designator, or (ambiguous separator) once a date has been read; otherwise a
        // date element.
        const bool nextIsTimeSeparator =
            i + 1 < tokens.size() && tokens[i + 1].kind == Kind::TimeSeparator;
        const bool nextIsAmbiguous = i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Ambiguous;
        std::size_t k = i + 1;
        while (k < tokens.size() && tokens[k].kind == Kind::Gap) ++k;
        const bool designatorFollows = k < tokens.size() && tokens[k].kind == Kind::Word &&
                                       DesignatorFromWord(tokens[k].text, facts) != 0 &&
                                       MonthFromWord(tokens[k].text, facts) == 0 &&
                                       (k == i + 1 || tokens[i + 1].kind == Kind::Gap);
        const bool dateBefore = !dateElements.empty() && i > 0 && tokens[i - 1].kind == Kind::Gap;
        if (!parsed.hasTime &&
            (nextIsTimeSeparator || designatorFollows || (nextIsAmbiguous && dateBefore))) {
            if (!ReadTimeTokens(tokens, i, parsed)) return false;
            elementsBeforeTime = dateElements.size();
            continue;
        }
        if (parsed.hasTime && elementsBeforeTime > 0) return false;  // date parts on both sides
        dateElements.push_back(token);
        ++i;
        if (i < tokens.size() &&
            (tokens[i].kind == Kind::DateSeparator || tokens[i].kind == Kind::Ambiguous)) {
            ++i;
            if (i == tokens.size() || tokens[i].kind == Kind::Gap) {
                // Only a point may end a date part ("5. 3. 2024", "5.3.2024."), as some
                // locales write it; "5/ 3/2024" is no date.
                if (tokens[i - 1].text != ".") return false;
            }
        }
    }
    if (parsed.designator != 0 && !parsed.hasTime) return false;
    if (!AssembleDate(dateElements, facts, parsed)) return false;
    if (!parsed.hasDate && !parsed.hasTime) return false;

    if (parsed.designator != 0) {
        if (parsed.hour > 12) return false;
        if (parsed.designator == 1 && parsed.hour == 12) parsed.hour = 0;
        if (parsed.designator == 2 && parsed.hour < 12) parsed.hour += 12;
    }
    if (parsed.hour > 23 || parsed.minute > 59 || parsed.second > 59) return false;
    DateParts parts;
    if (parsed.hasDate) {
        if (parsed.year < 100 || parsed.year > 9999 || parsed.month < 1 || parsed.month > 12 ||
            parsed.day < 1) {
            return false;
        }
        const std::int64_t check = DaysFromCivil(parsed.year, parsed.month, parsed.day);
        int y = 0, m = 0, d = 0;
        CivilFromDays(check, y, m, d);
        if (m != parsed.month || d != parsed.day) return false;  // 31 April and the like
        parts.year = parsed.year;
        parts.month = parsed.month;
        parts.day = parsed.day;
    }
    parts.hour = parsed.hour;
    parts.minute = parsed.minute;
    parts.second = parsed.second;
    value = MakeDate(parts);
    return true;
}

bool ReadDateText(std::string_view text, Date& value) {
    return ReadDateText(text, value, UserLocale());
}

}  // namespace kw
