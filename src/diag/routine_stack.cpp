/*
 * Keeps the stack's levels and copied names in two vectors of equal size and republishes the
 * levels' data pointer into detail::g_stack, so the inline push and pop in the header can work on
 * a raw pointer. The slow paths handle growth, copied names, trace lines and popping an empty
 * stack. SetTraceOpen resets start times when a trace begins, and the query functions read names
 * back through NameAt. Level n sits at index n - 1, and its copied name, if any, sits at the same
 * index in copies.
 */
#include "diag/routine_stack.h"

#include <limits>
#include <vector>

#include "diag/error_record.h"
#include "diag/text_util.h"
#include "diag/trace_log.h"
#include "platform/automation/error.h"
#include "platform/automation/format.h"
#include "platform/automation/variant.h"

namespace kor {

namespace detail {
bool g_tracingEnabled = false;
bool g_traceOpen = false;
StackState g_stack;
}  // namespace detail

namespace {

constexpr std::int32_t kGrowStep = 32;

// The storage behind detail::g_stack: the levels, and beside them the copies of names that were
// not pushed as literals (a copied name stays here until its level is pushed again).
struct Storage {
    std::vector<detail::StackLevel> levels;
    std::vector<std::string> copies;
};

Storage& TheStorage() {
    static Storage storage;
    return storage;
}

// Resizing may move the vectors, so the levels pointer and the capacity are refreshed together,
// and a StackLevel reference taken before a Grow must not be used after it. New levels start with
// a null literal.
void Grow(std::int32_t capacity) {
    Storage& st = TheStorage();
    const auto n = static_cast<std::size_t>(capacity);
    st.levels.resize(n, detail::StackLevel{nullptr, false, 0});
    st.copies.resize(n);
    detail::g_stack.levels = st.levels.data();
    detail::g_stack.capacity = capacity;
}

// The name of level n (1-based).
std::string_view NameAt(std::int32_t n) {
    // A null literal means the name was copied. n must lie between 1 and the current depth.
    const auto i = static_cast<std::size_t>(n - 1);
    const detail::StackLevel& level = detail::g_stack.levels[i];
    return level.literal != nullptr ? std::string_view(level.literal)
                                    : std::string_view(TheStorage().copies[i]);
}

}  // namespace

namespace detail {

std::int32_t RoutinePushSlow(const char* literal, std::string_view name, std::int16_t traceFlag) {
    StackState& s = g_stack;
    // This check comes before growing, because a depth at the int32 maximum cannot be incremented.
    if (s.depth == std::numeric_limits<std::int32_t>::max()) kw::Raise(kw::err::Overflow);
    // Growth goes kGrowStep levels beyond the current depth: a push at depth 32 with capacity 32
    // gives capacity 64.
    if (s.depth >= s.capacity) Grow(s.depth + kGrowStep);
    StackLevel& level = s.levels[s.depth];
    if (literal != nullptr) {
        level.literal = literal;
        name = literal;
    } else {
        level.literal = nullptr;
        TheStorage().copies[static_cast<std::size_t>(s.depth)].assign(name);
    }
    // With kTraceInherit the level copies the caller's traced flag, and the first level counts as
    // traced. Any other flag means traced when it is non-zero, so kTraceOff is not traced.
    level.traced = traceFlag == kTraceInherit ? (s.depth == 0 || s.levels[s.depth - 1].traced)
                                              : traceFlag != 0;
    const bool trace = g_traceOpen && KOR_TraceActive();
    level.start = trace ? KOR_TimerValue() : 0;
    if (level.traced && trace) {
        // The push line is indented for the caller's level, so it lines up with the pop line.
        std::string line;
        line.reserve(5 + name.size());
        line.append("Push ").append(name);
        KOR_TraceWrite(line, true, true);
    }
    return ++s.depth;
}

void RoutinePopSlow(std::int32_t level) noexcept {
    try {
        StackState& s = g_stack;
        if (s.depth == 0) {
            KOR_ErrorReport("KOR_RoutinePop called with nothing on the call stack.", 16, false,
                            false);
            return;
        }
        // A level from the matching push first cuts away everything above it. With depth 5 and
        // level 3, depth becomes 3, and the decrement below leaves 2, which is the depth before
        // that push.
        if (level > 0) {
            if (level > s.depth) return;
            s.depth = level;
        }
        const StackLevel& top = s.levels[s.depth - 1];
        if (top.traced && KOR_TraceActive()) {
            // The duration and the name are read while the level still counts, so NameAt sees the
            // popped level's own name.
            const FixedMs elapsed = KOR_TimerValue() - top.start;
            const std::string_view name = NameAt(s.depth);
            --s.depth;
            std::string line;
            line.reserve(16 + name.size());
            line.append("Pop  ").append(name).append(" Dur=").append(
                KOR_DurationTextOfTrace(elapsed));
            KOR_TraceWrite(line, true, true);
        } else {
            --s.depth;
        }
    } catch (...) {
        // A trace problem never stops the component.
    }
}

void SetTraceOpen(bool open) {
    if (open && !g_traceOpen) {
        const FixedMs now = KOR_TimerValue();
        // Start times are reset only when the trace changes from closed to open, so levels pushed
        // earlier report the time since the trace opened.
        for (std::int32_t i = 0; i < g_stack.depth; ++i) g_stack.levels[i].start = now;
    }
    g_traceOpen = open;
}

}  // namespace detail

void KOR_EnableRoutineStack() {
    detail::g_tracingEnabled = true;
}

bool KOR_RoutineStackEnabled() {
    return detail::g_tracingEnabled;
}

std::string KOR_CurrentRoutine() {
    const detail::StackState& s = detail::g_stack;
    if (!detail::g_tracingEnabled || s.depth == 0) return {};
    return std::string(NameAt(s.depth));
}

std::string KOR_CallStack(std::int32_t maxLength) {
    const detail::StackState& s = detail::g_stack;
    if (!detail::g_tracingEnabled || s.depth == 0 || maxLength <= 0) return {};
    const auto max = static_cast<std::size_t>(maxLength);
    std::string text;
    std::size_t length = 0;  // code points in text
    for (std::int32_t i = s.depth; i >= 1; --i) {
        const std::string_view name = NameAt(i);
        const std::size_t sep = text.empty() ? 0 : 2;
        const std::size_t nameLength = CodePointCount(name);
        // With maxLength 10 and the names "A.B" (innermost) then "C.Defg", "A.B" uses 3 code
        // points. The next name needs 3 + 2 + 6 = 11, which is more than 10, so the text ends as
        // "A.B, ..." with length 8.
        if (length + sep + nameLength > max) {
            if (!text.empty()) text.append(", ");
            text.append("...");
            length += sep + 3;
            break;
        }
        if (sep != 0) text.append(", ");
        text.append(name);
        length += sep + nameLength;
    }
    // The appended "..." can pass max: with max 2 and a first name of 5 code points the text is
    // "..." of length 3, which is cut to "..".
    if (length > max) text = LastCodePoints(text, max);
    return text;
}

std::int32_t RoutineStackDepth() {
    return detail::g_stack.depth;
}

std::int32_t RoutineStackCapacity() {
    return detail::g_stack.capacity;
}

std::string KOR_DurationTextOfTrace(FixedMs elapsed) {
    if (elapsed <= 1000 * kFixedMsPerMillisecond) {
        return kw::Format(kw::Variant(FixedMsToMilliseconds(elapsed)), "#0.000") + "ms";
    }
    // The seconds added to the zero time, shown as a time of day: hours, minutes, seconds.
    const double days = FixedMsToMilliseconds(elapsed) / 1000.0 / 86400.0;
    return kw::Format(kw::Variant(kw::Date{days}), "h:nn:ss");
}

void ResetRoutineStackForTesting() {
    Storage& st = TheStorage();
    st.levels = {};
    st.copies = {};
    detail::g_stack = detail::StackState{};
    detail::g_tracingEnabled = false;
}

}  // namespace kor
