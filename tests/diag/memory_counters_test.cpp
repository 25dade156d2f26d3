/*
 * Checks how process memory figures are built from the text of a Linux status file and a stat
 * line, and that reading the running process gives plausible values. Parsing is tested with fixed
 * texts, so each expected number can be traced back to one field of the input. Malformed input
 * must give an empty result, never partial figures.
 */
#include "diag/memory_counters.h"

#include <gtest/gtest.h>

#include <string>

namespace kor {
namespace {

constexpr const char* kStatus =
    "Name:\tapp\n"
    "VmPeak:\t  300000 kB\n"
    "VmLck:\t       8 kB\n"
    "VmPin:\t       4 kB\n"
    "VmHWM:\t    2048 kB\n"
    "VmRSS:\t    1024 kB\n"
    "VmData:\t    3000 kB\n"
    "VmPTE:\t      64 kB\n"
    "VmSwap:\t     100 kB\n";
// The command name holds blanks and parentheses; fields 10 (minflt) and 12 (majflt) follow it.
constexpr const char* kStat = "1234 (my (odd) app) S 1 1234 1234 0 -1 4194560 500 3 7 0 1 2\n";

TEST(MemoryCountersTest, FiguresFromProc) {
    // Fields are counted from the pid as field 1 and carry on after the closing parenthesis. That
    // makes 500 field 10 and 7 field 12, so the page fault count is 500 + 7 = 507.
    const auto c = ParseProcessMemoryCounters(kStatus, kStat);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->pageFaultCount, 507u);
    EXPECT_EQ(c->workingSetSize, 1024u * 1024);
    // Every kB figure is multiplied by 1024. Here VmHWM gives the peak, VmData the page file
    // figure and VmPTE the paged pool.
    EXPECT_EQ(c->peakWorkingSetSize, 2048u * 1024);
    EXPECT_EQ(c->pagefileUsage, 3000u * 1024);
    EXPECT_EQ(c->quotaPagedPoolUsage, 64u * 1024);
    // The non-paged pool is VmLck plus VmPin, 8 + 4 = 12 kB.
    EXPECT_EQ(c->quotaNonPagedPoolUsage, 12u * 1024);
}

TEST(MemoryCountersTest, UnreadableTextsGiveNothing) {
    struct Case {
        const char* name;
        const char* status;
        const char* stat;
    };
    const Case cases[] = {
        {"no VmRSS", "VmHWM:\t 1 kB\n", kStat},
        {"empty stat", kStatus, ""},
        {"stat without command name", kStatus, "1234 S 1 2 3"},
        {"stat cut short", kStatus, "1234 (app) S 1 1234 1234 0 -1 4194560 500"},
        {"VmRSS not a number", "VmRSS:\t lots kB\n", kStat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseProcessMemoryCounters(c.status, c.stat).has_value());
    }
}

TEST(MemoryCountersTest, OwnProcessFigures) {
    // Reads the process that runs the test, so only relations between the values are checked, not
    // exact figures.
    const auto c = ReadProcessMemoryCounters();
    ASSERT_TRUE(c.has_value());
    EXPECT_GT(c->workingSetSize, 0u);
    EXPECT_GE(c->peakWorkingSetSize, c->workingSetSize);
    EXPECT_GT(c->pageFaultCount, 0u);
    EXPECT_GE(c->peakPagefileUsage, c->pagefileUsage);
}

}  // namespace
}  // namespace kor
