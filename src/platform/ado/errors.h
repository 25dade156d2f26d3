// Errors of the database object model: the numbers it raises, the connection's Errors collection,
// and the one table that says which provider errors mean "locked, try again" or "connection lost".
//
// Promises:
//  - Every failure is raised as kw::AutomationError. Failures of the object model itself carry the
//    original library's positive numbers (3021 no current record, 3251 not supported, 3265 item
//    not found, 3704 closed, 3709 connection unusable, ...); failures reported by a database carry
//    HRESULT-style negative numbers (-2147467259 general provider error, -2147217864 row changed
//    or deleted by someone else, ...).
//  - A failure reported by a database also leaves one Error in the connection's Errors collection
//    with the provider's native error, SQL state and source, so that callers can tell lock
//    conflicts and lost connections from other failures (ClassifyError, kProviderRetryErrors).
//  - No error text ever contains a password: connection strings appear only masked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kw::ado {

// Numbers raised by the object model and its providers.
namespace errnum {
// The object model's own failures (positive, as the original library's).
inline constexpr std::int32_t InvalidArgument = 3001;
inline constexpr std::int32_t NoCurrentRecord = 3021;  // BOF or EOF, or the row was deleted
inline constexpr std::int32_t OperationNotAllowed = 3219;
inline constexpr std::int32_t FeatureNotAvailable = 3251;  // provider cannot do this
inline constexpr std::int32_t ItemNotFound = 3265;         // no such field, property, parameter
inline constexpr std::int32_t ObjectClosed = 3704;
inline constexpr std::int32_t ObjectOpen = 3705;
inline constexpr std::int32_t ProviderNotFound = 3706;
inline constexpr std::int32_t ConnectionUnusable = 3709;
// Failures reported by a database (HRESULT-style).
inline constexpr std::int32_t ProviderError = -2147467259;        // 0x80004005
inline constexpr std::int32_t RowChangedOrDeleted = -2147217864;  // 0x80040E38
inline constexpr std::int32_t DeletedRow = -2147217885;           // 0x80040E23
inline constexpr std::int32_t BadBookmark = -2147217906;          // 0x80040E0E
inline constexpr std::int32_t MultipleStepErrors = -2147217887;   // 0x80040E21
inline constexpr std::int32_t CommandSyntax = -2147217900;        // 0x80040E14
inline constexpr std::int32_t NoSuchTable = -2147217865;          // 0x80040E37
inline constexpr std::int32_t IntegrityViolation = -2147217873;   // 0x80040E2F
inline constexpr std::int32_t ParameterMissing = -2147217904;     // 0x80040E10
inline constexpr std::int32_t Timeout = -2147217871;              // 0x80040E31
inline constexpr std::int32_t LoginFailed = -2147217843;          // 0x80040E4D
inline constexpr std::int32_t BadConnectionString = -2147217805;  // 0x80040E73
inline constexpr std::int32_t NoTransaction = -2147168242;        // 0x8004D00E
}  // namespace errnum

// SQL state of a connection attempt that ran out of time.
inline constexpr std::string_view kSqlStateTimeout = "HYT00";

enum class ProviderKind { None, SQLite, PostgreSQL };

// One entry of Connection::Errors.
struct Error {
    std::int32_t Number = 0;
    std::string Description;
    std::string Source;
    std::string SQLState;
    std::int32_t NativeError = 0;
    ProviderKind Provider = ProviderKind::None;
};

class Errors {
  public:
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // Index from 0; raises 3265 when out of range.
    const Error& Item(std::int32_t index) const;
    void Clear() { items_.clear(); }
    void Add(Error e) { items_.push_back(std::move(e)); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<Error> items_;
};

// What a provider error means to a caller that retries.
enum class ErrorMeaning {
    Other,           // report it
    LockedRetry,     // another connection holds a lock, or a conflict; try again after a pause
    ConnectionLost,  // the connection broke; reconnect or try again
    // The transaction lost a deadlock, or what it read was changed by another transaction that
    // committed: a statement of it can never succeed again on its own; only the whole transaction,
    // started afresh, can. Outside a transaction the statement may simply be tried again.
    TransactionConflict,
};

// The provider errors that mean "locked / retry", "connection lost" or "transaction conflict". A
// rule matches an Error of its provider when the native error equals nativeError (0 = any; a
// number below 256 is compared with the native error's primary code, a larger one with the whole
// extended code) and the SQL state starts with sqlStatePrefix (empty = any). The first rule that
// matches decides.
struct ProviderErrorRule {
    ProviderKind provider;
    std::int32_t nativeError;
    std::string_view sqlStatePrefix;
    ErrorMeaning meaning;
    std::string_view condition;
};

inline constexpr ProviderErrorRule kProviderRetryErrors[] = {
    // A transaction that read before another connection committed cannot write any more: its
    // snapshot is out of date for good.
    {ProviderKind::SQLite, 517, "", ErrorMeaning::TransactionConflict,
     "SQLITE_BUSY_SNAPSHOT: snapshot out of date"},
    {ProviderKind::SQLite, 5, "", ErrorMeaning::LockedRetry, "SQLITE_BUSY: database file locked"},
    {ProviderKind::SQLite, 6, "", ErrorMeaning::LockedRetry, "SQLITE_LOCKED: table locked"},
    {ProviderKind::PostgreSQL, 0, "40001", ErrorMeaning::TransactionConflict,
     "serialization failure"},
    {ProviderKind::PostgreSQL, 0, "40P01", ErrorMeaning::TransactionConflict, "deadlock detected"},
    {ProviderKind::PostgreSQL, 0, "55P03", ErrorMeaning::LockedRetry, "lock not available"},
    // Lost with an open transaction: the server rolled the work back, so no statement of it may
    // be run again on its own.
    {ProviderKind::PostgreSQL, 0, "08007", ErrorMeaning::Other, "transaction lost with connection"},
    {ProviderKind::PostgreSQL, 0, "08", ErrorMeaning::ConnectionLost, "connection exception"},
    {ProviderKind::PostgreSQL, 0, "57P01", ErrorMeaning::ConnectionLost, "server shut down"},
    {ProviderKind::PostgreSQL, 0, "57P02", ErrorMeaning::ConnectionLost, "server crashed"},
    {ProviderKind::PostgreSQL, 0, "57P03", ErrorMeaning::ConnectionLost, "server starting"},
};

ErrorMeaning ClassifyError(const Error& e);
// The meaning of the first classified error in the collection (Other when none is).
ErrorMeaning ClassifyErrors(const Errors& errors);

// Raises an error of the object model itself (not a provider's) with its standard text.
[[noreturn]] void RaiseAdo(std::int32_t number, std::string_view source,
                           std::string_view detail = {});

}  // namespace kw::ado
