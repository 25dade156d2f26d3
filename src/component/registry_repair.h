// The registry repair that every start of the options editor runs: it makes sure that the
// product's two servers, the scheduler and the file-synchronisation server, are registered with an
// application identifier (the "AppId" of their class and the "AppId" keys of the programs), which
// the system needs to start them for other users and services.
//
// Promises:
//  - An "AppId" value that already exists is never overwritten; a missing or empty one is set to
//    the class identifier, together with the program's "AppId\<program>" value and the default
//    value of "AppId\<class identifier>".
//  - When the scheduler's programmatic identifier names no class (the read fails, or gives an
//    empty text), the repair stops there and the file server is not looked at either; the same
//    holds for the file server's own identifier. A failed write does not stop the sequence.
//  - It reads and writes through HKEY_CLASSES_ROOT, the per-user classes over the machine's: what
//    it writes goes to the machine's classes when this process may change the machine hive, and
//    to the user's own classes otherwise, so an ordinary user's start neither fails nor changes
//    the machine's registrations.
//  - The repair reports nothing: it returns false when it stopped early, and keeps the status of
//    its last registry operation (0 = success) with the identifiers it found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

// One product server whose registration the repair looks after.
struct ProductServer {
    std::string_view progId;   // "KORKeelwiseSched3.KORScheduler"
    std::string_view program;  // "KORSched.exe"
};

inline constexpr ProductServer kSchedulerServer{"KORKeelwiseSched3.KORScheduler", "KORSched.exe"};
inline constexpr ProductServer kFileSyncServer{"KORKeelwiseFile4.KORFileSync", "KORFiles.exe"};

// What the last repair found (module state shared with the rest of the editor).
struct RegistryRepairFacts {
    std::string SchedulerClsid;
    std::string SchedulerAppId;
    std::string FileSyncClsid;
    std::string FileSyncAppId;
    std::int32_t RegistryStatus = 0;
};
RegistryRepairFacts& RegistryFacts();

// Runs the repair (see above) in HKEY_CLASSES_ROOT; true when both servers were looked at.
bool RepairServerRegistrations();

}  // namespace kor
