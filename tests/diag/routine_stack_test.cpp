/*
 * Tests the routine stack, which records the names of the routines being run, plus its timer and
 * the text it builds for trace durations. The stack does nothing until switched on. Push returns
 * the new 1-based level, and Pop takes a level to cut back to. RoutineGuard pairs a push with a
 * pop on every exit. Push and pop lines reach the trace by a per-level flag, and each pop line
 * shows how long its level ran.
 */
#include "diag/routine_stack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "diag_fixture.h"

namespace kor::testing {
namespace {

using RoutineStackTest = DiagTest;

TEST_F(RoutineStackTest, SwitchedOffPushAndPopTouchNothing) {
    // While the stack is off, a push returns level 0 and pops at any level are ignored. No storage
    // is allocated, so the capacity stays 0.
    EXPECT_EQ(KOR_RoutinePush("A.One"), 0);
    KOR_RoutinePop(0);
    KOR_RoutinePop(5);
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(RoutineStackCapacity(), 0);
    EXPECT_EQ(KOR_CurrentRoutine(), "");
    EXPECT_TRUE(boxes->shown.empty());  // no "empty stack" report either
}

TEST_F(RoutineStackTest, PopLevels) {
    struct Case {
        const char* name;
        std::int32_t level;
        std::int32_t depthAfter;
        const char* currentAfter;
    };
    // Pop rule: a level above the depth does nothing, a level from 1 to the depth cuts the stack
    // back to level − 1, and a level of 0 or below removes only the top. For example, level 2 at
    // depth 4 removes levels 4, 3 and 2, leaving M.One.
    const Case cases[] = {
        {"level above the depth changes nothing", 5, 4, "M.Four"},
        {"level equal to the depth pops that one", 4, 3, "M.Three"},
        {"level below the depth discards the levels above", 2, 1, "M.One"},
        {"level 1 empties the stack", 1, 0, ""},
        {"level 0 pops exactly one", 0, 3, "M.Three"},
        {"a negative level pops exactly one", -7, 3, "M.Three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty, switched-off stack, so the results of one case cannot
        // leak into the next.
        ResetRoutineStackForTesting();
        KOR_EnableRoutineStack();
        EXPECT_EQ(KOR_RoutinePush("M.One"), 1);
        EXPECT_EQ(KOR_RoutinePush("M.Two"), 2);
        EXPECT_EQ(KOR_RoutinePush("M.Three"), 3);
        EXPECT_EQ(KOR_RoutinePush("M.Four"), 4);
        KOR_RoutinePop(c.level);
        EXPECT_EQ(RoutineStackDepth(), c.depthAfter);
        EXPECT_EQ(KOR_CurrentRoutine(), c.currentAfter);
    }
}

TEST_F(RoutineStackTest, StackGrowsInBlocksOf32) {
    KOR_EnableRoutineStack();
    for (int i = 1; i <= 32; ++i) KOR_RoutinePush("M.R" + std::to_string(i));
    EXPECT_EQ(RoutineStackCapacity(), 32);
    // The 33rd push overflows the first block of 32 and the capacity doubles to 64.
    EXPECT_EQ(KOR_RoutinePush("M.R33"), 33);
    EXPECT_EQ(RoutineStackCapacity(), 64);
    EXPECT_EQ(KOR_CurrentRoutine(), "M.R33");
    // Popping at level 32 removes levels 33 and 32, leaving 31.
    KOR_RoutinePop(32);
    EXPECT_EQ(KOR_CurrentRoutine(), "M.R31");  // the names below survived the growth
}

TEST_F(RoutineStackTest, EmptyStackPopIsReportedAsInternalError) {
    KOR_EnableRoutineStack();
    // Popping an empty stack that is switched on is reported in a critical box under the
    // application error title, and the depth stays 0.
    KOR_RoutinePop(0);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].style, mb::Critical);
    EXPECT_NE(boxes->shown[0].text.find("KOR_RoutinePop called with nothing on the call stack."),
              std::string::npos);
    EXPECT_EQ(boxes->shown[0].title, "Keelwise Application Error: APP");
    EXPECT_EQ(RoutineStackDepth(), 0);
}

TEST_F(RoutineStackTest, GuardPopsOnEveryWayOut) {
    KOR_EnableRoutineStack();
    kor::RoutineGuard outer("M.Outer");
    auto fails = [] {
        kor::RoutineGuard a("M.A");
        kor::RoutineGuard b("M.B");
        EXPECT_EQ(RoutineStackDepth(), 3);
        throw std::runtime_error("boom");
    };
    // The exception unwinds both inner guards, so the depth falls from 3 back to 1.
    EXPECT_THROW(fails(), std::runtime_error);
    EXPECT_EQ(RoutineStackDepth(), 1);
    EXPECT_EQ(KOR_CurrentRoutine(), "M.Outer");
    {
        kor::RoutineGuard c("M.C");
        // level() gives the level the guard pushed, here 2 under M.Outer.
        EXPECT_EQ(c.level(), 2);
    }
    EXPECT_EQ(RoutineStackDepth(), 1);
}

TEST_F(RoutineStackTest, GuardPushedWhileSwitchedOffPopsNothingLater) {
    {
        // This guard recorded level 0, so its destructor must not pop, even though the stack is
        // switched on by the time it runs.
        kor::RoutineGuard early("M.Early");  // stack off: nothing pushed
        KOR_EnableRoutineStack();
        KOR_RoutinePush("M.Other");
    }
    EXPECT_EQ(RoutineStackDepth(), 1);  // M.Other is still there
    EXPECT_TRUE(boxes->shown.empty());  // and no empty-stack report
}

TEST_F(RoutineStackTest, TraceFlagOfEachLevel) {
    // Which levels write push/pop lines to the trace: -2 inherits from the level below (true at
    // depth 1), 0 switches a level off, anything else on.
    struct Case {
        const char* name;
        std::int16_t outer;
        std::int16_t inner;
        bool outerTraced;
        bool innerTraced;
    };
    const Case cases[] = {
        {"inherit at depth 1 traces", kTraceInherit, kTraceInherit, true, true},
        {"inherit below an untraced level", kTraceOff, kTraceInherit, false, false},
        {"explicit on below an untraced level", kTraceOff, 1, false, true},
        {"explicit off below a traced level", kTraceInherit, kTraceOff, true, false},
        {"any non-zero value is on", -1, kTraceInherit, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trace and stack are reset for each case. Opening the trace switches the stack on, so
        // no explicit enable is needed here.
        ResetTraceForTesting();
        ResetRoutineStackForTesting();
        SetTraceLogFolder(folder().string());
        KOR_TraceOpen(false, 0, false);
        {
            kor::RoutineGuard outer("M.Outer", c.outer);
            kor::RoutineGuard inner("M.Inner", c.inner);
        }
        const std::string text = TraceText();
        EXPECT_EQ(text.find("Push M.Outer") != std::string::npos, c.outerTraced);
        EXPECT_EQ(text.find("Pop  M.Outer") != std::string::npos, c.outerTraced);
        EXPECT_EQ(text.find("Push M.Inner") != std::string::npos, c.innerTraced);
        EXPECT_EQ(text.find("Pop  M.Inner") != std::string::npos, c.innerTraced);
        KOR_TraceClose(false);
    }
}

TEST_F(RoutineStackTest, PopBelowTheDepthReportsOnlyThatRoutine) {
    KOR_TraceOpen(false, 0, false);
    const std::int32_t level = KOR_RoutinePush("M.Handler");
    KOR_RoutinePush("M.Inner1");
    KOR_RoutinePush("M.Inner2");
    // Cutting back to the handler's level drops the inner levels silently. Only the popped routine
    // gets a pop line with its duration.
    KOR_RoutinePop(level);
    KOR_TraceClose(false);
    const std::string text = TraceText();
    EXPECT_NE(text.find("Pop  M.Handler Dur="), std::string::npos);
    EXPECT_EQ(text.find("Pop  M.Inner"), std::string::npos);
    EXPECT_EQ(RoutineStackDepth(), 0);
}

TEST_F(RoutineStackTest, LevelPushedBeforeTheTraceOpensIsTimedFromTheOpening) {
    // Without a trace the clock is not read at push; the pop line of such a level must still show
    // a sensible duration, not the time since the clock's zero.
    KOR_EnableRoutineStack();
    const std::int32_t level = KOR_RoutinePush("M.Before");
    KOR_TraceOpen(false, 0, false);
    KOR_RoutinePop(level);
    KOR_TraceClose(false);
    const std::string text = TraceText();
    // The duration may print as milliseconds or as h:mm:ss below ten minutes. Either shape shows
    // the time was not taken from the clock's zero.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("Pop  M.Before Dur=(\\d+\\.\\d{3}ms|0:0\\d:\\d\\d)\r\n")))
        << text;
}

TEST_F(RoutineStackTest, NamesMadeAtRunTimeAreCopied) {
    KOR_EnableRoutineStack();
    {
        std::string name = "MKORSyncCommon.ExecuteDBProc";
        name += std::to_string(12);
        KOR_RoutinePush(name);
        // Overwriting the caller's string would show up in the stack if the name were stored by
        // reference.
        name.assign(name.size(), 'x');  // the caller's text changes or goes away
    }
    KOR_RoutinePush("M.Literal");
    // The call stack lists the innermost routine first, with names separated by ", ".
    EXPECT_EQ(KOR_CallStack(100), "M.Literal, MKORSyncCommon.ExecuteDBProc12");
    KOR_RoutinePop(0);
    EXPECT_EQ(KOR_CurrentRoutine(), "MKORSyncCommon.ExecuteDBProc12");
}

TEST_F(RoutineStackTest, CurrentRoutineAndCallStack) {
    EXPECT_EQ(KOR_CallStack(100), "");
    KOR_EnableRoutineStack();
    KOR_RoutinePush("SyncOptions.Initialize");
    KOR_RoutinePush("KORAdoUtility.AdoExecute");
    KOR_RoutinePush("MKORSyncCommon.ExecuteDBProc12");
    EXPECT_EQ(KOR_CurrentRoutine(), "MKORSyncCommon.ExecuteDBProc12");

    struct Case {
        std::int32_t max;
        const char* expected;
    };
    // The names are 30, 24 and 22 characters long, so the full text is 30+2+24+2+22 = 80. At 79
    // the third name is replaced by "...", giving 61 characters. At 56 the two names alone fill
    // the limit, and the 61-character text is cut from the front by 5. At 10 not even one name
    // fits.
    const Case cases[] = {
        {200, "MKORSyncCommon.ExecuteDBProc12, KORAdoUtility.AdoExecute, SyncOptions.Initialize"},
        {80, "MKORSyncCommon.ExecuteDBProc12, KORAdoUtility.AdoExecute, SyncOptions.Initialize"},
        {79, "MKORSyncCommon.ExecuteDBProc12, KORAdoUtility.AdoExecute, ..."},
        // Two names fit exactly, the "..." does not: the text keeps its last 56 characters.
        {56, "yncCommon.ExecuteDBProc12, KORAdoUtility.AdoExecute, ..."},
        {40, "MKORSyncCommon.ExecuteDBProc12, ..."},
        {10, "..."},
        {0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        const std::string text = KOR_CallStack(c.max);
        EXPECT_EQ(text, c.expected);
        // However the text is cut, it never exceeds the limit.
        EXPECT_LE(text.size(), static_cast<std::size_t>(c.max));
    }
}

TEST_F(RoutineStackTest, DurationTextSwitchesToTimeAbove1000Ms) {
    struct Case {
        FixedMs elapsed;
        const char* expected;
    };
    // FixedMs counts ten thousand units per millisecond. Up to and including 1000 ms the text is
    // milliseconds with three decimals. Above that it is h:mm:ss with the seconds truncated, so
    // 1234.5 ms prints as 0:00:01.
    const Case cases[] = {
        {0, "0.000ms"},
        {1'234, "0.123ms"},           // 0.1234 ms
        {12'345'000, "0:00:01"},      // 1234.5 ms: a time, to the second
        {10'000'000, "1000.000ms"},   // exactly 1000 ms
        {10'001'000, "0:00:01"},      // 1000.1 ms
        {37'230'000'000, "1:02:03"},  // 3723 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(KOR_DurationTextOfTrace(c.elapsed), c.expected);
    }
}

TEST_F(RoutineStackTest, TimerCountsTenThousandUnitsPerMillisecond) {
    const FixedMs before = KOR_TimerValue();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const FixedMs elapsed = KOR_TimerValue() - before;
    EXPECT_GE(elapsed, 20 * kFixedMsPerMillisecond);
    // The upper bound rejects a clock that counts in smaller units: 20 ms in microseconds or
    // nanoseconds would pass ten thousand units per ms many times over.
    EXPECT_LT(elapsed, 10'000 * kFixedMsPerMillisecond);  // not nanoseconds or microseconds
}

}  // namespace
}  // namespace kor::testing
