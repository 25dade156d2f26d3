// Executable headers read from crafted files: the type text and version of MZ, NE and PE programs,
// truncated files and headers that lie about their offsets and sizes, the version resource of PE
// and NE files with its flag, system and type words, and the facts of ELF files (crafted ones and
// the build's own), among them the product's version record in the note segments: found beside
// other notes, and damaged in every way a note's sizes and texts can be, which gives no version
// and never a fault.
#include "fileinfo/exe_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileinfo/exe_samples.h"
#include "platform/system/build_note.h"

namespace kor {
namespace {

using exe_samples::Version;

// One crafted file and what QueryExeType's result decodes to; an empty text with magic 0 means no
// executable type.
struct TypeCase {
    const char* what;
    std::string bytes;
    std::string text;
    std::uint16_t magic;
    double version;
};

// Takes the bytes by value, so each case truncates its own copy and the shared sample stays whole.
std::string Cut(std::string bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// With32, With64 and With16 copy the bytes and overwrite one field through exe_samples::Bytes, so
// each case differs from its sample in that single field.
std::string With32(std::string bytes, std::size_t at, std::uint32_t value) {
    exe_samples::Bytes b;
    b.data = std::move(bytes);
    b.Put32(at, value);
    return b.data;
}

std::string With64(std::string bytes, std::size_t at, std::uint64_t value) {
    exe_samples::Bytes b;
    b.data = std::move(bytes);
    b.Put64(at, value);
    return b.data;
}

// Overwrites text.size() bytes in place and keeps the length when the range lies inside the file.
std::string WithText(std::string bytes, std::size_t at, const std::string& text) {
    bytes.replace(at, text.size(), text);
    return bytes;
}

std::string With16(std::string bytes, std::size_t at, std::uint16_t value) {
    exe_samples::Bytes b;
    b.data = std::move(bytes);
    b.Put16(at, value);
    return b.data;
}

// The result packs the version into its upper bytes, which ExeVersion gives as major + minor /
// 100: minor 10 gives 3.1, minor 1 gives 3.01 and minor 1 of version 6 gives 6.01. Console
// programs report version 0. Bad new-header offsets or signatures fall back to the DOS text, while
// a damaged PE optional header gives no type at all.
TEST(ExeTypeTest, CraftedExecutablesGiveTheShellsTypeAndVersion) {
    using exe_samples::kOptional;
    using exe_samples::kPeHeader;
    // The first argument of Pe picks the kind, per the case names: 3 console, 2 GUI, 1 native
    // driver.
    const std::string console4 = exe_samples::Pe(3, 4, 0);
    const std::vector<TypeCase> cases = {
        {"16-bit Windows program", exe_samples::Ne(3, 10), "Windows 3.x Application", exemagic::NE,
         3.1},
        {"console program built for 4.0", console4, "Win32 Console Application", exemagic::PE, 0},
        {"64-bit console program", exe_samples::Pe(3, 6, 0, std::nullopt, true),
         "Win32 Console Application", exemagic::PE, 0},
        {"GUI program 3.10", exe_samples::Pe(2, 3, 10), "Win32S Application", exemagic::PE, 3.1},
        {"GUI program 3.50", exe_samples::Pe(2, 3, 50), "Windows NT Application", exemagic::PE,
         3.5},
        {"GUI program 4.0", exe_samples::Pe(2, 4, 0), "Windows 95 Application", exemagic::PE, 4.0},
        {"GUI program 6.1", exe_samples::Pe(2, 6, 1, std::nullopt, true), "Windows 95 Application",
         exemagic::PE, 6.01},
        {"GUI program 3.1 read as 3.01", exe_samples::Pe(2, 3, 1), "Unknown Executable",
         exemagic::PE, 3.01},
        {"DOS program", exe_samples::MzOnly(), "MS-DOS Application or Batch File", exemagic::MZ, 0},
        {"DOS program shorter than its header", Cut(exe_samples::MzOnly(), 30),
         "MS-DOS Application or Batch File", exemagic::MZ, 0},
        {"new header offset past the end", With32(console4, 0x3C, 0x7FFFFFF0),
         "MS-DOS Application or Batch File", exemagic::MZ, 0},
        {"new header offset inside the MZ header", With32(console4, 0x3C, 0x10),
         "MS-DOS Application or Batch File", exemagic::MZ, 0},
        {"unknown new header signature", With16(console4, kPeHeader, 0x584C),
         "MS-DOS Application or Batch File", exemagic::MZ, 0},
        {"PE cut inside the optional header", Cut(console4, kOptional + 40), "", 0, 0},
        {"PE optional header declared too short", With16(console4, kPeHeader + 20, 60), "", 0, 0},
        {"PE optional header declared past the end", With16(console4, kPeHeader + 20, 0xFFFF), "",
         0, 0},
        {"PE optional header of an unknown kind", With16(console4, kOptional, 0x107), "", 0, 0},
        {"native driver subsystem", exe_samples::Pe(1, 4, 0), "", 0, 0},
        {"NE cut before its version word", Cut(exe_samples::Ne(3, 10), 0x80 + 0x20), "", 0, 0},
        {"no executable", std::string("#!/bin/sh\necho hello\n"), "", 0, 0},
        {"empty file", std::string(), "", 0, 0},
        {"ELF file", exe_samples::Elf(3, "libdemo.so.1"), "", 0, 0},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t result = QueryExeType(MemorySource(c.bytes));
        EXPECT_EQ(ExeTypeText(result), c.text);
        EXPECT_EQ(ExeMagic(result), c.magic);
        EXPECT_DOUBLE_EQ(ExeVersion(result), c.version);
    }
}

// 0x030A0000 is major 3 and minor 10 above the NE magic; a result whose magic is no known kind
// still gives "Unknown Executable" rather than the empty text.
TEST(ExeTypeTest, TextsOfRawResults) {
    EXPECT_EQ(ExeTypeText(0), "");
    EXPECT_EQ(ExeTypeText(0x1234), "Unknown Executable");
    EXPECT_EQ(ExeTypeText(0x030A0000u | exemagic::NE), "Windows 3.x Application");
    EXPECT_EQ(ExeTypeText(0x03630000u | exemagic::PE), "Windows NT Application");  // 3.99
}

// The flags text keeps only bits also set in the mask, so Private (8) is dropped. The same
// resource is read through the PE32 and PE32+ optional headers, which differ in layout.
TEST(VersionResourceTest, PeVersionResourceBuiltByTheTest) {
    Version v;
    v.file[0] = 4;
    v.file[1] = 1;
    v.file[2] = 2;
    v.file[3] = 65535;
    v.product[0] = 4;
    v.product[1] = 1;
    v.flags = 1 | 2 | 8;       // Debug, PreRel, Private
    // 0x3F & ~8 leaves bits 1, 2, 4, 16 and 32.
    v.flagsMask = 0x3F & ~8u;  // ... but Private is not valid
    v.type = 2;
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        const std::string bytes = exe_samples::Pe(2, 4, 0, v, plus);
        const auto fixed = ReadVersionResource(MemorySource(bytes));
        ASSERT_TRUE(fixed.has_value());
        EXPECT_EQ(VersionPartsText(fixed->file), "4.1.2.65535");
        EXPECT_EQ(VersionPartsText(fixed->product), "4.1.0.0");
        EXPECT_EQ(VersionDescription(*fixed), "Debug PreRel NT-Win32 DLL");
    }
}

// The os value 0x10001 names both halves, "DOS" and "Win16"; type 3 with subtype 7 reads as a
// system driver. Without a Version the same NE file gives none.
TEST(VersionResourceTest, NeVersionResource) {
    Version v;
    v.os = 0x10001;
    v.type = 3;
    v.subtype = 7;
    const auto fixed = ReadVersionResource(MemorySource(exe_samples::Ne(3, 10, v)));
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(VersionPartsText(fixed->file), "4.1.0.27");
    EXPECT_EQ(VersionDescription(*fixed), "DOS-Win16 Driver System drv");
    EXPECT_FALSE(ReadVersionResource(MemorySource(exe_samples::Ne(3, 10))).has_value());
}

// The good file is checked first, so each refusal below comes from the one field the case changes.
TEST(VersionResourceTest, FilesThatLieAboutTheirResourcesGiveNoVersion) {
    using exe_samples::kOptional;
    using exe_samples::kResourceDataEntry;
    using exe_samples::kResourceRoot;
    const std::string good = exe_samples::Pe(2, 4, 0, Version{});
    ASSERT_TRUE(ReadVersionResource(MemorySource(good)).has_value());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no version resource", exe_samples::Pe(2, 4, 0)},
        {"cut inside the version block", Cut(good, kResourceDataEntry + 16 + 40)},
        {"cut inside the section table", Cut(good, kOptional + 224 + 10)},
        {"resource directory outside every section", With32(good, kOptional + 96 + 16, 0x9000)},
        {"data entry pointing outside every section", With32(good, kResourceDataEntry, 0x7000)},
        {"data entry larger than its section", With32(good, kResourceDataEntry + 4, 0x10000)},
        {"block longer than its data entry", With16(good, kResourceDataEntry + 16, 0x2000)},
        {"directory claiming 65535 entries", With16(good, kResourceRoot + 14, 0xFFFF)},
        {"subdirectory offset past the resources", With32(good, kResourceRoot + 20, 0x80FFFFF0u)},
        {"leaf where a directory belongs", With32(good, kResourceRoot + 20, 24)},
        {"directory where the leaf belongs", With32(good, kResourceRoot + 48 + 20, 0x80000000u)},
        {"wrong signature of the fixed record", With32(good, kResourceDataEntry + 16 + 40, 0)},
        {"wrong key", With16(good, kResourceDataEntry + 16 + 6, 'X')},
        {"too few data directories", With32(good, kOptional + 92, 2)},
        {"sections counted past the file", With16(good, exe_samples::kPeHeader + 6, 0xFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ReadVersionResource(MemorySource(c.bytes)).has_value());
    }
    // Every cut of the good file reads without fault.
    for (std::size_t size = 0; size < good.size(); size += 7) {
        // Results are ignored: every seventh length only has to return from both readers.
        ReadVersionResource(MemorySource(Cut(good, size)));
        QueryExeType(MemorySource(Cut(good, size)));
    }
}

// Each flag word is followed by a space, the last one too, and only bits set in both arguments are
// named: 4 | 16 under 0xFF gives "Patched Info ".
TEST(VersionResourceTest, WordsOfFlagsSystemsAndTypes) {
    EXPECT_EQ(VersionFlagsText(63, 63), "Debug PreRel Patched Private Info Special ");
    EXPECT_EQ(VersionFlagsText(4 | 16, 0xFF), "Patched Info ");
    EXPECT_EQ(VersionFlagsText(0, 63), "");
    // The high word and the low word are named separately and joined with "-"; a low word with a
    // zero high word, as in 0x4, gives "Unknown".
    EXPECT_EQ(VersionOsText(0x10004), "DOS-Win32");
    EXPECT_EQ(VersionOsText(0x20002), "OS/2-16 PM-16");
    EXPECT_EQ(VersionOsText(0x30003), "OS/2-16 PM-32");
    EXPECT_EQ(VersionOsText(0x4), "Unknown");
    EXPECT_EQ(VersionTypeText(1, 0), "App");
    // Driver subtypes 1 and 10 are named with " drv" after them; subtype 11 has no name and gives
    // "Driver Unknown".
    EXPECT_EQ(VersionTypeText(3, 1), "Driver Printer drv");
    EXPECT_EQ(VersionTypeText(3, 10), "Driver Comm drv");
    EXPECT_EQ(VersionTypeText(3, 11), "Driver Unknown");
    EXPECT_EQ(VersionTypeText(4, 3), "Font TrueType Font");
    EXPECT_EQ(VersionTypeText(5, 0), "VxD");
    EXPECT_EQ(VersionTypeText(7, 0), "Lib");
    EXPECT_EQ(VersionTypeText(6, 0), "Unknown");
}

// ELF type 3 (ET_DYN) reads as a library when it carries a SONAME; the position-independent sample
// reads as an executable. An MZ file is no ELF and gives no value.
TEST(ElfTest, CraftedElfFilesGiveTheirKindAndSoname) {
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
        std::string soname;
    } cases[] = {
        {"library", exe_samples::Elf(3, "libdemo.so.3.2"), "Linux 64-bit Shared Library",
         "libdemo.so.3.2"},
        {"position-independent program", exe_samples::Elf(3, "", true), "Linux 64-bit Executable",
         ""},
        {"fixed-address program", exe_samples::Elf(2, ""), "Linux 64-bit Executable", ""},
        {"32-bit library", exe_samples::Elf(3, "libold.so.1", false, false),
         "Linux 32-bit Shared Library", "libold.so.1"},
        {"object file", exe_samples::Elf(1, ""), "Linux 64-bit Relocatable Object", ""},
        {"core dump", exe_samples::Elf(4, ""), "Linux 64-bit Core Dump", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto facts = ReadElf(MemorySource(c.bytes));
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(ElfTypeText(*facts), c.text);
        EXPECT_EQ(facts->soname, c.soname);
    }
    EXPECT_FALSE(ReadElf(MemorySource(exe_samples::MzOnly())).has_value());
}

// 64 + 2 * 56 = 176 is the first byte after the 64-byte ELF64 header and two 56-byte program
// headers.
TEST(ElfTest, LyingElfHeadersKeepWhatIsSound) {
    const std::string good = exe_samples::Elf(3, "libdemo.so.3.2");
    // The string table address outside every loaded segment: no SONAME, still a library.
    exe_samples::Bytes b;
    b.data = good;
    b.Put64(64 + 2 * 56, 0x5);                        // first dynamic entry stays DT_STRTAB ...
    b.Put64(64 + 2 * 56 + 8, 0xFFFFFFFFFFFFFF00ull);  // ... at an address no segment holds
    auto facts = ReadElf(MemorySource(b.data));
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->soname, "");
    // Program headers said to lie past the end.
    b.data = good;
    // Byte 32 of the ELF64 header is e_phoff; 0xFFFFFFFFFFFFFFF0 plus one 56-byte header goes past
    // 2^64, so bounds sums would wrap, yet the header's type still reads.
    b.Put64(32, 0xFFFFFFFFFFFFFFF0ull);
    facts = ReadElf(MemorySource(b.data));
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(ElfTypeText(*facts), "Linux 64-bit Shared Library");
    // Every cut reads without fault.
    for (std::size_t size = 0; size < good.size(); ++size) ReadElf(MemorySource(Cut(good, size)));
}

// The build directory comes from KEELWISE_BUILD_DIR, so this test needs it set.
TEST(ElfTest, TheBuildsOwnFiles) {
    const std::filesystem::path build = std::getenv("KEELWISE_BUILD_DIR");
    const FileSource library((build / "lib" / "libkw_system.so").string());
    ASSERT_TRUE(library.IsOpen());
    const auto facts = ReadElf(library);
    ASSERT_TRUE(facts.has_value());
    EXPECT_TRUE(facts->is64);
    EXPECT_EQ(ElfTypeText(*facts), "Linux 64-bit Shared Library");
    EXPECT_EQ(facts->soname, "libkw_system.so");

    // The running test program is itself a 64-bit ELF executable, and QueryExeType finds no MZ, NE
    // or PE type in it, giving 0.
    const FileSource program("/proc/self/exe");
    ASSERT_TRUE(program.IsOpen());
    const auto self = ReadElf(program);
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(ElfTypeText(*self), "Linux 64-bit Executable");
    EXPECT_EQ(QueryExeType(program), 0u);
}

// A version is taken after ".so." or from a "-N.so" ending, and only as dot-separated numbers:
// "libpcre2-16.so.0.11.2" takes "0.11.2", not 16, while a word, an empty part or a trailing dot
// after ".so" gives none, as does a digit glued to the name in "libVantrel3.so".
TEST(LibraryNameTest, VersionsCarriedByNames) {
    const struct {
        const char* name;
        const char* version;
    } cases[] = {
        {"libQt6Core.so.6.4.2", "6.4.2"},
        {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6.0.30", "6.0.30"},
        {"libc.so.6", "6"},
        {"ld-linux-x86-64.so.2", "2"},
        {"libc-2.31.so", "2.31"},
        {"libpcre2-16.so.0.11.2", "0.11.2"},
        {"libVantrel3.so", ""},
        {"libfoo.so.1.debug", ""},
        {"libfoo.so.", ""},
        {"libfoo.so.1..2", ""},
        {"keelwise-options", ""},
        {"lib-.so", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VersionOfLibraryName(c.name), c.version);
    }
    // At most four parts, missing ones 0, extra ones dropped, each capped at 65535. In
    // "1:2.36-9+deb12u4" the part before ":" and everything from "-" on are left out, giving 2.36.
    EXPECT_EQ(VersionPartsOf("6.4.2"), (std::array<std::uint16_t, 4>{6, 4, 2, 0}));
    EXPECT_EQ(VersionPartsOf("1:2.36-9+deb12u4"), (std::array<std::uint16_t, 4>{2, 36, 0, 0}));
    EXPECT_EQ(VersionPartsOf("1.2.3.4.5"), (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(VersionPartsOf("99999.1"), (std::array<std::uint16_t, 4>{65535, 1, 0, 0}));
    EXPECT_EQ(VersionPartsOf(""), (std::array<std::uint16_t, 4>{}));
}

// ---- The product's version record ----

// A record's description: the two texts NUL-padded to their fields.
std::string RecordDesc(const std::string& version, const std::string& revision) {
    // With the 32-byte version field and 64-byte revision field the cases below bear out, "4.1.0"
    // takes bytes 0 to 4, NULs fill to byte 31, the revision starts at byte 32 and NULs fill to
    // byte 95: 96 bytes in all.
    std::string desc = version;
    desc.resize(KW_BUILD_NOTE_VERSION_SIZE, '\0');
    desc += revision;
    desc.resize(kw::kBuildNoteDescSize, '\0');
    return desc;
}

// Accepted only at exactly the description size, with each text non-empty, ended by a NUL inside
// its field and made of printable ASCII without blanks; bytes after that NUL are not read.
TEST(BuildRecordTest, OnlyAWellFormedRecordIsRead) {
    const struct {
        const char* what;
        std::string desc;
        bool read;
        const char* version;
        const char* revision;
    } cases[] = {
        {"plain", RecordDesc("4.1.0", "2932c6d"), true, "4.1.0", "2932c6d"},
        {"described revision", RecordDesc("4.1.0", "v4.1-3-g2932c6d-dirty"), true, "4.1.0",
         "v4.1-3-g2932c6d-dirty"},
        {"longest texts the fields hold", RecordDesc(std::string(31, '9'), std::string(63, 'a')),
         true, "9999999999999999999999999999999",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"bytes after a field's NUL are padding", WithText(RecordDesc("4.1.0", "abc"), 6, "junk"),
         true, "4.1.0", "abc"},
        {"version filling its field", RecordDesc(std::string(32, '9'), "abc"), false, "", ""},
        {"revision filling its field", RecordDesc("4.1.0", std::string(64, 'a')), false, "", ""},
        {"empty version", RecordDesc("", "abc"), false, "", ""},
        {"empty revision", RecordDesc("4.1.0", ""), false, "", ""},
        {"blank in the version", RecordDesc("4.1 beta", "abc"), false, "", ""},
        {"control character", RecordDesc("4.1.0", "abc\x01"), false, "", ""},
        {"byte above ASCII", RecordDesc("4.1.0", "r\xC3\xA9v"), false, "", ""},
        {"one byte short", RecordDesc("4.1.0", "abc").substr(1), false, "", ""},
        {"one byte long", RecordDesc("4.1.0", "abc") + '\0', false, "", ""},
        {"nothing", "", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto build = kw::ParseBuildRecord(c.desc);
        ASSERT_EQ(build.has_value(), c.read);
        if (!build) continue;
        EXPECT_EQ(build->version, c.version);
        EXPECT_EQ(build->revision, c.revision);
    }
    EXPECT_EQ(kw::BuildVersionText(kw::BuildVersion{"4.1.0", "2932c6d"}),
              "4.1.0 (revision 2932c6d)");
}

// The record must match both the note name and the note type, and is found after other notes and
// in segments aligned to 8. A core dump's notes are skipped, so its record reads as absent.
TEST(BuildRecordTest, FoundAmongTheNotesOfCraftedFiles) {
    using exe_samples::BuildRecordNote;
    using exe_samples::Elf;
    using exe_samples::GnuBuildIdNote;
    using exe_samples::Note;
    const std::string record = BuildRecordNote("4.1.0", "2932c6d");
    // A property note as linkers write it into 8-aligned segments.
    const std::string property = Note("GNU", 5, std::string(16, '\x01'), 8);
    const struct {
        const char* what;
        std::string file;
        BuildRecord record;
    } cases[] = {
        {"record alone", Elf(3, "libdemo.so.1", false, true, record), BuildRecord::Present},
        {"after the build identifier", Elf(3, "", true, true, GnuBuildIdNote() + record),
         BuildRecord::Present},
        {"in a 32-bit file", Elf(3, "libold.so.1", false, false, GnuBuildIdNote() + record),
         BuildRecord::Present},
        {"in an 8-aligned segment", Elf(3, "", true, true, property + record, 8),
         BuildRecord::Present},
        {"only the build identifier", Elf(3, "libdemo.so.1", false, true, GnuBuildIdNote()),
         BuildRecord::Absent},
        {"no note segment", Elf(3, "libdemo.so.1"), BuildRecord::Absent},
        {"our name with another type",
         Elf(3, "", true, true, Note("Keelwise", 7, RecordDesc("9.9", "x"))), BuildRecord::Absent},
        {"another name with our type",
         Elf(3, "", true, true, Note("Keelwis", 0x4B570001u, RecordDesc("9.9", "x"))),
         BuildRecord::Absent},
        {"a core dump's notes are the process's", Elf(4, "", false, true, record),
         BuildRecord::Absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto facts = ReadElf(MemorySource(c.file));
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->record, c.record);
        if (c.record == BuildRecord::Present) {
            EXPECT_EQ(facts->build.version, "4.1.0");
            EXPECT_EQ(facts->build.revision, "2932c6d");
        }
    }
}

// Damage gives Damaged, kept apart from Absent, and leaves the file's other facts standing.
TEST(BuildRecordTest, DamagedNotesGiveNoRecordAndNoFault) {
    using exe_samples::GnuBuildIdNote;
    const std::string buildId = GnuBuildIdNote();
    const std::string good = exe_samples::Elf(
        3, "libdemo.so.1", false, true, buildId + exe_samples::BuildRecordNote("4.1.0", "abc"));
    const std::size_t notes = exe_samples::ElfNotesOffset(good);
    const std::size_t record = notes + buildId.size();
    // The note header is 12 bytes (name size, description size, type) and the name "Keelwise" with
    // its NUL is 9 bytes, padded to 12, so the description starts 24 bytes into the record. The
    // segment size field is at 64 + 2 * 56 + 32 = 208, p_filesz of the third 56-byte program
    // header.
    const std::size_t desc = record + 12 + 12;
    // The PT_NOTE header is the third; its file size field.
    const std::size_t segmentSize = 64 + 2 * 56 + 32;
    {
        const auto facts = ReadElf(MemorySource(good));
        ASSERT_TRUE(facts.has_value());
        ASSERT_EQ(facts->record, BuildRecord::Present);
    }
    // Offset record holds the name size and record + 4 the description size: 95 and 97 fail though
    // the file itself is long enough.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"file cut inside the description", Cut(good, desc + 40)},
        {"file cut inside the record's header", Cut(good, record + 6)},
        {"file cut inside the build identifier", Cut(good, notes + 14)},
        {"description one byte short", With32(good, record + 4, 95)},
        {"description one byte long", With32(good, record + 4, 97)},
        {"description of 4 GiB", With32(good, record + 4, 0xFFFFFFFFu)},
        {"empty description", With32(good, record + 4, 0)},
        {"name past the segment", With32(good, record, 0x7FFFFFFFu)},
        {"name of 4 GiB", With32(good, record, 0xFFFFFFFFu)},
        {"build identifier's name past the segment", With32(good, notes, 4000)},
        {"build identifier's description past the segment", With32(good, notes + 4, 4000)},
        {"segment ending inside the record", With64(good, segmentSize, buildId.size() + 50)},
        {"segment ending inside a note header", With64(good, segmentSize, buildId.size() + 8)},
        {"version without its NUL", WithText(good, desc, std::string(32, '4'))},
        {"revision without its NUL", WithText(good, desc + 32, std::string(64, 'r'))},
        {"empty version", WithText(good, desc, std::string(1, '\0'))},
        {"control character in the revision", WithText(good, desc + 32, "\t")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto facts = ReadElf(MemorySource(c.file));
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->record, BuildRecord::Damaged);
        EXPECT_EQ(facts->build.version, "");
        // The rest of the file's facts stand.
        EXPECT_EQ(ElfTypeText(*facts), "Linux 64-bit Shared Library");
    }
    // Every cut reads without fault, and none reads a record other than the one written.
    for (std::size_t size = 0; size < good.size(); ++size) {
        // A cut may still hold the whole record; then it must read as the one written, never a
        // part of it.
        const auto facts = ReadElf(MemorySource(Cut(good, size)));
        if (facts && facts->record == BuildRecord::Present) {
            EXPECT_EQ(facts->build.version, "4.1.0") << size;
        }
    }
}

// The record is read straight from this program's own note symbol, its description starting at the
// version member, and every listed program and library must carry the same version and revision.
TEST(BuildRecordTest, TheBuildsProgramsAndLibrariesCarryTheSameRecord) {
    const auto own = kw::ParseBuildRecord(std::string_view(
        reinterpret_cast<const char*>(&keelwise_build_note) + offsetof(KeelwiseBuildNote, version),
        kw::kBuildNoteDescSize));
    ASSERT_TRUE(own.has_value()) << "this test program's own record is not well formed";
    EXPECT_EQ(kw::BuildVersionText(keelwise_build_note), kw::BuildVersionText(*own));
    const std::filesystem::path build = std::getenv("KEELWISE_BUILD_DIR");
    for (const std::filesystem::path& file :
         {build / "lib" / "libVantrel3.so", build / "lib" / "libkw_system.so",
          build / "lib" / "libkw_ado_postgres.so", build / "bin" / "keelwise-options",
          build / "bin" / "keelwise-db", build / "bin" / "keelwise-reg",
          std::filesystem::path("/proc/self/exe")}) {
        SCOPED_TRACE(file.string());
        const FileSource source(file.string());
        ASSERT_TRUE(source.IsOpen());
        const auto facts = ReadElf(source);
        ASSERT_TRUE(facts.has_value());
        ASSERT_EQ(facts->record, BuildRecord::Present);
        EXPECT_EQ(facts->build.version, own->version);
        EXPECT_EQ(facts->build.revision, own->revision);
    }
    // The product's version, major.minor.patch.
    const auto parts = VersionPartsOf(own->version);
    // The text equals the version plus ".0" only when the version has exactly three numeric parts,
    // each within 65535.
    EXPECT_EQ(VersionPartsText(parts), own->version + ".0");
}

}  // namespace
}  // namespace kor
