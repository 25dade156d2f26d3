// PostgreSQL provider over libpq: one PgSession per open connection (made by OpenPostgreSQL in
// pg_connect.cpp). Lock waits are cut short by the session's lock_timeout, so that a row or table
// held by another connection is reported at once as 55P03 (see kProviderRetryErrors); a broken
// connection is reported with SQL state 08006. Stored procedures are real procedures or
// functions. Internal to the PostgreSQL plugin.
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
    PgSession(Errors& errors, PGconn* conn) : Session(errors), conn_(conn) {}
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

  private:
    struct TableInfo {
        std::string schema, table;
        std::map<int, std::string> columns;
    };

    [[noreturn]] void FailResult(const PGresult* r);
    [[noreturn]] void FailText(std::int32_t number, std::string text, std::string state = {});
    void EnsureUsable();
    void ApplyCommandTimeout();
    // Runs a statement with parameters ($1, $2, ...); raises unless it succeeded.
    PgResult Exec(const std::string& sql, std::span<const Variant> params);
    // Runs a statement without parameters that returns no rows; raises unless it succeeded.
    PgResult Command(const std::string& sql);
    void Simple(const std::string& sql);

    PGconn* conn_;
    std::map<std::string, char> kinds_;
    std::map<unsigned, TableInfo> tables_;
    std::int32_t wantedTimeout_ = 0;
    std::int32_t appliedTimeout_ = 0;
    bool inTransaction_ = false;  // an outermost transaction is open on the server
};

}  // namespace kw::ado::detail
