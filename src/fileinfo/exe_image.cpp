#include "fileinfo/exe_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kor {

// ---- Sources ----

bool MemorySource::Read(std::uint64_t offset, void* out, std::size_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    if (count > 0) std::memcpy(out, bytes_.data() + offset, count);
    return true;
}

FileSource::FileSource(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileSource::Read(std::uint64_t offset, void* out, std::size_t count) const {
    if (fd_ < 0 || offset > size_ || count > size_ - offset) return false;
    auto* to = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, to + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or the file shrank under us
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// ---- Little helpers for checked reads ----

// Reads little- or big-endian integers of a source, each read checked.
class Reader {
  public:
    explicit Reader(const ByteSource& source, bool bigEndian = false)
        : source_(source), big_(bigEndian) {}

    bool U8(std::uint64_t at, std::uint8_t& v) const { return source_.Read(at, &v, 1); }
    bool U16(std::uint64_t at, std::uint16_t& v) const {
        std::uint64_t x = 0;
        if (!Bytes(at, 2, x)) return false;
        v = static_cast<std::uint16_t>(x);
        return true;
    }
    bool U32(std::uint64_t at, std::uint32_t& v) const {
        std::uint64_t x = 0;
        if (!Bytes(at, 4, x)) return false;
        v = static_cast<std::uint32_t>(x);
        return true;
    }
    bool U64(std::uint64_t at, std::uint64_t& v) const { return Bytes(at, 8, v); }
    // A 32- or 64-bit field as 64 bits.
    bool Word(std::uint64_t at, bool wide, std::uint64_t& v) const {
        if (wide) return U64(at, v);
        std::uint32_t x = 0;
        if (!U32(at, x)) return false;
        v = x;
        return true;
    }
    std::uint64_t Size() const { return source_.Size(); }
    const ByteSource& source() const { return source_; }

  private:
    bool Bytes(std::uint64_t at, std::size_t n, std::uint64_t& v) const {
        std::uint8_t b[8] = {};
        if (!source_.Read(at, b, n)) return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t shift = big_ ? (n - 1 - i) * 8 : i * 8;
            v |= static_cast<std::uint64_t>(b[i]) << shift;
        }
        return true;
    }

    const ByteSource& source_;
    bool big_;
};

// a + b without wrapping; false when the sum would pass 64 bits.
bool Add(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
    if (b > UINT64_MAX - a) return false;
    sum = a + b;
    return true;
}

// ---- MZ, NE and PE headers ----

constexpr std::uint64_t kNewHeaderOffsetField = 0x3C;  // e_lfanew in the MZ header
constexpr std::uint16_t kSubsystemGui = 2;
constexpr std::uint16_t kSubsystemConsole = 3;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kMaxSections = 96;  // what the system's loader accepts
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint16_t kNeRtVersion = 0x8010;
constexpr std::uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr std::size_t kFixedSize = 13 * 4;

std::uint32_t Result(std::uint16_t magic, std::uint8_t major, std::uint8_t minor) {
    return static_cast<std::uint32_t>(magic) |
           (static_cast<std::uint32_t>((major << 8) | minor) << 16);
}

// The offset of the new (NE or PE) header, when the MZ header names one inside the file.
std::optional<std::uint64_t> NewHeaderOffset(const Reader& r) {
    std::uint32_t offset = 0;
    if (!r.U32(kNewHeaderOffsetField, offset)) return std::nullopt;
    if (offset < 0x40 || offset >= r.Size()) return std::nullopt;
    return offset;
}

// Where the optional header of a PE file starts and how long the file says it is.
struct PeHeaders {
    std::uint64_t optional = 0;
    std::uint16_t optionalSize = 0;
    std::uint16_t sections = 0;
    std::uint16_t magic = 0;
};

std::optional<PeHeaders> ReadPeHeaders(const Reader& r, std::uint64_t at) {
    PeHeaders h;
    if (!r.U16(at + 6, h.sections) || !r.U16(at + 20, h.optionalSize)) return std::nullopt;
    h.optional = at + 24;
    if (!r.U16(h.optional, h.magic)) return std::nullopt;
    if (h.magic != kPe32Magic && h.magic != kPe32PlusMagic) return std::nullopt;
    // The fields read below (up to the subsystem at 68) must lie inside the declared header.
    if (h.optionalSize < 70) return std::nullopt;
    std::uint8_t probe = 0;
    if (!r.U8(h.optional + h.optionalSize - 1, probe)) return std::nullopt;
    return h;
}

std::uint32_t PeExeType(const Reader& r, std::uint64_t at) {
    const auto h = ReadPeHeaders(r, at);
    if (!h) return 0;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t subsystem = 0;
    if (!r.U16(h->optional + 48, major) || !r.U16(h->optional + 50, minor) ||
        !r.U16(h->optional + 68, subsystem)) {
        return 0;
    }
    if (subsystem == kSubsystemConsole) return Result(exemagic::PE, 0, 0);
    if (subsystem != kSubsystemGui) return 0;
    // The shell hands the version on in one word, a byte each.
    return Result(exemagic::PE, static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor));
}

std::uint32_t NeExeType(const Reader& r, std::uint64_t at) {
    // The expected Windows version: minor in the low byte, major in the high byte.
    std::uint16_t expected = 0;
    if (!r.U16(at + 0x3E, expected)) return 0;
    return Result(exemagic::NE, static_cast<std::uint8_t>(expected >> 8),
                  static_cast<std::uint8_t>(expected & 0xFF));
}

// ---- The fixed version record inside a version block ----

std::optional<FixedVersion> ParseFixed(const Reader& r, std::uint64_t at) {
    std::uint32_t v[13] = {};
    for (int i = 0; i < 13; ++i) {
        if (!r.U32(at + static_cast<std::uint64_t>(i) * 4, v[i])) return std::nullopt;
    }
    if (v[0] != kFixedSignature) return std::nullopt;
    FixedVersion f;
    f.file = {static_cast<std::uint16_t>(v[2] >> 16), static_cast<std::uint16_t>(v[2]),
              static_cast<std::uint16_t>(v[3] >> 16), static_cast<std::uint16_t>(v[3])};
    f.product = {static_cast<std::uint16_t>(v[4] >> 16), static_cast<std::uint16_t>(v[4]),
                 static_cast<std::uint16_t>(v[5] >> 16), static_cast<std::uint16_t>(v[5])};
    f.flagsMask = v[6];
    f.flags = v[7];
    f.os = v[8];
    f.type = v[9];
    f.subtype = v[10];
    return f;
}

// The 32-bit version block (UTF-16 key) of `size` bytes at `at`.
std::optional<FixedVersion> ParseVersionBlock32(const Reader& r, std::uint64_t at,
                                                std::uint64_t size) {
    static constexpr char16_t kKey[] = u"VS_VERSION_INFO";
    constexpr std::uint64_t kKeyBytes = sizeof(kKey);  // with its terminating NUL
    std::uint16_t length = 0;
    std::uint16_t valueLength = 0;
    if (!r.U16(at, length) || !r.U16(at + 2, valueLength)) return std::nullopt;
    if (length > size || valueLength < kFixedSize) return std::nullopt;
    for (std::uint64_t i = 0; i < kKeyBytes / 2; ++i) {
        std::uint16_t c = 0;
        if (!r.U16(at + 6 + i * 2, c) || c != kKey[i]) return std::nullopt;
    }
    const std::uint64_t value = (6 + kKeyBytes + 3) & ~std::uint64_t{3};  // 32-bit aligned
    if (value + kFixedSize > length) return std::nullopt;
    return ParseFixed(r, at + value);
}

// The 16-bit version block (8-bit key) of NE files.
std::optional<FixedVersion> ParseVersionBlock16(const Reader& r, std::uint64_t at,
                                                std::uint64_t size) {
    static constexpr char kKey[] = "VS_VERSION_INFO";
    std::uint16_t length = 0;
    std::uint16_t valueLength = 0;
    if (!r.U16(at, length) || !r.U16(at + 2, valueLength)) return std::nullopt;
    if (length > size || valueLength < kFixedSize) return std::nullopt;
    char key[sizeof(kKey)] = {};
    if (!r.source().Read(at + 4, key, sizeof(key)) || std::memcmp(key, kKey, sizeof(kKey)) != 0) {
        return std::nullopt;
    }
    const std::uint64_t value = (4 + sizeof(kKey) + 3) & ~std::uint64_t{3};
    if (value + kFixedSize > length) return std::nullopt;
    return ParseFixed(r, at + value);
}

// ---- PE resources ----

struct Section {
    std::uint32_t address = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// The file offset of an address of the loaded image, when it lies in a section's file data
// with at least `count` bytes after it in that section.
std::optional<std::uint64_t> FileOffsetOf(const std::vector<Section>& sections, std::uint32_t rva,
                                          std::uint64_t count) {
    for (const Section& s : sections) {
        if (rva < s.address) continue;
        const std::uint64_t into = rva - s.address;
        if (into >= s.rawSize || count > s.rawSize - into) continue;
        return std::uint64_t{s.rawOffset} + into;
    }
    return std::nullopt;
}

// One level of the resource tree: the entry with `id` (or the first entry when id is 0), as its
// offset-to-data word; nullopt when there is none or the directory lies outside the resources.
std::optional<std::uint32_t> ResourceEntry(const Reader& r, std::uint64_t base, std::uint64_t limit,
                                           std::uint32_t directory, std::uint32_t id) {
    const std::uint64_t at = base + directory;
    if (directory > limit || limit - directory < 16) return std::nullopt;
    std::uint16_t named = 0;
    std::uint16_t ids = 0;
    if (!r.U16(at + 12, named) || !r.U16(at + 14, ids)) return std::nullopt;
    const std::uint64_t count = std::uint64_t{named} + ids;
    if (count == 0 || (limit - directory - 16) / 8 < count) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t name = 0;
        std::uint32_t data = 0;
        if (!r.U32(at + 16 + i * 8, name) || !r.U32(at + 20 + i * 8, data)) return std::nullopt;
        if (id == 0) return data;
        if ((name & 0x80000000u) == 0 && name == id) return data;
    }
    return std::nullopt;
}

std::optional<FixedVersion> PeVersion(const Reader& r, std::uint64_t at) {
    const auto h = ReadPeHeaders(r, at);
    if (!h) return std::nullopt;
    const bool plus = h->magic == kPe32PlusMagic;
    const std::uint64_t countField = plus ? 108 : 92;
    const std::uint64_t directories = plus ? 112 : 96;
    std::uint32_t count = 0;
    if (h->optionalSize < directories + (kResourceDirectory + 1) * 8) return std::nullopt;
    if (!r.U32(h->optional + countField, count) || count <= kResourceDirectory) {
        return std::nullopt;
    }
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;
    const std::uint64_t entry = h->optional + directories + kResourceDirectory * 8;
    if (!r.U32(entry, resourceRva) || !r.U32(entry + 4, resourceSize) || resourceRva == 0) {
        return std::nullopt;
    }

    std::vector<Section> sections;
    const std::uint32_t sectionCount = std::min<std::uint32_t>(h->sections, kMaxSections);
    const std::uint64_t table = h->optional + h->optionalSize;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        Section s;
        const std::uint64_t row = table + std::uint64_t{i} * 40;
        if (!r.U32(row + 12, s.address) || !r.U32(row + 16, s.rawSize) ||
            !r.U32(row + 20, s.rawOffset)) {
            return std::nullopt;
        }
        sections.push_back(s);
    }

    // The resource tree: type, name, language; the data entry holds an image address again.
    const auto base = FileOffsetOf(sections, resourceRva, 16);
    if (!base) return std::nullopt;
    // The resources may not run past the section holding them, whatever their size claims.
    std::uint64_t limit = resourceSize;
    for (const Section& s : sections) {
        if (resourceRva >= s.address && resourceRva - s.address < s.rawSize) {
            limit = std::min<std::uint64_t>(limit, s.rawSize - (resourceRva - s.address));
        }
    }
    auto level = ResourceEntry(r, *base, limit, 0, kRtVersion);
    for (int depth = 0; depth < 2 && level; ++depth) {
        if ((*level & 0x80000000u) == 0) return std::nullopt;  // a leaf too early
        level = ResourceEntry(r, *base, limit, *level & 0x7FFFFFFFu, 0);
    }
    if (!level || (*level & 0x80000000u) != 0 || *level > limit || limit - *level < 16) {
        return std::nullopt;
    }
    std::uint32_t dataRva = 0;
    std::uint32_t dataSize = 0;
    if (!r.U32(*base + *level, dataRva) || !r.U32(*base + *level + 4, dataSize)) {
        return std::nullopt;
    }
    const auto data = FileOffsetOf(sections, dataRva, dataSize);
    if (!data) return std::nullopt;
    return ParseVersionBlock32(r, *data, dataSize);
}

// ---- NE resources ----

std::optional<FixedVersion> NeVersion(const Reader& r, std::uint64_t at) {
    std::uint16_t tableOffset = 0;
    std::uint16_t tableEnd = 0;  // the resident-name table follows the resource table
    if (!r.U16(at + 0x24, tableOffset) || !r.U16(at + 0x26, tableEnd)) return std::nullopt;
    if (tableOffset == 0 || tableEnd <= tableOffset) return std::nullopt;
    const std::uint64_t table = at + tableOffset;
    const std::uint64_t end = at + tableEnd;
    std::uint16_t shift = 0;
    if (!r.U16(table, shift) || shift > 16) return std::nullopt;
    std::uint64_t pos = table + 2;
    // Each type block is 8 bytes plus 12 per resource, all before the table's end.
    while (pos + 2 <= end) {
        std::uint16_t type = 0;
        std::uint16_t count = 0;
        if (!r.U16(pos, type) || type == 0) return std::nullopt;
        if (!r.U16(pos + 2, count)) return std::nullopt;
        const std::uint64_t first = pos + 8;
        if ((end - std::min(end, first)) / 12 < count) return std::nullopt;
        if (type == kNeRtVersion && count > 0) {
            std::uint16_t offset = 0;
            std::uint16_t length = 0;
            if (!r.U16(first, offset) || !r.U16(first + 2, length)) return std::nullopt;
            const std::uint64_t data = std::uint64_t{offset} << shift;
            const std::uint64_t size = std::uint64_t{length} << shift;
            return ParseVersionBlock16(r, data, size);
        }
        pos = first + std::uint64_t{count} * 12;
    }
    return std::nullopt;
}

// ---- ELF ----

constexpr std::uint32_t kPtDynamic = 2;
constexpr std::uint32_t kPtInterp = 3;
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint64_t kDtNull = 0;
constexpr std::uint64_t kDtStrtab = 5;
constexpr std::uint64_t kDtStrsz = 10;
constexpr std::uint64_t kDtSoname = 14;
constexpr std::uint64_t kDtFlags1 = 0x6ffffffb;
constexpr std::uint64_t kDf1Pie = 0x08000000;
constexpr std::uint64_t kMaxDynamicEntries = 4096;
constexpr std::uint64_t kMaxSonameLength = 1024;

struct Segment {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t address = 0;
    std::uint64_t fileSize = 0;
};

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

// ---- Executable type ----

std::uint32_t QueryExeType(const ByteSource& file) {
    const Reader r(file);
    std::uint16_t magic = 0;
    if (!r.U16(0, magic) || magic != exemagic::MZ) return 0;
    const auto at = NewHeaderOffset(r);
    if (!at) return Result(exemagic::MZ, 0, 0);
    std::uint16_t signature = 0;
    if (!r.U16(*at, signature)) return Result(exemagic::MZ, 0, 0);
    if (signature == exemagic::PE) {
        std::uint16_t zero = 0;
        if (!r.U16(*at + 2, zero) || zero != 0) return Result(exemagic::MZ, 0, 0);
        return PeExeType(r, *at);
    }
    if (signature == exemagic::NE) return NeExeType(r, *at);
    return Result(exemagic::MZ, 0, 0);
}

std::uint16_t ExeMagic(std::uint32_t result) {
    return static_cast<std::uint16_t>(result & 0xFFFF);
}

double ExeVersion(std::uint32_t result) {
    const std::uint32_t version = result >> 16;
    return static_cast<double>(version >> 8) + static_cast<double>(version & 0xFF) / 100.0;
}

std::string ExeTypeText(std::uint32_t result) {
    if (result == 0) return {};
    const std::uint32_t version = result >> 16;
    // The version in hundredths (3.10 -> 310), so that "exactly 3.1" is an exact comparison.
    const std::uint32_t hundredths = (version >> 8) * 100 + (version & 0xFF);
    switch (ExeMagic(result)) {
        case exemagic::PE:
            if (hundredths == 0) return "Win32 Console Application";
            if (hundredths >= 400) return "Windows 95 Application";
            if (hundredths > 310) return "Windows NT Application";
            if (hundredths == 310) return "Win32S Application";
            return "Unknown Executable";
        case exemagic::NE:
            return "Windows 3.x Application";
        case exemagic::MZ:
            return "MS-DOS Application or Batch File";
        default:
            return "Unknown Executable";
    }
}

// ---- Version resource ----

std::optional<FixedVersion> ReadVersionResource(const ByteSource& file) {
    const Reader r(file);
    std::uint16_t magic = 0;
    if (!r.U16(0, magic) || magic != exemagic::MZ) return std::nullopt;
    const auto at = NewHeaderOffset(r);
    if (!at) return std::nullopt;
    std::uint32_t signature = 0;
    if (r.U32(*at, signature) && signature == exemagic::PE) return PeVersion(r, *at);
    std::uint16_t ne = 0;
    if (r.U16(*at, ne) && ne == exemagic::NE) return NeVersion(r, *at);
    return std::nullopt;
}

std::string VersionPartsText(const std::array<std::uint16_t, 4>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(parts[i]);
    }
    return text;
}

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

std::string VersionOsText(std::uint32_t os) {
    switch (os) {
        case 0x10001:
            return "DOS-Win16";
        case 0x10004:
            return "DOS-Win32";
        case 0x20002:
            return "OS/2-16 PM-16";
        case 0x30003:
            return "OS/2-16 PM-32";
        case 0x40004:
            return "NT-Win32";
        default:
            return "Unknown";
    }
}

std::string VersionTypeText(std::uint32_t type, std::uint32_t subtype) {
    static constexpr const char* kDrivers[] = {
        "Printer drv", "Keyboard drv", "Language drv", "Display drv", "Mouse drv",
        "Network drv", "System drv",   "Installable",  "Sound drv",   "Comm drv"};
    static constexpr const char* kFonts[] = {"Raster Font", "Vector Font", "TrueType Font"};
    switch (type) {
        case 1:
            return "App";
        case 2:
            return "DLL";
        case 3:
            return std::string("Driver ") + (subtype >= 1 && subtype <= std::size(kDrivers)
                                                 ? kDrivers[subtype - 1]
                                                 : "Unknown");
        case 4:
            return std::string("Font ") +
                   (subtype >= 1 && subtype <= std::size(kFonts) ? kFonts[subtype - 1] : "Unknown");
        case 5:
            return "VxD";
        case 7:
            return "Lib";
        default:
            return "Unknown";
    }
}

std::string VersionDescription(const FixedVersion& version) {
    return VersionFlagsText(version.flags, version.flagsMask) + VersionOsText(version.os) + " " +
           VersionTypeText(version.type, version.subtype);
}

// ---- ELF ----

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
            wide
                ? r.U64(at + 8, s.offset) && r.U64(at + 16, s.address) && r.U64(at + 32, s.fileSize)
                : r.Word(at + 4, false, s.offset) && r.Word(at + 8, false, s.address) &&
                      r.Word(at + 16, false, s.fileSize);
        if (!ok) break;
        segments.push_back(s);
        if (s.type == kPtInterp) facts.hasInterpreter = true;
    }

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

namespace {

bool IsVersionText(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    char previous = 0;
    for (char c : text) {
        if (c == '.' && previous == '.') return false;
        if (c != '.' && (c < '0' || c > '9')) return false;
        previous = c;
    }
    return true;
}

}  // namespace

std::string VersionOfLibraryName(std::string_view name) {
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    if (const std::size_t so = name.find(".so."); so != std::string_view::npos) {
        const std::string_view rest = name.substr(so + 4);
        if (IsVersionText(rest)) return std::string(rest);
        return {};
    }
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
    std::array<std::uint16_t, 4> parts{};
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        text.remove_prefix(colon + 1);  // the package epoch
    }
    std::size_t part = 0;
    std::size_t i = 0;
    while (part < parts.size() && i < text.size() && text[i] >= '0' && text[i] <= '9') {
        std::uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(text[i] - '0'),
                                            65535);
            ++i;
        }
        parts[part++] = static_cast<std::uint16_t>(value);
        if (i < text.size() && text[i] == '.') {
            ++i;
        } else {
            break;
        }
    }
    return parts;
}

}  // namespace kor
