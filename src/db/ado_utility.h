// KORAdoUtility: the component's single gateway to the product database. One instance wraps one
// connection (kw::ado::Connection) to a database of one dialect (Jet, SQL Server, Oracle, SQLite,
// PostgreSQL, or none known), and offers what every database access of the component goes
// through: opening the connection with retries on time-out, recognising the dialect, the names
// and folders derived from the connection, removing credentials from connection strings, nested
// transactions, rewriting SQL templates into the dialect, and the usage statistics that it writes
// to the trace when it ends (AdoStatistics). Statement execution and recordsets are further
// members of the same class, in their own source files; the retry policy on locking errors
// (AdoLockRetryPolicy) and the control-value table (AdoControlValueTable) are classes of their own
// that the instance holds.
//
// Promises:
//  - The dialect is read from the connection's "DBMS Name" each time it is asked: nothing is
//    cached, so the owner may hand the instance another connection at any time.
//  - A connection string reaches a trace line or an error text only through AdoExtractSecurity:
//    no password is written anywhere in the clear. Credentials given to AdoConnect are kept only
//    enciphered (KORStringCipher), under two keys read from the machine's secrets (values
//    "CipherKeyUserId" and "CipherKeyPassword" of HKEY_LOCAL_MACHINE\Software\Quorvane\Keelwise\4.1
//    in the owner-only secrets file beside the machine hive, see kw::RegReadSecret), with
//    built-in defaults when those are absent.
//  - Every statistics counter (AdoStatistics) grows with overflow-checked 32-bit arithmetic; an
//    overflow raises Overflow (6).
//  - The connect deadline, the pauses between connect attempts and the wall clock come from
//    AdoTiming, so tests can run them in milliseconds; a default-constructed AdoTiming holds the
//    production values.
//  - Statements, stored procedures and recordset changes that fail because another user or
//    process holds a lock (or the connection dropped) are retried after random pauses for the
//    retry window (AdoTiming::lockRetryWindowMs, five minutes); every other error, and a lock
//    that outlasts the window, is raised with the database's own texts, "SQLError=" states and
//    "SQL=" + the statement. The pause generator is seeded once per process from its id.
//  - Control-value writes never overwrite a change made by someone else silently, and counters
//    never hand out a number twice, however many processes share the table.
//  - Single-threaded: an instance is used from the user-interface thread only. Waits inside it
//    keep window events flowing (KOR_Wait), so events may run during them; they must not start
//    another operation on the same instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/ado_statistics.h"
#include "db/lock_retry_policy.h"
#include "db/sql_dialect.h"
#include "diag/timer.h"
#include "platform/ado/connection.h"
#include "platform/ado/errors.h"
#include "platform/ado/types.h"
#include "platform/automation/variant.h"

namespace kw::ado {
class Command;
class Field;
class Recordset;
}  // namespace kw::ado

namespace kor {

class AdoControlValueTable;

// Clocks and pauses of the database object. The defaults are the production values.
struct AdoTiming {
    // The wall clock (local time) for the connect deadline and the transaction start time.
    std::function<kw::Date()> wallClock;
    // A wait of the given milliseconds that keeps window events flowing.
    std::function<void(std::int32_t)> pause;
    // Handles the window events already queued.
    std::function<void()> pumpPending;
    // How long AdoConnect keeps retrying a connection attempt that timed out.
    std::int32_t connectDeadlineMs = 7 * 60 * 1000;
    // The pause before each connect retry from the second failure on.
    std::int32_t connectRetryPauseMs = 10'000;
    // How long statements are retried after a locking error (statement execution).
    std::int32_t lockRetryWindowMs = 300'000;
    // The random pause between those retries: min + uniform [0, span).
    std::int32_t lockRetryPauseMinMs = 200;
    std::int32_t lockRetryPauseSpanMs = 1000;
    // How long an outermost transaction is meant to last at most (AdoTransMaxTime).
    std::int32_t transMaxMs = 5'000;
    // How long a named procedure is retried after a locking error, from its first failure.
    std::int32_t procRetryWindowMs = 600'000;
    // The millisecond clock of the retry windows (KOR_TimerValue).
    std::function<FixedMs()> timer;

    AdoTiming();
};

// The fixed keys' built-in values and the settings that replace them.
inline constexpr std::string_view kCipherSettingsKey = "Software\\Quorvane\\Keelwise\\4.1";
inline constexpr std::string_view kCipherKeyUserIdValue = "CipherKeyUserId";
inline constexpr std::string_view kCipherKeyPasswordValue = "CipherKeyPassword";
inline constexpr std::string_view kDefaultKeyUserId = "Qv7#kW2m!Rz9Lp";   // 14 characters
inline constexpr std::string_view kDefaultKeyPassword = "Tn4$xB8q@Hc3J";  // 13 characters

// The component's error number for a control value that cannot be read and for a parameter of
// an unsupported type: the object-error base + 1010.
inline constexpr std::int32_t kErrAdoUtility = static_cast<std::int32_t>(0x80040000u) + 1010;

// Statements of the statement cache are sent once it holds more than this many characters.
inline constexpr std::size_t kStmtCacheLimit = 16'000;

// The database error numbers after which an operation is retried: the file-database engine's
// disk, network and lock errors, the unusable connection (3709), the timeout number 1001, and the
// row that can no longer be located for updating (-2147217864).
bool IsRetryableErrorState(std::int32_t errorState);

class KORAdoUtility {
  public:
    using ConnectionPtr = std::shared_ptr<kw::ado::Connection>;

    KORAdoUtility();
    // Writes the statistics report to the trace and releases (does not close) the connection.
    ~KORAdoUtility();
    KORAdoUtility(const KORAdoUtility&) = delete;
    KORAdoUtility& operator=(const KORAdoUtility&) = delete;

    // ---- Public fields ----
    const ConnectionPtr& ADOConnection() const { return adoConnection_; }
    // Another connection ends the transaction levels counted on the one before.
    void SetADOConnection(ConnectionPtr connection);
    const std::string& AdoDSNConnString() const { return adoDSNConnString_; }
    void SetAdoDSNConnString(std::string v) { adoDSNConnString_ = std::move(v); }
    const std::string& AdoPassConnString() const { return adoPassConnString_; }
    void SetAdoPassConnString(std::string v) { adoPassConnString_ = std::move(v); }
    const std::string& AdoEncryptedUserId() const { return adoEncryptedUserId_; }
    void SetAdoEncryptedUserId(std::string v) { adoEncryptedUserId_ = std::move(v); }
    const std::string& AdoEncryptedPassword() const { return adoEncryptedPassword_; }
    void SetAdoEncryptedPassword(std::string v) { adoEncryptedPassword_ = std::move(v); }
    const std::string& AdoKeyUserId() const { return adoKeyUserId_; }
    void SetAdoKeyUserId(std::string v) { adoKeyUserId_ = std::move(v); }
    const std::string& AdoKeyPassword() const { return adoKeyPassword_; }
    void SetAdoKeyPassword(std::string v) { adoKeyPassword_ = std::move(v); }
    std::int32_t AdoErrorState() const { return adoErrorState_; }
    const std::string& AdoSQLState() const { return adoSQLState_; }

    // ---- Statistics (written to the trace when the instance ends) ----
    AdoStatistics& Statistics() { return statistics_; }
    const AdoStatistics& Statistics() const { return statistics_; }
    std::int32_t AdoDBOpenCount() const { return statistics_.dbOpenCount; }
    std::int32_t AdoDBOpenFails() const { return statistics_.dbOpenFails; }
    std::int32_t AdoAddCount() const { return statistics_.addCount; }
    std::int32_t AdoUpdateCount() const { return statistics_.updateCount; }
    std::int32_t AdoDeleteCount() const { return statistics_.deleteCount; }
    std::int32_t AdoDBUpdAddCount() const { return statistics_.dbUpdAddCount; }
    std::int32_t AdoFindCount() const { return statistics_.findCount; }
    std::int32_t AdoLockRetries() const { return statistics_.lockRetries; }
    std::int32_t AdoOpenCount() const { return statistics_.openCount; }
    std::int32_t AdoClientQueryCount() const { return statistics_.clientQueryCount; }
    std::int32_t AdoServerQueryCount() const { return statistics_.serverQueryCount; }
    // The end of the retry window of the operation under way.
    FixedMs AdoRetryStopTime() const { return lockRetry_.StopTime(); }

    // ---- Connection ----
    // Opens a connection of the instance's own; returns 0 when connected, else the error number
    // (also in WarnErrNumber, with its text in WarnErrMessage). A time-out ("HYT00") is retried
    // until the connect deadline. ConnectionTimeout (seconds) applies when > 0.
    std::int32_t AdoConnect(std::string_view Register1, std::string_view Register2,
                            std::string_view ConnectionString,
                            std::int32_t Prompt = kw::ado::adPromptComplete,
                            std::int32_t ConnectOption = kw::ado::adOptionUnspecified,
                            std::int32_t* WarnErrNumber = nullptr,
                            std::string* WarnErrMessage = nullptr,
                            std::int32_t ConnectionTimeout = 0);
    // Closes and releases the connection and ends every open transaction level (the connection's
    // transaction ends with it); errors are ignored. A failed AdoConnect ends them too.
    void AdoClose();

    // ---- Dialect ----
    AdoDialect Dialect() const;
    std::int16_t AdoIsJet() const;
    std::int16_t AdoIsSqlServer() const;
    std::int16_t AdoIsOracle() const;
    std::int16_t AdoIsSQLite() const;
    std::int16_t AdoIsPostgreSQL() const;

    // ---- Names and folders ----
    // Empty without a connection.
    std::string AdoDatabaseName() const;
    std::string AdoDatabasePath() const;
    std::string AdoSysDatabasePath() const;
    // The folder of the product's lock files, ending in a separator. Needs a connection.
    std::string AdoLockPath();

    // ---- Connection-string operands ----
    // The value of Keyword in FullString (see the .cpp for the reading rules); with RemoveOperand
    // the operand is removed from FullString.
    static std::string AdoExtractOperand(std::string& FullString, std::string_view Keyword,
                                         bool RemoveOperand = false);
    // The connection string without its credentials: the only form fit for traces and messages.
    static std::string AdoExtractSecurity(std::string_view ConnectionString);
    static std::int32_t AdoMaxTextLength() { return 255; }

    // ---- Transactions (nested on top of the connection's one level) ----
    // Inside a transaction a statement that meets another user's lock is tried again on its own
    // (the provider undoes only the failed statement); a deadlock lost or a read made out of date
    // by another transaction's commit is raised at once, since only the whole transaction, started
    // again, can succeed: AdoRunInTransaction does that.
    void AdoBeginTrans();
    // Without a connection at the outermost level, raises 91 after lowering the level.
    void AdoCommitTrans(bool CommitAll = false);
    void AdoRollback();
    // Runs a unit of work in a serializable transaction of its own and commits it. When another
    // user's lock, a lost deadlock or an out-of-date read stops it, everything it did is rolled
    // back and it is run again from its start after a random pause, until the retry window has
    // passed; inside the unit such errors are not retried statement by statement, so that the
    // unit gives up its own locks to whoever waits for them. Any other error is rolled back and
    // raised. Called inside an open transaction, the unit is one more level of it, and its
    // conflicts go to the outer transaction's owner.
    void AdoRunInTransaction(const std::function<void()>& UnitOfWork);
    std::int32_t AdoTransNestLevel() const { return adoTransNestLevel_; }
    kw::Date AdoTransMaxTime() const { return adoTransMaxTime_; }
    kw::Date AdoTransStartTime() const { return adoTransStartTime_; }

    // ---- SQL text templating ----
    std::string FormatSQLCommands(const std::string& CompleteString,
                                  const kw::Variant& Params = kw::Variant::Missing(),
                                  bool ForStoredProcedure = false) const;
    std::string AdoSQLDateTime(kw::Date DateAndTime, bool ForceTime = false,
                               bool ForParam = false) const;
    static std::string SqlLike(std::string_view InputString);
    static std::string SqlRemoveLikeCharacters(std::string_view InputString);
    // Four parts of at most 255 characters (code points) each; fields given receive them.
    static void AdoSplitString(std::string_view InString, std::string& OutString1,
                               std::string& OutString2, std::string& OutString3,
                               std::string& OutString4, kw::ado::Field* OutField1 = nullptr,
                               kw::ado::Field* OutField2 = nullptr,
                               kw::ado::Field* OutField3 = nullptr,
                               kw::ado::Field* OutField4 = nullptr);

    // ---- Clocks and pauses ----
    const AdoTiming& Timing() const { return timing_; }
    void SetTiming(AdoTiming timing) { timing_ = std::move(timing); }

    // =============================================================================================
    // Statement execution, recordsets, retries, the statement cache and the control-value table.
    // Declared here, defined in their own source files (ado_execute.cpp, control_values.cpp, ...).
    // =============================================================================================

    // ---- Errors (ado_error_attach.cpp) ----
    // Folds the connection's errors into the last-error record: the database's native numbers,
    // texts and SQL states, then "SQL=" and the statement. Sets AdoErrorState / AdoSQLState and
    // notes whether the errors mean "locked, try again" (AdoErrorIsRetryable).
    void AdoErrAttach(std::int32_t Number = 0, std::string_view Desc = {},
                      std::string_view Source = {}, bool ClearIt = false, bool RaiseIt = false,
                      std::int32_t DLLErrorCode = -1, bool Assert = false,
                      std::string_view StatementText = {});
    // True when the error last folded in by AdoErrAttach is one that trying the statement again
    // can outlive: its AdoErrorState is in the retryable set (IsRetryableErrorState), or the
    // provider classed it as a lock conflict or a lost connection; and, inside a transaction,
    // not a conflict that only a new start of the transaction can clear (see AdoBeginTrans).
    bool AdoErrorIsRetryable() const;
    // The random pause between retries of a locking error (AdoTiming's pause, drawn from a
    // generator seeded once per process from the process id).
    void AdoRetryPause();
    // Reports the current error to the user as an unexpected error (critical style).
    void AdoGenericErrorHandler(bool CallErrAttach = true);

    // ---- Statement execution (ado_execute.cpp) ----
    // Runs SQL text, a stored procedure (CommandType adCmdStoredProc) or a command, retrying
    // locking errors for the retry window with random pauses. Returns the rows of a query (close
    // them with AdoCloseRecordset), or nullptr with adExecuteNoRecords. Params: a value or an
    // array of values, sent as typed parameters of AdoCommand (created for the call when null).
    std::shared_ptr<kw::ado::Recordset> AdoExecute(
        std::string_view Source, std::int32_t Options = 0, bool AllowInterrupts = false,
        std::int32_t* RecordsAffected = nullptr,
        std::shared_ptr<kw::ado::Command>* AdoCommand = nullptr,
        std::int32_t CommandType = kw::ado::adCmdText, std::int32_t CursorLocation = 0,
        std::int32_t reserved = 0, const kw::Variant& Params = kw::Variant::Missing());
    // Opens a recordset on the connection (no retries: errors are raised at once, with "SQL=").
    // CursorLocation 0 chooses server for adCmdTableDirect, else client.
    std::shared_ptr<kw::ado::Recordset> AdoOpenRecordset(
        std::string_view Source, std::int32_t CursorType = kw::ado::adOpenForwardOnly,
        std::int32_t CursorLocation = 0, std::int32_t LockType = kw::ado::adLockReadOnly,
        std::int32_t CacheSize = 1, std::int32_t Options = kw::ado::adCmdText,
        const kw::Variant& Params = kw::Variant::Missing());
    // Closes a recordset and releases the caller's reference; nothing for a null one.
    void AdoCloseRecordset(std::shared_ptr<kw::ado::Recordset>& Recordset);
    // Starts a new row and sets its fields (a name and a value, or arrays of both); the row is
    // written by AdoUpdateNeedsRetry.
    void AdoAddNew(kw::ado::Recordset& AdoRecordset, const kw::Variant& FieldNames = kw::Variant(),
                   const kw::Variant& FieldValues = kw::Variant(), bool CommitOnError = false,
                   bool RollbackOnError = false);
    // Writes the pending row. True: a retryable conflict occurred; set the values again and call
    // again. False: written. Anything else is raised.
    std::int16_t AdoUpdateNeedsRetry(kw::ado::Recordset& AdoRecordset,
                                     const kw::Variant& FieldNames = kw::Variant(),
                                     const kw::Variant& FieldValues = kw::Variant(),
                                     bool CommitOnError = false, bool RollbackOnError = false);
    void AdoDeleteRecord(kw::ado::Recordset& AdoRecordset,
                         std::int32_t AffectRecords = kw::ado::adAffectCurrent,
                         bool CommitOnError = false, bool RollbackOnError = false);

    // ---- Statement cache (ado_execute.cpp) ----
    // Appends a statement (and a ";" unless it ends in one); sends the batch once it passes
    // kStmtCacheLimit characters.
    void StmtCacheAdd(std::string_view Statement);
    // Sends the waiting statements as one batch; errors are raised.
    void StmtCacheFlush();
    const std::string& StmtCache() const { return stmtCache_; }

    // ---- Finding rows (ado_find.cpp) ----
    std::int16_t AdoSeek(kw::ado::Recordset& Recordset, std::string_view IndexName,
                         const kw::Variant& KeyValues, std::string_view Criteria,
                         std::int32_t SeekOption = kw::ado::adSeekFirstEQ);
    std::int16_t AdoFind(kw::ado::Recordset& Recordset, std::string_view Criteria,
                         std::int32_t SkipRecords = 0,
                         std::int32_t SearchDirection = kw::ado::adSearchForward,
                         const kw::Variant& Start = kw::Variant::Missing(), bool NewSearch = true,
                         bool NestedCall = false);
    // Criteria: an array whose elements are arrays (criterion, value 1, value 2): a row matches
    // when it matches every criterion and every pair of values found so far is equal.
    std::int16_t AdoFindMultiple(kw::ado::Recordset& Recordset, const kw::Variant& Criteria);
    std::int16_t AdoInitRecordset(kw::ado::Recordset& Recordset);
    static std::int16_t AdoRecordsetIsEmpty(kw::ado::Recordset& Recordset);

    // ---- Control-value table KOR_Control (AdoControlValueTable, control_value_table.cpp) ----
    // The value of an item, of the type of DefaultValue; DefaultValue when the item has no row.
    kw::Variant AdoControlValueGet(std::string_view ItemName, const kw::Variant& DefaultValue);
    // Writes an item (true = written). With OriginalValue the write happens only while the row
    // still holds it; otherwise OriginalValue receives the stored value and the result is false.
    // NetUserId empty = the current user.
    std::int16_t AdoControlValueSet(std::string_view ItemName, const kw::Variant& NewValue,
                                    kw::Variant* OriginalValue = nullptr,
                                    std::string_view NetUserId = {});
    // The first number of a block of Increment numbers of a counter shared by processes.
    std::int32_t AdoControlNumIncrement(std::string_view ItemName, std::int32_t Increment = 1);
    kw::Currency AdoControlNumIncrCur(std::string_view ItemName, std::int32_t Increment = 1);

  private:
    // The connection when it is there and open.
    kw::ado::Connection* OpenConnection() const;
    // A dynamic property of the connection as text; empty when absent or without a connection.
    std::string ConnectionProperty(std::string_view name) const;
    void TraceLine(std::string_view text) const;
    void WriteStatisticsReport() noexcept;

    // Statement execution helpers (ado_execute.cpp).
    FixedMs Now() const;
    void StartRetryWindow();
    // After a failed attempt: true when it may be retried (traces the expiry otherwise).
    bool MayRetry();
    void ClearErrors();
    void CountStatement(std::string_view source, std::int32_t recordsAffected);
    void CountQuery(const kw::ado::Recordset& recordset, FixedMs started);
    // AdoCloseRecordset of a recordset (not null) whose trace lines name it as shownSource.
    void CloseRecordsetShownAs(std::shared_ptr<kw::ado::Recordset>& Recordset,
                               const std::string& shownSource);
    // Undo the pending change of a recordset before a retry (Resync / Move 0); false when the
    // current row could not be read again.
    bool RereadCurrentRow(kw::ado::Recordset& recordset, std::int32_t editMode, bool resync);
    void FailRecordsetChange(kw::ado::Recordset& recordset, bool rollbackOnError);
    // Public fields.
    ConnectionPtr adoConnection_;
    std::string adoDSNConnString_;
    std::string adoPassConnString_;
    kw::Date adoTransMaxTime_{};
    std::string adoEncryptedUserId_;
    std::string adoEncryptedPassword_;
    std::string adoKeyUserId_;
    std::string adoKeyPassword_;
    std::int32_t adoErrorState_ = 0;
    std::string adoSQLState_;
    AdoStatistics statistics_;

    // Private state.
    std::int32_t adoTransNestLevel_ = 0;
    kw::Date adoTransStartTime_{};
    FixedMs operationStart_ = 0;      // KOR_TimerValue at the start of the timed operation
    std::string stmtCache_;           // statements waiting to be sent as one batch, joined by ";"
    std::size_t stmtCacheChars_ = 0;  // code points in stmtCache_
    // What the provider said the error last folded in means (Other after each operation starts).
    kw::ado::ErrorMeaning lastErrorMeaning_ = kw::ado::ErrorMeaning::Other;
    bool inUnitOfWork_ = false;  // AdoRunInTransaction's own transaction is open
    // The unit met another user's lock or transaction (kept while the error unwinds the unit,
    // whatever the clean-up on the way clears).
    bool unitMetConflict_ = false;
    bool updateRetryPending_ = false;     // AdoUpdateNeedsRetry asked its caller to call again

    AdoTiming timing_;
    AdoLockRetryPolicy lockRetry_;
    // The control-value table works through the statement execution and statistics above.
    friend class AdoControlValueTable;
    std::unique_ptr<AdoControlValueTable> controlValues_;
};

// The process's single database object, used by every database access of the component. Empty
// until the options editor (or a tool) sets it; setting another releases the previous one, which
// then writes its statistics report.
const std::shared_ptr<KORAdoUtility>& SharedDatabase();
void SetSharedDatabase(std::shared_ptr<KORAdoUtility> database);

}  // namespace kor
