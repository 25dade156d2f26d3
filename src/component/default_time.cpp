#include "component/default_time.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <string>

#include "diag/text_util.h"
#include "platform/system/locale_facts.h"

namespace kor {

namespace {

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

// A time separator off the front of the text: ":", "." or the user's own.
bool TakeSeparator(std::string_view& text, const kw::LocaleFacts& facts) {
    for (const std::string_view separator :
         {std::string_view(":"), std::string_view("."), std::string_view(facts.timeSeparator)}) {
        if (!separator.empty() && text.starts_with(separator)) {
            text.remove_prefix(separator.size());
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<kw::Date> ReadTimeOfDay(std::string_view text) {
    const kw::LocaleFacts& facts = kw::UserLocale();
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

kw::Date DefaultTimeOfDay(const kw::Variant& element) {
    if (element.type() == kw::VarType::String) {
        if (const std::optional<kw::Date> time = ReadTimeOfDay(element.toString())) return *time;
    }
    // Anything else converts as the runtime converts it; the date part is dropped. The time of
    // day of a negative date counts forward from its midnight, as the automation date does.
    const double value = element.toDate().value;
    const double fraction = std::fabs(value - std::trunc(value));
    return kw::Date{fraction};
}

}  // namespace kor
