// The component's millisecond clock: fixed-point milliseconds with four decimals in a signed 64-bit
// integer (value = milliseconds x 10,000), the unit of every measured duration in the trace log.
//
// Promises:
//  - KOR_TimerValue() never goes backwards within the process: it reads the monotonic clock
//    (CLOCK_MONOTONIC, the system's high-resolution counter), which neither wraps nor follows
//    changes of the wall clock. One unit is 100 ns; readings are rounded to the nearest unit.
//  - FixedMs converts to and from plain milliseconds without loss for whole units.
#pragma once

#include <cstdint>

namespace kor {

// Milliseconds x 10,000 (four decimals).
using FixedMs = std::int64_t;

inline constexpr FixedMs kFixedMsPerMillisecond = 10'000;

// The current reading of the monotonic millisecond clock, in fixed-point milliseconds.
FixedMs KOR_TimerValue();

// Plain milliseconds of a fixed-point value (for formatting).
inline constexpr double FixedMsToMilliseconds(FixedMs value) {
    return static_cast<double>(value) / static_cast<double>(kFixedMsPerMillisecond);
}

}  // namespace kor
