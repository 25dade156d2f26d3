/*
 * Carries out one up-down step on a field's text. StepText decides whether the text is wholly
 * selected, reduces the direction to +1 or -1, and hands the text to one helper per kind. Each
 * helper reads the text in the locale's terms, picks the step from where the caret stands, and
 * writes the stepped value back. A helper that cannot read the text, or whose step would go below
 * the lower limit, returns nothing, and StepText then returns the field as it was with changed
 * false.
 */
#include "component/step_value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

#include "component/time_text.h"
#include "diag/text_util.h"
#include "platform/automation/date_text.h"
#include "platform/automation/error.h"
#include "platform/automation/format.h"
#include "platform/automation/number_text.h"
#include "platform/automation/variant.h"

namespace kor {

namespace {

// Times of day are turned into whole seconds by multiplying by this and back by dividing by it.
constexpr std::int64_t kSecondsPerDay = 86400;

// Byte offset of code point `index` (clipped to the text).
std::size_t ByteOffset(std::string_view text, int index) {
    // A negative index counts as 0; the byte size of the prefix is the offset, so for "é1" index 1
    // gives 2.
    return FirstCodePoints(text, static_cast<std::size_t>(std::max(index, 0))).size();
}

int CodePoints(std::string_view text) {
    return static_cast<int>(CodePointCount(text));
}

// The number of the text, to the nearest whole number, when it reads as one that fits 32 bits.
std::optional<std::int32_t> WholeNumber(double value) {
    try {
        // A value outside 32 bits raises an automation error, which becomes nothing, so the step
        // is refused rather than wrapped.
        return kw::Variant(value).toLong();
    } catch (const kw::AutomationError&) {
        return std::nullopt;
    }
}

std::optional<std::string> StepNumber(std::string_view text, std::int32_t lowerLimit,
                                      int direction, const kw::LocaleFacts& facts) {
    double value = 0;
    if (kw::ReadNumberText(text, value, facts) != kw::NumberRead::Ok) return std::nullopt;
    // The direction is added before rounding, so "2.4" stepped up gives 3.4 and then 3; the limit
    // is checked on the rounded result, so with limit 0 a step down from "0" is refused.
    const std::optional<std::int32_t> stepped = WholeNumber(value + direction);
    if (!stepped || *stepped < lowerLimit) return std::nullopt;
    return std::to_string(*stepped);
}

// Caret position in code points of the first time separator, or -1.
int SeparatorPosition(std::string_view text, std::string_view separator) {
    // An empty separator would be found at position 0, so it counts as absent.
    if (separator.empty()) return -1;
    const std::size_t at = text.find(separator);
    return at == std::string_view::npos ? -1 : CodePoints(text.substr(0, at));
}

// A duration step of `unit` seconds; a step that would leave less than `smallest` seconds is made
// as a step of `smallest` instead, and one below the lower limit is refused.
std::optional<std::int64_t> StepDuration(std::int64_t value, std::int64_t unit,
                                         std::int64_t smallest, std::int64_t lowerLimit,
                                         int direction) {
    std::int64_t stepped = value + direction * unit;
    // Only a step larger than the smallest unit is shrunk: 30 minutes with an hour step down gives
    // -30, which becomes 29; a minute step from 1 goes to 0 and only the lower limit can stop it.
    if (direction < 0 && unit > smallest && stepped < smallest) stepped = value - smallest;
    if (stepped < lowerLimit) return std::nullopt;
    return stepped;
}

std::optional<std::string> StepHoursMinutes(const StepField& field, bool whole,
                                            std::string_view format, std::int32_t lowerLimit,
                                            int direction, const kw::LocaleFacts& facts) {
    std::int32_t minutes = -1;
    try {
        minutes = TextToMinutes(field.text, facts);
    } catch (const kw::AutomationError&) {
        return std::nullopt;
    }
    // A negative minute count is refused as if the text were unreadable.
    if (minutes < 0) return std::nullopt;
    const int separator = SeparatorPosition(field.text, facts.timeSeparator);
    // A caret standing right on the separator still counts as the hour part: "12:30" with the
    // caret at 2 steps by an hour.
    const bool hourStep = !whole && separator >= 0 && field.selStart <= separator;
    const std::optional<std::int64_t> stepped =
        StepDuration(minutes, hourStep ? 60 : 1, 1, lowerLimit, direction);
    if (!stepped) return std::nullopt;
    const std::string pattern = format.empty() ? std::string("hh:nn") : std::string(format);
    // DurationText takes seconds, so 90 minutes with the default pattern become "01:30", with the
    // locale's separator in place of ':'.
    return DurationText(*stepped * 60, pattern, facts.timeSeparator);
}

// Reads "h", "h:m" or "h:m:s" (each a plain whole number; minutes and seconds below 60).
std::optional<std::int64_t> ReadHoursMinutesSeconds(std::string_view text,
                                                    std::string_view separator) {
    std::vector<std::string> parts;
    // Each part is trimmed; with no separator in the text the whole text is a single part (hours).
    std::string rest = TrimBlanks(text);
    while (true) {
        const std::size_t at = separator.empty() ? std::string::npos : rest.find(separator);
        parts.push_back(TrimBlanks(rest.substr(0, at)));
        if (at == std::string::npos) break;
        rest = rest.substr(at + separator.size());
    }
    if (parts.size() > 3) return std::nullopt;
    std::int64_t units[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // An empty part ("1::5"), a sign, a decimal point or more than nine digits refuses the
        // text; nine digits keep the hours times 3600 well within 64 bits.
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        units[i] = std::stoll(part);
        if (i > 0 && units[i] >= 60) return std::nullopt;
    }
    // Parts not given stay 0, so "2" is two hours (7200) and "1:05" is 3900 seconds.
    return units[0] * 3600 + units[1] * 60 + units[2];
}

std::optional<std::string> StepHoursMinutesSeconds(const StepField& field, bool whole,
                                                   std::string_view format,
                                                   std::int32_t lowerLimit, int direction,
                                                   const kw::LocaleFacts& facts) {
    const std::optional<std::int64_t> seconds =
        ReadHoursMinutesSeconds(field.text, facts.timeSeparator);
    if (!seconds) return std::nullopt;
    // The part that holds the caret: count the separators before it.
    int part = 2;
    if (!whole) {
        // Counting separators before the caret finds its part: "1:05:30" with the caret at 3 sees
        // "1:0", one separator, so minutes (step 60); more than two separators still mean seconds.
        const std::string before = FirstCodePoints(field.text, std::max(field.selStart, 0));
        part = 0;
        for (std::size_t at = before.find(facts.timeSeparator);
             !facts.timeSeparator.empty() && at != std::string::npos;
             at = before.find(facts.timeSeparator, at + facts.timeSeparator.size())) {
            ++part;
        }
        part = std::min(part, 2);
    }
    static constexpr std::int64_t kUnits[3] = {3600, 60, 1};
    const std::optional<std::int64_t> stepped =
        StepDuration(*seconds, kUnits[part], 1, lowerLimit, direction);
    if (!stepped) return std::nullopt;
    return DurationText(*stepped, format.empty() ? std::string_view("h:nn:ss") : format,
                        facts.timeSeparator);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The first place of any designator of the locale (or AM/PM) in the text, as code points
// [begin, end); nothing when the text holds none.
std::optional<std::pair<int, int>> DesignatorSpan(std::string_view text,
                                                  const kw::LocaleFacts& facts) {
    // The locale's designators are tried before the English ones, and the first match anywhere in
    // the text wins; the comparison ignores case for ASCII letters only.
    for (std::string_view designator :
         {std::string_view(facts.amDesignator), std::string_view(facts.pmDesignator),
          std::string_view("AM"), std::string_view("PM")}) {
        // An empty designator would match at every position, so it is skipped.
        if (designator.empty() || designator.size() > text.size()) continue;
        for (std::size_t at = 0; at + designator.size() <= text.size(); ++at) {
            if (EqualsIgnoringCase(text.substr(at, designator.size()), designator)) {
                const int begin = CodePoints(text.substr(0, at));
                return std::make_pair(begin,
                                      begin + CodePoints(text.substr(at, designator.size())));
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> StepTimeOfDay(const StepField& field, bool whole,
                                         std::string_view format, int direction,
                                         const kw::LocaleFacts& facts) {
    kw::Date read;
    if (!ReadTimeOfDayText(field.text, facts, read)) return std::nullopt;
    // The modulo turns a time that rounds up to a full day into 0.
    std::int64_t seconds = std::llround(TimeOfDay(read).value * kSecondsPerDay) % kSecondsPerDay;

    std::int64_t step = 60;
    if (!whole) {
        const std::optional<std::pair<int, int>> designator = DesignatorSpan(field.text, facts);
        int separator = SeparatorPosition(field.text, facts.timeSeparator);
        // When the locale's separator is not in the text, a plain ':' is looked for instead.
        if (separator < 0) separator = SeparatorPosition(field.text, ":");
        // The caret may stand at either edge of the designator; step 0 makes the direction
        // irrelevant, so up and down both move 09:00 to 21:00 and 15:00 to 03:00.
        if (designator && field.selStart >= designator->first &&
            field.selStart <= designator->second) {
            // Half a day: from a morning time forward, from an afternoon time back.
            step = 0;
            seconds += seconds < kSecondsPerDay / 2 ? kSecondsPerDay / 2 : -kSecondsPerDay / 2;
        } else if (separator < 0 || field.selStart <= separator) {
            step = 3600;
        }
    }
    // The double modulo keeps the result within the day: 00:00 minus a minute gives -60 % 86400 =
    // -60, plus 86400 makes 86340, that is 23:59.
    seconds = ((seconds + direction * step) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    const kw::Date result{static_cast<double>(seconds) / kSecondsPerDay};
    std::string_view pattern = format;
    // With no format given, the named format depends on whether the locale uses a 24-hour clock.
    if (pattern.empty()) pattern = facts.clock24 ? "Short Time" : "Medium Time";
    return kw::Format(kw::Variant(result), pattern, facts);
}

std::optional<std::string> StepDate(std::string_view text, std::string_view format,
                                    int direction, const kw::LocaleFacts& facts) {
    kw::Date read;
    if (!kw::ReadDateText(text, read, facts)) return std::nullopt;
    // One is added to the date value itself, which steps the date by one day.
    const kw::Date result{read.value + direction};
    return kw::Format(kw::Variant(result), format.empty() ? "Short Date" : format, facts);
}

std::optional<std::string> StepDigit(const StepField& field, int direction) {
    const int length = CodePoints(field.text);
    if (length == 0) return std::nullopt;
    // A caret at the end is clipped to the last code point, so in "123" with the caret at 3 the
    // '3' is stepped.
    const int position = std::clamp(field.selStart, 0, length - 1);
    const std::size_t at = ByteOffset(field.text, position);
    const char digit = field.text[at];
    // A multibyte code point's first byte is never an ASCII digit, so such a character refuses the
    // step.
    if (digit < '0' || digit > '9') return std::nullopt;
    // Clamping leaves '9' stepped up as '9', so the text is unchanged and changed stays false.
    const char stepped = static_cast<char>(std::clamp(digit + direction, int{'0'}, int{'9'}));
    std::string result = field.text;
    result[at] = stepped;
    return result;
}

}  // namespace

std::string DurationText(std::int64_t seconds, std::string_view pattern,
                         std::string_view timeSeparator) {
    const bool negative = seconds < 0;
    const std::int64_t magnitude = negative ? -seconds : seconds;
    // A negative duration is written with a leading '-' and the parts of its magnitude; hours are
    // not cut, so 93784 seconds give 26, 3 and 4.
    const std::int64_t parts[3] = {magnitude / 3600, magnitude / 60 % 60, magnitude % 60};
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < pattern.size();) {
        // Pattern letters are matched without case, and 'm' is read as minutes just like 'n'.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        int part = -1;
        if (letter == 'h') part = 0;
        if (letter == 'n' || letter == 'm') part = 1;
        if (letter == 's') part = 2;
        if (part < 0) {
            // Only ':' is replaced by the locale's separator; every other character, including
            // letters other than h, n, m and s, is copied as it is.
            if (pattern[i] == ':') {
                out += timeSeparator;
            } else {
                out += pattern[i];
            }
            ++i;
            continue;
        }
        // A run of the same letter is one part; two or more letters pad to two digits and never
        // more, and no value is cut, so 26 hours under "h" stay "26".
        std::size_t run = 1;
        while (i + run < pattern.size() &&
               std::tolower(static_cast<unsigned char>(pattern[i + run])) == letter) {
            ++run;
        }
        std::string digits = std::to_string(parts[part]);
        if (run >= 2 && digits.size() < 2) digits.insert(0, 1, '0');
        out += digits;
        i += run;
    }
    return out;
}

StepField StepText(const StepField& field, StepKind kind, std::string_view format,
                   std::int32_t lowerLimit, int direction, const kw::LocaleFacts& facts) {
    const int length = CodePoints(field.text);
    // An empty text is never wholly selected, and a caret before 0 counts as at the start.
    const bool whole = length > 0 && field.selStart <= 0 && field.selLength >= length;
    // Any negative direction becomes -1 and anything else, 0 included, becomes +1.
    direction = direction < 0 ? -1 : 1;

    std::optional<std::string> stepped;
    switch (kind) {
        case StepKind::Number:
        case StepKind::WholeNumber:
            stepped = StepNumber(field.text, lowerLimit, direction, facts);
            break;
        case StepKind::HoursMinutes:
            stepped = StepHoursMinutes(field, whole, format, lowerLimit, direction, facts);
            break;
        case StepKind::HoursMinutesSeconds:
            stepped = StepHoursMinutesSeconds(field, whole, format, lowerLimit, direction, facts);
            break;
        case StepKind::TimeOfDay:
            stepped = StepTimeOfDay(field, whole, format, direction, facts);
            break;
        case StepKind::Date:
            stepped = StepDate(field.text, format, direction, facts);
            break;
        case StepKind::DigitString:
            stepped = StepDigit(field, direction);
            break;
    }

    StepField result = field;
    result.changed = false;
    if (!stepped) return result;
    result.text = *stepped;
    // A step that yields the same text, such as a 9 stepped up, still reports no change.
    result.changed = *stepped != field.text;
    const int newLength = CodePoints(result.text);
    if (whole) {
        result.selStart = 0;
        result.selLength = newLength;
    } else {
        // The caret is clipped to the new text, so "10" with the caret at 2 stepped down to "9"
        // leaves it at 1 with the selection fitted after it.
        result.selStart = std::clamp(field.selStart, 0, newLength);
        result.selLength = std::clamp(field.selLength, 0, newLength - result.selStart);
    }
    return result;
}

}  // namespace kor
