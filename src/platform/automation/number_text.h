// Numbers as text in the user's locale: reading what a user typed ("1.234,5" in a German locale),
// and writing a number as the runtime prints it (15 significant digits, "1E+20" for big ones).
//
// Promises:
//  - ReadNumberText accepts blanks around the number, one sign in front (or parentheses around
//    it), the locale's currency symbol before or after, the locale's thousands separator before
//    each group of three digits of the whole part, the locale's decimal separator, an exponent (E
//    or D), and the runtime's "&H" (hexadecimal) and "&O" (octal) forms. Anything else is
//    NotNumber; a number too large for a double is Overflow. It never throws.
//  - NumberToText writes the shortest text with at most `digits` significant digits, in plain
//    notation up to 15 integer digits and down to 1E-04, otherwise as "1.5E+20" / "1E-05"; the
//    decimal separator is the locale's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/locale_facts.h"

namespace kw {

enum class NumberRead { Ok, NotNumber, Overflow };

NumberRead ReadNumberText(std::string_view text, double& value, const LocaleFacts& facts);
NumberRead ReadNumberText(std::string_view text, double& value);  // user's locale

// The same text read exactly as currency (value × 10,000, the rest rounded half to even), so that
// "922337203685477.5807" keeps all its digits.
NumberRead ReadCurrencyText(std::string_view text, std::int64_t& scaled, const LocaleFacts& facts);

// `digits` is 15 for a Double, 7 for a Single.
std::string NumberToText(double value, int digits, std::string_view decimalSeparator);
std::string NumberToText(double value, int digits = 15);  // user's locale

}  // namespace kw
