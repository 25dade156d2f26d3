// Scratch folders for registry tests: a fresh folder per test, used as KEELWISE_REGISTRY_DIR so
// that both hives live there, removed at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kwtest {

class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kwreg-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Points the process's registry at a scratch folder for the life of the object.
class ScratchRegistry : public TempDir {
  public:
    ScratchRegistry() {
        if (const char* old = std::getenv("KEELWISE_REGISTRY_DIR")) old_ = old;
        ::setenv("KEELWISE_REGISTRY_DIR", path().c_str(), 1);
    }
    ~ScratchRegistry() {
        if (old_) {
            ::setenv("KEELWISE_REGISTRY_DIR", old_->c_str(), 1);
        } else {
            ::unsetenv("KEELWISE_REGISTRY_DIR");
        }
    }
    std::filesystem::path userHive() const { return path() / "user.reg"; }
    std::filesystem::path machineHive() const { return path() / "machine.reg"; }

  private:
    std::optional<std::string> old_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
    std::string out;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[65536];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

inline void WriteFile(const std::filesystem::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The temporary files a save left in a folder (none after any save, whole or failed).
inline std::vector<std::filesystem::path> TemporaryFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(e);
    return found;
}

// The user id the tests drop to when they run as root.
inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

// Runs f in a child process (as an unprivileged user when the tests run as root) and returns its
// exit status (200 when it did not exit normally).
inline int InChild(const std::function<int()>& f) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgid(kUnprivilegedGid) != 0 || ::setuid(kUnprivilegedUid) != 0)) {
            ::_exit(100);
        }
        ::_exit(f());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// Makes a folder the unprivileged user of InChild owns (when the tests run as root).
inline void GiveToUnprivilegedUser(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0) << folder;
    }
}

}  // namespace kwtest
