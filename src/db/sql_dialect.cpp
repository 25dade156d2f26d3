#include "db/sql_dialect.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "diag/text_util.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

constexpr std::size_t kDialects = 6;

constexpr std::size_t Column(AdoDialect d) {
    return static_cast<std::size_t>(d);
}

// A form that leaves the marker in the text.
constexpr std::string_view kUnchanged = "\x01unchanged";

// One row per marker, in the order the markers are replaced. Columns follow AdoDialect: Jet,
// SQL Server, Oracle, SQLite, PostgreSQL, Other (= Jet).
struct MarkerRow {
    std::string_view marker;
    std::array<std::string_view, kDialects> forms;
};

constexpr MarkerRow kMarkers[] = {
    //               Jet         SqlServer   Oracle       SQLite      PostgreSQL  Other
    {"<LEFTJOIN>", {kUnchanged, "*", "(+)", kUnchanged, kUnchanged, kUnchanged}},
    {"<DATEQUOTE>", {"#", "'", "'", "'", "'", "#"}},
    {"<&>", {"&", "+", "|", "||", "||", "&"}},
    {"<DELETE *>", {"DELETE *", "DELETE", "DELETE *", "DELETE", "DELETE", "DELETE *"}},
    {"<.*>", {".*", "", ".*", "", "", ".*"}},
    // Booleans of the product schema are SMALLINT -1 / 0 on SQLite and PostgreSQL.
    {"<True>", {"True", "1", "1", "-1", "-1", "True"}},
    // The Unicode prefix; a stored procedure call takes its arguments without it everywhere.
    {"<N>", {"", "N", "N", "", "", ""}},
};

// Names searched in "DBMS Name", in the order they are tried.
struct DbmsNeedle {
    std::string_view needle;
    AdoDialect dialect;
};
constexpr DbmsNeedle kDbmsNames[] = {
    {"Oracle", AdoDialect::Oracle},
    {"Microsoft SQL", AdoDialect::SqlServer},
    {"MS JET", AdoDialect::Jet},
    {"SQLite", AdoDialect::SQLite},
    {"PostgreSQL", AdoDialect::PostgreSQL},
};

// Reads a placeholder number at text[pos] ("<" digits ">", no leading zero). Returns the number
// and sets end to the index after ">", or returns 0 when there is none.
std::uint64_t PlaceholderAt(std::string_view text, std::size_t pos, std::size_t& end) {
    if (pos >= text.size() || text[pos] != '<') return 0;
    std::size_t i = pos + 1;
    if (i >= text.size() || text[i] < '1' || text[i] > '9') return 0;
    std::uint64_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (n > (UINT64_MAX - 9) / 10) return 0;  // no value list is that long
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
    }
    if (i >= text.size() || text[i] != '>') return 0;
    end = i + 1;
    return n;
}

// The parameter values in the order they fill the placeholders: the elements of the array from
// its lower bound; an element that is itself an array takes the place of the array being walked,
// whose remaining elements are then not used.
std::vector<const kw::Variant*> ParameterValues(const kw::Variant& params) {
    std::vector<const kw::Variant*> values;
    if (params.isMissing()) return values;
    if (!params.isArray()) {
        values.push_back(&params);
        return values;
    }
    const kw::VariantArray* walked = &params.array();
    std::int32_t i = walked->lbound();
    while (i <= walked->ubound()) {
        const kw::Variant& element = (*walked)[i];
        if (element.isArray()) {
            walked = &element.array();
            i = walked->lbound();
            continue;
        }
        values.push_back(&element);
        ++i;
    }
    return values;
}

// The date and time parts of a date-time literal: "yyyy-mm-dd" and "hh:nn:ss" (24 hours), and
// whether the value has a date other than the zero date and a time other than midnight.
struct LiteralParts {
    char date[16];
    char time[16];
    bool hasDate;
    bool hasTime;
};

LiteralParts PartsOf(kw::Date dateAndTime) {
    const kw::DateParts p = kw::SplitDate(dateAndTime, true);
    LiteralParts parts{};
    parts.hasDate = !(p.year == 1899 && p.month == 12 && p.day == 30);
    parts.hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    std::snprintf(parts.date, sizeof parts.date, "%04d-%02d-%02d", p.year, p.month, p.day);
    std::snprintf(parts.time, sizeof parts.time, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return parts;
}

// The text between the quotes of a date-time literal of the dialect: the date, the time, or
// both with a blank; on PostgreSQL, whose columns are timestamps, a time of day alone is a time
// on the zero day of the automation date.
std::string DateTimeContent(kw::Date dateAndTime, bool forceTime, AdoDialect dialect) {
    const LiteralParts p = PartsOf(dateAndTime);
    const bool withTime = p.hasTime || forceTime || !p.hasDate;
    if (!withTime) return p.date;
    if (p.hasDate) return std::string(p.date) + " " + p.time;
    if (dialect == AdoDialect::PostgreSQL) return std::string("1899-12-30 ") + p.time;
    return p.time;
}

template <class Number>
std::string NumberText(Number value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A currency as SQL text: whole units, a point and the decimals that are not zero.
std::string CurrencyText(kw::Currency c) {
    const bool negative = c.scaled < 0;
    // Magnitude in unsigned arithmetic: the most negative value has no positive twin.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(c.scaled)
                                             : static_cast<std::uint64_t>(c.scaled);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 10000);
    std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

std::string DoubleQuotes(const std::string& value) {
    if (value.find('\'') == std::string::npos) return value;
    return ReplaceAll(value, "'", "''");
}

}  // namespace

bool ContainsNoCase(std::string_view text, std::string_view part) {
    auto fold = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && fold(text[i + k]) == fold(part[k])) ++k;
        if (k == part.size()) return true;
    }
    return false;
}

AdoDialect DialectFromDbmsName(std::string_view dbmsName) {
    for (const auto& row : kDbmsNames)
        if (ContainsNoCase(dbmsName, row.needle)) return row.dialect;
    return AdoDialect::Other;
}

std::string_view DialectName(AdoDialect dialect) {
    static constexpr std::array<std::string_view, kDialects> kNames = {
        "Jet", "SqlServer", "Oracle", "SQLite", "PostgreSQL", "Other"};
    return kNames[Column(dialect)];
}

std::string ReplaceDialectMarkers(std::string_view completeString, bool forStoredProcedure,
                                  AdoDialect dialect) {
    std::string text(completeString);
    for (const auto& row : kMarkers) {
        std::string_view form = row.forms[Column(dialect)];
        if (form == kUnchanged) continue;
        if (row.marker == "<N>" && forStoredProcedure) form = "";
        if (text.find(row.marker) != std::string::npos) text = ReplaceAll(text, row.marker, form);
    }
    return text;
}

std::string SqlValueText(const kw::Variant& value, AdoDialect dialect, bool quoted) {
    switch (value.type()) {
        // The shortest text that reads back as the same number, so that a value compares equal
        // to what its provider stores for it: SQLite keeps a Single as the double it becomes,
        // the others as the number its shortest text names.
        case kw::VarType::Single:
            if (dialect == AdoDialect::SQLite)
                return NumberText(static_cast<double>(value.rawSingle()));
            return NumberText(value.rawSingle());
        case kw::VarType::Double:
            return NumberText(value.rawDouble());
        case kw::VarType::Currency:
            // SQLite keeps currency as exact ten-thousandths, as its provider binds it.
            if (dialect == AdoDialect::SQLite) return std::to_string(value.rawCurrency().scaled);
            return CurrencyText(value.rawCurrency());
        case kw::VarType::Date:
            if (quoted) return DateTimeContent(value.rawDate(), false, dialect);
            return SqlDateTimeLiteral(value.rawDate(), false, false, dialect);
        case kw::VarType::Boolean: {
            // The same forms as the marker <True>, with zero for false where that is a number.
            const bool truth = value.rawBoolean() != 0;
            switch (dialect) {
                case AdoDialect::SqlServer:
                case AdoDialect::Oracle:
                    return truth ? "1" : "0";
                case AdoDialect::SQLite:
                case AdoDialect::PostgreSQL:
                    return truth ? "-1" : "0";
                default:
                    return truth ? "True" : "False";
            }
        }
        default:
            return value.toString();
    }
}

std::string FormatSqlTemplate(std::string_view completeString, const kw::Variant& params,
                              bool forStoredProcedure, AdoDialect dialect) {
    std::string text = ReplaceDialectMarkers(completeString, forStoredProcedure, dialect);
    const std::vector<const kw::Variant*> values = ParameterValues(params);
    if (values.empty()) return text;
    // Each value's text is made once, on its first use, in the form its place asks for: a date
    // between quotes or hash signs is the literal's content, a bare one the whole literal.
    std::vector<std::optional<std::string>> contents(values.size());
    std::vector<std::optional<std::string>> literals(values.size());
    auto textOf = [&](std::uint64_t n, bool quoted) -> const std::string& {
        auto& slot = (quoted || values[n - 1]->type() != kw::VarType::Date) ? contents[n - 1]
                                                                            : literals[n - 1];
        if (!slot) slot = SqlValueText(*values[n - 1], dialect, quoted);
        return *slot;
    };

    std::string out;
    out.reserve(text.size() + 16 * values.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        std::size_t end = 0;
        if (forStoredProcedure && (c == '\'' || c == '#')) {
            // '<n>' and #<n># lose their quotes or hash signs in a procedure call.
            const std::uint64_t n = PlaceholderAt(text, pos + 1, end);
            if (n >= 1 && n <= values.size() && end < text.size() && text[end] == c) {
                out += textOf(n, true);
                pos = end + 1;
                continue;
            }
        }
        if (c == '<') {
            const std::uint64_t n = PlaceholderAt(text, pos, end);
            if (n >= 1 && n <= values.size()) {
                const bool quoted = pos > 0 && end < text.size() && text[end] == text[pos - 1] &&
                                    (text[end] == '\'' || text[end] == '#');
                const std::string& value = textOf(n, quoted);
                // A whole literal brings its own quoting.
                const bool literal = !quoted && values[n - 1]->type() == kw::VarType::Date;
                out += forStoredProcedure || literal ? value : DoubleQuotes(value);
                pos = end;
                continue;
            }
        }
        out += c;
        ++pos;
    }
    return out;
}

std::string SqlDateTimeLiteral(kw::Date dateAndTime, bool forceTime, bool forParam,
                               AdoDialect dialect) {
    const LiteralParts p = PartsOf(dateAndTime);
    const std::string content = DateTimeContent(dateAndTime, forceTime, dialect);
    switch (dialect) {
        case AdoDialect::Jet:
            return "#" + content + "#";
        case AdoDialect::SQLite:
        case AdoDialect::PostgreSQL:
            return "'" + content + "'";
        default:
            break;
    }
    if (forParam) {
        if (p.hasTime || forceTime || !p.hasDate)
            return "{ts'" + (p.hasDate ? content : "1900-01-01 " + content) + "'}";
        return "{d'" + content + "'}";
    }
    return "Convert(DateTime,'" + content + "',120)";
}

}  // namespace kor
