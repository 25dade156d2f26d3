/*
 * Turns the text of a Find criterion into a column index, an operator and a Variant value, and
 * tests one row's value against it. ParseCriterion reads the column name, then the operator, then
 * the value, whose first character decides its kind. The column is looked up through the caller's
 * ColumnNames, so repeated finds reuse its remembered answer.
 */
#include "platform/ado/recordset_find.h"

#include <charconv>

#include "platform/ado/connection_string.h"
#include "platform/ado/datetime.h"
#include "platform/ado/errors.h"
#include "platform/ado/provider.h"
#include "platform/ado/recordset_names.h"
#include "platform/ado/text_fold.h"
#include "platform/automation/error.h"

namespace kw::ado::detail {
namespace {

constexpr const char* kSource = "ADODB.Recordset";

}  // namespace

Criterion ParseCriterion(std::string_view text, const std::vector<Column>& columns,
                         ColumnNames& names) {
    // Every malformed form ends here, raising InvalidArgument with the whole criteria text in the
    // message.
    auto bad = [&]() -> Criterion {
        RaiseAdo(errnum::InvalidArgument, kSource, "criteria: " + std::string(text));
    };
    auto trim = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    std::string_view t = trim(text);
    std::string name;
    std::size_t i = 0;
    // A bracketed name runs to the first ']', so it may hold spaces or operator characters: "[Unit
    // Price] > 5" gives "Unit Price".
    if (!t.empty() && t[0] == '[') {
        const auto close = t.find(']');
        if (close == std::string_view::npos) return bad();
        name = std::string(t.substr(1, close - 1));
        i = close + 1;
    } else {
        while (i < t.size() && t[i] != ' ' && t[i] != '=' && t[i] != '<' && t[i] != '>') ++i;
        name = std::string(t.substr(0, i));
    }
    std::string_view rest = trim(t.substr(i));
    Criterion c;
    // Two-character operators are tried before their one-character prefixes; otherwise "<= 5"
    // would read as "<" with the value "= 5".
    for (std::string_view op : {"<=", ">=", "<>", "=", "<", ">"}) {
        if (rest.starts_with(op)) {
            c.op = std::string(op);
            rest = trim(rest.substr(op.size()));
            break;
        }
    }
    // LIKE is recognised without regard to case and needs a space after it and at least one
    // character beyond.
    if (c.op.empty() && rest.size() > 5 && KeyEquals(rest.substr(0, 4), "LIKE") && rest[4] == ' ') {
        c.op = "LIKE";
        rest = trim(rest.substr(5));
    }
    if (c.op.empty() || rest.empty()) return bad();
    const std::ptrdiff_t column = names.Find(columns, name);
    if (column < 0) RaiseAdo(errnum::InvalidArgument, kSource, "no field " + name);
    c.column = static_cast<std::size_t>(column);
    const char q = rest.front();
    if (q == '\'' || q == '"') {
        std::string value;
        std::size_t k = 1;
        bool closed = false;
        // A doubled quote stands for one: 'O''Brien' gives O'Brien. The closing quote must be the
        // last character, so trailing text is rejected.
        while (k < rest.size()) {
            if (rest[k] == q) {
                if (k + 1 < rest.size() && rest[k + 1] == q) {
                    value += q;
                    k += 2;
                    continue;
                }
                closed = true;
                ++k;
                break;
            }
            value += rest[k++];
        }
        if (!closed || k != rest.size()) return bad();
        c.value = Variant(std::move(value));
    } else if (q == '#') {
        // At least one character must lie between the '#' signs; it is tried as a stored date
        // first, then by the Variant's own date conversion.
        if (rest.size() < 3 || rest.back() != '#') return bad();
        std::string_view d = rest.substr(1, rest.size() - 2);
        if (auto parsed = ParseDateText(d)) {
            c.value = Variant(*parsed);
        } else {
            try {
                c.value = Variant(Variant(std::string(d)).toDate());
            } catch (const AutomationError&) {
                return bad();
            }
        }
    } else if (KeyEquals(rest, "NULL")) {
        c.value = Variant::Null();
    } else {
        double number = 0;
        auto r = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        // The number must fill the rest of the text exactly; "5 x" leaves characters unread and is
        // rejected.
        if (r.ec != std::errc() || r.ptr != rest.data() + rest.size()) return bad();
        c.value = Variant(number);
    }
    if (c.op == "LIKE" && c.value.type() != VarType::String) return bad();
    return c;
}

bool Matches(const Variant& v, const Criterion& c) {
    // A NULL criterion supports only = and <>; any other operator matches nothing.
    if (c.value.isNull()) {
        if (c.op == "=") return v.isNull();
        if (c.op == "<>") return !v.isNull();
        return false;
    }
    if (v.isNull() || v.isEmpty()) return false;
    int cmp = 0;
    try {
        if (c.op == "LIKE") return LikeMatch(v.toString(), c.value.rawString());
        // Either side being text makes the comparison textual and case-blind, so 10 against '9'
        // compares the texts "10" and "9", not the numbers.
        if (v.type() == VarType::String || c.value.type() == VarType::String) {
            cmp = CompareNoCase(v.toString(), c.value.toString());
        } else {
            bool comparable = true;
            cmp = Compare(v, c.value, &comparable);
            if (!comparable) return false;
        }
    } catch (const AutomationError&) {
        return false;
    }
    if (c.op == "=") return cmp == 0;
    if (c.op == "<>") return cmp != 0;
    if (c.op == "<") return cmp < 0;
    if (c.op == ">") return cmp > 0;
    if (c.op == "<=") return cmp <= 0;
    // The parser yields only six comparison operators and LIKE, so what remains here is >=.
    return cmp >= 0;
}

}  // namespace kw::ado::detail
