// Separate processes the product starts: its service program, scheduler and alert tool.
//
// Promises:
//  - Start() runs the program at `path` directly (posix_spawn, no shell, no search of PATH) with
//    the given arguments as they stand, so no argument can change which program runs or add a
//    command. argv[0] is the path. The child gets default handling for the usual signals, an empty
//    signal mask, and this process's environment and open descriptors.
//  - A failed start (missing file, not executable, a NUL inside a text) reports its errno as a
//    std::error_code (or std::system_error from the throwing form); nothing runs in that case.
//  - ExitCode() is kStillActive (259) while the process runs, then its exit status; a process ended
//    by a signal reports 128 + the signal number, as shells do. Exit statuses are 0-255 here, so
//    259 never means an ended process.
//  - Wait() never returns before the process ended or the time is over; Kill() ends it (SIGKILL)
//    and collects it, so ExitCode() answers at once afterwards.
//  - A Process handle owns its child: a handle dropped (or Detach()ed) while the child still runs
//    lets it run on; the child is collected later so it does not stay a zombie.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kw {

class Process {
  public:
    static constexpr std::int32_t kStillActive = 259;

    static std::optional<Process> Start(const std::string& path,
                                        const std::vector<std::string>& arguments,
                                        std::error_code& error);
    // Throws std::system_error when the program cannot be started.
    static Process Start(const std::string& path, const std::vector<std::string>& arguments);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t id() const { return pid_; }
    bool IsRunning();
    std::int32_t ExitCode();

    // True when the process has ended within the time (at once for a time of 0 or less).
    bool Wait(std::chrono::milliseconds timeout);
    void Wait();

    // Ends the process. False when it had already ended (its exit code then stands).
    bool Kill();

    // Gives up the handle; a running child runs on and is collected when it ends.
    void Detach();

  private:
    explicit Process(pid_t pid);
    // Collects the child if it has ended; with `block`, waits for it to end.
    bool Collect(bool block);
    void Release();

    pid_t pid_ = -1;
    int pidfd_ = -1;  // -1 where the kernel offers no process descriptor
    std::optional<std::int32_t> exitCode_;
};

}  // namespace kw
