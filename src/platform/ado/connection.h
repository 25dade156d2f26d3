// Connection: one open session with the product database, chosen by the connection string's
// Provider operand ("Provider=SQLite;Data Source=<file>" or "Provider=PostgreSQL;Server=...;
// Port=...;Database=...;User Id=...;Password=..."; SQLite when the operand is missing).
//
// Promises:
//  - Open raises AutomationError on failure and leaves the reason in Errors(); a connection
//    attempt that runs out of time (ConnectionTimeout seconds, or the string's "Connect Timeout")
//    reports SQL state "HYT00". No password reaches an error text: MaskedConnectionString() is the
//    only form of the string meant for traces and messages.
//  - Properties() answers "DBMS Name" ("SQLite" or "PostgreSQL"), "DBMS Version", "Provider
//    Name", "Data Source", "Current Catalog", and "Server Name" where the provider has a server.
//  - BeginTrans returns the new nesting level (1 for the outermost); inner levels are savepoints,
//    so RollbackTrans at level 2 undoes only the work since the matching BeginTrans. CommitTrans
//    or RollbackTrans without a transaction raise errnum::NoTransaction. A commit that fails ends
//    the transaction (nothing of it is kept) and raises the database's error.
//  - Execute runs SQL text (or a table name / procedure name by option) and returns its rows as a
//    Recordset, a closed Recordset for statements without rows, or nullptr with
//    adExecuteNoRecords. recordsAffected receives the rows changed (-1 for queries).
//  - CallProcedure runs a stored procedure by name (PostgreSQL: a procedure or function; SQLite:
//    a saved parameter query of the table KOR_SavedQueries), filling `result` when given.
//  - A Connection is used from one thread. Recordsets keep the session alive only as long as the
//    Connection is open; after Close their changes raise errnum::ConnectionUnusable (3709).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/ado/errors.h"
#include "platform/ado/properties.h"
#include "platform/ado/types.h"
#include "platform/automation/variant.h"

namespace kw::ado {

class Recordset;
namespace detail {
struct ConnectionCore;
}

class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Open(std::string_view connectionString = {}, std::string_view userId = {},
              std::string_view password = {}, std::int32_t options = adOptionUnspecified);
    void Close();
    std::int32_t State() const;

    const std::string& ConnectionString() const;
    void SetConnectionString(std::string_view text);
    std::string MaskedConnectionString() const;
    std::int32_t ConnectionTimeout() const;
    void SetConnectionTimeout(std::int32_t seconds);
    std::int32_t CommandTimeout() const;
    void SetCommandTimeout(std::int32_t seconds);
    std::int32_t CursorLocation() const;
    void SetCursorLocation(std::int32_t location);
    std::string DefaultDatabase() const;
    ProviderKind Provider() const;

    ado::Properties& Properties();
    ado::Errors& Errors();

    // The isolation of the transactions that BeginTrans begins from now on (adXactReadCommitted,
    // adXactRepeatableRead or adXactSerializable; others raise 3001). A serializable transaction
    // that would see the work of one that committed meanwhile fails with a conflict
    // (ErrorMeaning::TransactionConflict) instead of going on with what it read before.
    std::int32_t IsolationLevel() const;
    void SetIsolationLevel(std::int32_t level);
    std::int32_t BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    std::int32_t TransactionLevel() const;

    std::shared_ptr<Recordset> Execute(std::string_view commandText,
                                       std::int32_t* recordsAffected = nullptr,
                                       std::int32_t options = adOptionUnspecified);
    void CallProcedure(std::string_view name, std::span<const Variant> args,
                       Recordset* result = nullptr);

    // The shared state that recordsets and commands of this connection hold on to.
    const std::shared_ptr<detail::ConnectionCore>& core() const { return core_; }

  private:
    std::shared_ptr<detail::ConnectionCore> core_;
};

}  // namespace kw::ado
