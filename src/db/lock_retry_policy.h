// AdoLockRetryPolicy: when KORAdoUtility tries an operation again after a locking error, and how
// long it waits in between. An operation that fails because another user or process holds a lock
// (or the connection dropped) is tried again after a random pause until its retry window has
// passed; the window opens when the operation starts.
//
// Promises:
//  - The window, the pauses and the clock come from the utility's AdoTiming (read each time, so
//    a timing set later applies at once).
//  - The pauses are drawn from one generator per process, seeded from the process id; a process
//    made by fork() draws from a fresh seed, so parent and child never pause in step.
#pragma once

#include <cstdint>

#include "diag/timer.h"

namespace kor {

struct AdoTiming;

class AdoLockRetryPolicy {
  public:
    explicit AdoLockRetryPolicy(const AdoTiming& timing) : timing_(timing) {}

    // The millisecond clock of the windows.
    FixedMs Now() const;
    // The end of a window that opens now.
    FixedMs WindowEndFromNow() const;
    // Opens the window of an operation; gives its start.
    FixedMs StartWindow();
    // The end of the current window (AdoRetryStopTime).
    FixedMs StopTime() const { return stopTime_; }
    // True while the current window lasts; once it has passed, traces that and gives false.
    bool WithinWindow() const;
    // The random pause before the next attempt.
    void Pause() const;

  private:
    const AdoTiming& timing_;
    FixedMs stopTime_ = 0;
};

}  // namespace kor
