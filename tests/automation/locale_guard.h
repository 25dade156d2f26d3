// Test helpers: run a block under a named user locale and a named time zone, and put the
// process back afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/system/locale_facts.h"

namespace kw::test {

class LocaleGuard {
  public:
    explicit LocaleGuard(const std::string& name) { kw::SetUserLocale(name); }
    ~LocaleGuard() { kw::SetUserLocale(""); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
};

// Sets (or, with nullopt, removes) one environment variable; restores it on exit.
class EnvGuard {
  public:
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
        if (name_ == "TZ") tzset();
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
        if (name_ == "TZ") tzset();
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kw::test
