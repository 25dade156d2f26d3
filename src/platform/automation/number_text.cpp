/*
 * Reads numbers from text by the locale's conventions and writes doubles back as text. Scan trims
 * blanks and accepts several forms: parentheses or a sign for negatives, the currency symbol
 * before or after the sign or at the end, thousands separators only before groups of three digits,
 * the decimal separator, an e/E/d/D exponent, and the "&H"/"&O" radix forms. It copies the
 * accepted number into a plain string. ReadNumberText hands that string to from_chars for a
 * double, while ReadCurrencyText turns the same digits into a whole count of ten-thousandths and
 * rounds it itself. NumberToText writes the general form with the locale's decimal separator, and
 * the overloads without LocaleFacts use UserLocale().
 */
#include "platform/automation/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/system/ascii.h"

namespace kw {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An empty prefix never matches, so an empty currency symbol or separator is never consumed. at
// must not exceed text.size().
bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return !prefix.empty() && text.size() - at >= prefix.size() &&
           text.compare(at, prefix.size(), prefix) == 0;
}

// Space-like thousands separators (no-break space, narrow no-break space, thin space): a user
// types a plain blank for them.
bool IsSpaceLike(std::string_view separator) {
    return separator == " " || separator == "\xC2\xA0" || separator == "\xE2\x80\xAF" ||
           separator == "\xE2\x80\x89";
}

// Length of the thousands separator at `at`, or 0.
std::size_t ThousandsAt(std::string_view text, std::size_t at, std::string_view separator) {
    if (separator.empty()) return 0;
    if (StartsWith(text, at, separator)) return separator.size();
    // When the locale's separator is space-like, any of the four space forms is accepted, each
    // with its own byte length.
    if (IsSpaceLike(separator)) {
        for (std::string_view alternative : {" ", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89"}) {
            if (StartsWith(text, at, alternative)) return alternative.size();
        }
    }
    return 0;
}

// Three digits at `at`, not followed by a fourth.
bool IsGroupOfThree(std::string_view text, std::size_t at) {
    // The fourth-digit test rejects "1,2345" but allows "1,234" and "1,234.5".
    return text.size() >= at + 3 && IsDigit(text[at]) && IsDigit(text[at + 1]) &&
           IsDigit(text[at + 2]) && (text.size() == at + 3 || !IsDigit(text[at + 3]));
}

// "&H1F" and "&O17": 16-bit when the digits fit four hexadecimal (six octal) digits, as the
// runtime reads them, else 32-bit.
NumberRead ReadRadix(std::string_view digits, int radix, double& value) {
    if (digits.empty()) return NumberRead::NotNumber;
    std::uint64_t result = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= radix) return NumberRead::NotNumber;
        result = result * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
        // Checked after each digit, so the 64-bit accumulator cannot wrap before the 32-bit limit
        // is passed.
        if (result > 0xFFFFFFFFu) return NumberRead::Overflow;
    }
    // The bits are read as signed. As 16-bit, "&HFFFF" is -1 and "&H8000" is -32768; as 32-bit,
    // "&HFFFFFFFF" is -1. The width follows the value, so "&H0000FFFF" is also -1.
    if (result <= 0xFFFF) {
        value = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(result)));
    } else {
        value = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(result)));
    }
    return NumberRead::Ok;
}

}  // namespace

namespace {

// A number read from text, in plain form for the converters: "[-]digits[.digits][e[-]digits]".
struct Scanned {
    std::string plain;
    bool negative = false;
    long exponent = 0;
    std::size_t significantWhole = 0;  // whole-part digits after leading zeros
    bool radix = false;                // "&H" / "&O" form, already in `radixValue`
    double radixValue = 0;
};

NumberRead Scan(std::string_view text, const LocaleFacts& facts, Scanned& out) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
    if (text.empty()) return NumberRead::NotNumber;

    bool negative = false;
    // Parentheses mark a negative, and a minus inside them is refused below. Text such as "(5"
    // keeps its parenthesis and later fails.
    if (text.front() == '(' && text.back() == ')') {
        negative = true;
        text = text.substr(1, text.size() - 2);
    }
    std::size_t i = 0;
    const std::string_view currency = facts.currencySymbol;
    bool sawCurrency = false;
    // The currency symbol may stand before or after the sign, as in "$-5" or "-$5", but only once.
    if (StartsWith(text, i, currency)) {
        i += currency.size();
        sawCurrency = true;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (negative && text[i] == '-') return NumberRead::NotNumber;
        negative = negative || text[i] == '-';
        ++i;
    }
    if (!sawCurrency && StartsWith(text, i, currency)) {
        i += currency.size();
        sawCurrency = true;
    }
    // '&' needs a following letter, and an unknown one such as "&X1" reads as NotNumber. out.radix
    // is set even then, but the readers below look at it only on Ok.
    if (i + 1 < text.size() && text[i] == '&') {
        const char kind = text[i + 1];
        double radixValue = 0;
        NumberRead read = NumberRead::NotNumber;
        if (kind == 'h' || kind == 'H') read = ReadRadix(text.substr(i + 2), 16, radixValue);
        if (kind == 'o' || kind == 'O') read = ReadRadix(text.substr(i + 2), 8, radixValue);
        out.radix = true;
        out.radixValue = negative ? -radixValue : radixValue;
        return read;
    }

    // The number is copied into plain "digits.digitsE-digits" form for from_chars; the buffer
    // holds at most the input's digits, so its size is bounded by the text.
    std::string& plain = out.plain;
    out.negative = negative;
    plain.reserve(text.size() + 2);
    if (negative) plain += '-';
    std::size_t mantissaDigits = 0;
    std::size_t& significantWhole = out.significantWhole;
    while (i < text.size()) {
        if (IsDigit(text[i])) {
            // Leading zeros are not counted: "0012" gives 2.
            if (significantWhole > 0 || text[i] != '0') ++significantWhole;
            plain += text[i++];
            ++mantissaDigits;
            continue;
        }
        // A thousands separator must be followed by a group of exactly three digits: "1.5" in a
        // locale that groups with "." is refused rather than read as 15.
        const std::size_t separator =
            mantissaDigits > 0 ? ThousandsAt(text, i, facts.thousandsSeparator) : 0;
        // Separators count only after a digit, so "1,234,567" reads but ",123" does not.
        if (separator > 0 && IsGroupOfThree(text, i + separator)) {
            i += separator;
            continue;
        }
        break;
    }
    // The decimal separator may come with no whole digits, as in ".5". But at least one digit is
    // needed overall, so "." alone fails.
    if (StartsWith(text, i, facts.decimalSeparator)) {
        i += facts.decimalSeparator.size();
        plain += '.';
        while (i < text.size() && IsDigit(text[i])) {
            plain += text[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return NumberRead::NotNumber;
    long exponent = 0;
    // The exponent may be written with e or d. In plain form it is always 'e' followed by its
    // signed value.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::size_t j = i + 1;
        bool exponentNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponentNegative = text[j] == '-';
            ++j;
        }
        const std::size_t firstDigit = j;
        while (j < text.size() && IsDigit(text[j])) {
            // Accumulation stops once the value reaches 100000, far past any double exponent, so a
            // long run of digits cannot overflow long. "1e" with no digits fails below.
            if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
            ++j;
        }
        if (j == firstDigit) return NumberRead::NotNumber;
        if (exponentNegative) exponent = -exponent;
        plain += 'e';
        plain += std::to_string(exponent);
        i = j;
    }
    // A trailing symbol is accepted only when none came before. It may follow the digits directly,
    // or follow blanks when it ends the text, as in "5 $".
    if (!sawCurrency && StartsWith(text, i, currency)) {
        i += currency.size();
    } else if (!sawCurrency && i < text.size() && IsBlank(text[i]) && !currency.empty()) {
        std::size_t j = i;
        while (j < text.size() && IsBlank(text[j])) ++j;
        if (StartsWith(text, j, currency) && j + currency.size() == text.size()) i = text.size();
    }
    if (i != text.size()) return NumberRead::NotNumber;
    out.exponent = exponent;
    return NumberRead::Ok;
}

}  // namespace

NumberRead ReadNumberText(std::string_view text, double& value, const LocaleFacts& facts) {
    Scanned scanned;
    const NumberRead read = Scan(text, facts, scanned);
    if (read != NumberRead::Ok) return read;
    if (scanned.radix) {
        value = scanned.radixValue;
        return NumberRead::Ok;
    }
    const std::string& plain = scanned.plain;
    double result = 0;
    // plain carries only '-' as a sign, which from_chars accepts; it would refuse a leading '+'.
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), result);
    // significantWhole + exponent counts the digits before the point after scaling. "1e400" gives
    // 401 and overflows, while "0.001e-400" gives -400 and reads as zero.
    if (ec == std::errc::result_out_of_range) {
        // Too large is an overflow; too small is zero, as the runtime reads it.
        if (static_cast<long>(scanned.significantWhole) + scanned.exponent > 0)
            return NumberRead::Overflow;
        value = 0.0;
        return NumberRead::Ok;
    }
    // The whole of plain must be consumed.
    if (ec != std::errc() || ptr != plain.data() + plain.size()) return NumberRead::NotNumber;
    if (!std::isfinite(result)) return NumberRead::Overflow;
    // A negative zero is returned as +0.
    value = result == 0 ? 0.0 : result;
    return NumberRead::Ok;
}

NumberRead ReadCurrencyText(std::string_view text, std::int64_t& scaled, const LocaleFacts& facts) {
    Scanned scanned;
    const NumberRead read = Scan(text, facts, scanned);
    if (read != NumberRead::Ok) return read;
    if (scanned.radix) {
        // A radix value holds at most 32 bits, so multiplying by 10000 stays within 64 bits.
        scaled = static_cast<std::int64_t>(scanned.radixValue) * 10000;
        return NumberRead::Ok;
    }
    // Digits and the power of ten that scales them to ten-thousandths.
    std::string digits;
    // digits × 10^shift is the result in ten-thousandths: "12.345" gives digits "12345" and shift
    // 4 - 3 = 1, that is 123450.
    long shift = 4 + scanned.exponent;
    bool afterPoint = false;
    const std::string& plain = scanned.plain;
    for (const char c : std::string_view(plain).substr(0, plain.find('e'))) {
        if (c == '.')
            afterPoint = true;
        else if (IsDigit(c)) {
            digits += c;
            if (afterPoint) --shift;
        }
    }
    const auto firstNonZero = digits.find_first_not_of('0');
    // All-zero digits, "-0" included, give zero.
    if (firstNonZero == std::string::npos) {
        scaled = 0;
        return NumberRead::Ok;
    }
    digits.erase(0, firstNonZero);
    // More than 20 places before the point means at least 10^20 ten-thousandths, beyond 64 bits.
    // Shorter values that still wrap are caught by the checked arithmetic below.
    if (static_cast<long>(digits.size()) + shift > 20) return NumberRead::Overflow;
    // digits.size() + shift of -2 or less means under a hundredth of a ten-thousandth, too small
    // to round up.
    if (shift < -static_cast<long>(digits.size()) - 1) {
        scaled = 0;
        return NumberRead::Ok;
    }
    // Whole ten-thousandths, then the rest decides the rounding (halves to even).
    const long keep = static_cast<long>(digits.size()) + std::min(shift, 0L);
    std::uint64_t magnitude = 0;
    for (long k = 0; k < keep; ++k) {
        if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
            __builtin_add_overflow(magnitude,
                                   static_cast<unsigned>(digits[static_cast<std::size_t>(k)] - '0'),
                                   &magnitude)) {
            return NumberRead::Overflow;
        }
    }
    for (long k = 0; k < shift; ++k) {
        if (__builtin_mul_overflow(magnitude, 10u, &magnitude)) return NumberRead::Overflow;
    }
    // Halves round to the even neighbour. "0.00015" has digits "15", shift -1 and keep 1, so
    // magnitude 1 plus the half "5" becomes 2, while "0.00005" stays 0. With keep below zero the
    // value is under a tenth and never rounds up.
    if (keep < static_cast<long>(digits.size())) {
        const std::string_view rest =
            std::string_view(digits).substr(static_cast<std::size_t>(std::max(keep, 0L)));
        const bool half =
            rest.front() == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos;
        const bool above = rest.front() > '5' || (rest.front() == '5' && !half);
        if (keep < 0 ? false : (above || (half && magnitude % 2 == 1))) ++magnitude;
    }
    // The negative limit is one larger because int64 reaches -2^63, and 0 - magnitude wraps to its
    // two's complement.
    const std::uint64_t limit = scanned.negative ? 9223372036854775808u : 9223372036854775807u;
    if (magnitude > limit) return NumberRead::Overflow;
    scaled = scanned.negative ? static_cast<std::int64_t>(0 - magnitude)
                              : static_cast<std::int64_t>(magnitude);
    return NumberRead::Ok;
}

NumberRead ReadNumberText(std::string_view text, double& value) {
    return ReadNumberText(text, value, UserLocale());
}

std::string NumberToText(double value, int digits, std::string_view decimalSeparator) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Both zeros print as "0".
    if (value == 0) return "0";
    char buffer[64];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (ec != std::errc()) return "0";
    std::string out;
    out.reserve(static_cast<std::size_t>(ptr - buffer) + 2);
    for (const char* p = buffer; p != ptr; ++p) {
        if (*p == '.')
            out += decimalSeparator;
        else if (*p == 'e')
            out += 'E';
        else
            out += *p;
    }
    return out;
}

std::string NumberToText(double value, int digits) {
    return NumberToText(value, digits, UserLocale().decimalSeparator);
}

}  // namespace kw
