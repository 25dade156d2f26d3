/*
 * Finds and starts the alert tool. AlertToolPath chooses the executable, and AlertToolArguments
 * builds the user, password and security arguments from the database object. RunAlertTool starts
 * the process and polls until it exits. Credentials come from the object's enciphered values, or
 * else from the connection string, enciphered with the object's keys. A BusyWindow lasts across
 * the start and the wait, and a failed start fills the last-error record and writes a job-log
 * event instead of raising.
 */
#include "component/alert_tool.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

#include "base/routines.h"
#include "common/job_log.h"
#include "db/ado_utility.h"
#include "db/string_cipher.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "locale/catalogue.h"
#include "platform/automation/error.h"
#include "platform/registry/registry.h"
#include "platform/system/process.h"
#include "platform/winui/application.h"
#include "platform/winui/form.h"
#include "util/registry_access.h"

namespace kor {

namespace {

// The runtime's error numbers for a program that cannot be started.
constexpr std::int32_t kFileNotFound = 53;
// Every start failure other than ENOENT is reported under this number.
constexpr std::int32_t kPathFileAccessError = 75;
// How long the window handles events between two looks at the tool.
constexpr std::int32_t kPollMilliseconds = 1000;

// Gives an empty string when there is no connection. The credentials then come only from the
// values the object keeps.
std::string ConnectionStringOf(const KORAdoUtility& database) {
    const KORAdoUtility::ConnectionPtr& connection = database.ADOConnection();
    return connection ? connection->ConnectionString() : std::string();
}

// The enciphered credential the database object keeps, or the one the connection string names,
// enciphered under the same key.
std::string EncipheredCredential(const std::string& kept, std::string connectionString,
                                 std::initializer_list<std::string_view> keywords,
                                 const std::string& key) {
    // A kept value is already enciphered and is returned as it is.
    if (!kept.empty()) return kept;
    std::string plain;
    // Keywords are tried in order and the first non-empty value wins, so "User Id" is looked at
    // before "UID".
    for (std::string_view keyword : keywords) {
        plain = KORAdoUtility::AdoExtractOperand(connectionString, keyword);
        if (!plain.empty()) break;
    }
    // A quoted value ("p;w'd") is the text between its quotes.
    if (plain.size() >= 2 && (plain.front() == '"' || plain.front() == '\'') &&
        plain.back() == plain.front()) {
        const std::string quote(1, plain.front());
        plain = ReplaceAll(plain.substr(1, plain.size() - 2), quote + quote, quote);
    }
    // With no credential the result is empty, so the argument is just "/U" or "/P".
    if (plain.empty()) return {};
    return KORStringCipher().Cipher(plain, KORStringCipher::kEncipher, key);
}

// Records why the start failed in the last-error record.
void RecordStartFailure(const std::error_code& error, const std::string& path) {
    kw::ErrorState& current = kw::CurrentError();
    current.Clear();
    // ENOENT maps to kFileNotFound; any other error code maps to kPathFileAccessError.
    current.number = error.value() == ENOENT ? kFileNotFound : kPathFileAccessError;
    current.description = (error.value() == ENOENT ? "File not found: " : "Path/File access error: ") +
                          path + " (" + error.message() + ")";
    current.source = "SyncOptions";
    // The raw OS error code is kept beside the mapped number.
    current.lastDllError = error.value();
}

// Disables the window and shows the wait cursor for as long as it lives.
class BusyWindow {
  public:
    explicit BusyWindow(kw::Form* window) : window_(window) {
        kw::Screen().SetMousePointer(kw::pointer::Hourglass);
        if (window_ != nullptr) window_->SetEnabled(false);
    }
    // Swallows exceptions because it may run while an exception is already unwinding the stack.
    ~BusyWindow() {
        try {
            if (window_ != nullptr) window_->SetEnabled(true);
            kw::Screen().SetMousePointer(kw::pointer::Default);
        } catch (...) {
        }
    }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

  private:
    kw::Form* window_;
};

}  // namespace

// The path beside the component is the default. It is replaced only when the registry read
// succeeds and gives a non-empty folder.
std::string AlertToolPath() {
    std::string path = ComponentFolder() + "/KORAlert.Exe";
    RegistryAccess registry;
    std::string commonFiles;
    std::int32_t status = 0;
    registry.ReadString(kw::HKEY_LOCAL_MACHINE, kCurrentVersionKey, kCommonFilesDirValue,
                        commonFiles, status);
    if (status == 0 && !commonFiles.empty()) {
        path = KOR_AddSeparator(commonFiles) + "Quorvane/KORAlert.exe";
    }
    return path;
}

std::vector<std::string> AlertToolArguments(const KORAdoUtility& database) {
    const std::string connectionString = ConnectionStringOf(database);
    const std::string userId =
        EncipheredCredential(database.AdoEncryptedUserId(), connectionString,
                             {"User Id", "UID"}, database.AdoKeyUserId());
    const std::string password =
        EncipheredCredential(database.AdoEncryptedPassword(), connectionString,
                             {"Password", "PWD"}, database.AdoKeyPassword());
    // Each value follows its prefix directly, with no space, as a separate argument.
    return {"/U" + userId, "/P" + password,
            "/D" + KORAdoUtility::AdoExtractSecurity(connectionString)};
}

bool RunAlertTool(const std::string& path, kw::Form* window) {
    RoutineGuard routine("SyncOptions.RunAlertTool");
    const std::shared_ptr<KORAdoUtility>& database = SharedDatabase();
    std::vector<std::string> arguments;
    // With no shared database object the tool is started with no arguments.
    if (database != nullptr) arguments = AlertToolArguments(*database);

    // Made before the start, so the failure return also re-enables the window and restores the
    // cursor.
    BusyWindow busy(window);
    std::error_code error;
    std::optional<kw::Process> tool = kw::Process::Start(path, arguments, error);
    // A missing process or a process id that is not positive counts as a failure. An empty error
    // code is replaced so the record still gets a reason, which maps to kPathFileAccessError.
    if (!tool || tool->id() <= 0) {
        if (!error) error = std::make_error_code(std::errc::no_such_process);
        RecordStartFailure(error, path);
        if (database != nullptr) database->AdoErrAttach();
        LogJobEvent(kAlertToolEventClass, kAlertToolEventSubClass, KOR_Message(1056), path);
        return false;
    }
    // The window keeps handling its events (broadcasts, repaints) while the tool runs.
    while (tool->ExitCode() == kw::Process::kStillActive) KOR_Wait(kPollMilliseconds);
    return true;
}

}  // namespace kor
