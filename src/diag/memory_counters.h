// The process's own memory figures, in the shape of the memory-counters record that the trace log
// reports (size, page faults, working set and its peak, paged and non-paged pool and their peaks,
// page-file usage and its peak).
//
// This platform has no pools and no page file, so each figure comes from its nearest counterpart in
// /proc (all in bytes):
//  - page faults          = minor + major faults of the process (/proc/self/stat fields 10 and 12)
//  - working set          = VmRSS, its peak = VmHWM (resident memory and its high-water mark)
//  - page-file usage      = VmData: the private data mappings of the process, i.e. the memory the
//                           system must be able to back by swap (the commit charge). Swapped-out
//                           pages of these mappings are already part of it, so VmSwap is not added
//                           again.
//  - paged pool           = VmPTE: the page tables the kernel keeps for the process
//  - non-paged pool       = VmLck + VmPin: memory locked or pinned in RAM for the process
//  - the three peaks of page file and pools are the highest values this process has read so far.
//
// Promises: reading never raises; a missing /proc gives std::nullopt. ParseProcessMemoryCounters is
// pure and gives the figures of the texts handed to it (peaks equal to the current values).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kor {

struct ProcessMemoryCounters {
    std::uint32_t size = 0;  // size of the record as the original counted it (10 x 4 bytes)
    std::uint64_t pageFaultCount = 0;
    std::uint64_t peakWorkingSetSize = 0;
    std::uint64_t workingSetSize = 0;
    std::uint64_t quotaPeakPagedPoolUsage = 0;
    std::uint64_t quotaPagedPoolUsage = 0;
    std::uint64_t quotaPeakNonPagedPoolUsage = 0;
    std::uint64_t quotaNonPagedPoolUsage = 0;
    std::uint64_t pagefileUsage = 0;
    std::uint64_t peakPagefileUsage = 0;
};

// Figures from the texts of /proc/<pid>/status and /proc/<pid>/stat; nullopt when either is
// unreadable (no VmRSS line, or no fields after the command name).
std::optional<ProcessMemoryCounters> ParseProcessMemoryCounters(std::string_view status,
                                                                std::string_view stat);

// The current figures of this process, with the peaks kept across calls.
std::optional<ProcessMemoryCounters> ReadProcessMemoryCounters();

}  // namespace kor
