/*
 * Builds the host facts lazily from the running executable and compiled-in version numbers, which
 * are 0.0.0 when the build defines none. The facts sit in one optional slot: SetHostInfo replaces
 * it, and ResetHostInfo empties it so the next Host() builds them again.
 */
#include "diag/host_info.h"

#include <optional>
#include <utility>

#include "platform/system/files.h"

#ifndef KOR_VERSION_MAJOR
#define KOR_VERSION_MAJOR 0
#define KOR_VERSION_MINOR 0
#define KOR_VERSION_PATCH 0
#endif

namespace kor {

namespace {

HostInfo FromExecutable() {
    HostInfo info;
    info.exeName = kw::ExecutableName();
    info.folder = kw::ExecutableFolder();
    info.major = KOR_VERSION_MAJOR;
    info.minor = KOR_VERSION_MINOR;
    info.revision = KOR_VERSION_PATCH;
    info.title = info.exeName;
    info.productName = "Keelwise";
    return info;
}

std::optional<HostInfo>& Slot() {
    static std::optional<HostInfo> slot;
    return slot;
}

}  // namespace

const HostInfo& Host() {
    auto& slot = Slot();
    if (!slot) slot = FromExecutable();
    return *slot;
}

void SetHostInfo(HostInfo info) {
    Slot() = std::move(info);
}

void ResetHostInfo() {
    Slot().reset();
}

std::string HostVersionText() {
    const HostInfo& h = Host();
    // Example: major 2, minor 5, revision 11 gives "2.5.11".
    return std::to_string(h.major) + "." + std::to_string(h.minor) + "." +
           std::to_string(h.revision);
}

}  // namespace kor
