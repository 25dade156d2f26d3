// Processor time of the calling thread, summed over timed spans. On a shared machine a thread
// often waits for a processor, and that wait lands on whichever side of a comparison was running;
// the thread's own processor time leaves it out, so a ratio of these times is the steadier measure
// of what the layer costs against its baseline.
#pragma once

#include <ctime>

namespace kw::bench {

class ThreadCpuTime {
  public:
    // Adds the processor time of the scope it lives in.
    class Span {
      public:
        explicit Span(ThreadCpuTime& total) : total_(total) { total_.start_ = Now(); }
        ~Span() { total_.ns_ += Now() - total_.start_; }
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

      private:
        ThreadCpuTime& total_;
    };

    double Ns() const { return ns_; }
    // The ratio of this total to another (0 when the other is empty).
    double Over(const ThreadCpuTime& other) const { return other.ns_ > 0 ? ns_ / other.ns_ : 0; }

  private:
    static double Now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
    }

    double ns_ = 0;
    double start_ = 0;
};

}  // namespace kw::bench
