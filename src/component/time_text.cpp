#include "component/time_text.h"

#include <cmath>
#include <cstdint>
#include <limits>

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

}  // namespace

std::int32_t TextToMinutes(std::string_view text, const kw::LocaleFacts& facts,
                           std::int32_t* hours, std::int32_t* minutes) {
    // "00" in front makes ":45" read as 0 hours and an empty text as 0 minutes.
    std::string work = "00" + std::string(text);
    std::int32_t hourPart = 0;
    const std::string& separator = facts.timeSeparator;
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

bool ReadTimeOfDayText(std::string_view text, const kw::LocaleFacts& facts, kw::Date& value) {
    const std::string& separator = facts.timeSeparator;
    if (!separator.empty() && separator != ":" && text.find(separator) != std::string_view::npos) {
        kw::Date asTime;
        if (kw::ReadDateText(ReplaceAll(text, separator, ":"), asTime, facts) &&
            std::floor(asTime.value) == 0) {
            value = asTime;
            return true;
        }
    }
    return kw::ReadDateText(text, value, facts);
}

bool ReadTimeOfDayText(std::string_view text, kw::Date& value) {
    return ReadTimeOfDayText(text, kw::UserLocale(), value);
}

kw::Date TimeOfDay(kw::Date value) {
    constexpr double kSecondsPerDay = 86400;
    const double fraction = value.value - std::floor(value.value);
    const double seconds = std::fmod(std::round(fraction * kSecondsPerDay), kSecondsPerDay);
    return kw::Date{seconds / kSecondsPerDay};
}

}  // namespace kor
