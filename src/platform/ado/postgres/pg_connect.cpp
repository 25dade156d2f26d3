// Opening a PostgreSQL connection, and the plugin's entry point. Connecting runs libpq's
// non-blocking connect under our own deadline, so that a server that never answers ends in SQL
// state "HYT00" after the connection time-out. A connection string that names several servers
// ("Server=db1,db2": hosts or socket folders) reaches the one that accepts writes.
#include <libpq-fe.h>
#include <poll.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/postgres/pg_session.h"
#include "platform/ado/provider_registry.h"
#include "platform/automation/error.h"

namespace kw::ado::detail {
namespace {

// How long a statement waits for a lock held by someone else before it reports 55P03.
constexpr int kLockWaitMilliseconds = 50;

// Connection-string operands and the libpq keywords they are handed over as.
struct Operand {
    std::string_view key;
    const char* pgKey;
};
constexpr Operand kOperands[] = {
    {"Server", "host"},
    {"Host", "host"},
    {"Port", "port"},
    {"Database", "dbname"},
    {"Initial Catalog", "dbname"},
    {"User Id", "user"},
    {"UID", "user"},
    {"Password", "password"},
    {"PWD", "password"},
    {"SSL Mode", "sslmode"},
};

[[noreturn]] void FailConnect(Errors& errors, std::int32_t number, std::string text,
                              std::string state) {
    Error e = PgError(number, std::move(text), std::move(state));
    errors.Clear();
    errors.Add(e);
    throw AutomationError(e.Number, e.Description, e.Source);
}

// One attempt at a connection with the given libpq settings; the connection, or nullptr with the
// reason in `error` (its SQL state HYT00 when the time ran out).
PGconn* TryConnect(const std::vector<std::pair<std::string, std::string>>& params,
                   std::int32_t timeoutSeconds, Error& error) {
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!conn) {
        error = PgError(errnum::ProviderError, "Out of memory.", "HY001");
        return nullptr;
    }
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutSeconds <= 0;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && st != PGRES_POLLING_OK &&
           st != PGRES_POLLING_FAILED) {
        pollfd pfd{PQsocket(conn),
                   static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        int wait = -1;
        if (!forever) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                PQfinish(conn);
                error = PgError(errnum::Timeout,
                                "Timeout expired: the server did not answer within " +
                                    std::to_string(timeoutSeconds) + " seconds.",
                                std::string(kSqlStateTimeout));
                return nullptr;
            }
            wait = static_cast<int>(left.count());
        }
        const int ready = poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) st = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(conn);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        PQfinish(conn);
        const bool auth = msg.find("authentication failed") != std::string::npos;
        error = PgError(auth ? errnum::LoginFailed : errnum::ProviderError, msg,
                        auth ? "28000" : "08001");
        return nullptr;
    }
    return conn;
}

std::unique_ptr<Session> OpenPostgreSQL(const ConnectionString& cs, Errors& errors,
                                        const OpenOptions& options) {
    PgConnectPlan plan;
    for (const auto& [key, pgKey] : kOperands)
        if (auto v = cs.Get(key); v && !v->empty()) plan.params.emplace_back(pgKey, *v);
    std::string pgOptions = "-c DateStyle=ISO,YMD -c TimeZone=UTC -c lock_timeout=" +
                            std::to_string(kLockWaitMilliseconds);
    if (auto path = cs.Get("Search Path"); path && !path->empty()) {
        // Only plain names may reach the server's option string.
        for (char c : *path)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ','))
                FailConnect(errors, errnum::BadConnectionString,
                            "Search Path may hold only names separated by commas.", "");
        pgOptions += " -c search_path=" + *path;
    }
    plan.params.emplace_back("options", pgOptions);
    plan.params.emplace_back("application_name", "keelwise");
    plan.params.emplace_back("client_encoding", "UTF8");
    for (const auto& [key, value] : plan.params)
        if (key == "host" && value.find(',') != std::string::npos) plan.severalHosts = true;
    plan.timeoutSeconds = options.connectionTimeoutSeconds;
    return std::make_unique<PgSession>(errors, ConnectPg(plan, errors), std::move(plan));
}

constexpr ProviderFactory kFactory{kProviderInterfaceVersion, "PostgreSQL", &OpenPostgreSQL};

}  // namespace

PGconn* ConnectPg(const PgConnectPlan& plan, Errors& errors) {
    Error error;
    PGconn* conn = nullptr;
    if (plan.severalHosts) {
        // The server that accepts writes, wherever it is in the list (after a fail-over, the
        // promoted standby); when none does, the first that answers, read-only.
        auto params = plan.params;
        params.emplace_back("target_session_attrs", "read-write");
        conn = TryConnect(params, plan.timeoutSeconds, error);
        // Only when the servers answered: a time-out or a refused login would only repeat.
        if (!conn && error.SQLState == "08001") {
            Error readOnlyError;
            params.back().second = "any";
            conn = TryConnect(params, plan.timeoutSeconds, readOnlyError);
        }
    } else {
        conn = TryConnect(plan.params, plan.timeoutSeconds, error);
    }
    if (!conn) FailConnect(errors, error.Number, error.Description, error.SQLState);
    PQsetnonblocking(conn, 0);
    // Server notices ("table does not exist, skipping") are not errors; keep them off stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

}  // namespace kw::ado::detail

// The plugin's one entry point (kProviderEntryPoint), looked up by the registry of providers; the
// only symbol the plugin exports.
extern "C" __attribute__((visibility("default"))) const kw::ado::detail::ProviderFactory*
keelwise_ado_provider() {
    return &kw::ado::detail::kFactory;
}
