/*
 * Holds the provider-independent parts of a Session and helpers that providers share: raising a
 * failure, quoting names for generated SQL, and mapping data types. CoerceToType maps a data type
 * to a Variant type through one table. TypeFromDeclaration maps declared type text to a data type
 * through another, where the first matching word wins.
 */
#include "platform/ado/provider.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "platform/automation/error.h"

namespace kw::ado::detail {

// The fields are copied before e is moved into the collection, so the thrown error carries the
// same number, text and source. Clearing first leaves this Error as the only one.
void Session::Fail(Error e) {
    errors_.Clear();
    std::int32_t number = e.Number;
    std::string text = e.Description;
    std::string source = e.Source;
    errors_.Add(std::move(e));
    throw AutomationError(number, std::move(text), std::move(source));
}

// Wraps the name in double quotes and doubles any inner quote, so a"b becomes "a""b". Any name,
// keywords and dots included, then reads as one identifier.
std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

// "s.t" and "a1" pass, while "1a", ".t", "s." and "a.b.c" fail. atStart is true at the beginning
// and after a dot, where a digit, another dot or the end is refused. The 128-character limit
// covers the whole text.
bool IsPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    bool atStart = true;
    int dots = 0;
    for (char c : name) {
        if (c == '.') {
            if (atStart || ++dots > 1) return false;
            atStart = true;
            continue;
        }
        const bool alpha = std::isalpha(static_cast<unsigned char>(c)) || c == '_';
        const bool digit = std::isdigit(static_cast<unsigned char>(c));
        if (!alpha && !(digit && !atStart)) return false;
        atStart = false;
    }
    return !atStart;
}

std::string Session::QualifiedName(const std::string& schema, const std::string& table) const {
    if (schema.empty()) return QuoteIdentifier(table);
    return QuoteIdentifier(schema) + "." + QuoteIdentifier(table);
}

std::string Session::EqualsOriginal(const Column& c, const Variant& original,
                                    std::vector<Variant>& params) const {
    // Null or Empty yields IS NULL, since "= NULL" matches no row. Otherwise the value is appended
    // to params in the same order as the "?" it fills.
    if (original.isNull() || original.isEmpty()) return QuoteIdentifier(c.baseColumn) + " IS NULL";
    params.push_back(original);
    return QuoteIdentifier(c.baseColumn) + " = ?";
}

std::vector<Variant> RowSet::RowValues(std::size_t row) const {
    std::vector<Variant> out;
    out.reserve(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) out.push_back(Value(row, c));
    return out;
}

namespace {

// The Variant type a column of each data type holds (adBigInt: see CoerceToType).
struct Coercion {
    DataTypeEnum type;
    VarType to;
};
constexpr Coercion kCoercions[] = {
    {adSmallInt, VarType::Integer},    {adTinyInt, VarType::Integer},
    {adInteger, VarType::Long},        {adUnsignedTinyInt, VarType::Byte},
    {adSingle, VarType::Single},       {adDouble, VarType::Double},
    {adNumeric, VarType::Double},      {adDecimal, VarType::Double},
    {adCurrency, VarType::Currency},   {adDate, VarType::Date},
    {adDBTimeStamp, VarType::Date},    {adBoolean, VarType::Boolean},
    {adBSTR, VarType::String},         {adChar, VarType::String},
    {adWChar, VarType::String},        {adVarChar, VarType::String},
    {adLongVarChar, VarType::String},  {adVarWChar, VarType::String},
    {adLongVarWChar, VarType::String}, {adBinary, VarType::String},
    {adVarBinary, VarType::String},    {adLongVarBinary, VarType::String},
};

// Declared type texts: the first row whose word the (upper-cased) text contains gives the data
// type and defined size; rows that take their size from the text ("VARCHAR(40)") have
// sizeFromText.
struct DeclaredType {
    std::string_view word;
    DataTypeEnum type;
    std::int32_t size;
    bool sizeFromText;
};
constexpr DeclaredType kDeclaredTypes[] = {
    {"BOOL", adBoolean, 2, false},
    {"SMALLINT", adSmallInt, 2, false},
    {"INT2", adSmallInt, 2, false},
    {"TINYINT", adSmallInt, 2, false},
    {"BIGINT", adBigInt, 8, false},
    {"INT8", adBigInt, 8, false},
    {"INT", adInteger, 4, false},
    {"CURRENCY", adCurrency, 8, false},
    {"MONEY", adCurrency, 8, false},
    {"DATE", adDate, 16, false},
    {"TIME", adDate, 16, false},
    {"CHAR", adVarWChar, 255, true},
    {"TEXT", adLongVarWChar, 536870910, false},
    {"CLOB", adLongVarWChar, 536870910, false},
    {"BLOB", adLongVarBinary, 2147483647, false},
    {"SINGLE", adSingle, 4, false},
    {"FLOAT4", adSingle, 4, false},
    {"REAL", adDouble, 8, false},
    {"FLOA", adDouble, 8, false},
    {"DOUB", adDouble, 8, false},
    {"DEC", adNumeric, 19, false},
    {"NUMERIC", adNumeric, 19, false},
};

// The size in parentheses of a declared type ("VARCHAR(40)" -> 40), else the fallback.
std::int32_t SizeInText(std::string_view decl, std::int32_t fallback) {
    // from_chars stops at the first non-digit, so "(40)" gives 40 and "(10,2)" gives 10. A zero,
    // negative or missing number gives the fallback.
    const auto open = decl.find('(');
    if (open != std::string_view::npos) {
        std::int32_t n = 0;
        auto r = std::from_chars(decl.data() + open + 1, decl.data() + decl.size(), n);
        if (r.ec == std::errc() && n > 0) return n;
    }
    return fallback;
}

}  // namespace

Variant CoerceToType(const Variant& v, DataTypeEnum type) {
    if (v.isNull() || v.isEmpty()) return Variant::Null();
    // Matches ReadInteger: a value in the 32-bit range becomes a Long, and a larger one such as
    // 3e9 becomes a Double.
    if (type == adBigInt) {
        const double d = v.toDouble();
        if (d >= std::numeric_limits<std::int32_t>::min() &&
            d <= std::numeric_limits<std::int32_t>::max())
            return v.changeType(VarType::Long);
        return Variant(d);
    }
    for (const Coercion& c : kCoercions)
        if (c.type == type) return v.changeType(c.to);
    return v;
}

DataTypeEnum TypeFromDeclaration(std::string_view decl, std::int32_t& definedSize) {
    std::string up;
    up.reserve(decl.size());
    for (char c : decl) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the exact text "BIT" is boolean. "VARBIT" matches no row and reads as adVarWChar.
    if (up == "BIT") return definedSize = 2, adBoolean;
    // Order decides, with "BIGINT" and "SMALLINT" before "INT" and "FLOAT4" before "FLOA". So
    // "INTEGER" is adInteger, "DATETIME" is adDate via "DATE", "VARCHAR(40)" is adVarWChar of 40
    // via "CHAR", and "DECIMAL(10,2)" is adNumeric of 19.
    for (const DeclaredType& t : kDeclaredTypes) {
        if (up.find(t.word) == std::string::npos) continue;
        definedSize = t.sizeFromText ? SizeInText(up, t.size) : t.size;
        return t.type;
    }
    // Unknown texts are strings, sized from their parentheses when given, so "UUID(36)" gives 36.
    definedSize = SizeInText(up, 255);
    return adVarWChar;
}

}  // namespace kw::ado::detail
