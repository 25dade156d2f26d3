// KORAdoUtility: reading and removing operands of connection strings.
//
// A connection string is a list of keyword=value operands separated by ";". Reading rules:
//  - A keyword is found only where ";" + keyword + "=" stands (compared without regard to case),
//    so an operand at the very start of the string is not found by AdoExtractOperand.
//  - A value that starts with a quote (' or ") runs to its closing quote (a doubled quote inside
//    stands for itself), so a quoted value may hold ";". An unclosed quote runs to the end.
//  - The double-quoted value of "Extended Properties" holds operands of its own (an ODBC string
//    such as "DSN=Sync;UID=admin;PWD=x"); they are found too, also the first one, which stands
//    directly after the opening quote. Removing that first one removes it with the ";" after it.
#include <string>
#include <vector>

#include "db/ado_utility.h"
#include "platform/ado/connection_string.h"

namespace kor {
namespace {

struct Operand {
    std::size_t start = 0;  // first character of the keyword
    std::size_t equals = 0;
    std::size_t end = 0;  // one past the value
    bool inner = false;   // inside an "Extended Properties" value
    bool afterQuote = false;
    std::size_t innerLimit = 0;  // for inner operands: index of the closing quote (or size)
};

std::vector<Operand> ScanOperands(std::string_view s) {
    std::vector<Operand> ops;
    std::size_t pos = 0;
    const std::size_t n = s.size();
    while (pos < n) {
        const std::size_t semi = s.find(';', pos);
        const std::size_t eq = s.find('=', pos);
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // An operand without "=": nothing to find in it.
            if (semi == std::string_view::npos) break;
            pos = semi + 1;
            continue;
        }
        Operand op;
        op.start = pos;
        op.equals = eq;
        const std::size_t v = eq + 1;
        std::size_t closeQuote = std::string_view::npos;
        std::size_t i = v;
        if (v < n && (s[v] == '"' || s[v] == '\'')) {
            const char q = s[v];
            i = v + 1;
            for (;;) {
                if (i >= n) break;
                if (s[i] == q) {
                    if (i + 1 < n && s[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    closeQuote = i;
                    ++i;
                    break;
                }
                ++i;
            }
        }
        const std::size_t nextSemi = i >= n ? std::string_view::npos : s.find(';', i);
        op.end = nextSemi == std::string_view::npos ? n : nextSemi;
        ops.push_back(op);

        const std::string_view key = s.substr(op.start, op.equals - op.start);
        if (v < n && s[v] == '"' && kw::ado::KeyEquals(key, "Extended Properties")) {
            const std::size_t limit = closeQuote == std::string_view::npos ? n : closeQuote;
            std::size_t p = v + 1;
            while (p < limit) {
                std::size_t stop = s.find(';', p);
                if (stop == std::string_view::npos || stop > limit) stop = limit;
                const std::size_t ieq = s.find('=', p);
                if (ieq != std::string_view::npos && ieq < stop) {
                    Operand inner;
                    inner.start = p;
                    inner.equals = ieq;
                    inner.end = stop;
                    inner.inner = true;
                    inner.afterQuote = p == v + 1;
                    inner.innerLimit = limit;
                    ops.push_back(inner);
                }
                p = stop + 1;
            }
        }
        pos = op.end + 1;
    }
    return ops;
}

// The first operand with this keyword that can be found (see the rules at the top).
const Operand* FindOperand(const std::vector<Operand>& ops, std::string_view s,
                           std::string_view keyword) {
    for (const Operand& op : ops) {
        const bool reachable = op.afterQuote || (op.start > 0 && s[op.start - 1] == ';');
        if (!reachable) continue;
        if (kw::ado::KeyEquals(s.substr(op.start, op.equals - op.start), keyword)) return &op;
    }
    return nullptr;
}

// Removes every findable operand with this keyword.
void RemoveAll(std::string& s, std::string_view keyword) {
    for (;;) {
        const std::size_t before = s.size();
        KORAdoUtility::AdoExtractOperand(s, keyword, true);
        if (s.size() == before) return;
    }
}

bool HoldsSecret(std::string_view text) {
    try {
        const auto cs = kw::ado::ConnectionString::Parse(text);
        for (const auto& [key, value] : cs.Operands())
            if (kw::ado::IsSecretKey(key)) return true;
        return false;
    } catch (...) {
        return true;  // unreadable: let the masking scan decide
    }
}

}  // namespace

std::string KORAdoUtility::AdoExtractOperand(std::string& FullString, std::string_view Keyword,
                                             bool RemoveOperand) {
    if (Keyword.empty()) return {};
    const std::vector<Operand> ops = ScanOperands(FullString);
    const Operand* op = FindOperand(ops, FullString, Keyword);
    if (!op) return {};
    std::string value = FullString.substr(op->equals + 1, op->end - op->equals - 1);
    if (RemoveOperand) {
        if (op->afterQuote) {
            // "KEY=value;rest" becomes "rest"; a lone operand leaves the empty quotes.
            const bool semicolonFollows = op->end < op->innerLimit;
            FullString.erase(op->start, op->end - op->start + (semicolonFollows ? 1 : 0));
        } else {
            FullString.erase(op->start - 1, op->end - op->start + 1);
        }
    }
    return value;
}

std::string KORAdoUtility::AdoExtractSecurity(std::string_view ConnectionString) {
    // A leading ";" makes an operand at the very start findable too: a password in first place
    // must not survive.
    std::string work = ";" + std::string(ConnectionString);
    for (std::string_view keyword : {"User Id", "Password", "UID", "PWD"}) RemoveAll(work, keyword);
    if (!work.empty() && work.front() == ';') work.erase(0, 1);
    // Written differently (blanks around the keyword, "Pwd " ...), a secret still never shows.
    if (HoldsSecret(work)) return kw::ado::MaskConnectionString(work);
    return work;
}

}  // namespace kor
