// Small helpers of the file-information tests: giving a file a known local write time, acting on
// the runtime versions dialog while a modal call waits for it to close, and asking the package
// manager's own tool which package owns a file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fileinfo/runtime_versions.h"
#include "platform/system/timezone.h"
#include "platform/winui/application.h"
#include "support/shell_text.h"
#include "support/while_shown.h"

namespace kor::testing {

// Sets the file's access and modification times to a local date and time; false on failure.
inline bool SetLocalFileTime(const std::filesystem::path& file, int year, int month, int day,
                             int hour, int minute, int second) {
    std::tm local = kw::CalendarParts(year, month, day, hour, minute, second);
    const std::time_t when = ::mktime(&local);
    const timespec times[2] = {{when, 0}, {when, 0}};
    return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

// Runs `show` (which shows the dialog modally) and calls `act` once the dialog is the active
// window; `act` should close it. A dialog still open 20 s later is unloaded, so that no test
// hangs. Returns whether `act` ran.
inline bool WhileRuntimeDialogShows(const std::function<void(FKORRuntimeVersions&)>& act,
                                    const std::function<void()>& show) {
    return kwtest::WhileShown(
               [] { return dynamic_cast<FKORRuntimeVersions*>(kw::Screen().ActiveForm()); }, act,
               [] {
                   if (kw::Form* form = kw::Screen().ActiveForm()) form->Unload();
               },
               show, 10, 20000)
        .acted;
}

// The package that owns a file and its version, as dpkg-query answers (the file's real path, or
// the other name a merged /usr gives it); both empty when no installed package owns it.
struct PackageAnswer {
    std::string package;  // without the architecture: "libsqlite3-0"
    std::string version;
};

inline std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

inline PackageAnswer DpkgQueryOwner(const std::filesystem::path& file) {
    const std::string real = std::filesystem::canonical(file).string();
    std::vector<std::string> names = {real};
    if (real.starts_with("/usr/")) {
        names.push_back(real.substr(4));
    } else {
        names.push_back("/usr" + real);
    }
    PackageAnswer answer;
    for (const std::string& name : names) {
        // "libsqlite3-0:amd64: /usr/lib/x86_64-linux-gnu/libsqlite3.so.0.8.6"
        const std::string line =
            CommandOutput("dpkg-query -S " + kwtest::ShellQuote(name) + " 2>/dev/null | head -1");
        const std::size_t end = line.find(": ");
        if (end == std::string::npos) continue;
        const std::string owner = line.substr(0, end);
        answer.version =
            CommandOutput("dpkg-query -W -f='${Version}' " + kwtest::ShellQuote(owner));
        answer.package = owner.substr(0, owner.find(':'));
        break;
    }
    return answer;
}

}  // namespace kor::testing
