// The host program run in a process of its own, as users and scripts run it: without a display
// and without this process's registry and data places (so the run sees only what the test gives
// it), with a time limit so that a hang fails the test instead of stopping the suite. The
// program's path comes from KEELWISE_OPTIONS_PROGRAM, set by the test's build rules.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/shell_text.h"

namespace kwtest {

struct ProgramOutcome {
    int exitCode = -1;  // 124 when the time limit ended the run
    std::string out;
    std::string err;
};

// Runs `program` with `args` (passed as they stand) and `environment` (assignments, each after a
// space) added to the cleared display, registry and XDG variables, under `user` (empty for this
// process's user; a user name for runuser when the tests run as root). Standard error goes
// through a file in `scratch`.
inline ProgramOutcome RunProgram(const std::string& program, const std::filesystem::path& scratch,
                                 const std::string& environment, const std::string& args,
                                 int seconds = 300, const std::string& user = {}) {
    const std::filesystem::path errFile = scratch / "stderr.txt";
    std::string command = "timeout " + std::to_string(seconds);
    if (!user.empty() && ::geteuid() == 0) command += " runuser -u " + user + " --";
    command += " env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KEELWISE_REGISTRY_DIR";
    command += " -u KEELWISE_MACHINE_REGISTRY_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME";
    command += " -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR" + environment;
    command += " " + ShellQuote(program) + " " + args;
    command += " 2>" + ShellQuote(errFile.string());
    ProgramOutcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        outcome.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = ReadFileText(errFile);
    return outcome;
}

// The host program with a scratch registry folder, data folder and home folder, and a display
// only when `display` names a Qt platform.
inline ProgramOutcome RunHostProgram(const std::filesystem::path& registry,
                                     const std::filesystem::path& data,
                                     const std::filesystem::path& home, const std::string& args,
                                     const std::string& display = {}, int seconds = 300) {
    std::string environment = " KEELWISE_REGISTRY_DIR=" + ShellQuote(registry.string());
    environment += " XDG_DATA_HOME=" + ShellQuote(data.string());
    environment += " HOME=" + ShellQuote(home.string());
    if (!display.empty()) environment += " QT_QPA_PLATFORM=" + display;
    return RunProgram(KEELWISE_OPTIONS_PROGRAM, registry, environment, args, seconds);
}

}  // namespace kwtest
