/*
 * Case-insensitive comparison and LIKE matching of UTF-8 text. Each public function first turns
 * its inputs into code points with Decode, then lowers them through towlower_l in the one locale
 * that FoldLocale makes, and compares the 32-bit results. That locale is the only shared state.
 * Invalid bytes survive decoding as distinct values, so texts that differ only in bad bytes still
 * compare unequal.
 */
#include "platform/ado/text_fold.h"

#include <locale.h>
#include <wctype.h>

namespace kw::ado::detail {
namespace {

locale_t FoldLocale() {
    static locale_t loc = [] {
        // The static lambda runs once, so every call shares this locale. If C.UTF-8 cannot be
        // made, the plain C locale still lowers ASCII letters.
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

// Decodes UTF-8; an invalid byte stands for itself (U+FFFD would merge distinct texts).
std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 110xxxxx gives 2, 1110xxxx 3 and 11110xxx 4. A
        // stray continuation byte or a byte from 0xF8 to 0xFF gives 0.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
            // A byte that cannot start a whole character becomes 0xDC00 plus the byte, in the
            // range that FoldCase leaves unlowered.
            out += static_cast<char32_t>(0xDC00 + b);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? b : (b & (0xFF >> (len + 1)));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out += static_cast<char32_t>(0xDC00 + b);
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<std::size_t>(len);
    }
    return out;
}

bool Match(const std::u32string& t, std::size_t ti, const std::u32string& p, std::size_t pi) {
    // Iterative wildcard match with one backtrack point (classic glob algorithm).
    std::size_t star = std::u32string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == U'_' || p[pi] == U'?' || p[pi] == t[ti])) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && (p[pi] == U'%' || p[pi] == U'*')) {
            // This remembers the star and the text position. On a later mismatch the star swallows
            // one more character and matching resumes after it. For example, "a%c" against "abbc"
            // tries the "c" at text positions 1, 2 and 3.
            star = pi++;
            mark = ti;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && (p[pi] == U'%' || p[pi] == U'*')) ++pi;
    return pi == p.size();
}

}  // namespace

std::u32string FoldCase(std::string_view utf8) {
    std::u32string s = Decode(utf8);
    locale_t loc = FoldLocale();
    for (auto& c : s)
        if (c < 0xD800 || c > 0xDFFF)
            c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return FoldCase(a) == FoldCase(b);
}

int CompareNoCase(std::string_view a, std::string_view b) {
    const auto fa = FoldCase(a), fb = FoldCase(b);
    // The folded strings are compared code point by code point, not by any locale collation.
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

bool LikeMatch(std::string_view text, std::string_view pattern) {
    return Match(FoldCase(text), 0, FoldCase(pattern), 0);
}

}  // namespace kw::ado::detail
