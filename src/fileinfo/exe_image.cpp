// MZ, NE and PE executables: the shell's executable type and the fixed record of the version
// resource, and the byte sources they are read from.
#include "fileinfo/exe_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fileinfo/byte_reader.h"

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

using image::Reader;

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

}  // namespace kor
