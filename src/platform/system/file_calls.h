// The file-system calls through which the registry store and the trace file reach their files:
// open (and making a temporary file), write, fsync, rename and unlink. They go through one
// replaceable object, so that tests can make any one of them fail (a full disk, an I/O error, a
// rename refused) and check that nothing is lost or left behind, as LevelDB's fault-injection
// environment and SQLite's test VFS do.
//
// Promises:
//  - FileCalls() is the process's object; by default the plain system calls, with their errno.
//  - A replacement set with SetFileCallsForTesting stays in force until it is taken back
//    (nullptr); it must outlive that time. Not for production code.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kw {

class FileSystemCalls {
  public:
    virtual ~FileSystemCalls() = default;
    virtual int Open(const char* path, int flags, mode_t mode);
    // mkostemp: the template's XXXXXX are replaced by the name made.
    virtual int MakeTemporary(char* nameTemplate, int flags);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual int Fsync(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
};

FileSystemCalls& FileCalls();
void SetFileCallsForTesting(FileSystemCalls* calls);

}  // namespace kw
