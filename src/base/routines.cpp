/*
 * Implements the platform-level routines declared in routines.h and keeps their process-wide state
 * in function-local statics: the cached user and computer names, the system-family answer with its
 * test override, and the installed event pump. KOR_HexToLong raises through kw::Raise with a
 * source built by Source. KOR_Wait works on a copy of the pump, so a handler may call
 * KOR_SetEventPump during a wait.
 */
#include "base/routines.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/automation/error.h"
#include "platform/system/ascii.h"
#include "platform/system/names.h"

namespace kor {
namespace {

constexpr char kModule[] = "MKORRoutines";

// Builds the error source from the module and the routine, e.g. "MKORRoutines.KOR_HexToLong".
std::string Source(std::string_view routine) {
    return std::string(kModule) + "." + std::string(routine);
}

// The pump the window layer installed, if any.
EventPump& InstalledPump() {
    static EventPump pump;
    return pump;
}

std::optional<bool>& NtOverride() {
    static std::optional<bool> value;
    return value;
}

// Any value other than exactly "0" counts as the NT family, and so does an unset variable.
bool NtFromEnvironment() {
    const char* setting = std::getenv("KEELWISE_NT_FAMILY");
    return setting == nullptr || std::string_view(setting) != "0";
}

}  // namespace

std::string KOR_TrimNul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

std::string KOR_AddSeparator(std::string_view path, std::string_view separator) {
    std::string result(path);
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return result;
    if (!path.empty() && path.ends_with(separator)) return result;
    result += separator;
    return result;
}

const std::string& KOR_UserName() {
    static const std::string name = kw::LoginName();
    return name;
}

const std::string& KOR_ComputerName() {
    static const std::string name = [] {
        std::string host = kw::HostName();
        if (host.size() > 15) host.resize(15);  // host names are ASCII: bytes are characters
        return host;
    }();
    return name;
}

// The environment is read only at the first call, but the override is looked up on every call, so
// a test can set or clear it at any time.
std::int16_t KOR_IsWinNT() {
    static const bool fromEnvironment = NtFromEnvironment();
    return NtOverride().value_or(fromEnvironment) ? -1 : 0;
}

void KOR_SetWinNTOverride(std::optional<bool> isNt) {
    NtOverride() = isNt;
}

std::int32_t KOR_HexToLong(std::string_view text) {
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = kw::HexDigitValue(c);
        if (digit < 0) kw::Raise(kErrInvalidHexDigit, Source("KOR_HexToLong"), "Invalid Hex Digit");
        // The check comes before the shift, because a ninth significant digit would push bits out
        // of 32. Leading zeros pass: "000000001" gives 1, while "100000000" reaches 0x10000000
        // after eight digits and raises Overflow on the ninth.
        if ((value >> 28) != 0) kw::Raise(kw::err::Overflow, Source("KOR_HexToLong"));
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

void KOR_SetEventPump(EventPump pump) {
    InstalledPump() = std::move(pump);
}

void KOR_Wait(std::int32_t milliseconds, bool stopAtFirstEvent) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    // A copy: an event handled below may install or remove the pump.
    const EventPump pump = InstalledPump();
    // The loop needs both callbacks; a pump with only processPending gets that one call and then
    // the wait just sleeps.
    const bool pumping = pump.processPending && pump.waitForEvents;
    if (pump.processPending) pump.processPending();
    for (;;) {
        // Rounded up, so a remainder under a millisecond (0.4 ms becomes 1 ms) still waits instead
        // of making the check below return early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) return;
        if (!pumping) {
            std::this_thread::sleep_for(left);
            return;
        }
        pump.waitForEvents(left);
        pump.processPending();
        if (stopAtFirstEvent) return;
    }
}

}  // namespace kor
