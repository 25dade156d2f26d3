#include "component/save_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "base/routines.h"
#include "common/job_log.h"
#include "component/option_catalogue.h"
#include "component/option_changes.h"
#include "component/sync_options.h"
#include "component/sync_options_array.h"
#include "db/ado_utility.h"
#include "diag/error_record.h"
#include "diag/message_box.h"
#include "diag/report_and_continue.h"
#include "diag/routine_stack.h"
#include "locale/catalogue.h"
#include "platform/ado/recordset.h"
#include "platform/ado/types.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/registry/registry.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "util/registry_access.h"

namespace kor {

namespace {

// The runtime's "Object variable or With block variable not set".
constexpr std::int32_t kObjectNotSet = 91;

// Where the service program finds the scheduler (HKEY_LOCAL_MACHINE).
constexpr std::string_view kServiceParametersKeyPath =
    "System\\CurrentControlSet\\Services\\VoraRiroice\\Parameters";
constexpr std::string_view kServiceProgram = "VoraRiro.exe";

// ---- The database items ----

bool LimitedMissedJobs(const OptionRecord& edited) {
    return edited.RunMissedJobs == 2;
}

// "AlertOnMissed" is written when the flag words differ at all; what is written is the bit.
bool FlagsDiffer(const OptionRecord& edited, const OptionRecord& stored) {
    return edited.Flags != stored.Flags;
}

using FJ = FailureJoin;
constexpr std::array kSavedItems{
    SavedItem{"MaxJobs", "MaxJobs", nullptr, nullptr, Msg{1691}, FJ::Append},
    SavedItem{"RunMissedJobs", "RunMissedJobs", nullptr, nullptr, Msg{1692}, FJ::Append},
    SavedItem{"RunMissedJobsMax", "RunMissedJobsMax", &LimitedMissedJobs, nullptr, Msg{1693},
              FJ::Append},
    SavedItem{"HoldJobs", "HoldJobs", nullptr, nullptr, Msg{1694}, FJ::Append},
    SavedItem{"JobLogLevel", "JobLogLevel", nullptr, nullptr, Msg{1695}, FJ::Append},
    SavedItem{"NTLogLevel", "NTLogLevel", nullptr, nullptr, Msg{1696}, FJ::Append},
    SavedItem{"PurgeLogInterval", "PurgeLogInterval", nullptr, nullptr, Msg{1697}, FJ::Append},
    SavedItem{"1HrDifferential", "OneHrDifferential", nullptr, nullptr, Msg{1698}, FJ::Append},
    SavedItem{"AlertName", "AlertName", nullptr, nullptr, Msg{1699}, FJ::Append},
    SavedItem{"AlertThreshold", "AlertThreshold", nullptr, nullptr, Msg{1700}, FJ::Append},
    SavedItem{"AlertOnMissed", "AlertOnMissed", nullptr, &FlagsDiffer, Msg{1701}, FJ::Append},
    // Read as "DefaultPriorityId": the database matches item names without regard to case.
    SavedItem{"DefaultPriorityID", "DefaultPriorityId", nullptr, nullptr, Msg{1702}, FJ::Append},
    SavedItem{"FileSyncTrace", "FileSyncTrace", nullptr, nullptr, Msg{2181}, FJ::Enclose},
    SavedItem{"SchedTrace", "SchedTrace", nullptr, nullptr, Msg{2182}, FJ::Enclose},
};

const OptionField& FieldOf(const SavedItem& item) {
    const OptionField* field = FindOptionField(item.fieldName);
    if (field == nullptr) {
        kw::Raise(kw::err::InvalidProcedureCall, "SyncOptions.SaveChanges",
                  "No option field " + std::string(item.fieldName));
    }
    return *field;
}

// ---- The two lists ----

// The column names in the order a new row is filled.
constexpr std::array<std::string_view, 17> kPriorityWriteOrder{
    "PriorityID",      "PriorityName",  "TaskPriority", "EventDelay",     "MaxNetLoad",
    "LastAlter",       "LastAlterUser", "Flags",        "UseQOS",         "TokenRate",
    "TokenBucketSize", "PeakBandwidth", "Latency",      "DelayVariation", "ServiceType",
    "MaxSduSize",      "MinPolicedSize"};
constexpr std::array<std::string_view, 11> kFtpProfileWriteOrder{
    "FtpProfileId", "ProfileName",     "AccessMethod",  "ProxyName",   "LocalPort", "RemotePort",
    "Passive",      "UserIdDelimiter", "PortDelimiter", "ProxyBypass", "Flags"};

template <typename Column, std::size_t N>
std::vector<const Column*> ColumnsInOrder(const std::array<std::string_view, N>& names,
                                          const Column* (*find)(std::string_view)) {
    std::vector<const Column*> columns;
    columns.reserve(N);
    for (const std::string_view name : names) {
        const Column* column = find(name);
        if (column == nullptr) {
            kw::Raise(kw::err::InvalidProcedureCall, "SyncOptions.UpdatePriorities",
                      "No column " + std::string(name));
        }
        columns.push_back(column);
    }
    return columns;
}

// A table opened for adding rows, closed when the holder goes out of scope (before the
// transaction around it ends).
class TableWriter {
  public:
    TableWriter(KORAdoUtility& database, std::string_view table) : database_(database) {
        rows_ =
            database_.AdoOpenRecordset(table, kw::ado::adOpenKeyset, 0, kw::ado::adLockOptimistic,
                                       50, kw::ado::adCmdTableDirect);
        if (rows_ == nullptr) kw::Raise(kObjectNotSet, "SyncOptions.UpdatePriorities");
    }
    ~TableWriter() { Close(); }
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    kw::ado::Recordset& rows() { return *rows_; }
    void Close() {
        try {
            database_.AdoCloseRecordset(rows_);
        } catch (...) {
            // Closing a recordset whose work failed is not a second error.
        }
    }

  private:
    KORAdoUtility& database_;
    std::shared_ptr<kw::ado::Recordset> rows_;
};

// Deletes every row of the table and inserts the first `count` entries of the list, inside one
// transaction; when another user's lock or transaction stops it, the whole rewrite is undone and
// done again from its start (AdoRunInTransaction). On any other error, or once the retry window
// has passed, the transaction is rolled back (the table keeps its rows), the error is reported
// with the given text, and the result is false.
template <typename Entry, typename Column>
bool RewriteTable(KORAdoUtility& database, std::string_view table,
                  const std::vector<const Column*>& columns, const std::vector<Entry>& list,
                  std::int32_t count, std::string_view failureText) {
    const std::int32_t outerLevel = database.AdoTransNestLevel();
    const auto rewriteOnce = [&] {
        database.AdoExecute(database.FormatSQLCommands("<DELETE *> From " + std::string(table)),
                            kw::ado::adExecuteNoRecords);
        TableWriter writer(database, table);
        kw::ado::Recordset& rows = writer.rows();
        const std::size_t entries =
            std::min(list.size(), static_cast<std::size_t>(std::max(count, 0)));
        for (std::size_t i = 0; i < entries; ++i) {
            const Entry& entry = list[i];
            // A retry starts the row again from the beginning.
            do {
                database.AdoAddNew(rows);
                kw::ado::Fields& fields = rows.Fields();
                for (const Column* column : columns) {
                    fields.Item(column->name).SetValue(column->get(entry));
                }
            } while (database.AdoUpdateNeedsRetry(rows) != 0);
        }
    };
    const auto rewrite = [&] { database.AdoRunInTransaction(rewriteOnce); };
    const auto fail = [&] {
        // Undo the delete and the inserts first, so that the report's own job-log row is not
        // written into (or lost with) the failed transaction.
        while (database.AdoTransNestLevel() > outerLevel) database.AdoRollback();
        ReportRoutineError(failureText, 16, false, true);
        KOR_ErrClear(false);
    };
    return RunReported(rewrite, fail);
}

template <typename Entry>
void CopyList(const std::vector<Entry>& from, std::int32_t fromCount, std::vector<Entry>& to,
              std::int32_t& toCount) {
    const std::size_t entries =
        std::min(from.size(), static_cast<std::size_t>(std::max(fromCount, 0)));
    to.assign(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(entries));
    toCount = static_cast<std::int32_t>(entries);
}

// After a table rewrite: the stored list takes the edited one when it was written; otherwise the
// user is told (the message, then 1150 and 1151) and the edited list goes back to the stored one,
// with nothing on show when the entry shown was one of those dropped.
template <typename Entry>
bool SettleList(bool written, Msg failed, std::vector<Entry>& edited, std::int32_t& editedCount,
                std::vector<Entry>& stored, std::int32_t& storedCount, std::int16_t& current) {
    if (written) {
        CopyList(edited, editedCount, stored, storedCount);
        return true;
    }
    KORMsgBox(KOR_Message(failed) + KOR_Message(1150) + KOR_Message(1151), mb::OkOnly);
    CopyList(stored, storedCount, edited, editedCount);
    if (current > editedCount) current = 0;
    return false;
}

// ---- The logon entry ----

std::string SchedulerPath() {
    return ProductProgramFolder() + "/" + std::string(kSchedulerProgram);
}

// A string value of a desktop entry: backslashes doubled, as the format reads them.
std::string DesktopString(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

// Writes the file whole or not at all: a temporary file beside it, synced, then renamed over it.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool written = ::fchmod(fd, 0644) == 0 && kw::WriteAllFd(fd, text) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

void WriteAutostartFile(std::string_view programPath) {
    const std::string text = AutostartEntryText(programPath);
    if (text.empty()) return;
    // Not reported, as a failure to write the Run value is not.
    static_cast<void>(
        WriteFileAtomically(std::filesystem::path(AutostartFolder()) / kAutostartFileName, text));
}

void RemoveAutostartFile() {
    const std::string path =
        (std::filesystem::path(AutostartFolder()) / kAutostartFileName).string();
    static_cast<void>(::unlink(path.c_str()));
}

// ---- The service ----

// Starts a product program as a process of its own, without a shell, and lets it run on.
void StartDetached(const std::string& path, const std::vector<std::string>& arguments) {
    std::error_code error;
    std::optional<kw::Process> process = kw::Process::Start(path, arguments, error);
    // A missing program is not reported: the editor does not look at the outcome.
    if (process) process->Detach();
}

std::optional<std::string>& ProgramFolderOverride() {
    static std::optional<std::string> folder;
    return folder;
}

// ---- Steps of a save ----

void OpenTraceWhenChanged(const OptionsState& state) {
    const kw::Variant& edited = state.EditedSyncOptions.array()[kDebugLogElement];
    if (SameElementValue(kDebugLogElement, edited, SyncOptions().array()[kDebugLogElement])) return;
    // Switching the trace off takes effect at the next start.
    OpenTraceFromDebugLog(edited);
}

void WriteShowProgress(const OptionsState& state, kw::RegWriteBatch& batch) {
    const kw::Variant& edited = state.EditedSyncOptions.array()[kShowProgressElement];
    if (SameElementValue(kShowProgressElement, edited,
                         SyncOptions().array()[kShowProgressElement])) {
        return;
    }
    static_cast<void>(batch.setDword(kw::HKEY_CURRENT_USER, kOptionsKeyPath,
                                     SyncOptionSlotAt(kShowProgressElement).writeName,
                                     static_cast<std::uint32_t>(edited.toLong())));
}

// Drops the leading line break that every collected message starts with.
std::string WithoutLeadingBreak(const std::string& text) {
    if (text.starts_with("\r\n")) return text.substr(2);
    if (text.starts_with("\n")) return text.substr(1);
    return text;
}

}  // namespace

std::span<const SavedItem> SavedItems() {
    return kSavedItems;
}

std::string SaveControlItems(OptionsState& state, KORAdoUtility& database) {
    OptionRecord& edited = state.EditedOptions;
    OptionRecord& stored = state.StoredOptions;
    // The items found changed by the comparison behind Apply, decided before the missed-jobs
    // choice is turned into what is written.
    std::array<bool, kSavedItems.size()> writes{};
    for (std::size_t i = 0; i < kSavedItems.size(); ++i) {
        writes[i] = SaveWritesItem(kSavedItems[i], edited, stored);
    }
    TurnOffEmptyMissedJobsLimit(edited);
    // Every item is written inside one transaction, each still checked against what was read:
    // the items without a conflict are committed together, and a program stopped during the
    // save leaves all of them as they were or all of them new. The copies learn the outcome only
    // after the commit; an error rolls everything back and leaves them as they were.
    struct Outcome {
        const SavedItem* item;
        const OptionField* field;
        bool written;
        kw::Variant original;  // on a conflict: what the database holds
    };
    std::vector<Outcome> outcomes;
    const std::int32_t outerLevel = database.AdoTransNestLevel();
    try {
        database.AdoBeginTrans();
        for (std::size_t i = 0; i < kSavedItems.size(); ++i) {
            const SavedItem& item = kSavedItems[i];
            if (!writes[i]) continue;
            const OptionField& field = FieldOf(item);
            kw::Variant original = field.get(stored);
            const bool written =
                database.AdoControlValueSet(item.itemName, field.get(edited), &original) != 0;
            outcomes.push_back({&item, &field, written, std::move(original)});
        }
        database.AdoCommitTrans();
    } catch (...) {
        while (database.AdoTransNestLevel() > outerLevel) database.AdoRollback();
        throw;
    }
    std::string failures;
    for (const Outcome& outcome : outcomes) {
        const OptionField& field = *outcome.field;
        if (outcome.written) {
            field.set(stored, field.get(edited));
            continue;
        }
        // Another program changed the item since it was read: the stored copy takes what the
        // database holds now, and the user's change gives way to it.
        field.set(stored, outcome.original);
        field.set(edited, field.get(stored));
        failures = outcome.item->join == FailureJoin::Append
                       ? failures + KOR_Message(outcome.item->message)
                       : KOR_Message(outcome.item->message, failures);
    }
    return failures;
}

bool UpdatePriorities(OptionsState& state, KORAdoUtility& database) {
    RoutineGuard routine("SyncOptions.UpdatePriorities");
    if (!PrioritiesChanged(state.EditedOptions, state.StoredOptions, kw::Now(), KOR_UserName())) {
        return true;
    }
    static const std::vector<const PriorityColumn*> columns =
        ColumnsInOrder(kPriorityWriteOrder, &FindPriorityColumn);
    return RewriteTable(database, kPriorityTable, columns, state.EditedOptions.Priorities,
                        state.EditedOptions.PriorityCount, KOR_Message(1706));
}

bool UpdateFtpProfiles(OptionsState& state, KORAdoUtility& database) {
    RoutineGuard routine("SyncOptions.UpdateFtpProfiles");
    if (!FtpProfilesChanged(state.EditedOptions, state.StoredOptions)) return true;
    static const std::vector<const FtpProfileColumn*> columns =
        ColumnsInOrder(kFtpProfileWriteOrder, &FindFtpProfileColumn);
    return RewriteTable(database, kFtpProfileTable, columns, state.EditedOptions.FtpProfiles,
                        state.EditedOptions.FtpProfileCount, KOR_Message(1707));
}

std::string ProductProgramFolder() {
    const std::optional<std::string>& folder = ProgramFolderOverride();
    return folder ? *folder : ComponentFolder();
}

void SetProductProgramFolderForTesting(std::optional<std::string> folder) {
    ProgramFolderOverride() = std::move(folder);
}

std::string AutostartFolder() {
    // The first folder of the system configuration search path; relative entries are ignored,
    // as the XDG rules say.
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs != nullptr) {
        std::string_view rest(dirs);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            if (folder.starts_with('/')) return std::string(folder) + "/autostart";
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return "/etc/xdg/autostart";
}

std::string AutostartEntryText(std::string_view programPath) {
    if (programPath.empty() || HasControlCharacter(programPath)) return {};
    // The program as one quoted argument of Exec: within the quotes, '"', '`', '$' and '\' are
    // escaped with a backslash and '%' is doubled, so that no character of the path is read as
    // a field code or splits it.
    std::string argument = "\"";
    for (const char c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
        if (c == '%') argument += '%';
        argument += c;
    }
    argument += '"';
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Keelwise Scheduler\n"
           "Comment=Runs the scheduled Keelwise synchronisation jobs\n"
           "TryExec=" +
           DesktopString(programPath) +
           "\n"
           "Exec=" +
           DesktopString(argument) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n";
}

void RegistryWrites::Store() {
    // Not reported, as a failure of a single registry write is not.
    static_cast<void>(kw::RegWrite(batch));
    std::vector<std::function<void()>> steps = std::move(afterwards);
    afterwards.clear();
    for (const auto& step : steps) step();
}

void WriteLogonEntry(OptionsState& state, RegistryWrites& writes) {
    RegistryAccess access(writes.batch);
    std::int32_t status = 0;
    const std::string program = SchedulerPath();
    if (state.EditedOptions.SchedulerAtLogon != 0) {
        access.WriteString(kw::HKEY_LOCAL_MACHINE, kRunKeyPath, kRunValueName, program, status);
        writes.afterwards.emplace_back([program] { WriteAutostartFile(program); });
    } else {
        access.DeleteValue(kw::HKEY_LOCAL_MACHINE, kRunKeyPath, kRunValueName, status);
        writes.afterwards.emplace_back(&RemoveAutostartFile);
    }
    // The status is not examined.
    state.StoredOptions.SchedulerAtLogon = state.EditedOptions.SchedulerAtLogon;
}

void WriteLogonEntry(OptionsState& state) {
    RegistryWrites writes;
    WriteLogonEntry(state, writes);
    writes.Store();
}

void WriteService(OptionsState& state, RegistryWrites& writes) {
    OptionRecord& edited = state.EditedOptions;
    OptionRecord& stored = state.StoredOptions;
    if (KOR_IsWinNT() == 0 || edited.ServiceInstalled == stored.ServiceInstalled) return;
    const std::string folder = ProductProgramFolder();
    const std::string program = folder + "/" + std::string(kServiceProgram);
    if (edited.ServiceInstalled != 0) {
        RegistryAccess access(writes.batch);
        std::int32_t status = 0;
        // The service program finds the scheduler through these values: it starts only after
        // they are stored.
        access.WriteString(kw::HKEY_LOCAL_MACHINE, kServiceParametersKeyPath, "Application",
                           SchedulerPath(), status);
        access.WriteString(kw::HKEY_LOCAL_MACHINE, kServiceParametersKeyPath, "AppDirectory",
                           folder, status);
        writes.afterwards.emplace_back([program] { StartDetached(program, {"-i"}); });
    } else {
        writes.afterwards.emplace_back([program] { StartDetached(program, {"-u", "-q"}); });
    }
    stored.ServiceInstalled = edited.ServiceInstalled;
}

void WriteService(OptionsState& state) {
    RegistryWrites writes;
    WriteService(state, writes);
    writes.Store();
}

bool StoreEditedOptions(OptionsState& state, KORAdoUtility& database) {
    OptionRecord& edited = state.EditedOptions;
    OptionRecord& stored = state.StoredOptions;

    // The stores are written in a fixed order, each as one unit, so that a program stopped at
    // any moment leaves a known state: KOR_Control (one transaction), the machine hive and then
    // the user hive (one rewrite each), the autostart file and the start of the service program,
    // then PriorityDefinitions and FtpProfiles (one transaction each).
    const std::string failures = SaveControlItems(state, database);
    OpenTraceWhenChanged(state);
    RegistryWrites writes;
    WriteLogonEntry(state, writes);
    WriteService(state, writes);
    WriteShowProgress(state, writes.batch);
    SyncOptions() = state.EditedSyncOptions;
    SyncOptionsSave(&writes.batch);
    writes.Store();

    if (!failures.empty()) {
        // The tables wait until every item could be written.
        KORMsgBox(KOR_Message(1281, WithoutLeadingBreak(failures)), mb::OkOnly);
        return false;
    }

    // The priorities' table first; the FTP profiles' only when that one was written.
    return SettleList(UpdatePriorities(state, database), Msg{1703}, edited.Priorities,
                      edited.PriorityCount, stored.Priorities, stored.PriorityCount,
                      state.CurrentPriority) &&
           SettleList(UpdateFtpProfiles(state, database), Msg{1704}, edited.FtpProfiles,
                      edited.FtpProfileCount, stored.FtpProfiles, stored.FtpProfileCount,
                      state.CurrentFtpProfile);
}

// ---- OK and Apply ----

bool KORSyncOptions::SaveChanges() {
    RoutineGuard routine("SyncOptions.SaveChanges");
    bool result = false;
    const auto form = [this]() -> FSyncOptions& {
        if (propertyForm_ == nullptr) kw::Raise(kObjectNotSet, "SyncOptions");
        return *propertyForm_;
    };
    RunReported(
        [&] {
            kw::Hwnd wholeTab = 0;
            if (!ValidProperties(wholeTab, false)) return;
            if (options_.EditedOptions.DefaultPriorityId == 0) {
                KORMsgBox(KOR_Message(1689), mb::OkOnly);
                // Selecting the tab shows it.
                form().TabStrip.SelectTab(std::string("Priorities"));
                return;
            }
            // Apply is disabled exactly when nothing differs from what is stored.
            if (!form().cmdApply.Enabled()) {
                result = true;
                return;
            }
            const std::shared_ptr<KORAdoUtility>& database = SharedDatabase();
            if (database == nullptr) kw::Raise(kObjectNotSet, "SyncOptions");
            if (!StoreEditedOptions(options_, *database)) return;
            form().cmdApply.SetEnabled(false);
            result = true;
            valueChanged_ = kTrue;
        },
        [this] { ReportRoutineError(); });
    // In every case the tab on show is rebuilt from the edited values, and Apply set again.
    RunReported(
        [&] {
            FSyncOptions& window = form();
            window.DisplayProperties(window.LastPropGroup);
            PropertyChanged(0);
        },
        [this] { ReportRoutineError(); });
    return result;
}

}  // namespace kor
