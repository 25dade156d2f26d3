// Registry values and the registry's numbers: root handles, access rights, value types and the
// statuses that every registry call returns.
//
// Promises:
//  - The numbers are the original platform's own, so they can be stored, logged and compared as
//    numbers (HKEY_LOCAL_MACHINE is 0x80000002, REG_DWORD is 4, a missing key is status 2, ...).
//  - A RegValue holds a type and the value's bytes exactly as the registry keeps them: strings
//    (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as UTF-16LE with their terminating zero, numbers
//    little-endian. The builders and readers convert between those bytes and UTF-8 text / numbers,
//    so callers never handle UTF-16 themselves.
//  - Name and text helpers: UTF-8 validation, UTF-8 <-> UTF-16LE conversion, and the case folding
//    under which key and value names compare equal (case-insensitive, case preserved).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Root keys (predefined handles).
using RegRoot = std::uint32_t;
inline constexpr RegRoot HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr RegRoot HKEY_CURRENT_USER = 0x80000001u;
inline constexpr RegRoot HKEY_LOCAL_MACHINE = 0x80000002u;

// Access rights of an open key.
using RegSam = std::uint32_t;
inline constexpr RegSam KEY_QUERY_VALUE = 0x0001;
inline constexpr RegSam KEY_SET_VALUE = 0x0002;
inline constexpr RegSam KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr RegSam KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr RegSam KEY_NOTIFY = 0x0010;
inline constexpr RegSam KEY_CREATE_LINK = 0x0020;
inline constexpr RegSam KEY_READ = 0x20019;
inline constexpr RegSam KEY_WRITE = 0x20006;
inline constexpr RegSam KEY_ALL_ACCESS = 0xF003F;

// Value types.
using RegType = std::uint32_t;
inline constexpr RegType REG_NONE = 0;
inline constexpr RegType REG_SZ = 1;
inline constexpr RegType REG_EXPAND_SZ = 2;
inline constexpr RegType REG_BINARY = 3;
inline constexpr RegType REG_DWORD = 4;
inline constexpr RegType REG_DWORD_BIG_ENDIAN = 5;
inline constexpr RegType REG_LINK = 6;
inline constexpr RegType REG_MULTI_SZ = 7;
inline constexpr RegType REG_QWORD = 11;

// Statuses of registry calls (the platform's system error codes).
using RegStatus = std::int32_t;
namespace regerr {
inline constexpr RegStatus Success = 0;
inline constexpr RegStatus FileNotFound = 2;       // key or value missing
inline constexpr RegStatus AccessDenied = 5;       // handle lacks the right, or hive not writable
inline constexpr RegStatus InvalidHandle = 6;      // key not open
inline constexpr RegStatus InvalidParameter = 87;  // bad path, name or data
inline constexpr RegStatus MoreData = 234;         // caller's buffer too small
inline constexpr RegStatus NoMoreItems = 259;      // enumeration index past the end
inline constexpr RegStatus BadKey = 1010;          // unknown root
inline constexpr RegStatus CantOpen = 1011;
inline constexpr RegStatus CantRead = 1012;         // hive file could not be read
inline constexpr RegStatus CantWrite = 1013;        // hive file could not be written
inline constexpr RegStatus RegistryCorrupt = 1015;  // hive file could not be parsed
inline constexpr RegStatus KeyDeleted = 1018;       // the open key was deleted meanwhile
inline constexpr RegStatus Timeout = 1460;          // another writer kept the hive's lock too long
inline constexpr RegStatus UnsupportedType = 1630;  // value exists but is not of the asked type
}  // namespace regerr

// A short readable text for a status ("The key or value does not exist.", ...).
std::string_view RegStatusText(RegStatus status);

// Longest key name component, in characters (code points).
inline constexpr std::size_t kMaxKeyNameChars = 255;
// Longest value name, in characters (code points).
inline constexpr std::size_t kMaxValueNameChars = 16383;
// Deepest key: levels below a hive's root key.
inline constexpr std::size_t kMaxKeyDepth = 512;
// Largest registry text (a hive file or an import), in bytes of UTF-8.
inline constexpr std::size_t kMaxRegTextBytes = 32u << 20;

struct RegValue {
    RegType type = REG_NONE;
    std::vector<std::uint8_t> data;

    // Text as UTF-16LE with its terminating zero. Invalid UTF-8 becomes U+FFFD; the store refuses
    // such text with InvalidParameter before it gets here.
    static RegValue String(std::string_view utf8, RegType type = REG_SZ);
    static RegValue Dword(std::uint32_t value);
    static RegValue Qword(std::uint64_t value);
    static RegValue Binary(std::span<const std::uint8_t> bytes, RegType type = REG_BINARY);
    // Each text with its zero, then a final zero (an empty list is a single zero character).
    static RegValue MultiString(const std::vector<std::string>& texts);

    // REG_SZ / REG_EXPAND_SZ as UTF-8, up to the first zero character (unexpanded). Unpaired
    // surrogates read as U+FFFD. Empty for other types.
    std::optional<std::string> text() const;
    // REG_DWORD (4 bytes) and REG_QWORD (8 bytes) only.
    std::optional<std::uint32_t> dword() const;
    std::optional<std::uint64_t> qword() const;
    // REG_MULTI_SZ: the texts up to the first empty one.
    std::optional<std::vector<std::string>> strings() const;

    bool operator==(const RegValue&) const = default;
};

// UTF-8 well-formedness (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Length in bytes of the longest well-formed start of the text.
std::size_t Utf8ValidPrefix(std::string_view text);
// Number of code points of valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// UTF-8 to UTF-16LE bytes; invalid sequences become U+FFFD.
std::vector<std::uint8_t> Utf8ToUtf16le(std::string_view text, bool terminate);
// UTF-16LE bytes to UTF-8. With strict, an odd length or an unpaired surrogate gives nullopt;
// otherwise they become U+FFFD.
std::optional<std::string> Utf16leToUtf8(std::span<const std::uint8_t> bytes, bool strict);
// Case folding for key and value names: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// letters fold to lower case; everything else stands as it is.
std::string FoldName(std::string_view name);

}  // namespace kw
