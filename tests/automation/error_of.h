// Test helper: runs a block and gives the automation error number it raised, so that a test can
// check the number of a failure in one expression.
#pragma once

#include <functional>

#include "platform/automation/error.h"

namespace kw::test {

// Runs `f` and gives the automation error number it raised, or 0.
inline int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace kw::test
