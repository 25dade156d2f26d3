// ELF files: their kind and the SONAME of a shared library, read from the program headers and
// the dynamic section, and the product's version record, read from the note segments.
#include <algorithm>
#include <vector>

#include "fileinfo/byte_reader.h"
#include "fileinfo/exe_image.h"

namespace kor {

namespace {

using image::Add;
using image::Reader;

// ---- ELF ----

constexpr std::uint32_t kPtDynamic = 2;
constexpr std::uint32_t kPtInterp = 3;
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint32_t kPtNote = 4;
constexpr std::uint64_t kDtNull = 0;
constexpr std::uint64_t kDtStrtab = 5;
constexpr std::uint64_t kDtStrsz = 10;
constexpr std::uint64_t kDtSoname = 14;
constexpr std::uint64_t kDtFlags1 = 0x6ffffffb;
constexpr std::uint64_t kDf1Pie = 0x08000000;
constexpr std::uint64_t kMaxDynamicEntries = 4096;
constexpr std::uint64_t kMaxSonameLength = 1024;
// Real files carry a handful of notes in one to three segments; these bound the walk of a file
// that claims thousands.
constexpr std::size_t kMaxNoteSegments = 16;
constexpr std::size_t kMaxNotesPerSegment = 256;
constexpr std::uint64_t kNoteHeaderSize = 12;

struct Segment {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t address = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t align = 0;
};

// `at` rounded up to a multiple of `align` (4 or 8) without wrapping; false past 64 bits.
bool AlignUp(std::uint64_t at, std::uint64_t align, std::uint64_t& out) {
    std::uint64_t sum = 0;
    if (!Add(at, align - 1, sum)) return false;
    out = sum & ~(align - 1);
    return true;
}

// Walks the notes of one PT_NOTE segment, the way the loader and the debuggers lay them out: a
// header of three words (name size, description size, type), the name and then the description,
// each starting on the segment's alignment (4, or 8 for the segments that say so). Returns false
// when the segment cannot be read as notes; otherwise sets `record` (and `build`) when one of them
// is the product's version record.
bool WalkNotes(const Reader& r, const Segment& segment, BuildRecord& record,
               kw::BuildVersion& build) {
    static constexpr char kName[] = KW_BUILD_NOTE_NAME;
    const std::uint64_t align = segment.align == 8 ? 8 : 4;
    const std::uint64_t size = segment.fileSize;
    std::uint64_t at = 0;  // from the segment's start
    for (std::size_t n = 0; n < kMaxNotesPerSegment && at < size; ++n) {
        std::uint64_t header = 0;
        std::uint32_t nameSize = 0;
        std::uint32_t descSize = 0;
        std::uint32_t type = 0;
        if (size - at < kNoteHeaderSize || !Add(segment.offset, at, header) ||
            !r.U32(header, nameSize) || !r.U32(header + 4, descSize) || !r.U32(header + 8, type)) {
            return false;
        }
        std::uint64_t desc = 0;
        std::uint64_t next = 0;
        if (nameSize > size - at - kNoteHeaderSize ||
            !AlignUp(at + kNoteHeaderSize + nameSize, align, desc) || desc > size ||
            descSize > size - desc || !AlignUp(desc + descSize, align, next)) {
            return false;
        }
        if (nameSize == sizeof(kName) && type == KW_BUILD_NOTE_TYPE) {
            char name[sizeof(kName)] = {};
            if (!r.source().Read(header + kNoteHeaderSize, name, sizeof(name))) return false;
            if (std::equal(name, name + sizeof(name), kName)) {
                // The size is checked before anything is read, so a record that claims
                // gigabytes costs nothing.
                std::string text(kw::kBuildNoteDescSize, '\0');
                std::uint64_t from = 0;
                if (descSize != text.size() || !Add(segment.offset, desc, from) ||
                    !r.source().Read(from, text.data(), text.size())) {
                    record = BuildRecord::Damaged;
                    return true;
                }
                const auto parsed = kw::ParseBuildRecord(text);
                record = parsed ? BuildRecord::Present : BuildRecord::Damaged;
                if (parsed) build = *parsed;
                return true;
            }
        }
        at = next;
    }
    return true;
}

// The product's version record among the notes of the segments: Damaged as soon as a note
// segment cannot be walked, since the record may be the part that is broken.
BuildRecord FindBuildRecord(const Reader& r, const std::vector<Segment>& segments,
                            kw::BuildVersion& build) {
    std::size_t walked = 0;
    for (const Segment& s : segments) {
        if (s.type != kPtNote) continue;
        if (++walked > kMaxNoteSegments) break;
        BuildRecord record = BuildRecord::Absent;
        if (!WalkNotes(r, s, record, build)) return BuildRecord::Damaged;
        if (record != BuildRecord::Absent) return record;
    }
    return BuildRecord::Absent;
}

std::optional<std::uint64_t> ElfFileOffset(const std::vector<Segment>& segments,
                                           std::uint64_t address) {
    for (const Segment& s : segments) {
        if (s.type != kPtLoad || address < s.address) continue;
        const std::uint64_t into = address - s.address;
        if (into >= s.fileSize) continue;
        std::uint64_t at = 0;
        if (!Add(s.offset, into, at)) continue;
        return at;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ElfFacts> ReadElf(const ByteSource& file) {
    std::uint8_t ident[16] = {};
    if (!file.Read(0, ident, sizeof(ident))) return std::nullopt;
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') {
        return std::nullopt;
    }
    if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
    ElfFacts facts;
    facts.is64 = ident[4] == 2;
    const bool wide = facts.is64;
    const Reader r(file, ident[5] == 2);
    if (!r.U16(16, facts.type)) return std::nullopt;

    // The program headers: where they are, how many, how large each.
    std::uint64_t phoff = 0;
    std::uint16_t phentsize = 0;
    std::uint16_t phnum = 0;
    if (!r.Word(wide ? 32 : 28, wide, phoff) || !r.U16(wide ? 54 : 42, phentsize) ||
        !r.U16(wide ? 56 : 44, phnum)) {
        return facts;
    }
    const std::uint64_t entrySize = wide ? 56 : 32;
    if (phoff == 0 || phentsize < entrySize) return facts;
    std::vector<Segment> segments;
    for (std::uint16_t i = 0; i < phnum; ++i) {
        std::uint64_t at = 0;
        if (!Add(phoff, std::uint64_t{i} * phentsize, at)) break;
        Segment s;
        if (!r.U32(at, s.type)) break;
        const bool ok =
            wide ? r.U64(at + 8, s.offset) && r.U64(at + 16, s.address) &&
                       r.U64(at + 32, s.fileSize) && r.U64(at + 48, s.align)
                 : r.Word(at + 4, false, s.offset) && r.Word(at + 8, false, s.address) &&
                       r.Word(at + 16, false, s.fileSize) && r.Word(at + 28, false, s.align);
        if (!ok) break;
        segments.push_back(s);
        if (s.type == kPtInterp) facts.hasInterpreter = true;
    }

    // Core dumps carry the notes of the process that died, not of a file of ours.
    if (facts.type != 4) facts.record = FindBuildRecord(r, segments, facts.build);

    // The dynamic section: SONAME (through the string table) and the PIE flag.
    const auto dynamic = std::find_if(segments.begin(), segments.end(),
                                      [](const Segment& s) { return s.type == kPtDynamic; });
    if (dynamic == segments.end()) return facts;
    const std::uint64_t dynEntry = wide ? 16 : 8;
    const std::uint64_t entries = std::min(dynamic->fileSize / dynEntry, kMaxDynamicEntries);
    std::uint64_t strtab = 0;
    std::uint64_t strsz = 0;
    std::optional<std::uint64_t> soname;
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::uint64_t at = 0;
        std::uint64_t tag = 0;
        std::uint64_t value = 0;
        if (!Add(dynamic->offset, i * dynEntry, at) || !r.Word(at, wide, tag) ||
            !r.Word(at + dynEntry / 2, wide, value) || tag == kDtNull) {
            break;
        }
        if (tag == kDtStrtab) strtab = value;
        if (tag == kDtStrsz) strsz = value;
        if (tag == kDtSoname) soname = value;
        if (tag == kDtFlags1 && (value & kDf1Pie) != 0) facts.pie = true;
    }
    if (soname && strtab != 0 && *soname < strsz) {
        const auto table = ElfFileOffset(segments, strtab);
        std::uint64_t at = 0;
        if (table && Add(*table, *soname, at)) {
            const std::uint64_t most = std::min(strsz - *soname, kMaxSonameLength);
            std::string name;
            for (std::uint64_t i = 0; i < most; ++i) {
                std::uint8_t c = 0;
                if (!r.U8(at + i, c)) {
                    name.clear();
                    break;
                }
                if (c == 0) break;
                name += static_cast<char>(c);
            }
            facts.soname = name;
        }
    }
    return facts;
}

std::string ElfTypeText(const ElfFacts& facts) {
    std::string text = facts.is64 ? "Linux 64-bit " : "Linux 32-bit ";
    switch (facts.type) {
        case 1:
            return text + "Relocatable Object";
        case 2:
            return text + "Executable";
        case 3:
            // A position-independent program is a shared object too; it says so with the PIE
            // flag, or by asking for an interpreter without naming itself as a library.
            if (facts.pie || (facts.hasInterpreter && facts.soname.empty())) {
                return text + "Executable";
            }
            return text + "Shared Library";
        case 4:
            return text + "Core Dump";
        default:
            return text + "File";
    }
}

}  // namespace kor
