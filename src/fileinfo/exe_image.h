// Executable headers read from the file itself: the type of an MZ, NE or PE executable (as the
// desktop shell of the product's original platform reported it), the fixed record of a PE or NE
// version resource, and the facts of an ELF file (its kind, SONAME and the product's version
// record).
//
// Everything here reads outside input (any file a user points at, or a damaged one), so every read
// goes through ByteSource::Read, which refuses any range that does not lie inside the file; every
// count taken from a header is capped before it drives a loop.
//
// Promises:
//  - No routine here raises, allocates in proportion to a header's claims, or reads outside the
//    source. A file that lies about its sizes or offsets yields "no result" (0, nullopt, empty),
//    never a crash.
//  - QueryExeType's result is the shell's: low word the magic (0x5A4D "MZ", 0x454E "NE",
//    0x4550 "PE"), high word the version as major (high byte) and minor (low byte); 0 for a file
//    that is no executable of that kind.
//  - Nothing here needs Qt or the rest of the component; the fuzz build links it alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/system/build_note.h"

namespace kor {

// A readable run of bytes of known size: a file or a buffer.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies `count` bytes from `offset`; false (and nothing copied) unless the whole range lies
    // inside the source and could be read.
    virtual bool Read(std::uint64_t offset, void* out, std::size_t count) const = 0;
};

// Bytes in memory (the fuzz target and the tests).
class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    explicit MemorySource(std::string_view bytes)
        : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, void* out, std::size_t count) const override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// A file opened read-only; reads with pread, so a file that shrinks meanwhile gives failed reads,
// not a fault.
class FileSource : public ByteSource {
  public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t count) const override;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Magic numbers of QueryExeType.
namespace exemagic {
inline constexpr std::uint16_t MZ = 0x5A4D;
inline constexpr std::uint16_t NE = 0x454E;
inline constexpr std::uint16_t PE = 0x4550;
inline constexpr std::uint16_t ELF = 0x457F;  // "\x7F" "E": not a shell result, see ElfFacts
}  // namespace exemagic

// The shell's executable-type result (see the promises above): a PE console program gives
// version 0, a PE GUI program its subsystem version, an NE program the Windows version it expects,
// an MZ program without a readable new header version 0.
std::uint32_t QueryExeType(const ByteSource& file);

// The magic and the version (major + minor / 100) of a result, and its text ("Win32 Console
// Application", "Windows 95 Application", ...; empty for 0).
std::uint16_t ExeMagic(std::uint32_t result);
double ExeVersion(std::uint32_t result);
std::string ExeTypeText(std::uint32_t result);

// The fixed record of a version resource.
struct FixedVersion {
    std::array<std::uint16_t, 4> file{};     // major, minor, build, revision
    std::array<std::uint16_t, 4> product{};  // the same for the product
    std::uint32_t flagsMask = 0;
    std::uint32_t flags = 0;
    std::uint32_t os = 0;
    std::uint32_t type = 0;
    std::uint32_t subtype = 0;
};

// The fixed record of the version resource of a PE or NE file; nullopt when the file has none or
// any part of the way to it is out of place.
std::optional<FixedVersion> ReadVersionResource(const ByteSource& file);

// The four parts joined with ".": "4.1.0.27".
std::string VersionPartsText(const std::array<std::uint16_t, 4>& parts);
// "Debug ", "PreRel ", ... for the flags set (and valid by the mask), in that order.
std::string VersionFlagsText(std::uint32_t flags, std::uint32_t mask);
// "NT-Win32", "DOS-Win16", ...; "Unknown" for other codes.
std::string VersionOsText(std::uint32_t os);
// "App", "DLL", "Driver Printer drv", "Font TrueType Font", ...; "Unknown" for other codes.
std::string VersionTypeText(std::uint32_t type, std::uint32_t subtype);
// The flags words, the operating system and the type in one line: "PreRel NT-Win32 DLL".
std::string VersionDescription(const FixedVersion& version);

// What the notes of an ELF file say of the product's version record (platform/system/build_note.h).
enum class BuildRecord {
    Absent,   // every note could be read, and none is the record: a file of someone else
    Present,  // the record, well formed: ElfFacts::build holds it
    Damaged,  // the record (or the notes around it) cannot be read as written: a sizes field that
              // runs past its segment or the file, a record of the wrong size, unterminated or
              // unprintable texts. Its file is the product's, but its version is unknown.
};

// An ELF file's kind, its SONAME and the product's version record.
struct ElfFacts {
    bool is64 = false;
    std::uint16_t type = 0;  // ET_REL 1, ET_EXEC 2, ET_DYN 3, ET_CORE 4
    bool hasInterpreter = false;
    bool pie = false;  // DF_1_PIE in the dynamic section
    std::string soname;
    BuildRecord record = BuildRecord::Absent;
    kw::BuildVersion build;  // when the record is present
};

// The facts of an ELF file; nullopt for a file without the ELF identification. The notes are
// found through the program headers (PT_NOTE), which stripping keeps.
std::optional<ElfFacts> ReadElf(const ByteSource& file);
// "Linux 64-bit Shared Library", "Linux 64-bit Executable", "Linux 32-bit Relocatable Object", ...
std::string ElfTypeText(const ElfFacts& facts);

// The version that a library's file name carries: the digits and points after ".so."
// ("libQt6Core.so.6.4.2" -> "6.4.2"), or between the last "-" and a final ".so"
// ("libc-2.31.so" -> "2.31"); empty when the name carries none.
std::string VersionOfLibraryName(std::string_view name);

// Up to four numeric parts at the start of a version text ("6.4.2" -> 6, 4, 2, 0;
// "1:2.36-9" -> 2, 36, 0, 0 after the epoch). Numbers above 65535 are kept at 65535.
std::array<std::uint16_t, 4> VersionPartsOf(std::string_view text);

}  // namespace kor
