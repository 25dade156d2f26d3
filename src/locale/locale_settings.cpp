/*
 * Keeps one process-wide snapshot of the user's locale and time-zone facts, and converts dates,
 * file times and durations with it. Read builds a fresh LocaleCache and replaces the stored one as
 * a whole. KOR_LocaleInit reads it only once; KOR_LocaleReload reads it again, optionally for the
 * zone rules at a given moment. The conversion routines call KOR_LocaleInit before they work.
 * KOR_TimeZoneBias uses the zone facts captured by the last read, not the zone in force at the
 * time of the call.
 */
#include "locale/locale_settings.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "base/routines.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/automation/format.h"
#include "platform/system/locale_facts.h"

namespace kor {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// File times count from 1601-01-01; time_t from 1970-01-01: 369 years apart.
constexpr std::int64_t kFileTimeToUnixSeconds = 11644473600LL;
// File times count 10,000,000 units per second, that is 100 ns each, and 10,000 units per
// millisecond.
constexpr std::int64_t kFileTimeUnitsPerSecond = 10'000'000LL;
constexpr std::int64_t kFileTimeUnitsPerMillisecond = 10'000LL;

struct CacheState {
    // A separate flag is needed because a default-built cache cannot be told apart from one that
    // has been read.
    bool initialised = false;
    LocaleCache cache;
};

CacheState& State() {
    static CacheState state;
    return state;
}

// Blanks around a locale text go; a text that is nothing but a blank (a blank used as thousands
// separator) stays, since trimming it would lose the separator.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // A text of blanks only keeps its first blank: "   " gives " ", and the empty text stays
    // empty.
    if (first == std::string_view::npos) return std::string(text.substr(0, text.empty() ? 0 : 1));
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::int16_t Small(int value) {
    // Values outside the 16-bit range become 0 rather than wrapping around.
    if (value < INT16_MIN || value > INT16_MAX) return 0;
    return static_cast<std::int16_t>(value);
}

void Read(std::optional<std::time_t> zoneMoment) {
    // The cache is built in a local first, so if a query raises, the previously stored cache is
    // left whole.
    LocaleCache cache;
    cache.timeZone = zoneMoment ? kw::QueryTimeZone(*zoneMoment) : kw::QueryTimeZone();

    const kw::LocaleFacts& facts = kw::UserLocale();
    // The language identifier comes as the platform writes it, four hexadecimal digits ("0407").
    cache.localeId = KOR_HexToLong(fmt::format("{:04X}", facts.languageId));
    // For "0C07" (3079), primary is 7 and sub-language 3079 / 1024 = 3.
    cache.primaryLanguage = cache.localeId & 0x3FF;
    cache.subLanguage = cache.localeId / 1024;
    cache.clock24 = facts.clock24;
    cache.timeSeparator = Trimmed(facts.timeSeparator);
    cache.thousandsSeparator = Trimmed(facts.thousandsSeparator);
    cache.decimalSeparator = Trimmed(facts.decimalSeparator);
    cache.fractionDigits = Small(facts.fractionDigits);
    cache.currencyFractionDigits = Small(facts.currencyFractionDigits);
    cache.leadingZero = facts.leadingZero;
    cache.negativeNumberMode = Small(facts.negativeNumberMode);
    cache.negativeCurrencyMode = Small(facts.negativeCurrencyMode);
    cache.firstDayOfWeek = facts.firstDayOfWeek;
    for (std::size_t i = 0; i < cache.abbreviatedDayNames.size(); ++i) {
        cache.abbreviatedDayNames[i] = Trimmed(facts.abbreviatedDayNames[i]);
    }

    State().cache = std::move(cache);
    // The flag is set only after the cache is in place.
    State().initialised = true;
}

}  // namespace

void KOR_LocaleInit() {
    if (!State().initialised) Read(std::nullopt);
}

const LocaleCache& KOR_Locale() {
    KOR_LocaleInit();
    return State().cache;
}

void KOR_LocaleReload(std::optional<std::time_t> zoneMoment) {
    // Unlike KOR_LocaleInit, this rereads every time, whatever the flag says.
    Read(zoneMoment);
}

std::string KOR_TimeText(std::optional<kw::Date> time) {
    const LocaleCache& cache = KOR_Locale();
    const kw::Date moment = time ? *time : kw::Now();
    return kw::Format(kw::Variant(moment), cache.clock24 ? "Short Time" : "Medium Time");
}

std::string KOR_DurationText(kw::Date duration) {
    KOR_LocaleInit();
    // The absolute value makes a negative duration read the same as a positive one; NaN and
    // infinities give the empty text.
    const double days = std::fabs(duration.value);
    if (!std::isfinite(days)) return {};
    // Whole seconds first: 2 days less a rounding error must not read "1:00:00:00".
    const double seconds = std::round(days * kSecondsPerDay);
    // For 1.5 days: 129600 seconds, 1 whole day and a rest of 0.5, which prints as "1" followed by
    // ":12:00:00".
    const double wholeDays = std::floor(seconds / kSecondsPerDay);
    const kw::Date rest{(seconds - wholeDays * kSecondsPerDay) / kSecondsPerDay};
    if (wholeDays >= 1) {
        return kw::Format(kw::Variant(wholeDays), "0") + kw::Format(kw::Variant(rest), ":hh:nn:ss");
    }
    return kw::Format(kw::Variant(rest), "h:nn:ss");
}

kw::Date KOR_FILETIMEToDate(std::int64_t fileTime, bool roundToEven) {
    KOR_LocaleInit();
    // Zero and negative file times give the default Date.
    if (fileTime <= 0) return kw::Date{};
    // 116444736000000000 units give 0 Unix seconds, and the remainder within the second gives the
    // milliseconds.
    const std::int64_t unixSeconds = fileTime / kFileTimeUnitsPerSecond - kFileTimeToUnixSeconds;
    const std::int64_t milliseconds =
        (fileTime % kFileTimeUnitsPerSecond) / kFileTimeUnitsPerMillisecond;
    const auto at = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // Years past 9999 lie beyond the date range, so they also give the default Date.
    if (localtime_r(&at, &local) == nullptr || local.tm_year + 1900 > 9999) return kw::Date{};

    kw::DateParts parts;
    parts.year = local.tm_year + 1900;
    parts.month = local.tm_mon + 1;
    parts.day = local.tm_mday;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec;
    std::int64_t carry =
        0;  // milliseconds added after packing, so 23:59:59 may run into the next day
    if (roundToEven) {
        const bool odd = (parts.second % 2) != 0;
        // An odd second is cut to even: 13 becomes 12, and with the 2000 ms carry the result is
        // 14.
        parts.second -= odd ? 1 : 0;
        // The NT family's two-second stamps round up; the others round down.
        if (KOR_IsWinNT() != 0 && (odd || milliseconds != 0)) carry = 2000;
    }
    try {
        return kw::FromMilliseconds(kw::ToMilliseconds(kw::MakeDate(parts)) + carry);
    } catch (const kw::AutomationError&) {
        return kw::Date{};  // the last two seconds of the year 9999 rounded past the last date
    }
}

kw::Date KOR_LocalToUTC(kw::Date localDate) {
    KOR_LocaleInit();
    if (!kw::IsValidDateValue(localDate.value)) return localDate;
    try {
        const kw::DateParts parts = kw::SplitDate(localDate);
        const std::int32_t bias = kw::BiasAtLocal(parts.year, parts.month, parts.day, parts.hour,
                                                  parts.minute, parts.second);
        // The bias is in minutes, converted to milliseconds. A bias of -60 turns local 12:00 into
        // 11:00.
        return kw::FromMilliseconds(kw::ToMilliseconds(localDate) + bias * 60'000LL);
    } catch (const kw::AutomationError&) {
        return localDate;  // the moment lies beyond the first or last date
    }
}

kw::Variant KOR_LocalToUTC(const kw::Variant& localDate) {
    switch (localDate.type()) {
        case kw::VarType::Date:
            return kw::Variant(KOR_LocalToUTC(localDate.rawDate()));
        case kw::VarType::Integer:
        case kw::VarType::Long:
        case kw::VarType::Single:
        case kw::VarType::Double:
        case kw::VarType::Currency:
        case kw::VarType::Byte: {
            // Numeric values are taken as day counts, the same as the Date's value.
            const double value = localDate.toDouble();
            if (!kw::IsValidDateValue(value)) return localDate;
            return kw::Variant(KOR_LocalToUTC(kw::Date{value}));
        }
        case kw::VarType::String:
            // Strings that read as dates are converted first, then numeric strings; any other text
            // comes back unchanged.
            if (localDate.isDate()) return kw::Variant(KOR_LocalToUTC(localDate.toDate()));
            if (localDate.isNumeric()) {
                const double value = localDate.toDouble();
                if (kw::IsValidDateValue(value))
                    return kw::Variant(KOR_LocalToUTC(kw::Date{value}));
            }
            return localDate;
        default:
            return localDate;
    }
}

std::int32_t KOR_TimeZoneBias(bool includeDaylight) {
    const kw::TimeZoneFacts& zone = KOR_Locale().timeZone;
    // Without daylight, the base bias is returned. Otherwise the standard or daylight offset
    // captured at the last locale read is added.
    if (!includeDaylight) return zone.bias;
    switch (zone.state) {
        case kw::TimeZoneState::Standard:
            return zone.bias + zone.standardBias;
        case kw::TimeZoneState::Daylight:
            return zone.bias + zone.daylightBias;
        case kw::TimeZoneState::NoDaylightSaving:
            break;
    }
    // Reached for NoDaylightSaving, and for any state that the switch does not list.
    return zone.bias;
}

}  // namespace kor
