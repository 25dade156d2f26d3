// The process-wide routine stack: every routine of the component pushes "Module.Routine" when it
// starts and pops it when it ends, so that the chain of active routines can be written to the trace
// log (with the duration of each routine) and named in error reports and job-log events.
//
// Promises:
//  - While the stack is switched off (the normal case without a trace), KOR_RoutinePush and
//    KOR_RoutinePop cost one flag test and touch nothing else; push then returns 0.
//  - Switched on (KOR_EnableRoutineStack, or by opening a trace), push returns the new depth, which
//    the caller keeps and hands to pop; pop removes that level and every level above it, so a
//    routine left early still leaves the stack as it found it. A pop with a level above the current
//    depth changes nothing; a level of 0 or less pops exactly one level.
//  - Popping an empty stack is reported as an internal error (KOR_ErrorReport) and
//    otherwise ignored.
//  - The stack grows in blocks of 32 levels. Single-threaded: callers are on the UI thread.
//  - Switched on without a trace (what Initialize runs in), a push and a pop cost a few stores:
//    a name given as a string literal is kept as a pointer to it, and the clock is read only while
//    a trace is open. A name built at run time (a std::string) is copied into the stack.
//
// Use RoutineGuard rather than calling push and pop by hand: its destructor pops on every way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diag/timer.h"

namespace kor {

// Trace flag of a push: inherit the flag of the caller's level (every routine passes this).
inline constexpr std::int16_t kTraceInherit = -2;
// Trace flag of a push: do not trace this level.
inline constexpr std::int16_t kTraceOff = 0;

namespace detail {
// One level of the stack. `literal` points at the name when it was pushed as a string literal
// (static storage, so it outlives the level); null means the name was copied (see NameAt in the
// source). `start` is read only while a trace is open.
struct StackLevel {
    const char* literal;
    bool traced;
    FixedMs start;
};
struct StackState {
    StackLevel* levels = nullptr;  // `capacity` levels; level n at index n - 1
    std::int32_t depth = 0;
    std::int32_t capacity = 0;
};
// Read inline by push and pop; g_tracingEnabled is written only by KOR_EnableRoutineStack,
// g_traceOpen by the trace log whenever a trace file or the wrap trace opens or ends.
extern bool g_tracingEnabled;
extern bool g_traceOpen;
extern StackState g_stack;

// The ways that need more than a few stores: growing, a copied name, an open trace, popping an
// empty stack.
std::int32_t RoutinePushSlow(const char* literal, std::string_view name, std::int16_t traceFlag);
void RoutinePopSlow(std::int32_t level) noexcept;
// Called by the trace log when a trace opens or ends: levels already on the stack when a trace
// opens take that moment as their start, so their pop lines show the time since.
void SetTraceOpen(bool open);

inline std::int32_t PushLiteral(const char* name, std::int16_t traceFlag) {
    StackState& s = g_stack;
    if (s.depth >= s.capacity || g_traceOpen) [[unlikely]] {
        return RoutinePushSlow(name, {}, traceFlag);
    }
    StackLevel& level = s.levels[s.depth];
    level.literal = name;
    level.traced = traceFlag == kTraceInherit ? (s.depth == 0 || s.levels[s.depth - 1].traced)
                                              : traceFlag != 0;
    return ++s.depth;
}
}  // namespace detail

// Pushes a routine name ("Module.Routine"); returns the new depth, or 0 while switched off. Raises
// Overflow (6) when the depth would pass the 32-bit range. A string literal is kept by address.
template <std::size_t N>
inline std::int32_t KOR_RoutinePush(const char (&name)[N], std::int16_t traceFlag = kTraceInherit) {
    if (!detail::g_tracingEnabled) [[likely]] {
        return 0;
    }
    return detail::PushLiteral(name, traceFlag);
}

// The same for a name made at run time: the stack keeps a copy.
inline std::int32_t KOR_RoutinePush(std::string_view name, std::int16_t traceFlag = kTraceInherit) {
    if (!detail::g_tracingEnabled) [[likely]] {
        return 0;
    }
    return detail::RoutinePushSlow(nullptr, name, traceFlag);
}

// Pops to the given level (the value the matching push returned); 0 or less pops one level.
inline void KOR_RoutinePop(std::int32_t level) noexcept {
    if (!detail::g_tracingEnabled) [[likely]] {
        return;
    }
    detail::StackState& s = detail::g_stack;
    if (s.depth == 0 || detail::g_traceOpen) [[unlikely]] {
        detail::RoutinePopSlow(level);
        return;
    }
    if (level > 0) {
        if (level > s.depth) return;
        s.depth = level;
    }
    --s.depth;
}

// Switches the routine stack on, so routine names are kept for error reports even without a trace.
// It stays on for the rest of the process (closing a trace does not switch it off).
void KOR_EnableRoutineStack();
bool KOR_RoutineStackEnabled();

// The name at the top of the stack; empty when the stack is empty or switched off.
std::string KOR_CurrentRoutine();

// The active routine names from the innermost outwards, joined by ", ", at most maxLength
// characters (code points): when the next name would not fit, "..." ends the list; a text still too
// long keeps its last maxLength characters.
std::string KOR_CallStack(std::int32_t maxLength);

std::int32_t RoutineStackDepth();
std::int32_t RoutineStackCapacity();

// The duration text of a pop line: milliseconds with three decimals and "ms" up to 1000 ms
// inclusive ("1000.000ms"), above that the time "h:nn:ss" (1000.1 ms gives "0:00:01").
std::string KOR_DurationTextOfTrace(FixedMs elapsed);

// Keeps one level of the routine stack for the lifetime of a scope:
//     kor::RoutineGuard routine("SyncOptions.Initialize");
// The destructor pops to the level the push returned, however the scope is left. A guard whose push
// found the stack switched off pops nothing, even if a trace was opened meanwhile (popping would
// remove a level some other routine owns).
class RoutineGuard {
  public:
    template <std::size_t N>
    explicit RoutineGuard(const char (&name)[N], std::int16_t traceFlag = kTraceInherit)
        : level_(KOR_RoutinePush(name, traceFlag)) {}
    explicit RoutineGuard(std::string_view name, std::int16_t traceFlag = kTraceInherit)
        : level_(KOR_RoutinePush(name, traceFlag)) {}
    ~RoutineGuard() {
        if (level_ > 0) KOR_RoutinePop(level_);
    }
    RoutineGuard(const RoutineGuard&) = delete;
    RoutineGuard& operator=(const RoutineGuard&) = delete;

    std::int32_t level() const { return level_; }

  private:
    std::int32_t level_;
};

// Tests only: empties the stack and switches it off again.
void ResetRoutineStackForTesting();

}  // namespace kor
