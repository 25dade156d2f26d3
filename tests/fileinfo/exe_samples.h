// Crafted executables for the file-information tests and the seeds of the executable-header fuzz
// target: MZ, NE and PE files (with or without a version resource) and ELF files, built byte by
// byte, plus ways to make their headers lie. Header-only, so that the fuzz build's seed writer
// uses the same builders without the test libraries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace exe_samples {

// A byte buffer written at fixed offsets; it grows as needed.
class Bytes {
  public:
    void Put8(std::size_t at, std::uint8_t v) { Grow(at + 1)[at] = static_cast<char>(v); }
    void Put16(std::size_t at, std::uint16_t v) {
        Put8(at, static_cast<std::uint8_t>(v));
        Put8(at + 1, static_cast<std::uint8_t>(v >> 8));
    }
    void Put32(std::size_t at, std::uint32_t v) {
        Put16(at, static_cast<std::uint16_t>(v));
        Put16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    void Put64(std::size_t at, std::uint64_t v) {
        Put32(at, static_cast<std::uint32_t>(v));
        Put32(at + 4, static_cast<std::uint32_t>(v >> 32));
    }
    void PutText(std::size_t at, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            Put8(at + i, static_cast<std::uint8_t>(text[i]));
    }
    std::string& Grow(std::size_t size) {
        if (data.size() < size) data.resize(size, '\0');
        return data;
    }
    std::string data;
};

// The fixed record's values for a crafted version resource.
struct Version {
    std::uint16_t file[4] = {4, 1, 0, 27};
    std::uint16_t product[4] = {4, 1, 0, 0};
    std::uint32_t flagsMask = 0x3F;
    std::uint32_t flags = 0;
    std::uint32_t os = 0x40004;
    std::uint32_t type = 1;
    std::uint32_t subtype = 0;
};

constexpr std::uint32_t kFixedSignature = 0xFEEF04BDu;

inline void PutFixed(Bytes& b, std::size_t at, const Version& v) {
    const std::uint32_t words[13] = {kFixedSignature,
                                     0x10000,
                                     (std::uint32_t{v.file[0]} << 16) | v.file[1],
                                     (std::uint32_t{v.file[2]} << 16) | v.file[3],
                                     (std::uint32_t{v.product[0]} << 16) | v.product[1],
                                     (std::uint32_t{v.product[2]} << 16) | v.product[3],
                                     v.flagsMask,
                                     v.flags,
                                     v.os,
                                     v.type,
                                     v.subtype,
                                     0,
                                     0};
    for (int i = 0; i < 13; ++i) b.Put32(at + static_cast<std::size_t>(i) * 4, words[i]);
}

// The MZ header with its new-header offset; a short DOS stub follows.
inline Bytes MzHeader(std::uint32_t newHeader) {
    Bytes b;
    b.PutText(0, "MZ");
    b.Put16(2, 0x90);
    b.Put16(4, 3);
    b.Put16(0x18, 0x40);
    b.Put32(0x3C, newHeader);
    b.PutText(0x40, "This is DOS.\r\n$");
    return b;
}

// A DOS program without a new header.
inline std::string MzOnly() {
    Bytes b = MzHeader(0);
    b.Grow(0x80);
    return b.data;
}

// A 16-bit Windows program expecting Windows major.minor, with a version resource when given.
inline std::string Ne(std::uint8_t major, std::uint8_t minor,
                      std::optional<Version> version = std::nullopt) {
    constexpr std::size_t kNe = 0x80;
    Bytes b = MzHeader(kNe);
    b.PutText(kNe, "NE");
    b.Put16(kNe + 0x3E, static_cast<std::uint16_t>((major << 8) | minor));
    // The resource table at NE + 0x40, the resident-name table after it.
    constexpr std::size_t kTable = 0x40;
    constexpr std::size_t kShift = 4;     // resources aligned to 16 bytes
    constexpr std::size_t kData = 0x200;  // where the version block lies
    std::size_t end = kTable + 2 + 2;     // alignment word and end of types
    if (version) end += 8 + 12;           // one type with one resource
    b.Put16(kNe + 0x24, static_cast<std::uint16_t>(kTable));
    b.Put16(kNe + 0x26, static_cast<std::uint16_t>(end));
    b.Put16(kNe + kTable, kShift);
    std::size_t at = kNe + kTable + 2;
    if (version) {
        b.Put16(at, 0x8010);  // version resources
        b.Put16(at + 2, 1);
        b.Put16(at + 8, static_cast<std::uint16_t>(kData >> kShift));
        b.Put16(at + 10, static_cast<std::uint16_t>(0x60 >> kShift));
        b.Put16(at + 14, 0x8001);
        at += 8 + 12;
        // The 16-bit block: lengths, the 8-bit key, the fixed record 32-bit aligned.
        b.Put16(kData, 20 + 52);
        b.Put16(kData + 2, 52);
        b.PutText(kData + 4, std::string("VS_VERSION_INFO") + '\0');
        PutFixed(b, kData + 20, *version);
    }
    b.Put16(at, 0);  // end of the types
    b.Grow(kData + 0x60);
    return b.data;
}

// Where the parts of a crafted PE file lie.
constexpr std::size_t kPeHeader = 0x80;
constexpr std::size_t kOptional = kPeHeader + 24;
constexpr std::size_t kSectionRaw = 0x400;
constexpr std::uint32_t kSectionRva = 0x1000;

// A PE program of a subsystem (2 GUI, 3 console) and subsystem version, 32-bit or 64-bit, with a
// version resource when given.
inline std::string Pe(std::uint16_t subsystem, std::uint16_t major, std::uint16_t minor,
                      std::optional<Version> version = std::nullopt, bool plus = false) {
    Bytes b = MzHeader(kPeHeader);
    b.PutText(kPeHeader, std::string("PE\0\0", 4));
    b.Put16(kPeHeader + 4, plus ? 0x8664 : 0x14C);
    b.Put16(kPeHeader + 6, 1);  // one section
    const std::uint16_t optionalSize = plus ? 240 : 224;
    b.Put16(kPeHeader + 20, optionalSize);
    b.Put16(kPeHeader + 22, 0x102);
    b.Put16(kOptional, plus ? 0x20B : 0x10B);
    b.Put16(kOptional + 48, major);
    b.Put16(kOptional + 50, minor);
    b.Put16(kOptional + 68, subsystem);
    const std::size_t count = plus ? 108 : 92;
    const std::size_t dirs = plus ? 112 : 96;
    b.Put32(kOptional + count, 16);
    // One section, ".rsrc", holding the resources.
    const std::size_t section = kOptional + optionalSize;
    b.PutText(section, ".rsrc");
    b.Put32(section + 8, 0x200);
    b.Put32(section + 12, kSectionRva);
    b.Put32(section + 16, 0x200);
    b.Put32(section + 20, kSectionRaw);
    b.Grow(kSectionRaw + 0x200);
    if (!version) return b.data;
    b.Put32(kOptional + dirs + 2 * 8, kSectionRva);
    b.Put32(kOptional + dirs + 2 * 8 + 4, 0x200);
    // Type directory (one id entry: 16), name directory, language directory, data entry.
    const std::size_t r = kSectionRaw;
    b.Put16(r + 14, 1);
    b.Put32(r + 16, 16);
    b.Put32(r + 20, 0x80000000u | 24);
    b.Put16(r + 24 + 14, 1);
    b.Put32(r + 24 + 16, 1);
    b.Put32(r + 24 + 20, 0x80000000u | 48);
    b.Put16(r + 48 + 14, 1);
    b.Put32(r + 48 + 16, 1033);
    b.Put32(r + 48 + 20, 72);
    constexpr std::size_t kBlock = 88;
    constexpr std::uint32_t kBlockSize = 40 + 52;
    b.Put32(r + 72, kSectionRva + kBlock);
    b.Put32(r + 76, kBlockSize);
    // The version block: lengths, type, the UTF-16 key, the fixed record 32-bit aligned.
    b.Put16(r + kBlock, kBlockSize);
    b.Put16(r + kBlock + 2, 52);
    const std::string key = "VS_VERSION_INFO";
    for (std::size_t i = 0; i <= key.size(); ++i) {
        b.Put16(r + kBlock + 6 + i * 2, i < key.size() ? static_cast<std::uint8_t>(key[i]) : 0);
    }
    PutFixed(b, r + kBlock + 40, *version);
    return b.data;
}

// Offsets inside a crafted PE file that the lying-header cases overwrite.
constexpr std::size_t kResourceDataEntry = kSectionRaw + 72;
constexpr std::size_t kResourceRoot = kSectionRaw;

// One ELF note: name size, description size, type, then the name (with its NUL) and the
// description, each padded to `align` bytes from the note's start.
inline std::string Note(const std::string& name, std::uint32_t type, const std::string& desc,
                        std::size_t align = 4) {
    Bytes b;
    b.Put32(0, static_cast<std::uint32_t>(name.size() + 1));
    b.Put32(4, static_cast<std::uint32_t>(desc.size()));
    b.Put32(8, type);
    b.PutText(12, name);
    const auto up = [&](std::size_t at) { return (at + align - 1) / align * align; };
    const std::size_t descAt = up(12 + name.size() + 1);
    b.Grow(descAt);
    b.PutText(descAt, desc);
    b.Grow(up(descAt + desc.size()));
    return b.data;
}

// The product's version record as a note: the version and the revision NUL-padded to their
// fields of 32 and 64 bytes.
inline std::string BuildRecordNote(const std::string& version, const std::string& revision) {
    std::string desc = version;
    desc.resize(32, '\0');
    desc += revision;
    desc.resize(96, '\0');
    return Note("Keelwise", 0x4B570001u, desc);
}

// The GNU build identifier note that linkers write into every file.
inline std::string GnuBuildIdNote() {
    return Note("GNU", 3, std::string("\x12\x34\x56\x78\x9a\xbc\xde\xf0\x01\x23", 10));
}

// A 64-bit (or 32-bit) little-endian ELF file of a type (2 executable, 3 shared object), with a
// SONAME when given, the PIE flag when asked, and a PT_NOTE segment of the notes given (aligned
// to `noteAlign`, placed at the file's end).
inline std::string Elf(std::uint16_t type, const std::string& soname, bool pie = false,
                       bool wide = true, const std::string& notes = {}, std::size_t noteAlign = 4) {
    Bytes b;
    b.PutText(0,
              "\x7F"
              "ELF");
    b.Put8(4, wide ? 2 : 1);
    b.Put8(5, 1);
    b.Put8(6, 1);
    b.Put16(16, type);
    b.Put16(18, wide ? 62 : 3);
    b.Put32(20, 1);
    const std::size_t ehsize = wide ? 64 : 52;
    const std::size_t phentsize = wide ? 56 : 32;
    const std::size_t phoff = ehsize;
    const std::uint16_t segments = notes.empty() ? 2 : 3;
    const std::size_t dynamic = phoff + segments * phentsize;
    const std::size_t dynEntry = wide ? 16 : 8;
    const std::size_t strtab = dynamic + 5 * dynEntry;
    const std::string strings = std::string(1, '\0') + soname + '\0';
    const std::size_t end = strtab + strings.size();
    if (wide) {
        b.Put64(32, phoff);
        b.Put16(52, static_cast<std::uint16_t>(ehsize));
        b.Put16(54, static_cast<std::uint16_t>(phentsize));
        b.Put16(56, segments);
    } else {
        b.Put32(28, static_cast<std::uint32_t>(phoff));
        b.Put16(40, static_cast<std::uint16_t>(ehsize));
        b.Put16(42, static_cast<std::uint16_t>(phentsize));
        b.Put16(44, segments);
    }
    // PT_LOAD of the whole file at address 0x10000, PT_DYNAMIC of the dynamic entries.
    const auto header = [&](std::size_t at, std::uint32_t ptype, std::uint64_t offset,
                            std::uint64_t address, std::uint64_t size, std::uint64_t align = 8) {
        b.Put32(at, ptype);
        if (wide) {
            b.Put64(at + 8, offset);
            b.Put64(at + 16, address);
            b.Put64(at + 24, address);
            b.Put64(at + 32, size);
            b.Put64(at + 40, size);
            b.Put64(at + 48, align);
        } else {
            b.Put32(at + 4, static_cast<std::uint32_t>(offset));
            b.Put32(at + 8, static_cast<std::uint32_t>(address));
            b.Put32(at + 12, static_cast<std::uint32_t>(address));
            b.Put32(at + 16, static_cast<std::uint32_t>(size));
            b.Put32(at + 20, static_cast<std::uint32_t>(size));
            b.Put32(at + 28, static_cast<std::uint32_t>(align));
        }
    };
    constexpr std::uint64_t kBase = 0x10000;
    header(phoff, 1, 0, kBase, end);
    header(phoff + phentsize, 2, dynamic, kBase + dynamic, 5 * dynEntry);
    const auto entry = [&](std::size_t index, std::uint64_t tag, std::uint64_t value) {
        const std::size_t at = dynamic + index * dynEntry;
        if (wide) {
            b.Put64(at, tag);
            b.Put64(at + 8, value);
        } else {
            b.Put32(at, static_cast<std::uint32_t>(tag));
            b.Put32(at + 4, static_cast<std::uint32_t>(value));
        }
    };
    std::size_t n = 0;
    entry(n++, 5, kBase + strtab);                // DT_STRTAB
    entry(n++, 10, strings.size());               // DT_STRSZ
    if (!soname.empty()) entry(n++, 14, 1);       // DT_SONAME
    if (pie) entry(n++, 0x6ffffffb, 0x08000000);  // DT_FLAGS_1 with DF_1_PIE
    entry(n, 0, 0);                               // DT_NULL
    b.PutText(strtab, strings);
    b.Grow(end);
    if (!notes.empty()) {
        const std::size_t at = (end + noteAlign - 1) / noteAlign * noteAlign;
        header(phoff + 2 * phentsize, 4, at, kBase + at, notes.size(), noteAlign);
        b.PutText(at, notes);
        b.Grow(at + notes.size());
    }
    return b.data;
}

// Where the PT_NOTE segment of a file made by Elf() with notes starts.
inline std::size_t ElfNotesOffset(const std::string& file, bool wide = true) {
    const std::size_t phoff = wide ? 64 : 52;
    const std::size_t entry = phoff + 2 * (wide ? 56 : 32);
    std::size_t at = 0;
    for (std::size_t i = 0; i < (wide ? 8u : 4u); ++i) {
        at |= static_cast<std::size_t>(static_cast<std::uint8_t>(file[entry + (wide ? 8 : 4) + i]))
              << (8 * i);
    }
    return at;
}

}  // namespace exe_samples
