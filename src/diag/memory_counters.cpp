/*
 * Reads the process's own /proc status and stat texts and maps them onto the memory-counters
 * record. ParseProcessMemoryCounters reads named lines with StatusField and numbered fields with
 * StatField. It needs VmRSS and both fault counts, and sets the other figures to 0 when their
 * lines are absent. ReadProcessMemoryCounters feeds it the live files and replaces three peak
 * figures with maxima kept in function-local statics across calls.
 */
#include "diag/memory_counters.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace kor {

namespace {

// The value of a "Name:   1234 kB" line of /proc/<pid>/status, in bytes; nullopt when absent.
std::optional<std::uint64_t> StatusField(std::string_view status, std::string_view name) {
    // The name must be followed directly by ':', so "VmPTE" does not match a "VmPTEx" line; only
    // the first matching line is read. Example: "VmRSS:\t  1234 kB" gives 1234 * 1024 = 1263616.
    std::size_t pos = 0;
    while (pos < status.size()) {
        std::size_t end = status.find('\n', pos);
        if (end == std::string_view::npos) end = status.size();
        std::string_view line = status.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':') {
            continue;
        }
        std::string_view rest = line.substr(name.size() + 1);
        const std::size_t digits = rest.find_first_not_of(" \t");
        // A matching line with no value, or with a value that is not a number, gives nullopt
        // without searching further lines.
        if (digits == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(digits);
        std::uint64_t value = 0;
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc()) return std::nullopt;
        std::string_view unit(ptr, static_cast<std::size_t>(rest.data() + rest.size() - ptr));
        // A value without a kB unit is taken as it stands.
        if (unit.find("kB") != std::string_view::npos) value *= 1024;
        return value;
    }
    return std::nullopt;
}

// Field n (1-based, as proc(5) numbers them) of /proc/<pid>/stat. The command name (field 2) is in
// parentheses and may itself hold blanks and parentheses, so fields are counted after the last ")".
std::optional<std::uint64_t> StatField(std::string_view stat, int n) {
    const std::size_t close = stat.rfind(')');
    // Fields 1 and 2 (before the ")") are not read, so n below 3 gives nullopt.
    if (close == std::string_view::npos || n < 3) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    // Counting starts at 2, the command name, so the first token after ")" is field 3. Example:
    // "12 (a b) S 1 ..." with n = 4 gives 1.
    int field = 2;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && rest[pos] == ' ') ++pos;
        if (pos >= rest.size()) break;
        std::size_t end = rest.find(' ', pos);
        if (end == std::string_view::npos) end = rest.size();
        ++field;
        if (field == n) {
            std::uint64_t value = 0;
            auto [ptr, ec] = std::from_chars(rest.data() + pos, rest.data() + end, value);
            // The whole token must be digits, so asking for field 3, the state letter, gives
            // nullopt.
            if (ec != std::errc() || ptr != rest.data() + end) return std::nullopt;
            return value;
        }
        pos = end;
    }
    return std::nullopt;
}

std::string ReadWhole(const char* path) {
    // A file that cannot be opened gives an empty text, which the parser then rejects for lack of
    // VmRSS.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<ProcessMemoryCounters> ParseProcessMemoryCounters(std::string_view status,
                                                                std::string_view stat) {
    const auto rss = StatusField(status, "VmRSS");
    const auto minflt = StatField(stat, 10);
    const auto majflt = StatField(stat, 12);
    if (!rss || !minflt || !majflt) return std::nullopt;

    ProcessMemoryCounters c;
    c.size = 40;
    c.pageFaultCount = *minflt + *majflt;
    c.workingSetSize = *rss;
    // The max with VmRSS keeps the peak no lower than the current working set when VmHWM is
    // missing or lower.
    c.peakWorkingSetSize = std::max(*rss, StatusField(status, "VmHWM").value_or(0));
    c.quotaPagedPoolUsage = StatusField(status, "VmPTE").value_or(0);
    // One snapshot is parsed, so each pool and page-file peak equals its current value;
    // ReadProcessMemoryCounters raises them.
    c.quotaPeakPagedPoolUsage = c.quotaPagedPoolUsage;
    c.quotaNonPagedPoolUsage =
        StatusField(status, "VmLck").value_or(0) + StatusField(status, "VmPin").value_or(0);
    c.quotaPeakNonPagedPoolUsage = c.quotaNonPagedPoolUsage;
    c.pagefileUsage = StatusField(status, "VmData").value_or(0);
    c.peakPagefileUsage = c.pagefileUsage;
    return c;
}

std::optional<ProcessMemoryCounters> ReadProcessMemoryCounters() {
    auto counters =
        ParseProcessMemoryCounters(ReadWhole("/proc/self/status"), ReadWhole("/proc/self/stat"));
    if (!counters) return counters;
    // The system keeps no peaks for these three; keep the highest seen by this process.
    static std::uint64_t peakPaged = 0;
    static std::uint64_t peakNonPaged = 0;
    static std::uint64_t peakPagefile = 0;
    peakPaged = std::max(peakPaged, counters->quotaPagedPoolUsage);
    peakNonPaged = std::max(peakNonPaged, counters->quotaNonPagedPoolUsage);
    peakPagefile = std::max(peakPagefile, counters->pagefileUsage);
    counters->quotaPeakPagedPoolUsage = peakPaged;
    counters->quotaPeakNonPagedPoolUsage = peakNonPaged;
    counters->peakPagefileUsage = peakPagefile;
    return counters;
}

}  // namespace kor
