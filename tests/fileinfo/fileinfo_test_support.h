// Small helpers of the file-information tests: giving a file a known local write time, and acting
// on the runtime versions dialog while a modal call waits for it to close.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "fileinfo/runtime_versions.h"
#include "platform/system/timezone.h"
#include "platform/winui/application.h"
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

}  // namespace kor::testing
