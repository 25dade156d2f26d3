/*
 * Checks the login name, the host name, the file-kind queries, folder splitting and the executable
 * and library lookups of the kw platform layer against what the system itself reports. The name
 * tests compare with the output of `id -un` and with uname(). FilesTest builds a fresh scratch
 * folder for each test, holding a file, a folder and three symbolic links, one of them dangling,
 * and removes it afterwards. The executable and library tests compare the running test program's
 * own path with the answers for an address inside it and an address inside the maths library.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/files.h"
#include "platform/system/names.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns all it printed on standard output, gathered in 256-byte reads.
// If popen fails, the result is empty.
std::string CommandOutput(const char* command) {
    std::string text;
    if (FILE* pipe = ::popen(command, "r")) {
        char buffer[256];
        while (::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        ::pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

TEST(Names, LoginNameIsTheUserDatabaseName) {
    // `id -un` asks the same database through another program.
    EXPECT_EQ(kw::LoginName(), CommandOutput("id -un 2>/dev/null"));
}

TEST(Names, HostNameIsCutAtTheFirstDot) {
    utsname system{};
    ASSERT_EQ(::uname(&system), 0);
    // nodename may be a fully qualified name. substr up to find('.') keeps the first label, so
    // "a.b.c" becomes "a". With no dot, find returns npos and the whole name stays.
    std::string expected = system.nodename;
    expected = expected.substr(0, expected.find('.'));
    const std::string name = kw::HostName();
    EXPECT_EQ(name, expected);
    EXPECT_EQ(name.find('.'), std::string::npos);
}

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the process id and the test's name, so parallel test processes and
        // the tests of this fixture do not share a folder.
        root_ = fs::temp_directory_path() /
                ("kw_files_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes anything left by an earlier run with the same process id and test name before
        // the tree is built.
        fs::remove_all(root_);
        fs::create_directories(root_ / "folder");
        std::ofstream(root_ / "file.txt") << "x";
        // The links use absolute targets. "gone" is never created, so the third link dangles.
        fs::create_symlink(root_ / "file.txt", root_ / "link-to-file");
        fs::create_symlink(root_ / "folder", root_ / "link-to-folder");
        fs::create_symlink(root_ / "gone", root_ / "dangling");
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string At(const char* name) const { return (root_ / name).string(); }

    fs::path root_;
};

// Links count as the kind they point to, and a dangling link counts as neither kind. An empty path
// counts as neither, and so does a path with an embedded NUL byte, even though the part before the
// NUL names a real file.
TEST_F(FilesTest, FileAndFolderKinds) {
    struct {
        std::string path;
        bool file, folder;
    } const cases[] = {
        {At("file.txt"), true, false},
        {At("folder"), false, true},
        {At("folder") + "/", false, true},
        {At("link-to-file"), true, false},
        {At("link-to-folder"), false, true},
        {At("dangling"), false, false},
        {At("missing"), false, false},
        {"", false, false},
        {At("file.txt") + std::string(1, '\0') + "tail", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kw::IsFile(c.path), c.file);
        EXPECT_EQ(kw::IsFolder(c.path), c.folder);
    }
}

// FolderOf drops the last component. A name at the root keeps "/", and a bare name or an empty
// path gives "".
TEST(Files, FolderOf) {
    struct {
        const char* path;
        const char* folder;
    } const cases[] = {
        {"/opt/keelwise/bin/tool", "/opt/keelwise/bin"},
        {"/tool", "/"},
        {"tool", ""},
        {"a/b", "a"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kw::FolderOf(c.path), c.folder) << c.path;
}

TEST(Files, RunningExecutable) {
    const std::string path = kw::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(kw::IsFile(path));
    // Folder, a slash and the name must rebuild the full path, so the folder has no trailing
    // slash.
    EXPECT_EQ(kw::ExecutableFolder() + "/" + kw::ExecutableName(), path);  // no extension here
    EXPECT_EQ(kw::ExecutableName(), "test_system_facts");
    // Only when the build-folder variable is set must the executable sit in its bin folder.
    // canonical resolves links, so both sides compare as real paths.
    if (const char* build = std::getenv("KEELWISE_BUILD_DIR")) {
        EXPECT_EQ(fs::path(kw::ExecutableFolder()), fs::canonical(fs::path(build) / "bin"));
    }
}

// An empty function whose address lies in this program's own code.
void FunctionOfThisProgram() {}

TEST(Files, LibraryOfAnAddress) {
    // Code of the program itself lies in the program file.
    EXPECT_EQ(kw::LibraryPath(reinterpret_cast<const void*>(&FunctionOfThisProgram)),
              kw::ExecutablePath());
    // Code of the C library lies in its shared object.
    const std::string libm = kw::LibraryPath(reinterpret_cast<const void*>(&::cbrt));
    // The object holding cbrt must have an absolute path containing "libm", and its folder must
    // exist. A null address yields an empty path.
    EXPECT_NE(libm.find("libm"), std::string::npos) << libm;
    EXPECT_EQ(libm.front(), '/');
    EXPECT_TRUE(kw::IsFolder(kw::LibraryFolder(reinterpret_cast<const void*>(&::cbrt))));
    EXPECT_EQ(kw::LibraryPath(nullptr), "");
}

}  // namespace
