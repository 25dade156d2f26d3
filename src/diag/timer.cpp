#include "diag/timer.h"

#include <chrono>

namespace kor {

FixedMs KOR_TimerValue() {
    // steady_clock is CLOCK_MONOTONIC on Linux: a high-resolution counter always exists here, so
    // the tick-count fallback with its 49.7-day wrap correction is never needed.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // 1 unit = 100 ns; round half up (readings are never negative).
    return static_cast<FixedMs>((ns + 50) / 100);
}

}  // namespace kor
