// Shared routines of the component (module MKORRoutines) that need nothing above the platform:
// text and path trimming, user and computer names, the operating-system family, hexadecimal
// reading and waits that keep window events flowing. The routines of the module that record a
// failure in the last-error record (file existence, API-result checks) are in util/routines.h.
//
// Promises:
//  - No state except a few answers cached for the process (user name, computer name, system family)
//    and the event-pump hook that the window layer installs.
//  - Unless stated otherwise the routines raise nothing and give an empty or false result on
//    failure.
//  - Booleans handed back as std::int16_t follow the product's convention: true = -1, false = 0.
//  - KOR_Wait never blocks event processing longer than the pump's own wait: with a pump installed,
//    events are handled as they arrive until the time is over.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kor {

// Error number raised by KOR_HexToLong for a character that is not a hexadecimal digit: the
// component's object-error base + 1011 (-2147220493), next to the base + 1010 of the database
// layer.
inline constexpr std::int32_t kErrInvalidHexDigit = static_cast<std::int32_t>(0x80040000u) + 1011;

// The text up to (not including) its first NUL character; the whole text when it has none.
std::string KOR_TrimNul(std::string_view text);

// The path with the separator appended, unless it already ends with "\" or "/" or with the given
// separator. An empty path becomes the separator alone.
std::string KOR_AddSeparator(std::string_view path, std::string_view separator = "/");

// The login name of the current user, from the system's user database (there is no separate network
// logon here). Computed once per process; empty when it cannot be read.
const std::string& KOR_UserName();

// The short host name (cut at the first "."), at most 15 characters as the original 16-character
// buffer held. Computed once per process; empty when it cannot be read.
const std::string& KOR_ComputerName();

// -1 when the system counts as the NT family, which this platform does (it runs services); 0 when
// the environment variable KEELWISE_NT_FAMILY is "0" at the first call, or when a test has said so
// through KOR_SetWinNTOverride. The answer is computed once and cached.
std::int16_t KOR_IsWinNT();
// Tests: force the answer (true/false) or go back to the environment's (std::nullopt).
void KOR_SetWinNTOverride(std::optional<bool> isNt);

// The value of a hexadecimal text ("0"-"9", "A"-"F" in either case), as a 32-bit bit pattern (so
// "FFFFFFFF" gives -1). An empty text gives 0. Any other character raises kErrInvalidHexDigit
// "Invalid Hex Digit"; more than eight significant digits raise Overflow (6).
std::int32_t KOR_HexToLong(std::string_view text);

// The event pump through which KOR_Wait keeps window events flowing. The window layer installs one
// when it starts; without it, waits simply sleep.
struct EventPump {
    // Handles every event already queued, without blocking.
    std::function<void()> processPending;
    // Blocks until a new event arrives or the time has passed, whichever comes first.
    std::function<void(std::chrono::milliseconds)> waitForEvents;
};
// Installs the pump (an empty pump removes it).
void KOR_SetEventPump(EventPump pump);

// Waits the given time while keeping events flowing: handles pending events, then repeatedly waits
// for new events or the remaining time and handles them, until the time is over. With
// stopAtFirstEvent set it returns after the first wake-up. A time of 0 or less only handles the
// pending events.
void KOR_Wait(std::int32_t milliseconds, bool stopAtFirstEvent = false);

}  // namespace kor
