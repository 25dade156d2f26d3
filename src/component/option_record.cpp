/*
 * Copies an option record with each list cut to its count, and each count then set to the entries
 * actually copied.
 */
#include "component/option_record.h"

#include <algorithm>

namespace kor {

namespace {

// Takes the first `count` entries; a negative count takes none, and a count beyond `from` takes
// all of it (count 5, 3 entries: 3 copied).
template <typename Entry>
void CopyEntries(const std::vector<Entry>& from, std::int32_t count, std::vector<Entry>& to) {
    const auto wanted = static_cast<std::size_t>(std::max<std::int32_t>(count, 0));
    const std::size_t n = std::min(wanted, from.size());
    to.assign(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

void CopyOptionRecord(const OptionRecord& from, OptionRecord& to) {
    // A record copied onto itself is left as it is, with lists untrimmed.
    if (&from == &to) return;
    // Every plain field first, then the lists cut to their counts.
    std::vector<PriorityDefinition> priorities;
    std::vector<FtpProfile> profiles;
    CopyEntries(from.Priorities, from.PriorityCount, priorities);
    CopyEntries(from.FtpProfiles, from.FtpProfileCount, profiles);
    to = from;
    to.Priorities = std::move(priorities);
    to.FtpProfiles = std::move(profiles);
    // A count above the source's entries shrinks here to the entries copied.
    to.PriorityCount = static_cast<std::int32_t>(to.Priorities.size());
    to.FtpProfileCount = static_cast<std::int32_t>(to.FtpProfiles.size());
}

}  // namespace kor
