/*
 * Routes file-system operations through a FileSystemCalls object whose base methods forward
 * straight to the POSIX calls. FileCalls returns a replacement installed for tests when there is
 * one, and otherwise a function-local static default. The replacement pointer is atomic, but this
 * file does not own the object it points to.
 */
#include "platform/system/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace kw {
namespace {

FileSystemCalls& SystemCalls() {
    static FileSystemCalls calls;
    return calls;
}

std::atomic<FileSystemCalls*> gReplacement{nullptr};

}  // namespace

int FileSystemCalls::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int FileSystemCalls::MakeTemporary(char* nameTemplate, int flags) {
    return ::mkostemp(nameTemplate, flags);
}

ssize_t FileSystemCalls::Write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

int FileSystemCalls::Fsync(int fd) {
    return ::fsync(fd);
}

int FileSystemCalls::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int FileSystemCalls::Unlink(const char* path) {
    return ::unlink(path);
}

FileSystemCalls& FileCalls() {
    FileSystemCalls* replacement = gReplacement.load();
    // The pointer is read on every call, so taking the replacement back with nullptr takes effect
    // at once.
    return replacement ? *replacement : SystemCalls();
}

void SetFileCallsForTesting(FileSystemCalls* calls) {
    gReplacement.store(calls);
}

}  // namespace kw
