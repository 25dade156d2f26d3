/*
 * Turns FixedMs times into text, grows the statistics' counters and times only through
 * overflow-checked adds that raise Overflow instead of wrapping, and formats the fields into
 * report lines, pairing busy and find times with an average per operation.
 */
#include "db/ado_statistics.h"

#include <limits>

#include "platform/automation/error.h"
#include "platform/automation/format.h"
#include "platform/automation/variant.h"

namespace kor {

std::string FixedMsText(FixedMs value) {
    return kw::Variant(kw::Currency{value}).toString();
}

namespace {

// Milliseconds per operation; the "+ 1" keeps a count of zero from dividing by zero.
std::string PerOperation(FixedMs time, std::int64_t operations) {
    // Example: 10 ms over 4 operations divides by 5 and gives "2.000".
    return kw::Format(
        kw::Variant(FixedMsToMilliseconds(time) / static_cast<double>(operations + 1)), "0.000");
}

}  // namespace

void AdoStatistics::Add(std::int32_t& counter, std::int64_t by) {
    // Adding in 64 bits keeps the sum itself from overflowing before the range check, so on a
    // raise the counter is left as it was.
    const std::int64_t sum = std::int64_t{counter} + by;
    if (sum > std::numeric_limits<std::int32_t>::max() ||
        sum < std::numeric_limits<std::int32_t>::min())
        kw::Raise(kw::err::Overflow, "KORAdoUtility");
    counter = static_cast<std::int32_t>(sum);
}

void AdoStatistics::Add(FixedMs& total, FixedMs by) {
    FixedMs sum = 0;
    // The compiler builtin reports the overflow instead of wrapping, and total is written only
    // after the check passes.
    if (__builtin_add_overflow(total, by, &sum)) kw::Raise(kw::err::Overflow, "KORAdoUtility");
    total = sum;
}

std::vector<std::string> AdoStatistics::ReportLines() const {
    std::vector<std::string> lines;
    if (openCount != 0) lines.push_back("ADO Open Recordsets=" + std::to_string(openCount));
    lines.push_back("ADO Database opens=" + std::to_string(dbOpenCount));
    lines.push_back("ADO Database open failures=" + std::to_string(dbOpenFails));
    lines.push_back("ADO Adds=" + std::to_string(addCount));
    lines.push_back("ADO Deletes=" + std::to_string(deleteCount));
    // updateCount counts adds too, so they are taken out: 10 updates with 4 adds report 6.
    lines.push_back("ADO Updates=" + std::to_string(std::int64_t{updateCount} - addCount));
    lines.push_back("ADO Update Milliseconds=" + FixedMsText(busyTime) + ",   ms/Update=" +
                    PerOperation(busyTime, std::int64_t{updateCount} + deleteCount));
    lines.push_back("ADO Finds and Seeks=" + std::to_string(findCount));
    lines.push_back("ADO Find Milliseconds=" + FixedMsText(findTime) +
                    ",    ms/Find=" + PerOperation(findTime, findCount));
    lines.push_back("ADO Client Side Queries=" + std::to_string(clientQueryCount) +
                    ",    Milliseconds=" + FixedMsText(clientQueryTime));
    lines.push_back("ADO Server Side Queries=" + std::to_string(serverQueryCount) +
                    ",     Milliseconds=" + FixedMsText(serverQueryTime));
    return lines;
}

}  // namespace kor
