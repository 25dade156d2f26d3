// ASCII character helpers for the texts whose letters are fixed ASCII words whatever the user's
// language: keywords of format patterns and date texts, member and class names of late-bound calls,
// hexadecimal digits. Letters outside A-Z and a-z are left as they are, so UTF-8 bytes pass
// through unchanged.
//
// Promises: no locale is consulted, nothing allocates except the functions that return a
// std::string, and nothing raises.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with A-Z turned into a-z.
inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// True when the texts are equal but for the case of their ASCII letters.
constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// True when `text` holds `prefix` at position `at` (at <= text.size()), ignoring ASCII case.
constexpr bool StartsWithAsciiNoCase(std::string_view text, std::size_t at,
                                     std::string_view prefix) {
    return text.size() - at >= prefix.size() &&
           EqualsAsciiNoCase(text.substr(at, prefix.size()), prefix);
}

// The value of a hexadecimal digit ("0"-"9", "A"-"F" in either case); -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace kw
