// What a test that runs code as another user gives that user: files of the build placed in a
// folder of the test's own that everyone may read, as an installation places them. Such a test
// never runs anything straight from the build tree, whose parent folders another user may not be
// allowed to enter (a checkout in root's home, mode 0700).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/shell_text.h"

namespace kwtest {

// Read and (for programs and libraries) run by everyone; written by the owner alone.
inline constexpr std::filesystem::perms kReadableByEveryone =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
    std::filesystem::perms::others_exec;

// Copies `file` into `folder` (made when missing), both readable by everyone, and returns the
// copy's path.
inline std::filesystem::path CopyForEveryone(const std::filesystem::path& file,
                                             const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, kReadableByEveryone);
    const std::filesystem::path copy = folder / file.filename();
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, kReadableByEveryone);
    return copy;
}

// Installs the build (KEELWISE_BUILD_DIR) into `prefix` with "cmake --install" (`cmake` names the
// build's own cmake), as an administrator installs it, and opens every folder of the tree to
// everyone. The installed tree
// finds its libraries, component and catalogue relative to its programs, so it runs wherever it
// is put. Fails the test with cmake's output when the installation fails.
inline void InstallBuild(const std::string& cmake, const std::filesystem::path& prefix) {
    const char* build = std::getenv("KEELWISE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::filesystem::path log = prefix.parent_path() / "install.log";
    const std::string command = ShellQuote(cmake) + " --install " + ShellQuote(build) +
                                " --prefix " + ShellQuote(prefix.string()) + " >" +
                                ShellQuote(log.string()) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFileText(log);
    std::filesystem::permissions(prefix, kReadableByEveryone);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
        if (entry.is_directory()) std::filesystem::permissions(entry.path(), kReadableByEveryone);
    }
}

}  // namespace kwtest
