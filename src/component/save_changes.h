// Saving the options: writes what the user edited back to its stores. The database items of
// KOR_Control are written in one transaction, each with an optimistic check against other
// writers; the scheduler's logon entry, the synchronisation service and the per-user registry
// options follow, gathered into one rewrite per hive; the priority and FTP profile tables are
// rewritten last, each as a whole, when their lists changed. KORSyncOptions::SaveChanges (OK and Apply) validates the tab on show, calls
// StoreEditedOptions and rebuilds the tab; the pieces are here so that each can be used alone.
//
// Promises:
//  - Each store is one unit, written in a fixed order (docs/settings.md tells the states a program
//    stopped during a save can leave): 1. KOR_Control, one transaction; 2. the machine hive and
//    3. the user hive, one rewrite each (kw::RegWriteBatch); 4. the autostart file, then the
//    start of the service program; 5. PriorityDefinitions and 6. FtpProfiles, one transaction
//    each. Every store is wholly as it was or wholly new, and a store is new only when every
//    store before it is.
//  - A KOR_Control item is written only when its edited and stored values differ. An item that
//    another program changed since it was read is not overwritten: both copies take the stored
//    value, its message joins the failure text, and the other items are still written (the
//    items without a conflict are committed together). Every item that was written leaves the
//    stored copy equal to the edited one. A database error rolls all the items back and leaves
//    both copies as they were.
//  - The priority and FTP profile tables are touched only when every item was written, and each
//    rewrite runs in one transaction: it commits whole, or it is rolled back and the table holds
//    exactly the rows it held before (never a table with its rows deleted). A failed rewrite puts
//    the edited list back to the stored one.
//  - The logon entry is the Run value "Keelwise Scheduler" of the machine hive together with the
//    XDG autostart file "keelwise-scheduler.desktop" in the system autostart folder (the first
//    folder of $XDG_CONFIG_DIRS + "/autostart", by default /etc/xdg/autostart): both written, or
//    both removed, at every save. Failures to write them are not reported, as the Run value's are
//    not.
//  - The service program is started directly (no shell), detached: the editor neither waits for
//    it nor looks at its outcome; a missing program is not reported. Its registry values are
//    stored before it starts.
//  - Message boxes go through KORMsgBox; run-time errors through the common routine-error report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "component/option_record.h"
#include "locale/message_id.h"
#include "platform/registry/registry.h"

namespace kor {

class KORAdoUtility;

// ---- The database items (KOR_Control), in the order they are written ---------------------------

// How an item's message joins the failure text when the item could not be written.
enum class FailureJoin {
    Append,   // the message is appended, with no separator (each message starts with a line break)
    Enclose,  // the message replaces the text, which becomes its parameter %1
};

struct SavedItem {
    std::string_view itemName;   // the row of KOR_Control
    std::string_view fieldName;  // the field of the option record (FindOptionField)
    // Whether the item is written at all (null: always considered), asked of the edited record
    // as the user left it, before a limit of 0 or less turns the limited missed-jobs mode off.
    bool (*applies)(const OptionRecord& edited);
    // Whether the edited and stored records differ for this item (null: the field's values
    // differ).
    bool (*differs)(const OptionRecord& edited, const OptionRecord& stored);
    Msg message;
    FailureJoin join;
};

std::span<const SavedItem> SavedItems();

// Writes every changed item (see the promises) and returns the failure text: empty when every
// item was written or none had changed. Raises the run-time errors of the database layer.
std::string SaveControlItems(OptionsState& state, KORAdoUtility& database);

// ---- The two lists
// --------------------------------------------------------------------------------

// Rewrites PriorityDefinitions / FtpProfiles from the edited list when it changed (count, then
// entry by entry on every field but the priorities' change stamps and the profiles' Flags; the
// first priority found changed is stamped with the time and the logged-on user), inside one
// transaction. True when the table holds the edited list (or nothing had changed); false when the
// rewrite failed, after reporting the error (messages 1706 / 1707) and rolling back.
bool UpdatePriorities(OptionsState& state, KORAdoUtility& database);
bool UpdateFtpProfiles(OptionsState& state, KORAdoUtility& database);

// ---- The start-up entries and the per-user options --------------------------------------------

// The folder of the product's programs (the scheduler, the service program): the component's own
// folder unless a test has put a sandbox in its place.
std::string ProductProgramFolder();
void SetProductProgramFolderForTesting(std::optional<std::string> folder);

// The system autostart folder where the scheduler's autostart file goes.
std::string AutostartFolder();
inline constexpr std::string_view kAutostartFileName = "keelwise-scheduler.desktop";

// The text of the autostart file that starts the program at `programPath` at logon; empty when
// the path cannot be written into such a file (a control character in it).
std::string AutostartEntryText(std::string_view programPath);

// The writes of one save outside the database: the registry changes, gathered so that each hive
// is rewritten once, and the steps that must wait until they are stored (the autostart file, the
// start of the service program).
struct RegistryWrites {
    kw::RegWriteBatch batch;
    std::vector<std::function<void()>> afterwards;
    // Stores the batch (the machine hive, then the user hive; failures are not reported), then
    // runs the steps that waited for it.
    void Store();
};

// Writes (edited SchedulerAtLogon true) or removes the Run value and the autostart file; the
// stored field takes the edited value. With `writes`, the Run value joins its batch and the file
// waits for it.
void WriteLogonEntry(OptionsState& state, RegistryWrites& writes);
void WriteLogonEntry(OptionsState& state);
// On the NT family, when the edited ServiceInstalled differs from the stored one: installs
// (registry values, then "VoraRiro.exe -i") or removes ("VoraRiro.exe -u -q") the service; the
// stored field takes the edited value. With `writes`, the values join its batch and the program
// waits for it.
void WriteService(OptionsState& state, RegistryWrites& writes);
void WriteService(OptionsState& state);

// Steps 4 to 12 of a save, after the tab on show was found valid and something changed: the
// items, the trace, the logon entry, the service, the per-user options, then the two tables. The
// failures are shown to the user here (1281, 1703 / 1704 + 1150 + 1151). True when everything
// was written.
bool StoreEditedOptions(OptionsState& state, KORAdoUtility& database);

}  // namespace kor
