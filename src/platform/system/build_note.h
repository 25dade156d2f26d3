/* The version record that the build writes into every program and shared library of the product:
 * an ELF note (section ".note.keelwise", in the file's PT_NOTE segment) that holds the product
 * version and the source revision the file was built from. Support reads it back from any file
 * (the file-information object); a program reads its own to answer --version, so the two agree.
 *
 * The record is plain constant data: it needs no relocation and runs no code when the file is
 * loaded. Each program and library carries its own copy under the hidden symbol
 * keelwise_build_note, so the symbol always names the record of the module whose code uses it.
 *
 * This header is read by C (the build's generated record) and by C++ (the readers below).
 *
 * Promises (C++):
 *  - ParseBuildRecord accepts only a well-formed record: a non-empty version and a revision, each
 *    NUL-terminated inside its field, of printable ASCII without blanks. Anything else is
 *    nullopt; it never reads outside the bytes given (it is fuzzed).
 *  - BuildVersionText gives the one text form shown everywhere: "4.1.0 (revision 2932c6d)".
 */
#pragma once

#include <stdint.h>

/* The note's name (with its NUL, 9 bytes) and type, and the sizes of the two text fields. */
#define KW_BUILD_NOTE_NAME "Keelwise"
#define KW_BUILD_NOTE_TYPE 0x4B570001u
#define KW_BUILD_NOTE_VERSION_SIZE 32
#define KW_BUILD_NOTE_REVISION_SIZE 64

/* One ELF note: the three header words, the name padded to four bytes, then the description
 * (version and revision, NUL-padded). */
struct KeelwiseBuildNote {
    uint32_t nameSize;
    uint32_t descSize;
    uint32_t type;
    char name[12];
    char version[KW_BUILD_NOTE_VERSION_SIZE];
    char revision[KW_BUILD_NOTE_REVISION_SIZE];
};

#ifdef __cplusplus

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The record of the module that names it (see above). Defined by the build's generated source in
// every program and library; referring to it from code that the fuzz build compiles would fail to
// link there, so only programs' own sources use it.
extern "C" __attribute__((visibility("hidden"))) const KeelwiseBuildNote keelwise_build_note;

namespace kw {

inline constexpr std::size_t kBuildNoteDescSize =
    KW_BUILD_NOTE_VERSION_SIZE + KW_BUILD_NOTE_REVISION_SIZE;
static_assert(sizeof(KeelwiseBuildNote) == 12 + 12 + kBuildNoteDescSize,
              "the record is laid out as one ELF note without gaps");

struct BuildVersion {
    std::string version;   // "4.1.0"
    std::string revision;  // "2932c6d", "v4.1-3-g2932c6d-dirty", "unknown"
};

// The version and revision of a note's description (exactly kBuildNoteDescSize bytes).
std::optional<BuildVersion> ParseBuildRecord(std::string_view desc);

// "4.1.0 (revision 2932c6d)".
std::string BuildVersionText(const BuildVersion& build);

// The text of a module's own record; empty when the record is not well formed.
std::string BuildVersionText(const KeelwiseBuildNote& note);

}  // namespace kw

#endif
