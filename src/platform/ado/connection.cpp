/*
 * ConnectionCore is the state a Connection shares with the Commands and Recordsets that copy its
 * pointer: the provider session, the primary-key cache, timeouts, isolation level and the
 * transaction depth. Open parses the stored connection string, picks a provider by name and opens
 * a session. It then pushes the settings made while closed down to that session. Run sends every
 * statement: a stored-procedure call, a SELECT for table names, or the text itself. Before running
 * text that changes the schema, it drops the cached keys and statements. Transactions nest through
 * a counter that moves only when the session call succeeds.
 */
#include "platform/ado/connection.h"

#include <cctype>

#include "platform/ado/connection_string.h"
#include "platform/ado/core.h"
#include "platform/ado/provider_registry.h"
#include "platform/ado/recordset.h"
#include "platform/automation/error.h"

namespace kw::ado {
namespace detail {

// Every operation that needs an open session goes through Live. On a closed connection it raises
// ConnectionUnusable, naming the given source.
Session& ConnectionCore::Live(const char* source) {
    if (!session) RaiseAdo(errnum::ConnectionUnusable, source);
    return *session;
}

// Primary-key columns are cached per table and asked of the session only once. The returned
// reference points into the cache, so it lasts only until Open, Close or a CREATE/ALTER/DROP
// clears the cache.
const std::vector<std::string>& ConnectionCore::KeyOf(const std::string& schema,
                                                      const std::string& table) {
    // For example, schema "main" and table "Orders" give the key "main.Orders".
    const std::string key = schema + "." + table;
    auto it = primaryKeys.find(key);
    if (it == primaryKeys.end())
        it = primaryKeys.emplace(key, Live("ADODB.Recordset").PrimaryKey(schema, table)).first;
    return it->second;
}

ExecOutcome ConnectionCore::Run(std::string_view source, std::int32_t options,
                                std::span<const Variant> params) {
    Session& s = Live("ADODB.Connection");
    // Only the four command-type bits are kept, so execute options such as adExecuteNoRecords do
    // not change how a statement is sent.
    const std::int32_t kind =
        options < 0 ? adCmdUnknown
                    : (options & (adCmdText | adCmdTable | adCmdStoredProc | adCmdTableDirect));
    // The stored-procedure bit is checked first, so it wins when table bits are also set.
    if (kind & adCmdStoredProc) return s.CallProcedure(source, params);
    if (kind & (adCmdTable | adCmdTableDirect)) {
        // A table name goes into the statement, so only plain names are taken.
        if (!IsPlainIdentifier(source))
            RaiseAdo(errnum::InvalidArgument, "ADODB.Recordset",
                     "not a table name: " + std::string(source));
        // The parameters are still passed along with the built SELECT.
        return s.Execute("SELECT * FROM " + std::string(source), params);
    }
    // A change of schema may change keys and result columns: forget what was learnt.
    auto startsWith = [&](std::string_view word) {
        // Only spaces, tabs and newlines are skipped before the word is compared with KeyEquals.
        // For example, "\n  drop table t" matches DROP.
        std::size_t i = 0;
        while (i < source.size() && (source[i] == ' ' || source[i] == '\t' || source[i] == '\n'))
            ++i;
        return source.size() - i >= word.size() && KeyEquals(source.substr(i, word.size()), word);
    };
    // Only text and unknown commands reach this point; procedure calls and table opens never clear
    // the caches.
    if (startsWith("CREATE") || startsWith("ALTER") || startsWith("DROP")) {
        primaryKeys.clear();
        s.ForgetStatements();
    }
    return s.Execute(source, params);
}

}  // namespace detail

// Each Connection makes its own core. Commands and Recordsets hold shared copies of it, so the
// core can outlive the Connection.
Connection::Connection() : core_(std::make_shared<detail::ConnectionCore>()) {}

// Errors from Close are swallowed so that destruction never throws.
Connection::~Connection() {
    try {
        Close();
    } catch (...) {
    }
}

void Connection::Open(std::string_view connectionString, std::string_view userId,
                      std::string_view password, std::int32_t /*options*/) {
    if (core_->session) RaiseAdo(errnum::ObjectOpen, "ADODB.Connection");
    // An empty argument reuses the stored string, while a non-empty one replaces it for later
    // Opens too. The user id and password change only the parsed copy, never the stored string.
    if (!connectionString.empty()) core_->connectionString = std::string(connectionString);
    ado::ConnectionString cs = ado::ConnectionString::Parse(core_->connectionString);
    if (!userId.empty()) cs.Set("User Id", userId);
    if (!password.empty()) cs.Set("Password", password);

    detail::OpenOptions opts;
    opts.connectionTimeoutSeconds = core_->connectionTimeout;
    // A Connect Timeout in the string overrides the ConnectionTimeout property for this Open. A
    // value that is not a number raises BadConnectionString.
    if (auto t = cs.Get("Connect Timeout")) {
        try {
            opts.connectionTimeoutSeconds = Variant(*t).toLong();
        } catch (const AutomationError&) {
            RaiseAdo(errnum::BadConnectionString, "ADODB.Connection", "Connect Timeout");
        }
    }
    const std::string provider = cs.Value("Provider", "SQLite");
    // These are reset before the provider opens, and errors is handed to the provider so its
    // failures are recorded there. If open throws, session stays empty and the connection stays
    // closed.
    core_->errors.Clear();
    core_->properties.Clear();
    core_->primaryKeys.clear();
    core_->session = detail::FindProvider(provider).open(cs, core_->errors, opts);
    core_->provider = core_->session->Kind();
    core_->transactionLevel = 0;
    // Timeout and isolation level set while the connection was closed take effect here.
    core_->session->SetCommandTimeout(core_->commandTimeout);
    core_->session->SetIsolationLevel(core_->isolationLevel);
    core_->session->Describe(core_->properties);
}

void Connection::Close() {
    if (!core_->session) return;
    // An open transaction is rolled back from the outermost level, and any failure is ignored,
    // before the session is dropped.
    if (core_->transactionLevel > 0) {
        try {
            core_->session->Rollback(1);
        } catch (...) {
        }
    }
    core_->transactionLevel = 0;
    core_->session.reset();
    core_->primaryKeys.clear();
}

std::int32_t Connection::State() const {
    return core_->session ? adStateOpen : adStateClosed;
}

const std::string& Connection::ConnectionString() const {
    return core_->connectionString;
}

void Connection::SetConnectionString(std::string_view text) {
    if (core_->session) RaiseAdo(errnum::ObjectOpen, "ADODB.Connection");
    core_->connectionString = std::string(text);
}

std::string Connection::MaskedConnectionString() const {
    return MaskConnectionString(core_->connectionString);
}

std::int32_t Connection::ConnectionTimeout() const {
    return core_->connectionTimeout;
}
void Connection::SetConnectionTimeout(std::int32_t seconds) {
    // Negative values raise; zero is accepted.
    if (seconds < 0) RaiseAdo(errnum::InvalidArgument, "ADODB.Connection");
    core_->connectionTimeout = seconds;
}

std::int32_t Connection::CommandTimeout() const {
    return core_->commandTimeout;
}
void Connection::SetCommandTimeout(std::int32_t seconds) {
    if (seconds < 0) RaiseAdo(errnum::InvalidArgument, "ADODB.Connection");
    core_->commandTimeout = seconds;
    if (core_->session) core_->session->SetCommandTimeout(seconds);
}

std::int32_t Connection::CursorLocation() const {
    return core_->cursorLocation;
}
void Connection::SetCursorLocation(std::int32_t location) {
    // Only these three cursor locations are accepted.
    if (location != adUseServer && location != adUseClient && location != adUseNone)
        RaiseAdo(errnum::InvalidArgument, "ADODB.Connection");
    core_->cursorLocation = location;
}

std::string Connection::DefaultDatabase() const {
    return core_->session ? core_->session->DefaultDatabase() : std::string();
}

ProviderKind Connection::Provider() const {
    return core_->provider;
}

Properties& Connection::Properties() {
    return core_->properties;
}
Errors& Connection::Errors() {
    return core_->errors;
}

std::int32_t Connection::IsolationLevel() const {
    return core_->isolationLevel;
}

void Connection::SetIsolationLevel(std::int32_t level) {
    // Only these three isolation levels are accepted; the level also applies at once to an open
    // session.
    if (level != adXactReadCommitted && level != adXactRepeatableRead &&
        level != adXactSerializable)
        RaiseAdo(errnum::InvalidArgument, "ADODB.Connection");
    core_->isolationLevel = level;
    if (core_->session) core_->session->SetIsolationLevel(level);
}

std::int32_t Connection::BeginTrans() {
    detail::Session& s = core_->Live("ADODB.Connection");
    // The session is told the new depth before the counter moves, so a failing Begin leaves the
    // level unchanged. The first call returns 1 and a nested call returns 2.
    s.Begin(core_->transactionLevel + 1);
    return ++core_->transactionLevel;
}

namespace {

// Commits or rolls back the innermost transaction level of a connection.
void EndTransactionLevel(detail::ConnectionCore& core, void (detail::Session::*end)(int level)) {
    // A closed connection raises ConnectionUnusable before the NoTransaction check is made.
    detail::Session& s = core.Live("ADODB.Connection");
    if (core.transactionLevel == 0) RaiseAdo(errnum::NoTransaction, "ADODB.Connection");
    const int level = core.transactionLevel;
    try {
        (s.*end)(level);
    } catch (...) {
        // The outermost level ends the transaction whatever happened; an inner level stays.
        if (level == 1) core.transactionLevel = 0;
        // After a failed commit or rollback at an inner level, the level stays so the caller can
        // still roll back. Success lowers the level by one.
        throw;
    }
    --core.transactionLevel;
}

}  // namespace

void Connection::CommitTrans() {
    EndTransactionLevel(*core_, &detail::Session::Commit);
}

void Connection::RollbackTrans() {
    EndTransactionLevel(*core_, &detail::Session::Rollback);
}

std::int32_t Connection::TransactionLevel() const {
    return core_->transactionLevel;
}

std::shared_ptr<Recordset> Connection::Execute(std::string_view commandText,
                                               std::int32_t* recordsAffected,
                                               std::int32_t options) {
    // Cleared first so that the caller sees 0 when Run throws.
    if (recordsAffected) *recordsAffected = 0;
    detail::ExecOutcome out = core_->Run(commandText, options);
    if (recordsAffected)
        *recordsAffected = out.returnsRows ? -1 : static_cast<std::int32_t>(out.rowsAffected);
    if (options >= 0 && (options & adExecuteNoRecords)) return nullptr;
    auto rs = std::make_shared<Recordset>();
    rs->SetCursorLocation(core_->cursorLocation);
    // The Recordset keeps the text and the unmasked options.
    if (out.returnsRows) rs->Attach(core_, std::move(out), std::string(commandText), options);
    return rs;
}

void Connection::CallProcedure(std::string_view name, std::span<const Variant> args,
                               Recordset* result) {
    // A result Recordset must be closed. It is filled only when the procedure returns rows, and
    // without one the rows are discarded. The call goes straight to the session, bypassing Run and
    // its cache handling.
    if (result && result->State() != adStateClosed) RaiseAdo(errnum::ObjectOpen, "ADODB.Recordset");
    detail::ExecOutcome out = core_->Live("ADODB.Connection").CallProcedure(name, args);
    if (result && out.returnsRows)
        result->Attach(core_, std::move(out), std::string(name), adCmdStoredProc);
}

}  // namespace kw::ado
