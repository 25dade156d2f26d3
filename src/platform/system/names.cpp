/*
 * Asks the system for the effective user's name and the host's short name, returning an empty
 * string whenever a call fails.
 */
#include "platform/system/names.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace kw {

std::string LoginName() {
    const uid_t uid = geteuid();
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE doubles the buffer (1024 to 2048 and on) and retries; once it reaches 1 MiB,
        // ERANGE falls through and gives an empty name.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_name == nullptr) return {};
        return found->pw_name;
    }
}

std::string HostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name
    // fills it.
    if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
    std::string name(buffer);
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace kw
