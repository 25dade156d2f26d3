// PostgreSQL provider over libpq. Connecting runs libpq's non-blocking connect under our own
// deadline, so a server that never answers ends in SQL state "HYT00" after ConnectionTimeout.
// Lock waits are cut short by the session's lock_timeout, so that a row or table held by another
// connection is reported at once as 55P03 (see kProviderRetryErrors); a broken connection is
// reported with SQL state 08006. Stored procedures are real procedures or functions.
#include <libpq-fe.h>
#include <poll.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "platform/ado/datetime.h"
#include "platform/ado/provider.h"
#include "platform/ado/provider_registry.h"
#include "platform/automation/error.h"

namespace kw::ado::detail {
namespace {

constexpr std::string_view kSource = "Keelwise PostgreSQL Provider";
// How long a statement waits for a lock held by someone else before it reports 55P03.
constexpr int kLockWaitMilliseconds = 50;

// Type numbers of the built-in types this provider converts.
enum Oid : unsigned {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kMoney = 790,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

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

std::int32_t NumberForState(std::string_view state) {
    if (state.starts_with("23")) return errnum::IntegrityViolation;
    if (state == "42P01") return errnum::NoSuchTable;
    if (state.starts_with("42")) return errnum::CommandSyntax;
    if (state == "57014") return errnum::Timeout;
    if (state.starts_with("28")) return errnum::LoginFailed;
    return errnum::ProviderError;
}

// Currency from the exact decimal text of a numeric, rounding beyond four decimals half to even.
bool ParseCurrency(std::string_view t, Currency& out) {
    bool neg = false;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    std::int64_t whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
        if (__builtin_mul_overflow(whole, 10, &whole) ||
            __builtin_add_overflow(whole, t[i] - '0', &whole))
            return false;
    std::int64_t frac = 0;
    int fracDigits = 0;
    int roundDigit = -1;
    bool sticky = false;
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            if (fracDigits < 4) {
                frac = frac * 10 + (t[i] - '0');
                ++fracDigits;
            } else if (roundDigit < 0) {
                roundDigit = t[i] - '0';
            } else if (t[i] != '0') {
                sticky = true;
            }
        }
    }
    if (i != t.size() || (digits == 0 && fracDigits == 0)) return false;
    for (; fracDigits < 4; ++fracDigits) frac *= 10;
    std::int64_t scaled = 0;
    if (__builtin_mul_overflow(whole, 10000, &scaled) ||
        __builtin_add_overflow(scaled, frac, &scaled))
        return false;
    if ((roundDigit > 5 || (roundDigit == 5 && (sticky || (scaled & 1)))) &&
        __builtin_add_overflow(scaled, 1, &scaled))
        return false;
    out = Currency::FromScaled(neg ? -scaled : scaled);
    return true;
}

std::string CurrencyText(Currency c) {
    const std::int64_t s = c.scaled;
    const bool neg = s < 0;
    const unsigned long long a =
        neg ? static_cast<unsigned long long>(-(s + 1)) + 1 : static_cast<unsigned long long>(s);
    std::string out = neg ? "-" : "";
    out += std::to_string(a / 10000);
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%04llu", a % 10000);
    return out + frac;
}

DataTypeEnum TypeForOid(unsigned oid, int mod, std::int32_t& size) {
    switch (oid) {
        case kBool:
            return size = 2, adBoolean;
        case kInt2:
            return size = 2, adSmallInt;
        case kInt4:
        case kOid:
            return size = 4, adInteger;
        case kInt8:
            return size = 8, adBigInt;
        case kFloat4:
            return size = 4, adSingle;
        case kFloat8:
            return size = 8, adDouble;
        case kNumeric: {
            // numeric(p,4) with p <= 19 holds exactly what a currency holds.
            if (mod >= 4) {
                const int precision = ((mod - 4) >> 16) & 0xffff;
                const int scale = (mod - 4) & 0xffff;
                if (scale == 4 && precision <= 19) return size = 8, adCurrency;
            }
            return size = 19, adNumeric;
        }
        case kDate:
        case kTime:
        case kTimestamp:
        case kTimestamptz:
            return size = 16, adDate;
        case kBytea:
            return size = 2147483647, adLongVarBinary;
        case kVarchar:
        case kBpchar:
            size = mod > 4 ? mod - 4 : 255;
            return adVarWChar;
        case kText:
            return size = 536870910, adLongVarWChar;
        default:  // citext, name, uuid and others come as text
            return size = 255, adVarWChar;
    }
}

Variant ValueFor(unsigned oid, DataTypeEnum type, std::string_view t) {
    switch (oid) {
        case kBool:
            return Variant(t == "t");
        case kInt2: {
            std::int16_t v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            return Variant(v);
        }
        case kInt4:
        case kOid:
        case kInt8: {
            long long v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            if (v >= std::numeric_limits<std::int32_t>::min() &&
                v <= std::numeric_limits<std::int32_t>::max())
                return Variant(static_cast<std::int32_t>(v));
            return Variant(static_cast<double>(v));
        }
        case kFloat4: {
            float v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            return Variant(v);
        }
        case kFloat8: {
            double v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            return Variant(v);
        }
        case kNumeric: {
            if (type == adCurrency) {
                Currency c;
                if (ParseCurrency(t, c)) return Variant(c);
            }
            double v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            return Variant(v);
        }
        case kDate:
        case kTime:
        case kTimestamp:
        case kTimestamptz: {
            // Timestamps with zone arrive in the session's zone (UTC); the zone suffix is dropped.
            std::string_view core = t;
            if (oid == kTimestamptz || oid == kTime) {
                const auto cut = core.find_first_of("+-", oid == kTime ? 0 : 19);
                if (cut != std::string_view::npos && cut >= 8) core = core.substr(0, cut);
            }
            if (auto d = ParseDateText(core)) return Variant(*d);
            return Variant(std::string(t));
        }
        default:
            return Variant(std::string(t));
    }
}

// The Variant of one result cell, kept as the server's text until it is read.
Variant CellValue(const Cell& cell, std::string_view text, const Column& column) {
    if (cell.kind != Cell::Kind::Text) return Variant::Null();
    return ValueFor(column.typeOid, column.type, text);
}

// "?" placeholders become $1, $2, ... outside quotes, quoted names, comments and dollar quotes.
std::string NumberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = sql.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '$') {
            // $tag$ ... $tag$ (tag may be empty); $1 style numbers pass through.
            std::size_t j = i + 1;
            while (j < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                ++j;
            if (j < sql.size() && sql[j] == '$' &&
                !(j > i + 1 && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
                const std::string_view tag = sql.substr(i, j - i + 1);
                const std::size_t end = sql.find(tag, j + 1);
                const std::size_t stop =
                    end == std::string_view::npos ? sql.size() : end + tag.size();
                out.append(sql.substr(i, stop - i));
                i = stop;
            } else {
                out += c;
                ++i;
            }
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++n);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

class PgSession final : public Session {
  public:
    PgSession(Errors& errors, PGconn* conn) : Session(errors), conn_(conn) {}
    ~PgSession() override { PQfinish(conn_); }

    ProviderKind Kind() const override { return ProviderKind::PostgreSQL; }

    void Describe(Properties& props) override {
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

    std::string DefaultDatabase() override {
        const char* db = PQdb(conn_);
        return db ? db : "";
    }

    [[noreturn]] void FailResult(const PGresult* r) {
        Error e;
        e.Source = std::string(kSource);
        e.Provider = ProviderKind::PostgreSQL;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const char* detail = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL) : nullptr;
        if (state) {
            e.SQLState = state;
        } else if (PQstatus(conn_) == CONNECTION_BAD) {
            e.SQLState = "08006";  // the connection broke
        }
        e.Description = primary ? primary : PQerrorMessage(conn_);
        while (!e.Description.empty() &&
               (e.Description.back() == '\n' || e.Description.back() == ' '))
            e.Description.pop_back();
        if (detail && *detail) e.Description += " (" + std::string(detail) + ")";
        if (e.Description.empty()) e.Description = "The database reported an error.";
        e.Number = NumberForState(e.SQLState);
        Fail(std::move(e));
    }

    [[noreturn]] void FailText(std::int32_t number, std::string text, std::string state = {}) {
        Error e;
        e.Number = number;
        e.Description = std::move(text);
        e.SQLState = std::move(state);
        e.Source = std::string(kSource);
        e.Provider = ProviderKind::PostgreSQL;
        Fail(std::move(e));
    }

    // A connection that broke is opened again before the next statement, unless a transaction
    // was open on it: the server has rolled that back, and running the transaction's later
    // statements on a new connection would keep only part of its work, so that is reported
    // (08007, which no caller retries) until the caller ends the transaction.
    void EnsureUsable() {
        if (PQstatus(conn_) != CONNECTION_BAD) return;
        if (inTransaction_)
            FailText(errnum::ProviderError,
                     "The connection to the server was lost; the server rolled back the open "
                     "transaction.",
                     "08007");
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            FailText(errnum::ProviderError, "The connection to the server was lost.", "08006");
        appliedTimeout_ = 0;  // a new server session starts with the default statement time-out
    }

    // Text form of a parameter value. Booleans go as -1/0, as the product stores them.
    static std::optional<std::string> ParamText(const Variant& v) {
        switch (v.type()) {
            case VarType::Empty:
            case VarType::Null:
            case VarType::Error:
                return std::nullopt;
            case VarType::Integer:
            case VarType::Long:
            case VarType::Byte:
            case VarType::Boolean:
                return std::to_string(v.toLong());
            case VarType::Single:
            case VarType::Double: {
                char buf[32];
                auto r = v.type() == VarType::Single
                             ? std::to_chars(buf, buf + sizeof buf, v.rawSingle())
                             : std::to_chars(buf, buf + sizeof buf, v.rawDouble());
                return std::string(buf, r.ptr);
            }
            case VarType::Currency:
                return CurrencyText(v.rawCurrency());
            case VarType::Date:
                return TimestampText(v.rawDate());
            case VarType::String:
                return v.rawString();
            default:
                Raise(err::TypeMismatch, std::string(kSource));
        }
    }

    PgResult Exec(const std::string& sql, std::span<const Variant> params) {
        EnsureUsable();
        ApplyCommandTimeout();
        std::vector<std::optional<std::string>> texts;
        texts.reserve(params.size());
        for (const auto& p : params) texts.push_back(ParamText(p));
        std::vector<const char*> values;
        values.reserve(texts.size());
        for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
        PgResult r(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0));
        const auto status = r.r ? PQresultStatus(r.r) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) FailResult(r.r);
        return r;
    }

    static void Collect(const PGresult* r, ExecOutcome& out) {
        out.returnsRows = true;
        const int cols = PQnfields(r);
        const int rows = PQntuples(r);
        auto& rs = out.rowset;
        rs.columns.resize(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; ++c) {
            Column& col = rs.columns[static_cast<std::size_t>(c)];
            col.name = PQfname(r, c);
            col.typeOid = PQftype(r, c);
            col.type = TypeForOid(PQftype(r, c), PQfmod(r, c), col.definedSize);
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
                    rs.cells.AddText(std::string_view(
                        PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c))));
                }
            }
        }
    }

    static std::int64_t Affected(const PGresult* r) {
        const char* t = PQcmdTuples(const_cast<PGresult*>(r));
        if (!t || !*t) return 0;
        long long n = 0;
        std::from_chars(t, t + std::strlen(t), n);
        return n;
    }

    ExecOutcome Execute(std::string_view sql, std::span<const Variant> params) override {
        ExecOutcome out;
        if (!params.empty()) {
            PgResult r = Exec(NumberPlaceholders(sql), params);
            if (PQresultStatus(r.r) == PGRES_TUPLES_OK) {
                Collect(r.r, out);
            } else {
                out.rowsAffected = Affected(r.r);
            }
            return out;
        }
        // Without parameters the text may hold several statements: send it once and read every
        // result; the first failure is reported after the connection is drained.
        EnsureUsable();
        ApplyCommandTimeout();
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
                    out.rowsAffected =
                        (out.rowsAffected < 0 ? 0 : out.rowsAffected) + Affected(raw);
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

    ExecOutcome CallProcedure(std::string_view name, std::span<const Variant> params) override {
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
        ExecOutcome out;
        PgResult r = Exec(sql, params);
        if (PQresultStatus(r.r) == PGRES_TUPLES_OK && PQnfields(r.r) > 0) {
            Collect(r.r, out);
        } else {
            out.rowsAffected = Affected(r.r);
        }
        return out;
    }

    void Simple(const std::string& sql) {
        EnsureUsable();
        PgResult r(PQexec(conn_, sql.c_str()));
        if (!r.r || PQresultStatus(r.r) != PGRES_COMMAND_OK) FailResult(r.r);
    }

    static std::string SavepointName(int level) { return "kw_level_" + std::to_string(level); }

    void Begin(int level) override {
        Simple(level <= 1 ? std::string("BEGIN") : "SAVEPOINT " + SavepointName(level));
        if (level <= 1) inTransaction_ = true;
    }

    void Commit(int level) override {
        if (level > 1) {
            Simple("RELEASE SAVEPOINT " + SavepointName(level));
            return;
        }
        EnsureUsable();
        inTransaction_ = false;
        PgResult r(PQexec(conn_, "COMMIT"));
        if (!r.r || PQresultStatus(r.r) != PGRES_COMMAND_OK) FailResult(r.r);
        // A transaction in which a statement failed is rolled back by COMMIT without an error:
        // report it, since the caller's work was not kept.
        if (std::strcmp(PQcmdStatus(r.r), "ROLLBACK") == 0)
            FailText(errnum::ProviderError,
                     "The transaction was rolled back because a statement inside it failed.",
                     "40000");
    }

    void Rollback(int level) override {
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

    std::vector<std::string> PrimaryKey(const std::string& schema,
                                        const std::string& table) override {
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

    void ResolveBaseColumns(std::vector<Column>& columns) override {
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

    void SetCommandTimeout(std::int32_t seconds) override { wantedTimeout_ = seconds; }

    void ApplyCommandTimeout() {
        if (wantedTimeout_ == appliedTimeout_) return;
        const std::string sql = "SET statement_timeout = " +
                                std::to_string(static_cast<long long>(wantedTimeout_) * 1000);
        PgResult r(PQexec(conn_, sql.c_str()));
        if (!r.r || PQresultStatus(r.r) != PGRES_COMMAND_OK) FailResult(r.r);
        appliedTimeout_ = wantedTimeout_;
    }

  private:
    struct TableInfo {
        std::string schema, table;
        std::map<int, std::string> columns;
    };
    PGconn* conn_;
    std::map<std::string, char> kinds_;
    std::map<unsigned, TableInfo> tables_;
    std::int32_t wantedTimeout_ = 0;
    std::int32_t appliedTimeout_ = 0;
    bool inTransaction_ = false;  // an outermost transaction is open on the server
};

[[noreturn]] void FailConnect(Errors& errors, std::int32_t number, std::string text,
                              std::string state) {
    Error e;
    e.Number = number;
    e.Description = std::move(text);
    e.SQLState = std::move(state);
    e.Source = std::string(kSource);
    e.Provider = ProviderKind::PostgreSQL;
    errors.Clear();
    errors.Add(e);
    throw AutomationError(e.Number, e.Description, e.Source);
}

std::unique_ptr<Session> OpenPostgreSQL(const ConnectionString& cs, Errors& errors,
                                        const OpenOptions& options) {
    std::vector<std::pair<std::string, std::string>> params;
    auto take = [&](std::string_view key, const char* pgKey) {
        if (auto v = cs.Get(key); v && !v->empty()) params.emplace_back(pgKey, *v);
    };
    take("Server", "host");
    take("Host", "host");
    take("Port", "port");
    take("Database", "dbname");
    take("Initial Catalog", "dbname");
    take("User Id", "user");
    take("UID", "user");
    take("Password", "password");
    take("PWD", "password");
    take("SSL Mode", "sslmode");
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
    params.emplace_back("options", pgOptions);
    params.emplace_back("application_name", "keelwise");
    params.emplace_back("client_encoding", "UTF8");
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!conn) FailConnect(errors, errnum::ProviderError, "Out of memory.", "HY001");
    using Clock = std::chrono::steady_clock;
    const bool forever = options.connectionTimeoutSeconds <= 0;
    const auto deadline = Clock::now() + std::chrono::seconds(options.connectionTimeoutSeconds);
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
                FailConnect(errors, errnum::Timeout,
                            "Timeout expired: the server did not answer within " +
                                std::to_string(options.connectionTimeoutSeconds) + " seconds.",
                            std::string(kSqlStateTimeout));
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
        FailConnect(errors, auth ? errnum::LoginFailed : errnum::ProviderError, msg,
                    auth ? "28000" : "08001");
    }
    PQsetnonblocking(conn, 0);
    // Server notices ("table does not exist, skipping") are not errors; keep them off stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::make_unique<PgSession>(errors, conn);
}

constexpr ProviderFactory kFactory{kProviderInterfaceVersion, "PostgreSQL", &OpenPostgreSQL};

}  // namespace
}  // namespace kw::ado::detail

// The plugin's one entry point, looked up by the registry of providers.
extern "C" const kw::ado::detail::ProviderFactory* keelwise_ado_provider() {
    return &kw::ado::detail::kFactory;
}
