// File-system facts the product asks for: whether a path is a file or a folder, and where the
// running program and a loaded shared library live.
//
// Promises:
//  - IsFile / IsFolder follow symbolic links; a dangling link, a missing path or an empty path is
//    neither. Neither raises.
//  - ExecutablePath() is the resolved path of the running program (/proc/self/exe);
//    ExecutableFolder() its folder without a trailing "/"; ExecutableName() its file name without
//    folder and without extension ("keelwise-options"). All empty when the system cannot tell.
//  - LibraryPath(address) is the path of the shared object (or program) whose code or data holds
//    the address (dladdr), made absolute; LibraryFolder(address) its folder. Empty when no loaded
//    object holds the address.
#pragma once

#include <string>
#include <string_view>

namespace kw {

bool IsFile(std::string_view path);
bool IsFolder(std::string_view path);

std::string ExecutablePath();
std::string ExecutableFolder();
std::string ExecutableName();

std::string LibraryPath(const void* address);
std::string LibraryFolder(const void* address);

// The folder part of a path: everything before the last "/" ("/" itself for a file at the root,
// empty for a bare name).
std::string FolderOf(std::string_view path);

// Reads everything from an open descriptor up to its end into `out` / writes all of `data`
// (through FileCalls()), retrying interrupted calls. False on any other error, with errno telling
// which.
bool ReadAllFd(int fd, std::string& out);
bool WriteAllFd(int fd, std::string_view data);

}  // namespace kw
