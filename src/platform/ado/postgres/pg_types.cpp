/*
 * Result columns are converted through one table keyed by the server's type number. Each row of
 * that table gives a data type, a base defined size, a rule that adjusts the size from the
 * column's type modifier, and a reader for the server's text. ColumnTypeOf is used when a result
 * is described, and ColumnValue when a cell is read. The data type that ColumnTypeOf chose is
 * handed back to the reader, which is how a numeric column reported as currency is read exactly.
 * ParameterText and NumberPlaceholders serve the other direction, and CurrencyText is the inverse
 * of ParseCurrency.
 */
#include "platform/ado/postgres/pg_types.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

#include "platform/ado/cell_store.h"
#include "platform/ado/datetime.h"
#include "platform/ado/provider.h"
#include "platform/automation/error.h"

namespace kw::ado::detail {
namespace {

// Type numbers of the built-in types this provider converts.
enum Oid : unsigned {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

// The from_chars result is not checked. Text without a leading number, or a value out of range for
// T, gives 0, and characters after the number are ignored.
template <class T>
T Number(std::string_view t) {
    T v{};
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

Variant ReadText(std::string_view t, DataTypeEnum, unsigned) {
    return Variant(std::string(t));
}
Variant ReadBool(std::string_view t, DataTypeEnum, unsigned) {
    return Variant(t == "t");
}
Variant ReadInt2(std::string_view t, DataTypeEnum, unsigned) {
    return Variant(Number<std::int16_t>(t));
}
// Integers that fit a Long are Longs; larger ones Doubles, as the object model holds them.
Variant ReadInteger(std::string_view t, DataTypeEnum, unsigned) {
    // Serves int4, oid and int8 columns. "3000000000" exceeds the 32-bit maximum and becomes the
    // Double 3e9, while "-5" becomes the Long -5.
    const long long v = Number<long long>(t);
    if (v >= std::numeric_limits<std::int32_t>::min() &&
        v <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(v));
    return Variant(static_cast<double>(v));
}
Variant ReadFloat4(std::string_view t, DataTypeEnum, unsigned) {
    return Variant(Number<float>(t));
}
Variant ReadFloat8(std::string_view t, DataTypeEnum, unsigned) {
    return Variant(Number<double>(t));
}
Variant ReadNumeric(std::string_view t, DataTypeEnum type, unsigned) {
    // Only a column reported as adCurrency tries the exact parse. Text that ParseCurrency refuses,
    // such as "1e5", falls back to a Double.
    if (type == adCurrency) {
        Currency c;
        if (ParseCurrency(t, c)) return Variant(c);
    }
    return Variant(Number<double>(t));
}
// Timestamps with zone arrive in the session's zone (UTC); the zone suffix is dropped.
Variant ReadDate(std::string_view t, DataTypeEnum, unsigned oid) {
    std::string_view core = t;
    if (oid == kTimestamptz || oid == kTime) {
        // Timestamps search from position 19, past the hyphens of the date, and times search from
        // 0; a cut before position 8 is ignored. For "12:34:56+02" the cut is at 8, and "12:34:56"
        // is parsed.
        const auto cut = core.find_first_of("+-", oid == kTime ? 0 : 19);
        if (cut != std::string_view::npos && cut >= 8) core = core.substr(0, cut);
    }
    // Text that ParseDateText refuses comes back whole as a String, zone suffix included.
    if (auto d = ParseDateText(core)) return Variant(*d);
    return Variant(std::string(t));
}

// How a column's defined size follows from its type modifier.
enum class SizeRule { Fixed, CharacterLength, CurrencyWhenScale4 };

struct PgType {
    unsigned oid;
    DataTypeEnum type;
    std::int32_t size;
    SizeRule rule;
    Variant (*read)(std::string_view text, DataTypeEnum type, unsigned oid);
};

constexpr PgType kTypes[] = {
    {kBool, adBoolean, 2, SizeRule::Fixed, &ReadBool},
    {kInt2, adSmallInt, 2, SizeRule::Fixed, &ReadInt2},
    {kInt4, adInteger, 4, SizeRule::Fixed, &ReadInteger},
    {kOid, adInteger, 4, SizeRule::Fixed, &ReadInteger},
    {kInt8, adBigInt, 8, SizeRule::Fixed, &ReadInteger},
    {kFloat4, adSingle, 4, SizeRule::Fixed, &ReadFloat4},
    {kFloat8, adDouble, 8, SizeRule::Fixed, &ReadFloat8},
    {kNumeric, adNumeric, 19, SizeRule::CurrencyWhenScale4, &ReadNumeric},
    {kDate, adDate, 16, SizeRule::Fixed, &ReadDate},
    {kTime, adDate, 16, SizeRule::Fixed, &ReadDate},
    {kTimestamp, adDate, 16, SizeRule::Fixed, &ReadDate},
    {kTimestamptz, adDate, 16, SizeRule::Fixed, &ReadDate},
    {kBytea, adLongVarBinary, 2147483647, SizeRule::Fixed, &ReadText},
    {kVarchar, adVarWChar, 255, SizeRule::CharacterLength, &ReadText},
    {kBpchar, adVarWChar, 255, SizeRule::CharacterLength, &ReadText},
    {kText, adLongVarWChar, 536870910, SizeRule::Fixed, &ReadText},
};
// citext, name, uuid and every other type come as text.
constexpr PgType kOtherType{0, adVarWChar, 255, SizeRule::Fixed, &ReadText};

const PgType& TypeOf(unsigned oid) {
    for (const PgType& t : kTypes)
        if (t.oid == oid) return t;
    return kOtherType;
}

}  // namespace

DataTypeEnum ColumnTypeOf(unsigned oid, int modifier, std::int32_t& definedSize) {
    const PgType& t = TypeOf(oid);
    definedSize = t.size;
    switch (t.rule) {
        case SizeRule::Fixed:
            break;
        case SizeRule::CharacterLength:
            // The modifier is the length plus 4, so varchar(40) arrives as 44 and reports 40. A
            // modifier of 4 or less keeps the base 255.
            if (modifier > 4) definedSize = modifier - 4;
            break;
        // After subtracting 4, the low 16 bits are the scale and the next 16 bits the precision.
        // So numeric(19,4) becomes an 8-byte adCurrency, while numeric(10,2) breaks out as
        // adNumeric of size 19.
        case SizeRule::CurrencyWhenScale4:
            // numeric(p,4) with p <= 19 holds exactly what a currency holds.
            if (modifier >= 4 && ((modifier - 4) & 0xffff) == 4 &&
                (((modifier - 4) >> 16) & 0xffff) <= 19)
                return definedSize = 8, adCurrency;
            break;
    }
    return t.type;
}

Variant ColumnValue(unsigned oid, DataTypeEnum type, std::string_view text) {
    return TypeOf(oid).read(text, type, oid);
}

Variant CellValue(const Cell& cell, std::string_view text, const Column& column) {
    if (cell.kind != Cell::Kind::Text) return Variant::Null();
    return ColumnValue(column.typeOid, column.type, text);
}

std::optional<std::string> ParameterText(const Variant& v, std::string_view source) {
    switch (v.type()) {
        case VarType::Empty:
        case VarType::Null:
        case VarType::Error:
            return std::nullopt;
        case VarType::Integer:
        case VarType::Long:
        case VarType::Byte:
        case VarType::Boolean:
            return std::to_string(v.toLong());
        case VarType::Single:
        case VarType::Double: {
            char buf[32];
            // to_chars without a format writes the shortest text that reads back to the same
            // value. A Single is formatted as a float, so 0.1f goes as "0.1" rather than as its
            // widened double digits.
            auto r = v.type() == VarType::Single
                         ? std::to_chars(buf, buf + sizeof buf, v.rawSingle())
                         : std::to_chars(buf, buf + sizeof buf, v.rawDouble());
            return std::string(buf, r.ptr);
        }
        case VarType::Currency:
            return CurrencyText(v.rawCurrency());
        case VarType::Date:
            return TimestampText(v.rawDate());
        case VarType::String:
            return v.rawString();
        default:
            Raise(err::TypeMismatch, std::string(source));
    }
}

// Accepts an optional sign, digits, and an optional point followed by digits, and nothing else.
// "12.", ".5" and "-3" parse, while "", "-", "." and " 1" are refused. The magnitude is built and
// rounded before the sign is applied.
bool ParseCurrency(std::string_view t, Currency& out) {
    bool neg = false;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    std::int64_t whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
        if (__builtin_mul_overflow(whole, 10, &whole) ||
            __builtin_add_overflow(whole, t[i] - '0', &whole))
            return false;
    std::int64_t frac = 0;
    int fracDigits = 0;
    // roundDigit is the fifth decimal, or -1 when there is none. sticky marks any non-zero digit
    // after it, which tells an exact half from more than half.
    int roundDigit = -1;
    bool sticky = false;
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            if (fracDigits < 4) {
                frac = frac * 10 + (t[i] - '0');
                ++fracDigits;
            } else if (roundDigit < 0) {
                roundDigit = t[i] - '0';
            } else if (t[i] != '0') {
                sticky = true;
            }
        }
    }
    if (i != t.size() || (digits == 0 && fracDigits == 0)) return false;
    for (; fracDigits < 4; ++fracDigits) frac *= 10;
    std::int64_t scaled = 0;
    if (__builtin_mul_overflow(whole, 10000, &scaled) ||
        __builtin_add_overflow(scaled, frac, &scaled))
        return false;
    // Rounds half to even. "1.23455" gives the odd 12345 with an exact half, so it becomes 12346.
    // "1.23445" stays 12344. "1.234451" has a sticky digit and becomes 12345.
    if ((roundDigit > 5 || (roundDigit == 5 && (sticky || (scaled & 1)))) &&
        __builtin_add_overflow(scaled, 1, &scaled))
        return false;
    out = Currency::FromScaled(neg ? -scaled : scaled);
    return true;
}

std::string CurrencyText(Currency c) {
    const std::int64_t s = c.scaled;
    const bool neg = s < 0;
    // Computing -(s + 1) + 1 in unsigned arithmetic takes the magnitude without overflowing on the
    // most negative value. A scaled -5 prints as "-0.0005".
    const unsigned long long a =
        neg ? static_cast<unsigned long long>(-(s + 1)) + 1 : static_cast<unsigned long long>(s);
    std::string out = neg ? "-" : "";
    out += std::to_string(a / 10000);
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%04llu", a % 10000);
    return out + frac;
}

std::string NumberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        // A string or quoted name ends at the next quote of the same kind. A doubled quote closes
        // one span and opens another, so 'it''s ?' is copied as 'it' then 's ?', leaving its "?"
        // untouched. Unterminated spans of any kind run to the end of the text.
        if (c == '\'' || c == '"') {
            const std::size_t end = sql.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '$') {
            // $tag$ ... $tag$ (tag may be empty); $1 style numbers pass through.
            std::size_t j = i + 1;
            while (j < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                ++j;
            // A tag is letters, digits and "_" up to a closing "$", so "$$" has an empty tag. A
            // tag starting with a digit, as in "$1$", is no quote: like a lone "$", the "$" is
            // copied and the scan goes on.
            if (j < sql.size() && sql[j] == '$' &&
                !(j > i + 1 && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
                const std::string_view tag = sql.substr(i, j - i + 1);
                const std::size_t end = sql.find(tag, j + 1);
                const std::size_t stop =
                    end == std::string_view::npos ? sql.size() : end + tag.size();
                out.append(sql.substr(i, stop - i));
                i = stop;
            } else {
                out += c;
                ++i;
            }
        } else if (c == '?') {
            out += '$';
            // n counts across the whole text, so "a = ? AND b = ?" becomes "a = $1 AND b = $2".
            out += std::to_string(++n);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace kw::ado::detail
