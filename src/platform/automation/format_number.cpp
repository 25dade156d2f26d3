// Number patterns of Format: "#,##0.00", "0.00%", "0.00E+00", sections for negative, zero and null
// values, and the locale's currency form.
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "platform/automation/format_patterns.h"
#include "platform/automation/number_text.h"
#include "platform/system/ascii.h"

namespace kw::format_detail {

// A non-negative number as decimal digits: value = 0.d1d2d3... × 10^exponent.
struct Decimal {
    std::string digits;  // no leading zeros; empty for zero
    int exponent = 0;
};

// The 15 significant digits the runtime works with, trailing zeros dropped.
Decimal ToDecimal(double value) {
    Decimal d;
    // Zero, infinities and NaN all give the empty Decimal, so FormatNumberSection writes them as
    // zero.
    if (value == 0 || !std::isfinite(value)) return d;
    char buffer[40];
    // Precision 14 in scientific form gives one digit before the point and fourteen after. For
    // 1234.5 the text is "1.23450000000000e+03", which becomes digits "12345" with exponent 3 + 1
    // = 4, that is 0.12345 × 10^4.
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    if (ec != std::errc()) return d;
    const std::string_view text(buffer, static_cast<std::size_t>(ptr - buffer));
    const auto e = text.find('e');
    // Only digit characters are kept, so the point and any minus sign drop out.
    for (const char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') d.digits += c;
    }
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is stepped over; a '-' is left for
    // from_chars to read.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // Scientific text means d.ddd × 10^e, while Decimal puts every digit after the point, hence
    // one more.
    d.exponent = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Rounds half away from zero to `fraction` digits after the point.
Decimal RoundDecimal(Decimal d, int fraction) {
    // keep is how many leading digits survive. For 0.12345 × 10^4 and fraction 2, keep = 6, which
    // is more than the five digits, so the value is returned unchanged.
    const int keep = d.exponent + fraction;
    if (static_cast<int>(d.digits.size()) <= keep) return d;
    // Here the rounding point lies before the first digit's neighbour, so the value is under half
    // a unit and rounds to zero. For example, 0.0004 (digits "4", exponent -3) to two places gives
    // keep = -1.
    if (keep < 0) return {};
    // Only the first dropped digit decides, and 5 or more rounds up. With keep = 0, as for 0.006
    // to two places, the carry below inserts a '1' and gives 0.01.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        // Every kept digit was 9: 0.999 to two places becomes "1" with exponent 1, that is 1.0.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // A zero result gets exponent 0 to match the empty Decimal of ToDecimal.
    if (d.digits.empty()) d.exponent = 0;
    return d;
}

// The whole part's digits ("" for zero) and `fraction` digits after the point.
void SplitDecimal(const Decimal& d, int fraction, std::string& whole, std::string& frac) {
    whole.clear();
    frac.clear();
    // Positions past the stored digits are zeros, so 0.5 × 10^3 gives whole "500". An exponent of
    // 0 or less gives an empty whole part.
    for (int position = 0; position < d.exponent; ++position) {
        whole += position < static_cast<int>(d.digits.size())
                     ? d.digits[static_cast<std::size_t>(position)]
                     : '0';
    }
    for (int k = 0; k < fraction; ++k) {
        // Negative positions are the zeros between the point and the first digit: 0.5 × 10^-1 with
        // fraction 3 gives "050".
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

// Counts gathered by ParseNumberSection. FormatNumberSection scales, rounds and pads the digits by
// them, then writes the pieces in order.
struct NumberSection {
    std::vector<NumPiece> pieces;
    bool grouping = false;
    // Commas after the last whole placeholder; each one divides the value by 1000.
    int scaleThousands = 0;
    int percent = 0;
    int wholePlaceholders = 0;
    int wholeZeros = 0;  // placeholders from the first '0' of the whole part to its end
    int fractionPlaceholders = 0;
    bool hasPoint = false;
    bool scientific = false;
    // Minimum count of exponent digits: the '0's after E+ or E-. A '#' there adds nothing.
    int exponentZeros = 0;
};

NumberSection ParseNumberSection(std::string_view pattern) {
    NumberSection s;
    bool afterPoint = false;
    bool inExponent = false;
    bool sawWholeZero = false;
    std::size_t i = 0;
    // Adjacent literal text is merged into one piece.
    auto literal = [&s](std::string_view text) {
        if (!s.pieces.empty() && s.pieces.back().token == NumToken::Literal)
            s.pieces.back().text += text;
        else
            s.pieces.push_back({NumToken::Literal, std::string(text)});
    };
    while (i < pattern.size()) {
        std::string quoted;
        // Quoted and escaped text stays literal even when it holds placeholder characters.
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
                // Counting starts at the first '0', so "#,##0" gives 1 and "#0#" gives 2; this is
                // the minimum number of whole digits shown.
                if (sawWholeZero) ++s.wholeZeros;
            }
            ++i;
            continue;
        }
        // Only the first '.' is the point. A later one, or one in the exponent, falls through to
        // literal text.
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
            // digitBefore looks at the last piece. So "#,##0" sets grouping, "0,," divides by a
            // million, and a comma run with no placeholder before it, as in ",0", stays literal.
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
        // E or e starts the exponent only when a sign follows it; otherwise it is literal text.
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
        // UTF-8 continuation bytes (10xxxxxx) join their lead byte, so a multibyte character is
        // never split.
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
        // A semicolon inside quotes or after a backslash does not split.
        if (pattern[i] == '"')
            quoted = !quoted;
        else if (pattern[i] == '\\' && !quoted)
            ++i;
        else if (pattern[i] == ';' && !quoted) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last section is always added, so the result has at least one element and "0;" gives an
    // empty second section.
    sections.push_back(pattern.substr(std::min(start, pattern.size())));
    return sections;
}

std::string FormatNumberSection(const NumberSection& s, double magnitude, bool negative,
                                const LocaleFacts& facts) {
    double value = magnitude;
    // Scaling happens before rounding: 0.1234 with "0.0%" becomes 12.34 and then 12.3.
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
            // The point moves so that wholeDigits digits stand before it. For 1234.5 with
            // "0.00E+00", the printed exponent is 4 - 1 = 3 and the mantissa 1.2345 rounds to
            // 1.23.
            exponent = d.exponent - wholeDigits;
            d.exponent = wholeDigits;
            d = RoundDecimal(d, s.fractionPlaceholders);
            if (d.exponent > wholeDigits) {  // rounding carried into a new digit
                // For example, 9.996 in "0.00E+00" rounds to 10.0, so the exponent rises to 1 and
                // the mantissa reads 1.00.
                ++exponent;
                d.exponent = wholeDigits;
            }
        }
        SplitDecimal(d, s.fractionPlaceholders, whole, fraction);
        // The exponent digits are padded with zeros to exponentZeros before its minus sign is put
        // in front.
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
        // SplitDecimal returns exactly fractionPlaceholders digits, so kinds lines up with
        // fraction by index. Digits are dropped from the right while a '0' sits under a '#', so
        // 1.5 gives "1.5" with "0.0#" and "1.50" with "0.#0".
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
    // A value that rounds to all zeros shows no minus sign: -0.001 with "0.00" gives "0.00".
    const bool allZero = whole.find_first_not_of('0') == std::string::npos &&
                         fraction.find_first_not_of('0') == std::string::npos;

    std::string out;
    // The sign is written before everything, literals included.
    if (negative && !allZero) out += '-';
    const int total = static_cast<int>(whole.size());
    const int missing = s.wholePlaceholders - total;  // placeholders left without a digit
    int wholeIndex = 0;                               // placeholders of the whole part seen so far
    int fractionIndex = 0;
    int digitIndex = 0;  // next digit of `whole` to write
    // A separator follows a digit whenever a multiple of three digits of the whole part remain to
    // its right.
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
                    // With 1234567 and "#,##0" (four placeholders), the first placeholder writes
                    // "1234" and the others "567", giving "1,234,567". With 5, missing is 3, so
                    // only the last placeholder writes.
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
                // With "E+" a '+' precedes a non-negative exponent, while "E-" shows only a minus.
                // exponentText always holds at least one digit, so front() has a character.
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
    // An empty second or third section falls back to the first. Only a non-empty negative section
    // takes over writing the sign.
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
    // A mode outside 0..15 falls back to form 1, "-$1".
    const int mode = facts.negativeCurrencyMode >= 0 && facts.negativeCurrencyMode < 16
                         ? facts.negativeCurrencyMode
                         : 1;
    // Two currency digits, for example, give "#,##0.00".
    std::string number = "#,##0";
    if (facts.currencyFractionDigits > 0) {
        number += '.';
        number.append(static_cast<std::size_t>(facts.currencyFractionDigits), '0');
    }
    const std::string digits = FormatNumberPattern(std::fabs(value), number, facts);
    // The negative form is used only when the written number shows a non-zero digit, so -0.001 at
    // two digits prints as plain "0.00".
    const bool negative = value < 0 && digits.find_first_not_of("0.,") != std::string::npos;
    std::string out;
    // In each form '$' stands for the symbol and '1' for the digits. For a positive value only
    // blanks survive of the rest, so "($ 1)" becomes "$ 1".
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

}  // namespace kw::format_detail
