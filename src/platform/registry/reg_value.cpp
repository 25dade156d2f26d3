/*
 * Maps registry statuses to readable texts, converts between UTF-8 and the UTF-16LE bytes that
 * registry strings are stored in, folds names for case-insensitive comparison, and builds and
 * reads RegValue data. Every decoding step goes through DecodeUtf8, which either consumes one code
 * point or rejects one byte, so validation, conversion and folding agree on what is well-formed.
 * The RegValue builders encode through Utf8ToUtf16le and little-endian byte loops, and the readers
 * reverse them after checking the type tag and, for numbers, the exact byte count. The helpers
 * keep no state, so calls need no order.
 */
#include "platform/registry/reg_value.h"

namespace kw {

namespace {

struct StatusText {
    RegStatus status;
    std::string_view text;
};

// RegStatusText searches this table linearly; a status missing from it gets the generic unknown
// text, never an empty view.
constexpr StatusText kStatusTexts[] = {
    {regerr::Success, "The operation completed successfully."},
    {regerr::FileNotFound, "The key or value does not exist."},
    {regerr::AccessDenied, "Access is denied."},
    {regerr::InvalidHandle, "The key is not open."},
    {regerr::InvalidParameter, "The parameter is incorrect."},
    {regerr::MoreData, "More data is available."},
    {regerr::NoMoreItems, "No more data is available."},
    {regerr::BadKey, "The configuration registry key is invalid."},
    {regerr::CantOpen, "The configuration registry key could not be opened."},
    {regerr::CantRead, "The configuration registry key could not be read."},
    {regerr::CantWrite, "The configuration registry key could not be written."},
    {regerr::RegistryCorrupt, "The registry is corrupted."},
    {regerr::KeyDeleted, "The key has been marked for deletion."},
    {regerr::Timeout, "This operation returned because the timeout period expired."},
    {regerr::UnsupportedType, "The value is not of the requested type."},
};

}  // namespace

std::string_view RegStatusText(RegStatus status) {
    for (const auto& row : kStatusTexts) {
        if (row.status == status) return row.text;
    }
    return "Unknown registry status.";
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i]; returns false (and advances by one byte) on an invalid
// sequence.
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    // len is the sequence length given by the lead byte's high bits, and min is the smallest code
    // point that length may encode; a lead byte matching none of the three patterns (a stray
    // continuation byte 0x80–0xBF, or 0xF8 and above) fails at once.
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return false;
    }
    // A sequence cut off by the end of text fails here before any continuation byte is read, which
    // keeps text[i + k] below in range.
    if (i + len > text.size()) {
        ++i;
        return false;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogate code points; e.g. C0 AF builds cp
    // 0x2F, which is below min 0x80, so it fails, and the AF byte is then examined again as a
    // possible lead byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUnit(std::vector<std::uint8_t>& out, char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, whose high
// ten bits 0x3D give D83D and whose low ten bits 0x200 give DE00, each written low byte first.
void AppendUtf16(std::vector<std::uint8_t>& out, char32_t cp) {
    if (cp < 0x10000) {
        AppendUnit(out, static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        AppendUnit(out, static_cast<char16_t>(0xD800 + (cp >> 10)));
        AppendUnit(out, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Folds by range arithmetic only: ASCII and Latin-1 capitals add 0x20 (U+00D7 is skipped), paired
// Latin Extended-A letters move to their lower-case partner (cp | 1 where capitals are even, cp +
// 1 where they are odd), U+0178 maps to U+00FF, and Greek and Cyrillic capitals shift by 0x20 or
// 0x50.
char32_t FoldCodePoint(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
    // Latin Extended-A: upper case at even code points, except the odd-paired stretch.
    if (cp >= 0x100 && cp <= 0x137) return cp | 1;
    if (cp >= 0x139 && cp <= 0x148) return (cp % 2 == 1) ? cp + 1 : cp;
    if (cp >= 0x14A && cp <= 0x177) return cp | 1;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x179 && cp <= 0x17E) return (cp % 2 == 1) ? cp + 1 : cp;
    // Greek capitals (no gap at U+03A2, which is unassigned).
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 0x20;
    // Cyrillic.
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
    return cp;
}

}  // namespace

// Returns the offset where the first rejected sequence starts, not where DecodeUtf8 stopped after
// it, so the prefix holds only complete code points; empty text gives 0.
std::size_t Utf8ValidPrefix(std::string_view text) {
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        if (!DecodeUtf8(text, i, cp)) return at;
    }
    return i;
}

bool IsValidUtf8(std::string_view text) {
    return Utf8ValidPrefix(text) == text.size();
}

// Counts every byte that is not a continuation byte (10xxxxxx), so the result equals the code
// point count only for valid UTF-8; C3 A9 counts as 1.
std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Each byte rejected by DecodeUtf8 becomes its own U+FFFD: the truncated E2 82 yields two
// replacements, one for the lead byte and one for the orphaned continuation byte. With terminate,
// one zero unit (two zero bytes) is appended.
std::vector<std::uint8_t> Utf8ToUtf16le(std::string_view text, bool terminate) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < text.size()) {
        if (!DecodeUtf8(text, i, cp)) cp = kReplacement;
        AppendUtf16(out, cp);
    }
    if (terminate) AppendUnit(out, 0);
    return out;
}

// A high surrogate directly followed by a low surrogate combines into one code point and consumes
// both units; a surrogate in any other position counts as unpaired. When strict is false the
// result is never nullopt, which lets RegValue::strings dereference it directly.
std::optional<std::string> Utf16leToUtf8(std::span<const std::uint8_t> bytes, bool strict) {
    if (strict && bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size() / 2);
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
            unit(k + 1) <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                (static_cast<char32_t>(unit(k + 1)) - 0xDC00);
            AppendUtf8(out, cp);
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (strict) return std::nullopt;
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
    return out;
}

// ASCII is lowered byte by byte without decoding; other code points are decoded, folded and
// re-encoded, and a rejected byte is copied unchanged, so a name with invalid bytes still folds to
// a fixed result.
std::string FoldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80) {
            out += static_cast<char>((b >= 'A' && b <= 'Z') ? b + 0x20 : b);
            ++i;
            continue;
        }
        const std::size_t start = i;
        char32_t cp = 0;
        if (DecodeUtf8(name, i, cp)) {
            AppendUtf8(out, FoldCodePoint(cp));
        } else {
            out.append(name.substr(start, i - start));
        }
    }
    return out;
}

// The data always ends with a zero unit; an empty text gives just two zero bytes.
RegValue RegValue::String(std::string_view utf8, RegType type) {
    return RegValue{type, Utf8ToUtf16le(utf8, true)};
}

// Stored least significant byte first: 0x12345678 becomes 78 56 34 12, and dword() rebuilds it
// from data[3] down to data[0].
RegValue RegValue::Dword(std::uint32_t value) {
    RegValue v{REG_DWORD, {}};
    for (int k = 0; k < 4; ++k) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    return v;
}

RegValue RegValue::Qword(std::uint64_t value) {
    RegValue v{REG_QWORD, {}};
    for (int k = 0; k < 8; ++k) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    return v;
}

RegValue RegValue::Binary(std::span<const std::uint8_t> bytes, RegType type) {
    return RegValue{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// {"a", "b"} gives the units a, 0, b, 0, 0, ten bytes in all. An empty text in the input puts two
// zero units in a row, which strings() reads as the end of the list.
RegValue RegValue::MultiString(const std::vector<std::string>& texts) {
    RegValue v{REG_MULTI_SZ, {}};
    for (const auto& t : texts) {
        auto part = Utf8ToUtf16le(t, true);
        v.data.insert(v.data.end(), part.begin(), part.end());
    }
    AppendUnit(v.data, 0);
    return v;
}

std::optional<std::string> RegValue::text() const {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // end steps over aligned two-byte units until one is zero; with no zero unit it stops at the
    // last even offset, so a dangling odd byte is left out.
    std::size_t end = 0;
    while (end + 1 < data.size() && (data[end] != 0 || data[end + 1] != 0)) end += 2;
    return Utf16leToUtf8(std::span(data).first(std::min(end, data.size())), false);
}

std::optional<std::uint32_t> RegValue::dword() const {
    // A REG_DWORD with more or fewer than four bytes reads as nullopt, which queryDword reports as
    // UnsupportedType.
    if (type != REG_DWORD || data.size() != 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | data[static_cast<std::size_t>(k)];
    return v;
}

std::optional<std::uint64_t> RegValue::qword() const {
    if (type != REG_QWORD || data.size() != 8) return std::nullopt;
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | data[static_cast<std::size_t>(k)];
    return v;
}

std::optional<std::vector<std::string>> RegValue::strings() const {
    if (type != REG_MULTI_SZ) return std::nullopt;
    std::vector<std::string> out;
    std::size_t start = 0;
    std::size_t k = 0;
    bool ended = false;
    // Each zero unit closes the text begun at start; text after the last zero unit is still
    // returned when no empty text ended the list.
    while (k + 1 < data.size()) {
        if (data[k] == 0 && data[k + 1] == 0) {
            if (k == start) {  // an empty text ends the list
                ended = true;
                break;
            }
            out.push_back(*Utf16leToUtf8(std::span(data).subspan(start, k - start), false));
            start = k + 2;
        }
        k += 2;
    }
    if (!ended && start < data.size()) {
        // A last text without its zero.
        out.push_back(*Utf16leToUtf8(std::span(data).subspan(start), false));
    }
    return out;
}

}  // namespace kw
