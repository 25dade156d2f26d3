// Any file a user points the file-information object at (or a damaged one) through the executable
// header readers, the version resource reader, the ELF reader with its walk of the note segments
// for the product's version record, the record's own parser and the package status parser. They
// must neither fault nor read outside the bytes, and their answers must hang together.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "fileinfo/exe_image.h"
#include "fileinfo/package_owner.h"
#include "platform/system/build_note.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kor::MemorySource file(std::span(data, size));
    const std::uint32_t type = kor::QueryExeType(file);
    const std::string text = kor::ExeTypeText(type);
    if (text.empty() != (type == 0)) std::abort();
    if (type != 0 && kor::ExeVersion(type) < 0) std::abort();
    if (const auto version = kor::ReadVersionResource(file)) {
        if (kor::VersionDescription(*version).empty()) std::abort();
        if (kor::VersionPartsText(version->file).empty()) std::abort();
    }
    if (const auto elf = kor::ReadElf(file)) {
        if (type != 0) std::abort();  // a file is never both
        if (kor::ElfTypeText(*elf).empty()) std::abort();
        const std::string version = kor::VersionOfLibraryName(elf->soname);
        kor::VersionPartsOf(version);
        // A record is read whole or not at all.
        const bool present = elf->record == kor::BuildRecord::Present;
        if (present == elf->build.version.empty()) std::abort();
        if (present && elf->build.revision.empty()) std::abort();
    }
    // The record's parser on the first bytes, as a description.
    if (size >= kw::kBuildNoteDescSize) {
        const std::string_view desc(reinterpret_cast<const char*>(data), kw::kBuildNoteDescSize);
        if (const auto build = kw::ParseBuildRecord(desc)) {
            if (build->version.empty() || build->revision.empty()) std::abort();
            if (build->version.size() >= KW_BUILD_NOTE_VERSION_SIZE) std::abort();
            if (kw::BuildVersionText(*build).find(" (revision ") == std::string::npos) std::abort();
        }
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& [package, version] : kor::ParseDpkgStatus(bytes)) {
        if (package.empty() || version.empty()) std::abort();
    }
    return 0;
}
