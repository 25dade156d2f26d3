/*
 * Implements the runtime's Format over LocaleFacts, with the pattern writers delegated to
 * format_detail. Null and an empty pattern are settled first, then the named date formats, which
 * read the value as a date. A text that is no number is kept as it stands unless a date pattern
 * can read it as a date. Every other value becomes a number and tries the named number formats,
 * then date-letter patterns, then the number pattern.
 */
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
#include "platform/automation/format_patterns.h"
#include "platform/automation/number_text.h"
#include "platform/automation/variant_array.h"
#include "platform/system/ascii.h"

namespace kw {

namespace {

using format_detail::CurrencyText;
using format_detail::FormatDatePattern;
using format_detail::FormatNumberPattern;
using format_detail::HasDateLetter;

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
    // A text is tried as a date before it is tried as a number. A text that reads as a number
    // outside the valid date range raises 6 instead of returning nullopt.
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

// Medium Date and Short Time are fixed patterns; the others come from the locale. General Date is
// answered by GeneralDateText before this is reached, so it gets the empty default.
std::string NamedDatePattern(std::string_view name, const LocaleFacts& facts) {
    if (EqualsAsciiNoCase(name, "long date")) return facts.longDatePattern;
    if (EqualsAsciiNoCase(name, "medium date")) return "dd-mmm-yy";
    if (EqualsAsciiNoCase(name, "short date")) return facts.shortDatePattern;
    if (EqualsAsciiNoCase(name, "long time")) return facts.longTimePattern;
    if (EqualsAsciiNoCase(name, "medium time")) return facts.mediumTimePattern;
    if (EqualsAsciiNoCase(name, "short time")) return "hh:nn";
    return {};
}

std::optional<std::string> NamedNumberFormat(double value, std::string_view name,
                                             const LocaleFacts& facts) {
    if (EqualsAsciiNoCase(name, "general number"))
        return NumberToText(value, 15, facts.decimalSeparator);
    if (EqualsAsciiNoCase(name, "currency")) return CurrencyText(value, facts);
    // Fixed and Standard take the locale's count of fraction digits: with 2 they become "0.00" and
    // "#,##0.00", with 0 they become "0" and "#,##0". Percent and Scientific always show two
    // digits.
    const std::string decimals =
        facts.fractionDigits > 0
            ? "." + std::string(static_cast<std::size_t>(facts.fractionDigits), '0')
            : "";
    if (EqualsAsciiNoCase(name, "fixed")) return FormatNumberPattern(value, "0" + decimals, facts);
    if (EqualsAsciiNoCase(name, "standard"))
        return FormatNumberPattern(value, "#,##0" + decimals, facts);
    if (EqualsAsciiNoCase(name, "percent")) return FormatNumberPattern(value, "0.00%", facts);
    if (EqualsAsciiNoCase(name, "scientific")) return FormatNumberPattern(value, "0.00E+00", facts);
    if (EqualsAsciiNoCase(name, "yes/no")) return std::string(value != 0 ? "Yes" : "No");
    if (EqualsAsciiNoCase(name, "true/false")) return std::string(value != 0 ? "True" : "False");
    if (EqualsAsciiNoCase(name, "on/off")) return std::string(value != 0 ? "On" : "Off");
    return std::nullopt;
}

}  // namespace

// Uses the parts rounded to the second: 0.25 gives the long time alone, 45000.0 the short date
// alone, and 45000.25 both. The day-0 test comes first, so 0.0 gives the long time rather than a
// date.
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
        if (!EqualsAsciiNoCase(pattern, named)) continue;
        const auto date = DateFor(value, facts);
        if (!date) return value.toString();
        if (EqualsAsciiNoCase(named, "general date")) return GeneralDateText(*date, facts);
        return FormatDatePattern(*date, NamedDatePattern(named, facts), facts, 0);
    }
    double ignored = 0;
    // A text that does not read as a number is never formatted as one, so Format("abc", "0.00")
    // gives "abc".
    if (value.type() == VarType::String &&
        ReadNumberText(value.rawString(), ignored, facts) != NumberRead::Ok) {
        // Texts keep their form unless the pattern needs a date and the text reads as one.
        Date date;
        if (HasDateLetter(pattern) && ReadDateText(value.rawString(), date, facts)) {
            return FormatDatePattern(date, pattern, facts, 0);
        }
        return value.rawString();
    }
    // This raises 13 for objects, arrays and error values before any date pattern is checked.
    const auto number = NumberFor(value, facts);
    if (!number) return value.toString();
    // Named number formats go before the date-letter test because names such as Standard, Fixed
    // and Percent contain d, n, s or c and would otherwise be taken for date patterns.
    if (auto named = NamedNumberFormat(*number, pattern, facts)) return *named;
    // A number with a date pattern is read again as a date, so Format(1.5, "h:nn") writes 12 and
    // 00 around the locale's time separator. A numeric text goes through DateFor's date reading
    // first.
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
