// PostgreSQL provider over libpq: one PgSession per open connection (made by OpenPostgreSQL in
// pg_connect.cpp). Lock waits are cut short by the session's lock_timeout, so that a row or table
// held by another connection is reported at once as 55P03 (see kProviderRetryErrors); a broken
// connection is reported with SQL state 08006. Stored procedures are real procedures or
// functions. Internal to the PostgreSQL plugin.
//
// Inside a transaction every statement runs under a savepoint of its own: a statement that fails
// (a lock that did not come free in time, a broken key) undoes only itself, and the transaction
// stays usable, so the caller may run the statement again or go on without it, as on SQLite.
//
// A connection that the server ended while it was idle (the session was terminated, the server
// restarted or failed over) is noticed before the next statement is sent and opened again, with
// the same settings, unless a transaction was open on it.
#pragma once

#include <libpq-fe.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ado/provider.h"

namespace kw::ado::detail {

inline constexpr std::string_view kPgSource = "Keelwise PostgreSQL Provider";

// An Error of this provider.
Error PgError(std::int32_t number, std::string text, std::string state);

// What a connection is opened with: libpq's keywords and values, and the time it may take.
// Several hosts ("Server=db1,db2") are tried in turn for one that accepts writes; when none
// does, the first that answers is taken, so that the data can still be read and a change is
// refused by the server as read-only.
struct PgConnectPlan {
    std::vector<std::pair<std::string, std::string>> params;
    std::int32_t timeoutSeconds = 15;  // 0 = as long as it takes
    bool severalHosts = false;
};

// Opens a connection by the plan; raises (with one Error in `errors`) when it cannot.
PGconn* ConnectPg(const PgConnectPlan& plan, Errors& errors);

// Owns one PGresult.
struct PgResult {
    PGresult* r = nullptr;
    PgResult() = default;
    explicit PgResult(PGresult* p) : r(p) {}
    PgResult(PgResult&& o) noexcept : r(o.r) { o.r = nullptr; }
    PgResult& operator=(PgResult&& o) noexcept {
        std::swap(r, o.r);
        return *this;
    }
    ~PgResult() { PQclear(r); }
};

class PgSession final : public Session {
  public:
    PgSession(Errors& errors, PGconn* conn, PgConnectPlan plan)
        : Session(errors), conn_(conn), plan_(std::move(plan)) {}
    ~PgSession() override { PQfinish(conn_); }

    ProviderKind Kind() const override { return ProviderKind::PostgreSQL; }
    void Describe(Properties& props) override;
    std::string DefaultDatabase() override;
    ExecOutcome Execute(std::string_view sql, std::span<const Variant> params) override;
    ExecOutcome CallProcedure(std::string_view name, std::span<const Variant> params) override;
    void Begin(int level) override;
    void Commit(int level) override;
    void Rollback(int level) override;
    std::vector<std::string> PrimaryKey(const std::string& schema,
                                        const std::string& table) override;
    void ResolveBaseColumns(std::vector<Column>& columns) override;
    void SetCommandTimeout(std::int32_t seconds) override { wantedTimeout_ = seconds; }
    void SetIsolationLevel(std::int32_t level) override { isolation_ = level; }

  private:
    struct TableInfo {
        std::string schema, table;
        std::map<int, std::string> columns;
    };

    [[noreturn]] void FailResult(const PGresult* r);
    [[noreturn]] void FailText(std::int32_t number, std::string text, std::string state = {});
    void EnsureUsable();
    // True when the server has ended the idle connection (what it sent meanwhile is read).
    bool ServerEndedConnection();
    // Opens the connection again by the plan it was opened with.
    void Reopen();
    void ApplyCommandTimeout();
    // Runs `work` (one statement sent by the caller) under a statement savepoint when a
    // transaction block is open (see the header comment).
    template <class Work>
    auto UnderStatementSavepoint(Work&& work) -> decltype(work());
    ExecOutcome ExecuteNow(std::string_view sql, std::span<const Variant> params);
    ExecOutcome CallProcedureNow(std::string_view name, std::span<const Variant> params);
    // Runs a statement with parameters ($1, $2, ...); raises unless it succeeded.
    PgResult Exec(const std::string& sql, std::span<const Variant> params);
    // Runs a statement without parameters that returns no rows; raises unless it succeeded.
    PgResult Command(const std::string& sql);
    void Simple(const std::string& sql);

    PGconn* conn_;
    PgConnectPlan plan_;
    std::map<std::string, char> kinds_;
    std::map<unsigned, TableInfo> tables_;
    std::int32_t wantedTimeout_ = 0;
    std::int32_t appliedTimeout_ = 0;
    bool inTransaction_ = false;  // an outermost transaction is open on the server
    std::int32_t isolation_ = adXactReadCommitted;  // of the transactions begun
};

}  // namespace kw::ado::detail
