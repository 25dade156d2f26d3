#include "component/time_text.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "locale/locale_settings.h"
#include "diag/text_util.h"
#include "platform/automation/date_text.h"
#include "platform/automation/error.h"
#include "platform/automation/number_text.h"
#include "platform/automation/variant.h"

namespace kor {

namespace {

// The text as a 32-bit whole number (halves to even), or nothing when it is not numeric. A number
// that does not fit raises Overflow.
bool ReadWhole(std::string_view text, const kw::LocaleFacts& facts, std::int32_t& value) {
    double number = 0;
    switch (kw::ReadNumberText(text, number, facts)) {
        case kw::NumberRead::Ok:
            break;
        case kw::NumberRead::Overflow:
            kw::Raise(kw::err::Overflow);
        case kw::NumberRead::NotNumber:
            return false;
    }
    value = kw::Variant(number).toLong();
    return true;
}

std::int32_t Refuse(std::int32_t* hours, std::int32_t* minutes) {
    if (hours != nullptr) *hours = 0;
    if (minutes != nullptr) *minutes = -1;
    return -1;
}

constexpr double kSecondsPerDay = 86400.0;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

enum class Half { None, Morning, Afternoon };

// Takes a designator off either end of the text (with or without a blank between).
Half TakeDesignator(std::string_view& text, const kw::LocaleFacts& facts) {
    const std::array<std::pair<std::string_view, Half>, 6> designators{{
        {facts.amDesignator, Half::Morning},
        {facts.pmDesignator, Half::Afternoon},
        {"AM", Half::Morning},
        {"PM", Half::Afternoon},
        {"A", Half::Morning},
        {"P", Half::Afternoon},
    }};
    for (const auto& [word, half] : designators) {
        if (word.empty() || word.size() >= text.size()) continue;
        if (SameIgnoringCase(text.substr(text.size() - word.size()), word)) {
            text = Trimmed(text.substr(0, text.size() - word.size()));
            return half;
        }
        if (SameIgnoringCase(text.substr(0, word.size()), word)) {
            text = Trimmed(text.substr(word.size()));
            return half;
        }
    }
    return Half::None;
}

// One or two digits off the front of the text.
std::optional<int> TakeNumber(std::string_view& text) {
    int value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && digits < 2 && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// A time separator off the front of the text: ":", ".", the locale's own, or the unit its own
// time format writes after the hours (a time written as "21時30" in a Japanese locale).
bool TakeSeparator(std::string_view& text, const kw::LocaleFacts& facts) {
    for (const std::string_view separator :
         {std::string_view(":"), std::string_view("."), std::string_view(facts.timeSeparator),
          std::string_view(facts.hourUnit)}) {
        if (!separator.empty() && text.starts_with(separator)) {
            text.remove_prefix(separator.size());
            return true;
        }
    }
    return false;
}

}  // namespace

std::int32_t TextToMinutes(std::string_view text, const kw::LocaleFacts& facts,
                           std::int32_t* hours, std::int32_t* minutes) {
    // "00" in front makes ":45" read as 0 hours and an empty text as 0 minutes.
    std::string work = "00" + std::string(text);
    std::int32_t hourPart = 0;
    // The locale's separator, or the unit its time format writes after the hours ("1時30").
    std::string_view separator = facts.timeSeparator;
    if (!facts.hourUnit.empty() && work.find(separator) == std::string::npos)
        separator = facts.hourUnit;
    if (const std::size_t at = separator.empty() ? std::string::npos : work.find(separator);
        at != std::string::npos) {
        if (!ReadWhole(std::string_view(work).substr(0, at), facts, hourPart)) {
            return Refuse(hours, minutes);
        }
        work = "0" + work.substr(at + separator.size());
    }
    std::int32_t minutePart = 0;
    if (!ReadWhole(work, facts, minutePart)) return Refuse(hours, minutes);
    if (minutePart >= 60) {
        if (hourPart != 0) {
            // "1:75": minutes beyond an hour only count when no hours are given. Negative hours
            // ("-1:75") are no duration either.
            return Refuse(hours, minutes);
        }
        hourPart = minutePart / 60;
        minutePart %= 60;
    }
    if (hours != nullptr) *hours = hourPart;
    if (minutes != nullptr) *minutes = minutePart;
    const std::int64_t total = std::int64_t{hourPart} * 60 + minutePart;
    if (total > std::numeric_limits<std::int32_t>::max() ||
        total < std::numeric_limits<std::int32_t>::min()) {
        kw::Raise(kw::err::Overflow);
    }
    return static_cast<std::int32_t>(total);
}

std::int32_t TextToMinutes(std::string_view text, std::int32_t* hours, std::int32_t* minutes) {
    kw::LocaleFacts facts = kw::UserLocale();
    facts.timeSeparator = KOR_Locale().timeSeparator;
    return TextToMinutes(text, facts, hours, minutes);
}

std::string MinutesToText(std::int32_t minutes, const kw::LocaleFacts& facts) {
    const std::int32_t hours = minutes / 60;  // truncated toward zero
    const std::int32_t rest = minutes - hours * 60;
    std::string restText = std::to_string(rest < 0 ? -rest : rest);
    if (restText.size() < 2) restText.insert(0, 2 - restText.size(), '0');
    if (rest < 0) restText.insert(0, "-");
    return std::to_string(hours) + facts.timeSeparator + restText;
}

std::string MinutesToText(std::int32_t minutes) {
    kw::LocaleFacts facts = kw::UserLocale();
    facts.timeSeparator = KOR_Locale().timeSeparator;
    return MinutesToText(minutes, facts);
}

std::optional<kw::Date> ReadTimeOfDay(std::string_view text, const kw::LocaleFacts& facts) {
    const std::string trimmed = TrimBlanks(text);
    std::string_view rest = trimmed;
    const Half half = TakeDesignator(rest, facts);

    std::array<int, 3> parts{0, 0, 0};
    int count = 0;
    for (;;) {
        const std::optional<int> number = TakeNumber(rest);
        if (!number) return std::nullopt;
        parts[static_cast<std::size_t>(count++)] = *number;
        if (rest.empty()) break;
        if (count == 3 || !TakeSeparator(rest, facts)) return std::nullopt;
    }
    // A lone number is an hour only beside a designator ("3 PM"); otherwise it is no time.
    if (count == 1 && half == Half::None) return std::nullopt;

    int hours = parts[0];
    const int minutes = parts[1];
    const int seconds = parts[2];
    if (minutes > 59 || seconds > 59) return std::nullopt;
    if (half == Half::None) {
        if (hours > 23) return std::nullopt;
    } else {
        if (hours < 1 || hours > 12) return std::nullopt;
        hours %= 12;
        if (half == Half::Afternoon) hours += 12;
    }
    return kw::Date{(hours * 3600 + minutes * 60 + seconds) / kSecondsPerDay};
}

std::optional<kw::Date> ReadTimeOfDay(std::string_view text) {
    return ReadTimeOfDay(text, kw::UserLocale());
}

bool ReadTimeOfDayText(std::string_view text, const kw::LocaleFacts& facts, kw::Date& value) {
    if (const std::optional<kw::Date> time = ReadTimeOfDay(text, facts)) {
        value = *time;
        return true;
    }
    return kw::ReadDateText(text, value, facts);
}

bool ReadTimeOfDayText(std::string_view text, kw::Date& value) {
    return ReadTimeOfDayText(text, kw::UserLocale(), value);
}

kw::Date TimeOfDay(kw::Date value) {
    // The fraction of a negative date still adds time of day to its midnight.
    const double fraction = std::fabs(value.value - std::trunc(value.value));
    const double seconds = std::fmod(std::round(fraction * kSecondsPerDay), kSecondsPerDay);
    return kw::Date{seconds / kSecondsPerDay};
}

kw::Date DefaultTimeOfDay(const kw::Variant& element) {
    if (element.type() == kw::VarType::String) {
        if (const std::optional<kw::Date> time = ReadTimeOfDay(element.toString())) return *time;
    }
    // Anything else converts as the runtime converts it; the date part is dropped.
    return TimeOfDay(element.toDate());
}

}  // namespace kor
