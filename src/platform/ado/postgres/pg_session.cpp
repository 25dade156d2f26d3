#include "platform/ado/postgres/pg_session.h"

#include <poll.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/ado/postgres/pg_types.h"
#include "platform/automation/error.h"

namespace kw::ado::detail {
namespace {

// The object model's number for a failure by its SQL state: the first rule whose prefix the
// state starts with, else the general provider error.
struct StateNumber {
    std::string_view prefix;
    std::int32_t number;
};
constexpr StateNumber kStateNumbers[] = {
    {"23", errnum::IntegrityViolation}, {"42P01", errnum::NoSuchTable},
    {"42", errnum::CommandSyntax},      {"57014", errnum::Timeout},
    {"28", errnum::LoginFailed},
};

std::int32_t NumberForState(std::string_view state) {
    for (const auto& rule : kStateNumbers)
        if (state.starts_with(rule.prefix)) return rule.number;
    return errnum::ProviderError;
}

std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

void Collect(const PGresult* r, ExecOutcome& out) {
    out.returnsRows = true;
    const int cols = PQnfields(r);
    const int rows = PQntuples(r);
    auto& rs = out.rowset;
    rs.columns.resize(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        Column& col = rs.columns[static_cast<std::size_t>(c)];
        col.name = PQfname(r, c);
        col.typeOid = PQftype(r, c);
        col.type = ColumnTypeOf(PQftype(r, c), PQfmod(r, c), col.definedSize);
        col.tableOid = PQftable(r, c);
        col.tableColumn = PQftablecol(r, c);
    }
    // Cells keep the server's text; CellValue converts them when they are read.
    rs.rowCount = static_cast<std::size_t>(rows);
    rs.cells = CellStore(&CellValue);
    rs.cells.Reserve(rs.rowCount * static_cast<std::size_t>(cols));
    for (int i = 0; i < rows; ++i) {
        for (int c = 0; c < cols; ++c) {
            if (PQgetisnull(r, i, c)) {
                rs.cells.AddNull();
            } else {
                rs.cells.AddText(std::string_view(PQgetvalue(r, i, c),
                                                  static_cast<std::size_t>(PQgetlength(r, i, c))));
            }
        }
    }
}

std::int64_t Affected(const PGresult* r) {
    const char* t = PQcmdTuples(const_cast<PGresult*>(r));
    if (!t || !*t) return 0;
    long long n = 0;
    std::from_chars(t, t + std::strlen(t), n);
    return n;
}

// The outcome of one statement's result: its rows, or the rows it changed. A procedure's result
// without columns counts as no rows; a query's stays a result (of rows without columns).
enum class Empty { IsResult, IsNoRows };
ExecOutcome OutcomeOf(const PGresult* r, Empty withoutColumns) {
    ExecOutcome out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK &&
        (withoutColumns == Empty::IsResult || PQnfields(r) > 0)) {
        Collect(r, out);
    } else {
        out.rowsAffected = Affected(r);
    }
    return out;
}

std::string BeginStatement(std::int32_t isolation) {
    if (isolation == adXactSerializable) return "BEGIN ISOLATION LEVEL SERIALIZABLE";
    if (isolation == adXactRepeatableRead) return "BEGIN ISOLATION LEVEL REPEATABLE READ";
    return "BEGIN";
}

std::string SavepointName(int level) {
    return "kw_level_" + std::to_string(level);
}

}  // namespace

Error PgError(std::int32_t number, std::string text, std::string state) {
    Error e;
    e.Number = number;
    e.Description = std::move(text);
    e.SQLState = std::move(state);
    e.Source = std::string(kPgSource);
    e.Provider = ProviderKind::PostgreSQL;
    return e;
}

void PgSession::Describe(Properties& props) {
    const int v = PQserverVersion(conn_);
    props.Define("DBMS Name", Variant("PostgreSQL"));
    props.Define("DBMS Version",
                 Variant(std::to_string(v / 10000) + "." + std::to_string(v % 10000)));
    props.Define("Provider Name", Variant("PostgreSQL"));
    const char* host = PQhost(conn_);
    props.Define("Data Source", Variant(host ? host : ""));
    props.Define("Server Name", Variant(host ? host : ""));
    props.Define("Current Catalog", Variant(DefaultDatabase()));
}

std::string PgSession::DefaultDatabase() {
    const char* db = PQdb(conn_);
    return db ? db : "";
}

void PgSession::FailResult(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* detail = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : nullptr;
    std::string sqlState;
    if (state) {
        sqlState = state;
    } else if (PQstatus(conn_) == CONNECTION_BAD) {
        sqlState = "08006";  // the connection broke
    }
    std::string text = TrimEnd(primary ? primary : PQerrorMessage(conn_));
    if (detail && *detail) text += " (" + std::string(detail) + ")";
    if (text.empty()) text = "The database reported an error.";
    const std::int32_t number = NumberForState(sqlState);
    Fail(PgError(number, std::move(text), std::move(sqlState)));
}

void PgSession::FailText(std::int32_t number, std::string text, std::string state) {
    Fail(PgError(number, std::move(text), std::move(state)));
}

// A connection that broke is opened again before the next statement, unless a transaction was
// open on it: the server has rolled that back, and running the transaction's later statements on
// a new connection would keep only part of its work, so that is reported (08007, which no caller
// retries) until the caller ends the transaction.
void PgSession::EnsureUsable() {
    if (PQstatus(conn_) != CONNECTION_BAD && !ServerEndedConnection()) return;
    if (inTransaction_)
        FailText(errnum::ProviderError,
                 "The connection to the server was lost; the server rolled back the open "
                 "transaction.",
                 "08007");
    Reopen();
}

bool PgSession::ServerEndedConnection() {
    // An idle session hears from the server only when the server ends it (its last words, then
    // the end of the stream) or has a notice or a changed setting to pass on: whatever is
    // waiting is read, and the end of the stream shows as a broken connection. A few rounds
    // read the last words and the end that follows them.
    for (int round = 0; round < 4; ++round) {
        const int socket = PQsocket(conn_);
        if (socket < 0) return true;
        pollfd pfd{socket, POLLIN, 0};
        if (poll(&pfd, 1, 0) <= 0) return false;
        if (!PQconsumeInput(conn_) || PQstatus(conn_) == CONNECTION_BAD) return true;
        while (PGnotify* note = PQnotifies(conn_)) PQfreemem(note);
    }
    return PQstatus(conn_) == CONNECTION_BAD;
}

void PgSession::Reopen() {
    PGconn* fresh = nullptr;
    try {
        fresh = ConnectPg(plan_, errors_);
    } catch (const AutomationError& e) {
        FailText(errnum::ProviderError,
                 "The connection to the server was lost and could not be opened again: " +
                     e.description(),
                 "08006");
    }
    PQfinish(conn_);
    conn_ = fresh;
    // What was learnt belongs to the old session (after a fail-over, maybe another server).
    kinds_.clear();
    tables_.clear();
    appliedTimeout_ = 0;  // a new server session starts with the default statement time-out
}

template <class Work>
auto PgSession::UnderStatementSavepoint(Work&& work) -> decltype(work()) {
    EnsureUsable();
    if (PQtransactionStatus(conn_) != PQTRANS_INTRANS) return work();
    Command("SAVEPOINT kw_statement");
    try {
        auto out = work();
        // A text that ended the transaction itself has taken the savepoint with it.
        if (PQtransactionStatus(conn_) == PQTRANS_INTRANS) Command("RELEASE SAVEPOINT kw_statement");
        return out;
    } catch (...) {
        // Undo the statement only; the transaction goes on. Errors of this step are not the
        // caller's: the statement's own error is what is raised.
        const PGTransactionStatusType status = PQtransactionStatus(conn_);
        if (status == PQTRANS_INERROR || status == PQTRANS_INTRANS)
            const PgResult undone(PQexec(
                conn_, "ROLLBACK TO SAVEPOINT kw_statement; RELEASE SAVEPOINT kw_statement"));
        throw;
    }
}

void PgSession::ApplyCommandTimeout() {
    if (wantedTimeout_ == appliedTimeout_) return;
    Command("SET statement_timeout = " +
            std::to_string(static_cast<long long>(wantedTimeout_) * 1000));
    appliedTimeout_ = wantedTimeout_;
}

PgResult PgSession::Exec(const std::string& sql, std::span<const Variant> params) {
    EnsureUsable();
    ApplyCommandTimeout();
    std::vector<std::optional<std::string>> texts;
    texts.reserve(params.size());
    for (const auto& p : params) texts.push_back(ParameterText(p, kPgSource));
    std::vector<const char*> values;
    values.reserve(texts.size());
    for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
    PgResult r(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                            values.data(), nullptr, nullptr, 0));
    const auto status = r.r ? PQresultStatus(r.r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) FailResult(r.r);
    return r;
}

PgResult PgSession::Command(const std::string& sql) {
    PgResult r(PQexec(conn_, sql.c_str()));
    if (!r.r || PQresultStatus(r.r) != PGRES_COMMAND_OK) FailResult(r.r);
    return r;
}

void PgSession::Simple(const std::string& sql) {
    EnsureUsable();
    Command(sql);
}

ExecOutcome PgSession::Execute(std::string_view sql, std::span<const Variant> params) {
    return UnderStatementSavepoint([&] { return ExecuteNow(sql, params); });
}

ExecOutcome PgSession::CallProcedure(std::string_view name, std::span<const Variant> params) {
    return UnderStatementSavepoint([&] { return CallProcedureNow(name, params); });
}

ExecOutcome PgSession::ExecuteNow(std::string_view sql, std::span<const Variant> params) {
    if (!params.empty()) return OutcomeOf(Exec(NumberPlaceholders(sql), params).r, Empty::IsResult);
    // Without parameters the text may hold several statements: send it once and read every
    // result; the first failure is reported after the connection is drained.
    EnsureUsable();
    ApplyCommandTimeout();
    ExecOutcome out;
    const std::string text(sql);
    if (!PQsendQuery(conn_, text.c_str())) FailResult(nullptr);
    PgResult failure;
    while (PGresult* raw = PQgetResult(conn_)) {
        PgResult r(raw);
        switch (PQresultStatus(raw)) {
            case PGRES_TUPLES_OK:
                if (!out.returnsRows) Collect(raw, out);
                break;
            case PGRES_COMMAND_OK:
                out.rowsAffected = (out.rowsAffected < 0 ? 0 : out.rowsAffected) + Affected(raw);
                break;
            case PGRES_EMPTY_QUERY:
                break;
            default:
                if (!failure.r) failure = std::move(r);
                break;
        }
    }
    if (failure.r) FailResult(failure.r);
    if (PQstatus(conn_) == CONNECTION_BAD) FailResult(nullptr);
    return out;
}

ExecOutcome PgSession::CallProcedureNow(std::string_view name, std::span<const Variant> params) {
    if (!IsPlainIdentifier(name))
        FailText(errnum::CommandSyntax,
                 "'" + std::string(name) + "' is not a valid procedure name.", "42602");
    std::string key(name);
    for (auto& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = kinds_.find(key);
    if (it == kinds_.end()) {
        const auto dot = key.find('.');
        const std::string schema = dot == std::string::npos ? "" : key.substr(0, dot);
        const std::string proc = dot == std::string::npos ? key : key.substr(dot + 1);
        Variant args[] = {Variant(proc), Variant(schema)};
        PgResult r = Exec(
            "SELECT p.prokind FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
            "WHERE p.proname = $1 AND (($2 = '' AND pg_function_is_visible(p.oid)) OR "
            "n.nspname = $2) LIMIT 1",
            args);
        if (PQntuples(r.r) == 0)
            FailText(errnum::ProviderError,
                     "Stored procedure '" + std::string(name) + "' does not exist.", "42883");
        it = kinds_.emplace(key, PQgetvalue(r.r, 0, 0)[0]).first;
    }
    std::string sql = it->second == 'p' ? "CALL " : "SELECT * FROM ";
    sql += key + "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) sql += ",";
        sql += "$" + std::to_string(i + 1);
    }
    sql += ")";
    return OutcomeOf(Exec(sql, params).r, Empty::IsNoRows);
}

void PgSession::Begin(int level) {
    Simple(level <= 1 ? BeginStatement(isolation_) : "SAVEPOINT " + SavepointName(level));
    if (level <= 1) inTransaction_ = true;
}

void PgSession::Commit(int level) {
    if (level > 1) {
        Simple("RELEASE SAVEPOINT " + SavepointName(level));
        return;
    }
    EnsureUsable();
    inTransaction_ = false;
    PgResult r = Command("COMMIT");
    // A transaction in which a statement failed is rolled back by COMMIT without an error:
    // report it, since the caller's work was not kept.
    if (std::strcmp(PQcmdStatus(r.r), "ROLLBACK") == 0)
        FailText(errnum::ProviderError,
                 "The transaction was rolled back because a statement inside it failed.", "40000");
}

void PgSession::Rollback(int level) {
    if (level <= 1) {
        // On a broken connection the server has rolled back already.
        const bool lost = PQstatus(conn_) == CONNECTION_BAD;
        inTransaction_ = false;
        if (!lost && PQtransactionStatus(conn_) != PQTRANS_IDLE) Simple("ROLLBACK");
        return;
    }
    const std::string sp = SavepointName(level);
    Simple("ROLLBACK TO SAVEPOINT " + sp + "; RELEASE SAVEPOINT " + sp);
}

std::vector<std::string> PgSession::PrimaryKey(const std::string& schema,
                                               const std::string& table) {
    Variant args[] = {Variant(QualifiedName(schema, table))};
    PgResult r = Exec(
        "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
        "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = $1::regclass AND i.indisprimary "
        "ORDER BY array_position(i.indkey, a.attnum)",
        args);
    std::vector<std::string> keys;
    for (int i = 0; i < PQntuples(r.r); ++i) keys.emplace_back(PQgetvalue(r.r, i, 0));
    return keys;
}

void PgSession::ResolveBaseColumns(std::vector<Column>& columns) {
    for (auto& c : columns) {
        if (c.tableOid == 0 || c.tableColumn <= 0 || !c.baseTable.empty()) continue;
        auto it = tables_.find(c.tableOid);
        if (it == tables_.end()) {
            TableInfo info;
            Variant args[] = {Variant(std::to_string(c.tableOid))};
            PgResult r = Exec(
                "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = "
                "c.relnamespace WHERE c.oid = $1::oid",
                args);
            if (PQntuples(r.r) == 1) {
                info.schema = PQgetvalue(r.r, 0, 0);
                info.table = PQgetvalue(r.r, 0, 1);
            }
            PgResult a = Exec(
                "SELECT attnum, attname FROM pg_attribute WHERE attrelid = $1::oid AND "
                "attnum > 0 AND NOT attisdropped",
                args);
            for (int i = 0; i < PQntuples(a.r); ++i)
                info.columns[std::atoi(PQgetvalue(a.r, i, 0))] = PQgetvalue(a.r, i, 1);
            it = tables_.emplace(c.tableOid, std::move(info)).first;
        }
        auto col = it->second.columns.find(c.tableColumn);
        if (it->second.table.empty() || col == it->second.columns.end()) continue;
        c.baseSchema = it->second.schema;
        c.baseTable = it->second.table;
        c.baseColumn = col->second;
    }
}

}  // namespace kw::ado::detail
