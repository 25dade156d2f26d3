/*
 * Starts a program with posix_spawn and wraps its pid in a move-only handle that remembers its
 * exit status once the child has been reaped. Collect is the one place a handle calls waitpid.
 * IsRunning, ExitCode, Wait and Kill all go through it, and once exitCode_ is set the pid is never
 * waited on again. When a handle is dropped while its child still runs, the pid goes on a
 * process-wide list guarded by a mutex, and each Start reaps that list without blocking. Wait with
 * a timeout sleeps in poll on a process descriptor where the kernel gives one, and otherwise in
 * growing sleeps.
 */
#include "platform/system/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

// Handed to posix_spawn, so the child inherits this process's environment.
extern char** environ;

namespace kw {
namespace {

// Children whose handles were dropped while they ran; collected whenever a process is started or a
// handle goes away, so none stays a zombie for long.
std::mutex& DetachedMutex() {
    static std::mutex m;
    return m;
}
std::vector<pid_t>& Detached() {
    static std::vector<pid_t> pids;
    return pids;
}

// A pid leaves the list when waitpid reaps it, or when ECHILD says it can no longer be waited on.
// Children still running stay listed for the next sweep.
void CollectDetached() {
    std::lock_guard lock(DetachedMutex());
    auto& pids = Detached();
    std::erase_if(pids, [](pid_t pid) {
        int status = 0;
        const pid_t rc = ::waitpid(pid, &status, WNOHANG);
        return rc == pid || (rc < 0 && errno == ECHILD);
    });
}

// Exiting with 3 gives 3, and a child killed by SIGKILL (9) gives 137. Any other status gives 0.
std::int32_t ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

// Gives -1 when the syscall is not known at build time or fails. Callers then fall back to timed
// sleeps.
int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) return static_cast<int>(fd);
#else
    (void)pid;
#endif
    return -1;
}

class SpawnSettings {
  public:
    // If the init fails, get() yields nullptr and posix_spawn uses default attributes.
    SpawnSettings() {
        ok_ = ::posix_spawnattr_init(&attr_) == 0;
        if (!ok_) return;
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // Signals that the parent ignores would stay ignored across exec, so these are reset to
        // default in the child.
        for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2}) {
            sigaddset(&defaults, sig);
        }
        ::posix_spawnattr_setsigmask(&attr_, &none);
        ::posix_spawnattr_setsigdefault(&attr_, &defaults);
        ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        if (ok_) ::posix_spawnattr_destroy(&attr_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    const posix_spawnattr_t* get() const { return ok_ ? &attr_ : nullptr; }

  private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

}  // namespace

Process::Process(pid_t pid) : pid_(pid), pidfd_(OpenProcessDescriptor(pid)) {}

std::optional<Process> Process::Start(const std::string& path,
                                      const std::vector<std::string>& arguments,
                                      std::error_code& error) {
    // Leftover children are reaped before another is added.
    CollectDetached();
    error.clear();
    if (path.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    // A NUL would silently cut a text short: refuse instead of running something else.
    if (HasNul(path) || std::any_of(arguments.begin(), arguments.end(), HasNul)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    // The pointers borrow the caller's strings, which only need to live through the posix_spawn
    // call. The const_cast matches posix_spawn's char* const[] parameter.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSettings settings;
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, so rc becomes the error_code
    // directly.
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, settings.get(), argv.data(), environ);
    if (rc != 0) {
        error = std::error_code(rc, std::generic_category());
        return std::nullopt;
    }
    return Process(pid);
}

Process Process::Start(const std::string& path, const std::vector<std::string>& arguments) {
    std::error_code error;
    std::optional<Process> process = Start(path, arguments, error);
    if (!process) throw std::system_error(error, "cannot start " + path);
    return std::move(*process);
}

// The moved-from handle is left with pid -1, so its own Release does nothing.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The current child is released (collected or detached) before the other handle's child is
        // taken over.
        Release();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        exitCode_ = std::exchange(other.exitCode_, std::nullopt);
    }
    return *this;
}

Process::~Process() {
    Release();
}

void Process::Release() {
    // Collect(false) runs first, so a child that has already ended is reaped here. Only a child
    // that still runs goes on the detached list, which keeps destruction from blocking.
    if (pid_ > 0 && !exitCode_ && !Collect(false)) {
        std::lock_guard lock(DetachedMutex());
        Detached().push_back(pid_);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    pid_ = -1;
    pidfd_ = -1;
    exitCode_.reset();
}

void Process::Detach() {
    Release();
}

// Returns true once the exit code is known. rc == 0 happens only with WNOHANG and means the child
// still runs. EINTR retries the wait.
bool Process::Collect(bool block) {
    if (exitCode_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    for (;;) {
        const pid_t rc = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (rc == pid_) {
            exitCode_ = ExitCodeOf(status);
            return true;
        }
        if (rc == 0) return false;
        if (errno == EINTR) continue;
        // Someone else collected the child (ECHILD): it has ended, its status is lost.
        exitCode_ = 0;
        return true;
    }
}

bool Process::IsRunning() {
    return pid_ > 0 && !Collect(false);
}

std::int32_t Process::ExitCode() {
    if (pid_ <= 0) return 0;
    // Collect's true result guarantees that exitCode_ is set before it is dereferenced.
    return Collect(false) ? *exitCode_ : kStillActive;
}

bool Process::Wait(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // A handle without a child counts as ended, so it returns true.
    if (Collect(false)) return true;
    if (pid_ <= 0) return true;
    const auto deadline = Clock::now() + timeout;
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) return Collect(false);
        if (pidfd_ >= 0) {
            pollfd watch{pidfd_, POLLIN, 0};
            // The +1 stops poll from waking a millisecond early after duration_cast truncation:
            // 1500 ms left becomes 1501. The cap keeps the value within int.
            const int wait = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
            const int rc = ::poll(&watch, 1, wait);
            // The descriptor becomes readable when the child ends. EINTR just loops again with the
            // time recomputed.
            if (rc < 0 && errno != EINTR) {
                ::close(pidfd_);
                pidfd_ = -1;  // fall back to polling below from now on
            }
        } else {
            // Sleeps of 1, 2, 4, 8, 16 and 32 ms, then 50 ms each, never past the deadline.
            std::this_thread::sleep_for(std::min(step, left));
            step = std::min(step * 2, std::chrono::milliseconds(50));
        }
        if (Collect(false)) return true;
    }
}

void Process::Wait() {
    Collect(true);
}

bool Process::Kill() {
    // Returns false for a moved-from handle and for a child that has already ended.
    if (pid_ <= 0 || Collect(false)) return false;
    if (::kill(pid_, SIGKILL) != 0) {
        // kill failed. If the child ended meanwhile, its status is recorded here.
        Collect(false);
        return false;
    }
    // A blocking wait, so ExitCode is ready at once: 137 unless the child exited first.
    Collect(true);
    return true;
}

}  // namespace kw
