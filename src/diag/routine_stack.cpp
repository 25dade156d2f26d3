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
}  // namespace detail

namespace {

constexpr std::int32_t kGrowStep = 32;

struct Level {
    std::string name;
    bool traced = false;
    FixedMs start = 0;
};

// The three per-level arrays of the stack (name, traced flag, start time) as one array of records;
// levels are 1-based in the interface, index = level - 1 here.
struct Stack {
    std::vector<Level> levels;  // size() is the capacity
    std::int32_t depth = 0;
};

Stack& TheStack() {
    static Stack stack;
    return stack;
}

}  // namespace

namespace detail {

std::int32_t RoutinePushEnabled(std::string_view name, std::int16_t traceFlag) {
    Stack& s = TheStack();
    if (s.depth == std::numeric_limits<std::int32_t>::max()) kw::Raise(kw::err::Overflow);
    if (s.depth >= static_cast<std::int32_t>(s.levels.size())) {
        s.levels.resize(static_cast<std::size_t>(s.depth) + kGrowStep);
    }
    ++s.depth;
    Level& level = s.levels[static_cast<std::size_t>(s.depth - 1)];
    level.name.assign(name);
    level.start = KOR_TimerValue();
    if (traceFlag == kTraceInherit) {
        level.traced = s.depth >= 2 ? s.levels[static_cast<std::size_t>(s.depth - 2)].traced : true;
    } else {
        level.traced = traceFlag != 0;
    }
    if (level.traced && KOR_TraceActive()) {
        // The push line is indented for the caller's level, so it lines up with the pop line.
        --s.depth;
        std::string line;
        line.reserve(5 + name.size());
        line.append("Push ").append(name);
        KOR_TraceWrite(line, true, true);
        ++s.depth;
    }
    return s.depth;
}

void RoutinePopEnabled(std::int32_t level) noexcept {
    try {
        Stack& s = TheStack();
        if (s.depth == 0) {
            KOR_ErrorReport("KOR_RoutinePop called with nothing on the call stack.", 16, false,
                            false);
            return;
        }
        if (level > 0) {
            if (level > s.depth) return;
            s.depth = level;
        }
        const Level& top = s.levels[static_cast<std::size_t>(s.depth - 1)];
        if (top.traced && KOR_TraceActive()) {
            const FixedMs elapsed = KOR_TimerValue() - top.start;
            --s.depth;
            std::string line;
            line.reserve(16 + top.name.size());
            line.append("Pop  ").append(top.name).append(" Dur=").append(
                KOR_DurationTextOfTrace(elapsed));
            KOR_TraceWrite(line, true, true);
        } else {
            --s.depth;
        }
    } catch (...) {
        // A trace problem never stops the component.
    }
}

}  // namespace detail

void KOR_EnableRoutineStack() {
    detail::g_tracingEnabled = true;
}

bool KOR_RoutineStackEnabled() {
    return detail::g_tracingEnabled;
}

std::string KOR_CurrentRoutine() {
    const Stack& s = TheStack();
    if (!detail::g_tracingEnabled || s.depth == 0) return {};
    return s.levels[static_cast<std::size_t>(s.depth - 1)].name;
}

std::string KOR_CallStack(std::int32_t maxLength) {
    const Stack& s = TheStack();
    if (!detail::g_tracingEnabled || s.depth == 0 || maxLength <= 0) return {};
    const auto max = static_cast<std::size_t>(maxLength);
    std::string text;
    std::size_t length = 0;  // code points in text
    for (std::int32_t i = s.depth; i >= 1; --i) {
        const std::string& name = s.levels[static_cast<std::size_t>(i - 1)].name;
        const std::size_t sep = text.empty() ? 0 : 2;
        const std::size_t nameLength = CodePointCount(name);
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
    if (length > max) text = LastCodePoints(text, max);
    return text;
}

std::int32_t RoutineStackDepth() {
    return TheStack().depth;
}

std::int32_t RoutineStackCapacity() {
    return static_cast<std::int32_t>(TheStack().levels.size());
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
    Stack& s = TheStack();
    s.levels.clear();
    s.levels.shrink_to_fit();
    s.depth = 0;
    detail::g_tracingEnabled = false;
}

}  // namespace kor
