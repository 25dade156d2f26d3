// Time zones in tests: a guard that sets TZ for the life of a test and puts the previous zone
// back afterwards, and universal moments of calendar times whatever the local zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/system/timezone.h"

namespace testing_support {

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> previous_;
};

// Universal time of a calendar moment, independent of the local zone.
inline std::time_t UniversalTime(int year, int month, int day, int hour = 12, int minute = 0) {
    std::tm parts = kw::CalendarParts(year, month, day, hour, minute);
    return ::timegm(&parts);
}

}  // namespace testing_support
