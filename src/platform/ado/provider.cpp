#include "platform/ado/provider.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "platform/automation/error.h"

namespace kw::ado::detail {

void Session::Fail(Error e) {
    errors_.Clear();
    std::int32_t number = e.Number;
    std::string text = e.Description;
    std::string source = e.Source;
    errors_.Add(std::move(e));
    throw AutomationError(number, std::move(text), std::move(source));
}

std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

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

Variant CoerceToType(const Variant& v, DataTypeEnum type) {
    if (v.isNull() || v.isEmpty()) return Variant::Null();
    switch (type) {
        case adSmallInt:
        case adTinyInt:
            return v.changeType(VarType::Integer);
        case adInteger:
            return v.changeType(VarType::Long);
        case adBigInt: {
            double d = v.toDouble();
            if (d >= std::numeric_limits<std::int32_t>::min() &&
                d <= std::numeric_limits<std::int32_t>::max())
                return v.changeType(VarType::Long);
            return Variant(d);
        }
        case adUnsignedTinyInt:
            return v.changeType(VarType::Byte);
        case adSingle:
            return v.changeType(VarType::Single);
        case adDouble:
        case adNumeric:
        case adDecimal:
            return v.changeType(VarType::Double);
        case adCurrency:
            return v.changeType(VarType::Currency);
        case adDate:
        case adDBTimeStamp:
            return v.changeType(VarType::Date);
        case adBoolean:
            return v.changeType(VarType::Boolean);
        case adBSTR:
        case adChar:
        case adWChar:
        case adVarChar:
        case adLongVarChar:
        case adVarWChar:
        case adLongVarWChar:
        case adBinary:
        case adVarBinary:
        case adLongVarBinary:
            return v.changeType(VarType::String);
        default:
            return v;
    }
}

DataTypeEnum TypeFromDeclaration(std::string_view decl, std::int32_t& definedSize) {
    std::string up;
    up.reserve(decl.size());
    for (char c : decl) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    definedSize = 0;
    auto has = [&](std::string_view s) { return up.find(s) != std::string::npos; };
    auto size = [&](std::int32_t fallback) {
        const auto open = up.find('(');
        if (open != std::string::npos) {
            std::int32_t n = 0;
            const char* b = up.data() + open + 1;
            auto r = std::from_chars(b, up.data() + up.size(), n);
            if (r.ec == std::errc() && n > 0) return n;
        }
        return fallback;
    };
    if (has("BOOL") || up == "BIT") return definedSize = 2, adBoolean;
    if (has("SMALLINT") || has("INT2") || has("TINYINT")) return definedSize = 2, adSmallInt;
    if (has("BIGINT") || has("INT8")) return definedSize = 8, adBigInt;
    if (has("INT")) return definedSize = 4, adInteger;
    if (has("CURRENCY") || has("MONEY")) return definedSize = 8, adCurrency;
    if (has("DATE") || has("TIME")) return definedSize = 16, adDate;
    if (has("CHAR")) return definedSize = size(255), adVarWChar;
    if (has("TEXT") || has("CLOB")) return definedSize = 536870910, adLongVarWChar;
    if (has("BLOB")) return definedSize = 2147483647, adLongVarBinary;
    if (has("SINGLE") || has("FLOAT4")) return definedSize = 4, adSingle;
    if (has("REAL") || has("FLOA") || has("DOUB")) return definedSize = 8, adDouble;
    if (has("DEC") || has("NUMERIC")) return definedSize = 19, adNumeric;
    return definedSize = size(255), adVarWChar;
}

}  // namespace kw::ado::detail
