#include "platform/system/build_note.h"

#include <cstddef>
#include <utility>

namespace kw {

namespace {

// The text of one NUL-padded field: printable ASCII without blanks up to its first NUL, with a
// NUL inside the field; nullopt for anything else (a field that runs to its end unterminated, a
// control character, a byte above 0x7E).
std::optional<std::string> FieldText(std::string_view field) {
    const std::size_t end = field.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view text = field.substr(0, end);
    for (char c : text) {
        if (c <= ' ' || c > '~') return std::nullopt;
    }
    return std::string(text);
}

}  // namespace

std::optional<BuildVersion> ParseBuildRecord(std::string_view desc) {
    if (desc.size() != kBuildNoteDescSize) return std::nullopt;
    auto version = FieldText(desc.substr(0, KW_BUILD_NOTE_VERSION_SIZE));
    auto revision = FieldText(desc.substr(KW_BUILD_NOTE_VERSION_SIZE));
    if (!version || !revision || version->empty() || revision->empty()) return std::nullopt;
    return BuildVersion{std::move(*version), std::move(*revision)};
}

std::string BuildVersionText(const BuildVersion& build) {
    return build.version + " (revision " + build.revision + ")";
}

std::string BuildVersionText(const KeelwiseBuildNote& note) {
    // The two fields follow each other without a gap (see the static_assert in the header).
    const auto* desc = reinterpret_cast<const char*>(&note) + offsetof(KeelwiseBuildNote, version);
    const auto build = ParseBuildRecord(std::string_view(desc, kBuildNoteDescSize));
    return build ? BuildVersionText(*build) : std::string();
}

}  // namespace kw
