/*
 * Path and descriptor helpers built on POSIX and the dynamic loader: stat-based file and folder
 * tests, the program's path from /proc/self/exe, a loaded module's path from dladdr, and loops
 * that read or write a descriptor in full. Writes go through FileCalls so tests can inject
 * failures, while reads call read directly.
 */
#include "platform/system/files.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/system/file_calls.h"

namespace kw {
namespace {

bool StatFollowing(std::string_view path, struct stat& info) {
    if (path.empty()) return false;
    const std::string text(path);  // stat needs a NUL-terminated path
    // A path with an embedded NUL would be cut short at c_str(), so it is rejected.
    if (text.find('\0') != std::string::npos) return false;
    return ::stat(text.c_str(), &info) == 0;
}

}  // namespace

bool IsFile(std::string_view path) {
    struct stat info {};
    return StatFollowing(path, info) && S_ISREG(info.st_mode);
}

bool IsFolder(std::string_view path) {
    struct stat info {};
    return StatFollowing(path, info) && S_ISDIR(info.st_mode);
}

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink adds no NUL and truncates silently, so only a result shorter than the buffer is
        // known to be complete.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        // The buffer doubles from PATH_MAX and the loop gives up once it reaches 65536 bytes.
        if (buffer.size() >= (1u << 16)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string FolderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // "/bin" gives "/", while a name without any slash gives an empty text.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string ExecutableFolder() {
    return FolderOf(ExecutablePath());
}

std::string ExecutableName() {
    const std::string path = ExecutablePath();
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
    std::string name = path.substr(path.rfind('/') + 1);
    // "tool.bin" becomes "tool"; requiring dot > 0 keeps names like ".hidden" whole.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string LibraryPath(const void* address) {
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0) return {};
    // The loader names the main program with an empty text.
    if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') return ExecutablePath();
    // The loader reports the name it was given; resolve it so a relative name still names the file.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(info.dli_fname, nullptr),
                                                         &std::free);
    if (resolved) return resolved.get();
    return info.dli_fname;
}

std::string LibraryFolder(const void* address) {
    return FolderOf(LibraryPath(address));
}

bool ReadAllFd(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A read of 0 bytes is end of file, and out then holds everything read.
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool WriteAllFd(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = FileCalls().Write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A partial write drops only the bytes already written, and the loop writes the rest.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace kw
