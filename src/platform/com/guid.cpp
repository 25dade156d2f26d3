/*
 * Converts identifiers between their four numeric fields and the 38-character braced text, makes
 * random version-4 identifiers from getrandom, and hashes them for unordered containers. Parse and
 * ToString share the same layout of digits and dashes.
 */
#include "platform/com/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "platform/system/ascii.h"

namespace kw {

namespace {

// 32 hex digits, four dashes and two braces. With the opening brace at position 0, the dashes sit
// after 8, 12, 16 and 20 digits.
constexpr std::size_t kTextLength = 38;
constexpr std::array<std::size_t, 4> kDashes = {9, 14, 19, 24};

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() != kTextLength || text.front() != '{' || text.back() != '}') {
        return std::nullopt;
    }
    // The 32 digits in order, skipping the dashes at their fixed places.
    std::array<std::uint8_t, 32> digits{};
    std::size_t n = 0;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const bool dashPlace =
            i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3];
        if (dashPlace) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int d = HexDigitValue(text[i]);
        if (d < 0) return std::nullopt;
        digits[n++] = static_cast<std::uint8_t>(d);
    }
    // Reads count digits, most significant first: digits 1 to 8 give data1 0x12345678. data4 takes
    // the last 16 digits in pairs.
    auto take = [&](std::size_t from, std::size_t count) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < count; ++k) v = (v << 4) | digits[from + k];
        return v;
    };
    Guid g;
    g.data1 = take(0, 8);
    g.data2 = static_cast<std::uint16_t>(take(8, 4));
    g.data3 = static_cast<std::uint16_t>(take(12, 4));
    for (std::size_t k = 0; k < 8; ++k) g.data4[k] = static_cast<std::uint8_t>(take(16 + 2 * k, 2));
    return g;
}

std::string Guid::ToString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(kTextLength);
    auto put = [&](std::uint32_t v, int digits) {
        // Writes exactly `digits` upper-case hex digits, zero-padded.
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
    };
    out += '{';
    put(data1, 8);
    out += '-';
    put(data2, 4);
    out += '-';
    put(data3, 4);
    out += '-';
    put(data4[0], 2);
    put(data4[1], 2);
    out += '-';
    for (std::size_t k = 2; k < 8; ++k) put(data4[k], 2);
    out += '}';
    return out;
}

Guid NewGuid() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked, so the loop resumes where it stopped. An
    // interrupted call is retried, and any other error throws.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<std::size_t>(n);
    }
    Guid g;
    g.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    // Version 4 in the top nibble of the third field, variant 1 (binary 10) in the top bits of
    // the fourth.
    g.data3 = static_cast<std::uint16_t>((((bytes[6] & 0x0F) | 0x40) << 8) | bytes[7]);
    for (std::size_t k = 0; k < 8; ++k) g.data4[k] = bytes[8 + k];
    // Forcing the top bits turns data4[0] 0xFF into 0xBF and 0x00 into 0x80. Likewise, bytes[6]
    // 0xAB gives a top data3 byte of 0x4B.
    g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3F) | 0x80);
    return g;
}

}  // namespace kw

std::size_t std::hash<kw::Guid>::operator()(const kw::Guid& g) const noexcept {
    // data1, data2 and data3 fill separate bit ranges of one 64-bit value, and each data4 byte is
    // mixed in after that. The final shift folds high bits into the low ones.
    std::uint64_t h = (std::uint64_t{g.data1} << 32) | (std::uint64_t{g.data2} << 16) | g.data3;
    for (const std::uint8_t b : g.data4) h = (h ^ b) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}
