// CKORFileInfo on real files in a scratch folder: the directory entry (attributes, size, times as
// local dates), folders with and without a trailing "/", walking a folder, unbound objects, the
// desktop type name and the icons of the desktop's theme, binding by opening the file, and
// executable types and versions of crafted files, of the build's ELF files and of files owned by
// installed packages, in the order the versions are taken (the file's own record, its package,
// its name); the package database read from a crafted one.
#include "fileinfo/file_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fileinfo/exe_image.h"
#include "fileinfo/exe_samples.h"
#include "fileinfo/fileinfo_test_support.h"
#include "fileinfo/package_owner.h"
#include "fileinfo/runtime_files.h"
#include "locale/locale_settings.h"
#include "platform/automation/date_time.h"
#include "platform/system/build_note.h"
#include "platform/system/locale_facts.h"

namespace kor {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty scratch folder under the system temp directory, and a helper that
// writes files into it. The folder and all it holds are removed after the test.
class FileInfoTest : public ::testing::Test {
  protected:
    // The user locale is set to en_US.UTF-8 before each test, so every test starts from the same
    // locale whatever the environment set.
    void SetUp() override {
        kw::SetUserLocale("en_US.UTF-8");
        // The name joins the process id and a per-process counter, e.g. kor_fileinfo_4242_0 then
        // kor_fileinfo_4242_1, so two tests in one process never share a folder.
        folder_ = fs::temp_directory_path() /
                  ("kor_fileinfo_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        // Clears a folder of the same name left by an earlier process that had the same id.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The owner's rights on the folder are added back first, so remove_all can list and delete
        // its entries even if a test took them away. A file stripped of every permission still
        // goes, because deleting it needs write access only to the folder.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    // Parent folders are made first, so names such as "dpkg/info/tool.list" work. The stream is a
    // temporary, flushed and closed at the end of its statement, before the path is returned.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        fs::create_directories(path.parent_path());
        // Binary mode keeps the embedded NUL bytes and "\r\n" of the crafted executables
        // unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path folder_;
    // Shared by every test of the fixture in the process, and advanced by each SetUp.
    static inline int counter_ = 0;
};

// A 3000-byte plain file with its time set. Archive is its only attribute, and the modification
// and access times come back as local dates.
TEST_F(FileInfoTest, DirectoryEntryOfAFile) {
    const fs::path file = Write("report.txt", std::string(3000, 'x'));
    // A known modification time: 2024-03-05 14:30:10 local time.
    const kw::Date wanted =
        kw::CombineDateTime(kw::DateSerial(2024, 3, 5), kw::TimeSerial(14, 30, 10));
    // Both times compared below are expected to match this one local moment.
    ASSERT_TRUE(testing::SetLocalFileTime(file, 2024, 3, 5, 14, 30, 10));

    CKORFileInfo info;
    ASSERT_TRUE(info.Create(file.string()));
    EXPECT_TRUE(info.Bound());
    EXPECT_EQ(info.Name(), "report.txt");
    EXPECT_EQ(info.DosName(), "report.txt");
    EXPECT_EQ(info.DisplayName(), "report.txt");
    EXPECT_EQ(info.Length(), 3000);
    EXPECT_EQ(info.Attributes(), fileattr::Archive);
    ASSERT_EQ(info.Modified().type(), kw::VarType::Date);
    // Date values count days, so a tolerance of 0.5 / 86400 is half a second.
    EXPECT_NEAR(info.Modified().rawDate().value, wanted.value, 0.5 / 86400);
    EXPECT_NEAR(info.Accessed().rawDate().value, wanted.value, 0.5 / 86400);
    // Birth time, where the file system keeps one, is about now.
    if (info.CreatedFileTime() != 0) {
        // 600.0 / 86400 days is ten minutes around now. A zero CreatedFileTime means the file
        // system kept no birth time, and Created is empty.
        EXPECT_NEAR(info.Created().rawDate().value, kw::Now().value, 600.0 / 86400);
    } else {
        EXPECT_TRUE(info.Created().isEmpty());
    }
    EXPECT_EQ(info.TypeName(), "plain text document");
    EXPECT_EQ(info.IconKey(), "text-plain");
    // The icon file of a plain file is the file itself.
    EXPECT_EQ(info.IconFileName(), file.string());
    EXPECT_EQ(info.ExeType(), "");
    EXPECT_EQ(info.FileVersionStr(), "");
}

// Attributes come from the name, the mode and the kind. A leading dot gives Hidden, no owner write
// gives ReadOnly, a pipe gives System without Archive, and a folder gives Directory alone.
TEST_F(FileInfoTest, AttributesFromModeNameAndKind) {
    const fs::path hidden = Write(".hidden", "h");
    const fs::path readOnly = Write("fixed", "r");
    // Only the owner's write bit is removed; the group and other bits stay as created.
    fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::remove);
    fs::create_symlink(readOnly, folder_ / "link");
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);

    CKORFileInfo info;
    ASSERT_TRUE(info.Create(hidden.string()));
    EXPECT_EQ(info.Attributes(), fileattr::Hidden | fileattr::Archive);
    ASSERT_TRUE(info.Create(readOnly.string()));
    EXPECT_EQ(info.Attributes(), fileattr::ReadOnly | fileattr::Archive);
    // A link describes the file it leads to, and says it is a link.
    ASSERT_TRUE(info.Create((folder_ / "link").string()));
    // The length of 1 is the size of the target's "r", not of the link.
    EXPECT_EQ(info.Attributes(), fileattr::ReadOnly | fileattr::Archive | fileattr::ReparsePoint);
    EXPECT_EQ(info.Length(), 1);
    ASSERT_TRUE(info.Create((folder_ / "pipe").string()));
    EXPECT_EQ(info.Attributes(), fileattr::System);
    ASSERT_TRUE(info.Create(folder_.string()));
    EXPECT_EQ(info.Attributes(), fileattr::Directory);
}

// A path ending in one or more slashes names the folder itself. Name is the last part, Path drops
// the slashes, and the root "/" keeps "/" as its name.
TEST_F(FileInfoTest, FolderWithTrailingSlashDescribesTheFolderItself) {
    fs::create_directories(folder_ / "sub" / "inner");
    Write("sub/a.txt", "a");
    CKORFileInfo info;
    ASSERT_TRUE(info.Create((folder_ / "sub").string() + "/"));
    EXPECT_EQ(info.Name(), "sub");
    EXPECT_EQ(info.Path(), (folder_ / "sub").string());
    EXPECT_NE(info.Attributes() & fileattr::Directory, 0);
    // True because "sub" holds the folder "inner". "inner" is empty, so the later check is false.
    EXPECT_TRUE(info.DirHasDir());
    ASSERT_TRUE(info.Create((folder_ / "sub" / "inner").string() + "//"));
    EXPECT_EQ(info.Name(), "inner");
    EXPECT_FALSE(info.DirHasDir());
    ASSERT_TRUE(info.Create("/"));
    EXPECT_EQ(info.Name(), "/");
    EXPECT_TRUE(info.DirHasDir());
}

// A failing Create after a successful one unbinds the object, and resets every property below to
// empty or zero.
TEST_F(FileInfoTest, MissingPathLeavesEveryPropertyEmpty) {
    CKORFileInfo info(true);
    ASSERT_TRUE(info.Create(Write("there", "x").string()));
    EXPECT_FALSE(info.Create((folder_ / "not-there").string()));
    EXPECT_FALSE(info.Create(""));
    EXPECT_FALSE(info.Bound());
    EXPECT_EQ(info.Name(), "");
    EXPECT_EQ(info.Path(), "");
    EXPECT_EQ(info.Attributes(), 0);
    EXPECT_EQ(info.Length(), 0);
    EXPECT_TRUE(info.Modified().isEmpty());
    EXPECT_TRUE(info.Created().isEmpty());
    EXPECT_TRUE(info.Accessed().isEmpty());
    EXPECT_EQ(info.TypeName(), "");
    EXPECT_EQ(info.FileVersionStr(), "");
    EXPECT_EQ(info.ProdVersionStr(), "");
    EXPECT_EQ(info.FileVersions(), (std::array<std::uint16_t, 4>{}));
    // Starting both at -1 shows that ExeType writes zero into its outputs on an unbound object,
    // rather than leaving them alone.
    std::int32_t magic = -1;
    double version = -1;
    EXPECT_EQ(info.ExeType(magic, version), "");
    EXPECT_EQ(magic, 0);
    EXPECT_EQ(version, 0);
    EXPECT_FALSE(info.DirHasDir());
}

// SearchFirst on a folder lists every entry, dot files and subfolders too, in byte order of the
// names. ".dot" comes first because '.' sorts before letters.
TEST_F(FileInfoTest, WalkingAFolderInNameOrder) {
    Write("b.dll", "1");
    Write("a.exe", "22");
    Write("c.txt", "333");
    Write(".dot", "4");
    fs::create_directories(folder_ / "dir");

    CKORFileInfo info;
    std::vector<std::string> names;
    for (bool more = info.SearchFirst(folder_.string()); more; more = info.SearchNext()) {
        names.push_back(info.Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{".dot", "a.exe", "b.dll", "c.txt", "dir"}));
    EXPECT_FALSE(info.Bound());

    names.clear();
    // "*.*" also matches names with no dot, so "dir" is among the five.
    for (bool more = info.SearchFirst((folder_ / "*.*").string()); more; more = info.SearchNext()) {
        names.push_back(info.Name());
    }
    EXPECT_EQ(names.size(), 5u);

    // '?' stands for exactly one character, so only "b.dll" matches and the walk ends after it.
    ASSERT_TRUE(info.SearchFirst((folder_ / "?.dll").string()));
    EXPECT_EQ(info.Name(), "b.dll");
    EXPECT_EQ(info.Length(), 1);
    EXPECT_FALSE(info.SearchNext());

    ASSERT_TRUE(info.SearchFirst((folder_ / "*.exe").string()));
    // SearchClose ends the walk early, and SearchNext then reports nothing. A pattern with no
    // match and a missing folder both fail at once.
    info.SearchClose();
    EXPECT_FALSE(info.SearchNext());
    EXPECT_FALSE(info.SearchFirst((folder_ / "*.none").string()));
    EXPECT_FALSE(info.SearchFirst((folder_ / "missing" / "*").string()));
}

TEST_F(FileInfoTest, ExecutableTypesAndVersionsOfCraftedFiles) {
    exe_samples::Version v;
    // Flags 2 is the pre-release flag and type 2 the DLL type of the fixed version record. With
    // the default OS 0x40004 they read as "PreRel NT-Win32 DLL".
    v.flags = 2;
    v.type = 2;
    const fs::path pe = Write("tool.dll", exe_samples::Pe(2, 4, 0, v));
    CKORFileInfo info(true);
    ASSERT_TRUE(info.Create(pe.string()));
    std::int32_t magic = 0;
    double version = 0;
    EXPECT_EQ(info.ExeType(magic, version), "Windows 95 Application");
    // 0x4550 is the bytes "PE" read as a little-endian 16-bit word: 'P' (0x50) is the low byte,
    // 'E' (0x45) the high one.
    EXPECT_EQ(magic, 0x4550);
    EXPECT_DOUBLE_EQ(version, 4.0);
    // The default Version's file {4, 1, 0, 27} and product {4, 1, 0, 0} come back as dotted text.
    EXPECT_EQ(info.FileVersionStr(), "4.1.0.27");
    EXPECT_EQ(info.ProdVersionStr(), "4.1.0.0");
    EXPECT_EQ(info.FileVersions(), (std::array<std::uint16_t, 4>{4, 1, 0, 27}));
    EXPECT_EQ(info.VersionDescription(), "PreRel NT-Win32 DLL");

    // Binding to another file reads that file's facts.
    ASSERT_TRUE(info.Create(Write("old.exe", exe_samples::Ne(3, 0)).string()));
    // An NE file asking for Windows 3.0 and carrying no resource. Rebinding drops the PE's
    // versions.
    EXPECT_EQ(info.ExeType(), "Windows 3.x Application");
    EXPECT_EQ(info.FileVersionStr(), "");

    // A crafted library whose name carries no version gives its SONAME's.
    ASSERT_TRUE(info.Create(Write("libdemo.so", exe_samples::Elf(3, "libdemo.so.3.2")).string()));
    // Elf() builds a 64-bit file by default. "libdemo.so" has no version after ".so", so the
    // SONAME "libdemo.so.3.2" supplies it, and the missing fields are zero.
    EXPECT_EQ(info.ExeType(), "Linux 64-bit Shared Library");
    EXPECT_EQ(info.FileVersionStr(), "3.2");
    EXPECT_EQ(info.FileVersions(), (std::array<std::uint16_t, 4>{3, 2, 0, 0}));
    // The real file's name wins over the link's and the SONAME's.
    Write("libdemo.so.3.2.7", exe_samples::Elf(3, "libdemo.so.3"));
    fs::create_symlink("libdemo.so.3.2.7", folder_ / "libdemo.so.3");
    ASSERT_TRUE(info.Create((folder_ / "libdemo.so.3").string()));
    // The version comes from the real file's name "libdemo.so.3.2.7", not from the "3" of the
    // link's name or the SONAME. Name stays the link's.
    EXPECT_EQ(info.FileVersionStr(), "3.2.7");
    EXPECT_EQ(info.Name(), "libdemo.so.3");
}

// Needs KEELWISE_BUILD_DIR to point at the build tree. /proc/self/exe is this test program.
TEST_F(FileInfoTest, ElfFilesOfTheBuildAndOfAnInstalledPackage) {
    const fs::path build = std::getenv("KEELWISE_BUILD_DIR");
    CKORFileInfo info;
    ASSERT_TRUE(info.Create((build / "lib" / "libkw_system.so").string()));
    EXPECT_EQ(info.ExeType(), "Linux 64-bit Shared Library");
    EXPECT_EQ(info.TypeName(), "shared library");
    ASSERT_TRUE(info.Create("/proc/self/exe"));
    EXPECT_EQ(info.ExeType(), "Linux 64-bit Executable");

    // A program whose name carries no version: the version of the package that installed it.
    if (!fs::exists("/var/lib/dpkg/status")) GTEST_SKIP() << "no package database here";
    const std::string shell = fs::exists("/usr/bin/dash") ? "/usr/bin/dash" : "/bin/dash";
    // The expected value comes from PackageDatabase with no folder given. This checks that
    // CKORFileInfo answers with the package's version when the name carries none.
    const std::string expected = PackageDatabase().VersionOf(shell);
    ASSERT_FALSE(expected.empty()) << "the package database does not know " << shell;
    ASSERT_TRUE(info.Create(shell));
    EXPECT_EQ(info.FileVersionStr(), expected);
    // The package version must also be split into numbers, with at least one of the first two
    // nonzero.
    EXPECT_NE(info.FileVersions()[0] + info.FileVersions()[1], 0);
}

// A crafted status file holds four cases. An installed multi-arch library whose version has an
// epoch, and whose description line " Version: 9.9" must not replace that version. A removed
// package with only its config files left. A tool that is held but installed.
TEST_F(FileInfoTest, PackageDatabaseReadDirectly) {
    Write("dpkg/status",
          "Package: libdemo1\n"
          "Status: install ok installed\n"
          "Architecture: amd64\n"
          "Multi-Arch: same\n"
          "Version: 1:3.2-4+deb12u1\n"
          "Description: a demo\n"
          " with a long description\n"
          " Version: 9.9\n"
          "\n"
          "Package: gone\n"
          "Status: deinstall ok config-files\n"
          "Version: 1.0\n"
          "\n"
          "Package: tool\n"
          "Status: hold ok installed\n"
          "Architecture: all\n"
          "Version: 2.0\n");
    // A "Multi-Arch: same" package's list file carries the architecture, and OwnerOf answers with
    // that qualified name.
    Write("dpkg/info/libdemo1:amd64.list",
          "/.\n/usr\n/usr/lib\n/usr/lib/x86_64-linux-gnu/libdemo.so.1\n");
    Write("dpkg/info/gone.list", "/etc/gone.conf\n");
    Write("dpkg/info/tool.list", "/bin/tool\n");
    Write("dpkg/info/tool.md5sums", "0123 /bin/other\n");

    PackageDatabase db((folder_ / "dpkg").string());
    EXPECT_EQ(db.OwnerOf("/usr/lib/x86_64-linux-gnu/libdemo.so.1"), "libdemo1:amd64");
    EXPECT_EQ(db.VersionOf("/usr/lib/x86_64-linux-gnu/libdemo.so.1"), "1:3.2-4+deb12u1");
    // Merged /usr: the list's name and the other one.
    EXPECT_EQ(db.VersionOf("/lib/x86_64-linux-gnu/libdemo.so.1"), "1:3.2-4+deb12u1");
    // Found through merged /usr in the other direction: the list names "/bin/tool".
    EXPECT_EQ(db.VersionOf("/usr/bin/tool"), "2.0");
    // Not installed, not listed, or only in another file of the database.
    EXPECT_EQ(db.VersionOf("/etc/gone.conf"), "");
    // Only list files count, so the md5sums entry naming "/bin/other" is ignored. "gone" is listed
    // but not installed.
    EXPECT_EQ(db.VersionOf("/bin/other"), "");
    EXPECT_EQ(db.VersionOf(""), "");

    PackageDatabase none((folder_ / "no-dpkg").string());
    EXPECT_EQ(none.VersionOf("/usr/lib/x86_64-linux-gnu/libdemo.so.1"), "");

    // A link that one package ships and the file it leads to, which another one ships: the
    // owner of the real file answers.
    const fs::path real = Write("lib/libdemo.so.1.2", "x");
    // A relative link lib/libdemo.so leads to libdemo.so.1.2 in the same folder.
    fs::create_symlink("libdemo.so.1.2", folder_ / "lib" / "libdemo.so");
    Write("links/status",
          "Package: libdemo-dev\nStatus: install ok installed\nVersion: 7.0\n\n"
          "Package: libdemo1\nStatus: install ok installed\nArchitecture: amd64\n"
          "Version: 1.2-3\n");
    Write("links/info/libdemo-dev.list", (folder_ / "lib" / "libdemo.so").string() + "\n");
    Write("links/info/libdemo1:amd64.list", real.string() + "\n");
    PackageDatabase links((folder_ / "links").string());
    // libdemo-dev lists the link itself, yet the owner of the target answers, and its version is
    // 1.2-3 rather than 7.0.
    EXPECT_EQ(links.OwnerOf((folder_ / "lib" / "libdemo.so").string()), "libdemo1:amd64");
    EXPECT_EQ(links.VersionOf((folder_ / "lib" / "libdemo.so").string()), "1.2-3");
    // PackageName drops the ":architecture" part and leaves a plain name as it is.
    EXPECT_EQ(PackageName("libdemo1:amd64"), "libdemo1");
    EXPECT_EQ(PackageName("tool"), "tool");

    const auto versions = ParseDpkgStatus("Package: a\nStatus: install ok installed\nVersion: 1\n");
    EXPECT_EQ(versions.at("a"), "1");
    // Text with no Package field gives an empty map, even with an indented Version line.
    EXPECT_TRUE(ParseDpkgStatus("garbage\n\n:\n Version: 3\n").empty());
}

// The loaded copy of a system library whose file name starts with `prefix`.
std::string LoadedLibrary(const std::string& prefix) {
    // Takes the first loaded library whose file name starts with prefix, so "libQt6Core.so" also
    // matches a name with a version after it. Returns an empty string when none is loaded.
    for (const std::string& path : LoadedLibraries()) {
        if (fs::path(path).filename().string().starts_with(prefix)) return path;
    }
    return {};
}

// The record comes first. A readable build record gives the version and revision. A damaged record
// gives no version at all, not even the name's. Without a record, the name's "2.5" beats the
// SONAME's "2". A PIE program with neither gets none.
TEST_F(FileInfoTest, VersionsComeFromTheRecordThenThePackageThenTheName) {
    // The description is the version NUL-padded to 32 bytes plus the revision padded to 64, so 96
    // bytes. The name "Keelwise" and its NUL take 9 bytes, so the description starts at up(12 + 9)
    // = 24, and the note is up(24 + 96) = 120 bytes.
    const std::string record = exe_samples::BuildRecordNote("4.1.0", "2932c6d");
    exe_samples::Bytes damaged;
    damaged.data = exe_samples::Elf(3, "libdamaged.so.2", false, true, record);
    // The record's description size one short: the file is ours, its version unknown.
    damaged.Put32(exe_samples::ElfNotesOffset(damaged.data) + 4, 95);
    const struct {
        const char* name;
        std::string bytes;
        const char* version;
        CKORFileInfo::VersionSource origin;
        const char* revision;
    } cases[] = {
        {"libours.so.2.5", exe_samples::Elf(3, "libours.so.2", false, true, record), "4.1.0",
         CKORFileInfo::VersionSource::BuildRecord, "2932c6d"},
        {"libdamaged.so.2.5", damaged.data, "", CKORFileInfo::VersionSource::None, ""},
        {"libplain.so.2.5", exe_samples::Elf(3, "libplain.so.2"), "2.5",
         CKORFileInfo::VersionSource::FileName, ""},
        {"plain-program", exe_samples::Elf(3, "", true), "", CKORFileInfo::VersionSource::None, ""},
    };
    // Each case gets a fresh object. No package owns the scratch files, so VersionPackage stays
    // empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKORFileInfo info;
        ASSERT_TRUE(info.Create(Write(c.name, c.bytes).string()));
        EXPECT_EQ(info.FileVersionStr(), c.version);
        EXPECT_EQ(info.ProdVersionStr(), c.version);
        EXPECT_EQ(info.VersionOrigin(), c.origin);
        EXPECT_EQ(info.BuildRevision(), c.revision);
        EXPECT_EQ(info.VersionPackage(), "");
        // Only the first 13 characters are compared, so the libraries and the program all pass;
        // the full type is printed on failure.
        EXPECT_EQ(info.ExeType().substr(0, 13), "Linux 64-bit ") << info.ExeType();
    }
    CKORFileInfo info;
    ASSERT_TRUE(info.Create((folder_ / "libours.so.2.5").string()));
    // The record's "4.1.0" fills three fields, and the fourth is zero.
    EXPECT_EQ(info.FileVersions(), (std::array<std::uint16_t, 4>{4, 1, 0, 0}));
}

// Needs the dpkg database and a Qt loaded by this program. libsqlite3.so.0 is expected in Qt's
// folder.
TEST_F(FileInfoTest, SystemLibrariesShowTheVersionOfTheirPackage) {
    if (!fs::exists("/var/lib/dpkg/status")) GTEST_SKIP() << "no package database here";
    const std::string qt = LoadedLibrary("libQt6Core.so");
    ASSERT_FALSE(qt.empty()) << "this test program loads Qt";
    // libsqlite3 from the same folder of the system's libraries.
    const std::string sqlite = fs::path(qt).parent_path() / "libsqlite3.so.0";
    ASSERT_TRUE(fs::exists(sqlite)) << sqlite;
    std::vector<std::string> paths = {qt, sqlite};
    // The same files under the other name of the merged /usr, when the system has one.
    for (const std::string& path : {qt, sqlite}) {
        // "/usr/lib/x" loses its first four characters and becomes "/lib/x"; any other path gets
        // "/usr" in front.
        const std::string other = path.starts_with("/usr/") ? path.substr(4) : "/usr" + path;
        if (fs::exists(other)) paths.push_back(other);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // dpkg-query gives the expected package and version for each name, merged or not.
        const testing::PackageAnswer expected = testing::DpkgQueryOwner(path);
        ASSERT_FALSE(expected.version.empty()) << "dpkg-query knows no owner";
        CKORFileInfo info;
        ASSERT_TRUE(info.Create(path));
        EXPECT_EQ(info.FileVersionStr(), expected.version);
        EXPECT_EQ(info.VersionPackage(), expected.package);
        EXPECT_EQ(info.VersionOrigin(), CKORFileInfo::VersionSource::Package);
        // Not the suffix of the file's name, which is no version of the library.
        EXPECT_NE(info.FileVersionStr(), VersionOfLibraryName(fs::canonical(path).string()));
    }
}

// The same bytes, but outside every package: the version falls back to the suffix of the file's
// name.
TEST_F(FileInfoTest, ALibraryOutsideEveryPackageFallsBackToItsSuffix) {
    const std::string qt = LoadedLibrary("libQt6Core.so");
    ASSERT_FALSE(qt.empty());
    // The very bytes of a packaged library, in a folder no package owns.
    const fs::path real = fs::canonical(fs::path(qt).parent_path() / "libsqlite3.so.0");
    const fs::path copy = folder_ / real.filename();
    fs::copy_file(real, copy);
    // The text after the first ".so.": for example, "libx.so.1.2.3" gives "1.2.3".
    const std::string suffix =
        real.filename().string().substr(real.filename().string().find(".so.") + 4);
    ASSERT_FALSE(suffix.empty());
    CKORFileInfo info;
    ASSERT_TRUE(info.Create(copy.string()));
    EXPECT_EQ(info.FileVersionStr(), suffix);
    EXPECT_EQ(info.VersionOrigin(), CKORFileInfo::VersionSource::FileName);
    EXPECT_EQ(info.VersionPackage(), "");
}

// A library and a program of the build must both carry the record that this test program's own
// build note holds.
TEST_F(FileInfoTest, TheBuildsFilesCarryTheProductsRecord) {
    const auto own = kw::BuildVersionText(keelwise_build_note);
    ASSERT_FALSE(own.empty());
    const fs::path build = std::getenv("KEELWISE_BUILD_DIR");
    for (const fs::path& file :
         {build / "lib" / "libVantrel3.so", build / "bin" / "keelwise-reg"}) {
        SCOPED_TRACE(file.string());
        CKORFileInfo info;
        ASSERT_TRUE(info.Create(file.string()));
        EXPECT_EQ(info.VersionOrigin(), CKORFileInfo::VersionSource::BuildRecord);
        // The version and revision read from each file must rebuild the text of this program's
        // note.
        EXPECT_EQ(kw::BuildVersionText({info.FileVersionStr(), info.BuildRevision()}), own);
        EXPECT_EQ(RuntimeVersionText(info), own);
    }
}

// Skipped when no icon theme is installed. Icons are named by the type's icon key and come from
// the current theme at the small and large sizes.
TEST_F(FileInfoTest, IconsOfTheTypeFromTheDesktopsTheme) {
    if (kw::IconThemeName().empty()) GTEST_SKIP() << "no icon theme installed";
    const fs::path library = Write("libdemo.so.1", exe_samples::Elf(3, "libdemo.so.1"));
    const fs::path text = Write("notes.txt", "some words");
    fs::create_directories(folder_ / "sub");
    CKORFileInfo info;
    ASSERT_TRUE(info.Create(library.string()));
    EXPECT_EQ(info.IconKey(), "application-x-sharedlib");
    const kw::IconImage small = info.SmallIcon();
    const kw::IconImage large = info.LargeIcon();
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(small.name(), "application-x-sharedlib");
    EXPECT_EQ(small.theme(), kw::IconThemeName());
    EXPECT_EQ(small.size(), kw::IconPixels(kw::IconSize::Small));
    EXPECT_EQ(large.size(), kw::IconPixels(kw::IconSize::Large));
    EXPECT_LT(small.size(), large.size());
    EXPECT_EQ(info.Icon().size(), large.size());
    EXPECT_GE(info.ShellIcon().size(), large.size());
    // A file's open icon is its icon.
    EXPECT_EQ(info.SmallIconOpen().name(), small.name());
    EXPECT_EQ(info.LargeIconOpen().size(), large.size());

    // A type the theme has no icon of its own for: the generic icon of its kind.
    ASSERT_TRUE(info.Create(text.string()));
    EXPECT_FALSE(info.SmallIcon().isNull());
    // A text type the theme lacks takes the generic text icon.
    EXPECT_EQ(info.SmallIcon().name(), "text-x-generic");

    // A folder, closed and open.
    ASSERT_TRUE(info.Create((folder_ / "sub").string()));
    EXPECT_EQ(info.SmallIcon().name(), "folder");
    EXPECT_EQ(info.SmallIconOpen().name(), "folder-open");
    EXPECT_EQ(info.LargeIconOpen().name(), "folder-open");

    // Nothing for an unbound object.
    EXPECT_FALSE(info.Create((folder_ / "gone").string()));
    // After a failed Create every icon is null, and ShellIcon has size 0.
    EXPECT_TRUE(info.SmallIcon().isNull());
    EXPECT_TRUE(info.LargeIconOpen().isNull());
    EXPECT_EQ(info.ShellIcon().size(), 0);
}

// CreateFile binds a file only if it opens. A link to a regular file works and still shows
// ReparsePoint. A folder, a pipe, a missing path and "" all fail and unbind.
TEST_F(FileInfoTest, CreateFileBindsOnlyAFileThatOpens) {
    const fs::path file = Write("data.bin", std::string(700, 'd'));
    fs::create_symlink(file, folder_ / "link");
    fs::create_directories(folder_ / "dir");
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);

    CKORFileInfo info;
    ASSERT_TRUE(info.CreateFile(file.string()));
    EXPECT_EQ(info.Name(), "data.bin");
    EXPECT_EQ(info.Length(), 700);
    ASSERT_TRUE(info.CreateFile((folder_ / "link").string()));
    // The length is the target's 700 bytes, read through the link.
    EXPECT_EQ(info.Length(), 700);
    EXPECT_NE(info.Attributes() & fileattr::ReparsePoint, 0);
    // A folder, a pipe (never opened: that would wait for a writer) and nothing at all.
    for (const fs::path& other : {folder_ / "dir", folder_ / "pipe", folder_ / "none"}) {
        SCOPED_TRACE(other.string());
        EXPECT_FALSE(info.CreateFile(other.string()));
        EXPECT_FALSE(info.Bound());
        EXPECT_EQ(info.Name(), "");
    }
    EXPECT_FALSE(info.CreateFile(""));
    // A file this user may not read (root reads everything).
    if (::geteuid() != 0) {
        // With every permission removed, CreateFile cannot open the file, yet Create still binds
        // it. Root is skipped because it can open the file anyway.
        fs::permissions(file, fs::perms::none);
        EXPECT_FALSE(info.CreateFile(file.string()));
        EXPECT_TRUE(info.Create(file.string()));
    }
}

// FileTimeOf turns seconds and nanoseconds since 1970 into 100-nanosecond ticks since 1601. The
// epoch alone is 116444736000000000 ticks.
TEST(FileTimeTest, UnixTimesBecomeFileTimes) {
    EXPECT_EQ(FileTimeOf(0, 0), 116444736000000000);
    // One second adds 10000000 ticks and 999 nanoseconds add 9; the remainder below 100 ns is
    // dropped.
    EXPECT_EQ(FileTimeOf(1, 999), 116444736010000009);
}

}  // namespace
}  // namespace kor
