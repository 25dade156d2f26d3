/*
 * Parses "Key=Value" connection strings into an ordered list of operands and writes them back.
 * Parse scans the text once, ending keys at a single "=" and values at ";" or a closing quote. It
 * stores each operand through Set, so a repeated key overwrites the earlier value in the first
 * key's place. ToString reverses the escaping with EscapeKey and Quote. MaskConnectionString tries
 * Parse first and falls back to a raw scan when the text is malformed.
 */
#include "platform/ado/connection_string.h"

#include <algorithm>
#include <cctype>

#include "platform/ado/errors.h"

namespace kw::ado {
namespace {

constexpr std::string_view kMask = "********";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Positions are reported one-based, and the message carries only the position, so no part of the
// text, a password included, ends up in the error.
[[noreturn]] void Malformed(std::size_t pos, std::string_view what) {
    RaiseAdo(errnum::BadConnectionString, "ADODB.Connection",
             std::string(what) + " at position " + std::to_string(pos + 1) +
                 " of the connection string.");
}

// Quoting is needed only where a bare value would not read back unchanged, since Parse trims
// blanks and stops at ";". For example, "a b" stays bare, but " a" or "x;y" gets quotes.
bool NeedsQuotes(std::string_view v) {
    if (v.empty()) return false;
    if (IsBlank(v.front()) || IsBlank(v.back())) return true;
    // A leading quote would start a quoted value; a leading "=" would double the key's "=".
    if (v.front() == '\'' || v.front() == '"' || v.front() == '=') return true;
    return v.find(';') != std::string_view::npos;
}

// Picks the quote that avoids doubling where it can. For example, say "hi" becomes 'say "hi"',
// while a value holding both kinds, such as it's "x", uses double quotes and doubles the inner
// ones: "it's ""x""".
std::string Quote(std::string_view v) {
    const char q = (v.find('"') != std::string_view::npos && v.find('\'') == std::string_view::npos)
                       ? '\''
                       : '"';
    std::string out(1, q);
    for (char c : v) {
        out += c;
        if (c == q) out += c;
    }
    out += q;
    return out;
}

// Doubles each "=" so that Parse, which reads "==" in a key as one "=", gets the key back: "a=b"
// is written as "a==b".
std::string EscapeKey(std::string_view k) {
    std::string out;
    for (char c : k) {
        out += c;
        if (c == '=') out += '=';
    }
    return out;
}

}  // namespace

bool KeyEquals(std::string_view a, std::string_view b) {
    // Each byte goes through unsigned char before tolower, as the C library requires. The sizes
    // are checked first, so a mere prefix never counts as equal.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsSecretKey(std::string_view key) {
    return KeyEquals(key, "Password") || KeyEquals(key, "Pwd");
}

ConnectionString ConnectionString::Parse(std::string_view text) {
    ConnectionString cs;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Key: up to a single "=", where "==" is a literal "=".
        while (i < n && IsBlank(text[i])) ++i;
        // Stray ";" between operands, as in "a=1;;b=2", are skipped rather than read as empty
        // operands.
        if (i < n && text[i] == ';') {
            ++i;
            continue;
        }
        if (i >= n) break;
        const std::size_t keyStart = i;
        std::string key;
        bool sawEquals = false;
        while (i < n) {
            if (text[i] == '=') {
                // In "a==b=c" the doubled "=" is kept as a literal, which gives key "a=b" and
                // value "c".
                if (i + 1 < n && text[i + 1] == '=') {
                    key += '=';
                    i += 2;
                    continue;
                }
                sawEquals = true;
                ++i;
                break;
            }
            if (text[i] == ';') break;
            key += text[i++];
        }
        // Reached when the key scan hits ";" or the end of the text first, for example "abc;" or a
        // trailing "abc".
        if (!sawEquals) Malformed(keyStart, "Operand without \"=\"");
        std::string trimmedKey(Trim(key));
        if (trimmedKey.empty()) Malformed(keyStart, "Empty key");

        // Value: quoted or up to the next ";".
        while (i < n && IsBlank(text[i])) ++i;
        std::string value;
        if (i < n && (text[i] == '"' || text[i] == '\'')) {
            const char q = text[i];
            const std::size_t quoteStart = i++;
            bool closed = false;
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed) Malformed(quoteStart, "Unterminated quoted value");
            while (i < n && IsBlank(text[i])) ++i;
            // For "'a' b", the scan skips the blanks and stops at "b", so the position reported is
            // that of the stray text.
            if (i < n && text[i] != ';') Malformed(i, "Text after a quoted value");
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != ';') ++i;
            // An unquoted value is trimmed and may be empty: "Key=;" stores an empty string.
            value = std::string(Trim(text.substr(start, i - start)));
        }
        if (i < n && text[i] == ';') ++i;
        // Goes through Set rather than a plain append, so "A=1;a=2" leaves one operand, A, with
        // value 2.
        cs.Set(trimmedKey, value);
    }
    return cs;
}

bool ConnectionString::Has(std::string_view key) const {
    return Get(key).has_value();
}

std::optional<std::string> ConnectionString::Get(std::string_view key) const {
    for (const auto& [k, v] : operands_)
        if (KeyEquals(k, key)) return v;
    return std::nullopt;
}

std::string ConnectionString::Value(std::string_view key, std::string_view fallback) const {
    auto v = Get(key);
    return v ? *v : std::string(fallback);
}

void ConnectionString::Set(std::string_view key, std::string_view value) {
    for (auto& [k, v] : operands_) {
        if (KeyEquals(k, key)) {
            v = std::string(value);
            return;
        }
    }
    operands_.emplace_back(std::string(key), std::string(value));
}

void ConnectionString::Remove(std::string_view key) {
    std::erase_if(operands_, [&](const auto& kv) { return KeyEquals(kv.first, key); });
}

std::string ConnectionString::ToString() const {
    std::string out;
    for (const auto& [k, v] : operands_) {
        if (!out.empty()) out += ';';
        out += EscapeKey(k);
        out += '=';
        out += NeedsQuotes(v) ? Quote(v) : v;
    }
    return out;
}

std::string ConnectionString::Masked() const {
    // Works on a copy, so the stored password stays intact for the connection itself.
    ConnectionString copy = *this;
    for (auto& [k, v] : copy.operands_)
        if (IsSecretKey(k)) v = std::string(kMask);
    return copy.ToString();
}

std::string MaskConnectionString(std::string_view text) {
    try {
        return ConnectionString::Parse(text).Masked();
    } catch (...) {
    }
    // Not parsable: mask by a plain scan so that no secret survives, whatever the syntax error.
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t eq = text.find('=', i);
        std::size_t semi = text.find(';', i);
        // A segment with no "=" before its ";" is copied unchanged, including that ";".
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            std::size_t end = semi == std::string_view::npos ? text.size() : semi + 1;
            out += text.substr(i, end - i);
            i = end;
            continue;
        }
        std::string_view key = Trim(text.substr(i, eq - i));
        out += text.substr(i, eq + 1 - i);
        std::size_t end = semi == std::string_view::npos ? text.size() : semi;
        if (IsSecretKey(key)) {
            out += kMask;
            // A quoted secret may contain ";": mask to the end of the text in that case.
            std::string_view rest = Trim(text.substr(eq + 1, end - eq - 1));
            // Example: "Pwd='a;b" fails to parse because its quote is unterminated, and this scan
            // gives "Pwd=********", since a quoted secret could run past the first ";".
            if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) end = text.size();
        } else {
            out += text.substr(eq + 1, end - eq - 1);
        }
        if (end < text.size()) out += ';';
        i = end + 1;
    }
    return out;
}

}  // namespace kw::ado
