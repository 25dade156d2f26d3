/*
 * Works out the retry window and the random pauses of the lock retry policy. StartWindow sets
 * stopTime_ from the clock, WithinWindow checks the clock against it and traces when it has
 * passed, and Pause waits a minimum plus a random part. The clock and the waiting come from
 * timing_, and KOR_TimerValue is the clock when no timer is set.
 */
#include "db/lock_retry_policy.h"

#include <unistd.h>

#include <random>
#include <string>

#include "db/ado_statistics.h"
#include "db/ado_utility.h"
#include "diag/trace_log.h"

namespace kor {
namespace {

// A draw from [0, span), from the process's generator (see the header).
std::int32_t DrawPauseFraction(std::int32_t span) {
    static pid_t seededFor = 0;
    static std::mt19937 generator;
    // A changed process id means this is a forked child, so it reseeds before its first draw.
    if (seededFor != ::getpid()) {
        seededFor = ::getpid();
        generator.seed(static_cast<std::mt19937::result_type>(seededFor));
    }
    // A span of zero or less adds nothing to the minimum pause, but the seeding above has still
    // run.
    if (span <= 0) return 0;
    std::uniform_int_distribution<std::int32_t> draw(0, span - 1);
    return draw(generator);
}

}  // namespace

FixedMs AdoLockRetryPolicy::Now() const {
    return timing_.timer ? timing_.timer() : KOR_TimerValue();
}

FixedMs AdoLockRetryPolicy::WindowEndFromNow() const {
    // The millisecond setting is scaled into FixedMs units, so that it can be added to Now().
    return Now() + FixedMs{timing_.lockRetryWindowMs} * kFixedMsPerMillisecond;
}

FixedMs AdoLockRetryPolicy::StartWindow() {
    const FixedMs start = Now();
    stopTime_ = start + FixedMs{timing_.lockRetryWindowMs} * kFixedMsPerMillisecond;
    return start;
}

bool AdoLockRetryPolicy::WithinWindow() const {
    const FixedMs now = Now();
    if (now < stopTime_) return true;
    KOR_TraceWrite("Retry time interval has expired. KOR_TimerValue=" + FixedMsText(now) +
                       ", AdoRetryStopTime=" + FixedMsText(stopTime_),
                   true);
    return false;
}

void AdoLockRetryPolicy::Pause() const {
    const std::int32_t ms =
        timing_.lockRetryPauseMinMs + DrawPauseFraction(timing_.lockRetryPauseSpanMs);
    // Without a pause function, the value is still drawn but nothing waits.
    if (timing_.pause) timing_.pause(ms);
}

}  // namespace kor
