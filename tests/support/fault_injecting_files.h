// A fault-injecting replacement of the file-system calls (kw::FileSystemCalls): it counts the
// calls and makes the Nth one fail with a chosen errno, once or from then on, as LevelDB's
// fault-injection environment and SQLite's test VFS do. Installed for the life of the object.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "platform/system/file_calls.h"

namespace kwtest {

class FaultInjectingFiles : public kw::FileSystemCalls {
  public:
    enum class Mode { Once, FromThenOn };

    FaultInjectingFiles() { kw::SetFileCallsForTesting(this); }
    ~FaultInjectingFiles() override { kw::SetFileCallsForTesting(nullptr); }
    FaultInjectingFiles(const FaultInjectingFiles&) = delete;
    FaultInjectingFiles& operator=(const FaultInjectingFiles&) = delete;

    // Fails call number `n` (1-based, counted from now) with `error`; 0 fails nothing.
    void FailCall(int n, Mode mode, int error = EIO) {
        calls_ = 0;
        failAt_ = n;
        mode_ = mode;
        error_ = error;
        names_.clear();
        renamedTo_.clear();
    }
    int calls() const { return calls_; }
    // The kind of every call counted ("open", "write", ...), in order.
    const std::vector<std::string>& names() const { return names_; }
    // The files that renames (successful or not) put in place, in order.
    const std::vector<std::string>& renamedTo() const { return renamedTo_; }
    // How many renames put the file in place.
    int RenamesTo(const std::string& path) const {
        int n = 0;
        for (const auto& p : renamedTo_) n += p == path ? 1 : 0;
        return n;
    }

    int Open(const char* path, int flags, mode_t mode) override {
        return Fails("open") ? -1 : FileSystemCalls::Open(path, flags, mode);
    }
    int MakeTemporary(char* nameTemplate, int flags) override {
        return Fails("mkostemp") ? -1 : FileSystemCalls::MakeTemporary(nameTemplate, flags);
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        return Fails("write") ? -1 : FileSystemCalls::Write(fd, data, size);
    }
    int Fsync(int fd) override { return Fails("fsync") ? -1 : FileSystemCalls::Fsync(fd); }
    int Rename(const char* from, const char* to) override {
        renamedTo_.emplace_back(to);
        return Fails("rename") ? -1 : FileSystemCalls::Rename(from, to);
    }
    int Unlink(const char* path) override {
        return Fails("unlink") ? -1 : FileSystemCalls::Unlink(path);
    }

  private:
    bool Fails(const char* name) {
        ++calls_;
        names_.emplace_back(name);
        const bool fail =
            failAt_ > 0 && (mode_ == Mode::Once ? calls_ == failAt_ : calls_ >= failAt_);
        if (fail) errno = error_;
        return fail;
    }

    int calls_ = 0;
    int failAt_ = 0;
    Mode mode_ = Mode::Once;
    int error_ = EIO;
    std::vector<std::string> names_;
    std::vector<std::string> renamedTo_;
};

}  // namespace kwtest
