// Version numbers as text: the parts and words of a version resource's fixed record, and the
// versions carried by library file names and package versions.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "fileinfo/exe_image.h"

namespace kor {

std::string VersionPartsText(const std::array<std::uint16_t, 4>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(parts[i]);
    }
    return text;
}

// A word appears only when its bit is set in both flags and mask. Each word ends with a space,
// which separates the words from the OS text in VersionDescription: flags 3 with mask 1 gives
// "Debug ".
std::string VersionFlagsText(std::uint32_t flags, std::uint32_t mask) {
    static constexpr std::pair<std::uint32_t, const char*> kWords[] = {
        {1, "Debug "},   {2, "PreRel "}, {4, "Patched "},
        {8, "Private "}, {16, "Info "},  {32, "Special "}};
    std::string text;
    for (const auto& [bit, word] : kWords) {
        if ((flags & mask & bit) != 0) text += word;
    }
    return text;
}

namespace {

// The text of a code in a table of codes and texts, or "Unknown".
template <std::size_t N>
std::string CodeText(const std::pair<std::uint32_t, const char*> (&table)[N], std::uint32_t code) {
    for (const auto& [known, text] : table) {
        // The first matching entry wins.
        if (known == code) return text;
    }
    return "Unknown";
}

}  // namespace

std::string VersionOsText(std::uint32_t os) {
    static constexpr std::pair<std::uint32_t, const char*> kSystems[] = {
        {0x10001, "DOS-Win16"},     {0x10004, "DOS-Win32"}, {0x20002, "OS/2-16 PM-16"},
        {0x30003, "OS/2-16 PM-32"}, {0x40004, "NT-Win32"}};
    // Any code not in the table, 0 included, gives "Unknown".
    return CodeText(kSystems, os);
}

std::string VersionTypeText(std::uint32_t type, std::uint32_t subtype) {
    static constexpr std::pair<std::uint32_t, const char*> kTypes[] = {
        {1, "App"}, {2, "DLL"}, {5, "VxD"}, {7, "Lib"}};
    // Drivers (type 3) and fonts (type 4) name their kind by the subtype, counted from 1.
    static constexpr std::pair<std::uint32_t, const char*> kDrivers[] = {
        {1, "Printer drv"}, {2, "Keyboard drv"}, {3, "Language drv"}, {4, "Display drv"},
        {5, "Mouse drv"},   {6, "Network drv"},  {7, "System drv"},   {8, "Installable"},
        {9, "Sound drv"},   {10, "Comm drv"}};
    static constexpr std::pair<std::uint32_t, const char*> kFonts[] = {
        {1, "Raster Font"}, {2, "Vector Font"}, {3, "TrueType Font"}};
    // Type 3 with subtype 4 gives "Driver Display drv"; subtype 0 gives "Driver Unknown".
    if (type == 3) return "Driver " + CodeText(kDrivers, subtype);
    if (type == 4) return "Font " + CodeText(kFonts, subtype);
    return CodeText(kTypes, type);
}

std::string VersionDescription(const FixedVersion& version) {
    // Flags 2 under mask 2, os 0x40004 and type 2 give "PreRel NT-Win32 DLL".
    return VersionFlagsText(version.flags, version.flagsMask) + VersionOsText(version.os) + " " +
           VersionTypeText(version.type, version.subtype);
}

namespace {

bool IsVersionText(std::string_view text) {
    // Empty text and text with a leading or trailing dot are rejected.
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    char previous = 0;
    for (char c : text) {
        // A doubled dot or any character other than a digit or dot fails, so "1.2.3" passes and
        // "1.2a" does not.
        if (c == '.' && previous == '.') return false;
        if (c != '.' && (c < '0' || c > '9')) return false;
        previous = c;
    }
    return true;
}

}  // namespace

std::string VersionOfLibraryName(std::string_view name) {
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        // Only the file name is examined.
        name.remove_prefix(slash + 1);
    }
    // The ".so." form wins: "libssl.so.3" gives "3". If the text after it is not a version
    // ("libx.so.1a"), the result is empty without trying the dash form.
    if (const std::size_t so = name.find(".so."); so != std::string_view::npos) {
        const std::string_view rest = name.substr(so + 4);
        if (IsVersionText(rest)) return std::string(rest);
        return {};
    }
    // "libfoo-2.4.so" gives "2.4"; "libfoo.so", which has no dash, gives an empty result.
    if (name.size() > 3 && name.substr(name.size() - 3) == ".so") {
        const std::string_view stem = name.substr(0, name.size() - 3);
        const std::size_t dash = stem.rfind('-');
        if (dash != std::string_view::npos) {
            const std::string_view rest = stem.substr(dash + 1);
            if (IsVersionText(rest)) return std::string(rest);
        }
    }
    return {};
}

std::array<std::uint16_t, 4> VersionPartsOf(std::string_view text) {
    // Zero-filled, so parts that are not present read 0.
    std::array<std::uint16_t, 4> parts{};
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        // Everything through the first colon is dropped: "1:2.3" parses as 2.3.
        text.remove_prefix(colon + 1);  // the package epoch
    }
    std::size_t part = 0;
    std::size_t i = 0;
    // A text that starts with a non-digit leaves all four parts 0.
    while (part < parts.size() && i < text.size() && text[i] >= '0' && text[i] <= '9') {
        std::uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Each part is clamped at 65535, so "70000" reads 65535.
            value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(text[i] - '0'),
                                            65535);
            ++i;
        }
        parts[part++] = static_cast<std::uint16_t>(value);
        // Parsing stops after a part that is not followed by a dot: "3.40.1-2+deb12u2" gives
        // {3,40,1,0}.
        if (i < text.size() && text[i] == '.') {
            ++i;
        } else {
            break;
        }
    }
    return parts;
}

}  // namespace kor
