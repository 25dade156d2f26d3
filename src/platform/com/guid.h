// Guid: the 128-bit identifiers that name classes, interfaces and type libraries in the class
// registrations of HKEY_CLASSES_ROOT.
//
// Promises:
//  - The text form is the registry's: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". ToString() always
//    writes upper-case hexadecimal; Parse() takes upper or lower case but nothing else (braces,
//    dashes and digit counts are exact), so a value read from the registry either is an identifier
//    or is refused.
//  - The fields keep the usual layout (one 32-bit, two 16-bit fields, eight bytes), so the text
//    form groups the digits as those fields are written.
//  - Guids compare and order as values; NewGuid() gives a random (version 4) identifier from the
//    operating system's random source.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters); nullopt for anything else.
    static std::optional<Guid> Parse(std::string_view text);
    // The registry form, upper-case.
    std::string ToString() const;
    bool isNull() const { return *this == Guid{}; }

    auto operator<=>(const Guid&) const = default;
    bool operator==(const Guid&) const = default;
};

// A new random identifier (version 4, variant 1). Raises std::system_error when the system has no
// random bytes to give.
Guid NewGuid();

}  // namespace kw

template <>
struct std::hash<kw::Guid> {
    std::size_t operator()(const kw::Guid& g) const noexcept;
};
