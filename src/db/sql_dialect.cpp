#include "db/sql_dialect.h"

#include <array>
#include <cstdio>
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
std::vector<std::string> ParameterTexts(const kw::Variant& params) {
    std::vector<std::string> texts;
    if (params.isMissing()) return texts;
    if (!params.isArray()) {
        texts.push_back(params.toString());
        return texts;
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
        texts.push_back(element.toString());
        ++i;
    }
    return texts;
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

std::string FormatSqlTemplate(std::string_view completeString, const kw::Variant& params,
                              bool forStoredProcedure, AdoDialect dialect) {
    std::string text = ReplaceDialectMarkers(completeString, forStoredProcedure, dialect);
    const std::vector<std::string> values = ParameterTexts(params);
    if (values.empty()) return text;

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
                out += values[n - 1];
                pos = end + 1;
                continue;
            }
        }
        if (c == '<') {
            const std::uint64_t n = PlaceholderAt(text, pos, end);
            if (n >= 1 && n <= values.size()) {
                out += forStoredProcedure ? values[n - 1] : DoubleQuotes(values[n - 1]);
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
    const kw::DateParts p = kw::SplitDate(dateAndTime, true);
    const bool hasDate = !(p.year == 1899 && p.month == 12 && p.day == 30);
    const bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", p.year, p.month, p.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", p.hour, p.minute, p.second);

    const bool jetForms = dialect == AdoDialect::Jet;
    if (hasTime || forceTime) {
        const std::string text = hasDate ? std::string(date) + " " + time : std::string(time);
        if (jetForms) return "#" + text + "#";
        switch (dialect) {
            case AdoDialect::SQLite:
                return "'" + text + "'";
            // A time span is stored on the zero day of the automation date.
            case AdoDialect::PostgreSQL:
                return "'" + (hasDate ? text : "1899-12-30 " + text) + "'";
            default:
                break;
        }
        if (forParam) return "{ts'" + (hasDate ? text : "1900-01-01 " + text) + "'}";
        return "Convert(DateTime,'" + text + "',120)";
    }
    if (hasDate) {
        if (jetForms) return "#" + std::string(date) + "#";
        if (dialect == AdoDialect::SQLite || dialect == AdoDialect::PostgreSQL)
            return "'" + std::string(date) + "'";
        if (forParam) return "{d'" + std::string(date) + "'}";
        return "Convert(DateTime,'" + std::string(date) + "',120)";
    }
    switch (dialect) {
        case AdoDialect::Jet:
            return "#00:00:00#";
        case AdoDialect::SQLite:
            return "'00:00:00'";
        case AdoDialect::PostgreSQL:
            return "'1899-12-30 00:00:00'";
        default:
            break;
    }
    if (forParam) return "{ts'1900-01-01 00:00:00'}";
    return "Convert(DateTime,'00:00:00',120)";
}

}  // namespace kor
