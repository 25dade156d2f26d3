// Facts about the host program that the trace log, the error reports and the message boxes show:
// the program's name (its file name without extension), its folder, its version, its title and the
// product name.
//
// Promises:
//  - Host() is filled on first use from the running executable (/proc/self/exe) and the product's
//    version; the host program (or a test) may replace it with SetHostInfo at any time.
//  - The folder never ends with "/" (except the root folder itself).
#pragma once

#include <cstdint>
#include <string>

namespace kor {

struct HostInfo {
    std::string exeName;     // "keelwise-options" for /usr/bin/keelwise-options
    std::string folder;      // "/usr/bin"
    std::int32_t major = 0;  // version shown as major.minor.revision
    std::int32_t minor = 0;
    std::int32_t revision = 0;
    std::string title;        // the application title (message box titles); defaults to exeName
    std::string productName;  // "Keelwise"
};

const HostInfo& Host();
void SetHostInfo(HostInfo info);
// Back to the facts of the running executable.
void ResetHostInfo();

// "major.minor.revision" of the host.
std::string HostVersionText();

}  // namespace kor
