// SQLite provider: one sqlite3 handle per connection, in WAL mode with foreign keys on. Statements
// run without a busy handler, so that a lock held by another connection or process is reported at
// once (SQLITE_BUSY / SQLITE_LOCKED, see kProviderRetryErrors) and the caller's retry policy
// decides how long to wait; only the open waits for locks, up to the connection time-out.
// Stored-procedure calls run saved parameter queries from KOR_SavedQueries.
//
// One file for one class: the session's statement cache, its run of statements, its transactions
// and the upgrade of older files all work on the one sqlite3 handle and the statements cached on
// it (a statement must be finalized before the handle closes, a failure must reset the statement
// it ran), and the conversion of cells to Variants that sits beside them is the only code that
// knows how this provider stores dates and currency.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <unordered_map>

#include "platform/ado/datetime.h"
#include "platform/ado/provider.h"
#include "platform/ado/sqlite/sqlite_provider.h"
#include "platform/automation/error.h"

namespace kw::ado::detail {
namespace {

constexpr std::string_view kSource = "Keelwise SQLite Provider";
constexpr std::size_t kStatementCacheSize = 32;
constexpr std::size_t kFirstRowsReserved = 64;

// The file format of currency columns (columns declared CURRENCY or MONEY), kept in the file's
// user_version: from format 1 on they hold exact integers counting ten-thousandths of a unit
// (1.5 is stored as 15000). Files of format 0 held whole units as integers and other values as
// doubles, which cannot hold four decimals beyond about 9e11; their first open converts them.
constexpr int kCurrencyFormat = 1;

std::int32_t NumberFor(int code) {
    switch (code & 0xff) {
        case SQLITE_CONSTRAINT:
            return errnum::IntegrityViolation;
        case SQLITE_ERROR:
            return errnum::CommandSyntax;
        default:
            return errnum::ProviderError;
    }
}

bool FitsInt32(sqlite3_int64 v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

std::string NumberText(double d) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// The Variant of one result cell as SQLite gave it, converted to the Variant type of its column.
Variant CellValue(const Cell& cell, std::string_view text, const Column& column) {
    const DataTypeEnum type = column.type == adEmpty ? adVarWChar : column.type;
    switch (cell.kind) {
        case Cell::Kind::Null:
            return Variant::Null();
        case Cell::Kind::Integer: {
            const sqlite3_int64 v = cell.integer;
            switch (type) {
                case adBoolean:
                    return Variant(v != 0);
                case adSmallInt:
                    if (v >= -32768 && v <= 32767) return Variant(static_cast<std::int16_t>(v));
                    break;
                case adSingle:
                    return Variant(static_cast<float>(v));
                case adDouble:
                case adNumeric:
                    return Variant(static_cast<double>(v));
                case adCurrency:  // ten-thousandths (kCurrencyFormat)
                    return Variant(Currency::FromScaled(v));
                case adDate:
                    return Variant(Date{static_cast<double>(v)});
                case adVarWChar:
                case adLongVarWChar:
                    return Variant(std::to_string(v));
                default:
                    break;
            }
            if (FitsInt32(v)) return Variant(static_cast<std::int32_t>(v));
            return Variant(static_cast<double>(v));
        }
        case Cell::Kind::Real: {
            const double d = cell.real;
            switch (type) {
                case adSingle:
                    return Variant(static_cast<float>(d));
                case adCurrency:  // a whole-unit number written into the column by hand
                    if (std::fabs(d) < 922337203685477.0)
                        return Variant(Currency::FromScaled(std::llround(d * 10000.0)));
                    return Variant(d);
                case adDate:
                    return Variant(Date{d});
                case adBoolean:
                    return Variant(d != 0.0);
                case adVarWChar:
                case adLongVarWChar:
                    return Variant(NumberText(d));
                default:
                    return Variant(d);
            }
        }
        default: {
            if (type == adDate) {
                if (auto d = ParseDateText(text)) return Variant(*d);
            }
            if (type == adVarWChar || type == adLongVarWChar || type == adDate) {
                return Variant(text);
            }
            // Text in a numeric column (SQLite keeps what it is given): convert when it reads as
            // a number, else hand the text back unchanged.
            try {
                return CoerceToType(Variant(std::string(text)), type);
            } catch (const AutomationError&) {
                return Variant(std::string(text));
            }
        }
    }
}

// A prepared statement with the description of its result columns, which is learnt once and kept
// while the statement stays in the cache.
class Statement {
  public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* s) : st_(s) {}
    Statement(Statement&& o) noexcept
        : st_(o.st_),
          columns_(std::move(o.columns_)),
          described_(o.described_),
          lastCells_(o.lastCells_),
          lastText_(o.lastText_),
          hasRun_(o.hasRun_) {
        o.st_ = nullptr;
    }
    Statement& operator=(Statement&& o) noexcept {
        std::swap(st_, o.st_);
        std::swap(columns_, o.columns_);
        std::swap(described_, o.described_);
        std::swap(lastCells_, o.lastCells_);
        std::swap(lastText_, o.lastText_);
        std::swap(hasRun_, o.hasRun_);
        return *this;
    }
    ~Statement() { sqlite3_finalize(st_); }
    sqlite3_stmt* get() const { return st_; }
    std::vector<Column>& columns() { return columns_; }
    bool described() const { return described_; }
    void setDescribed(bool d) { described_ = d; }
    // How much the last run's rows took, so that running it again reserves that much at once.
    std::size_t lastCells() const { return lastCells_; }
    std::size_t lastText() const { return lastText_; }
    bool hasRun() const { return hasRun_; }
    void setLastSize(std::size_t cells, std::size_t text) {
        lastCells_ = cells;
        lastText_ = text;
        hasRun_ = true;
    }

  private:
    sqlite3_stmt* st_ = nullptr;
    std::vector<Column> columns_;
    bool described_ = false;
    std::size_t lastCells_ = 0;
    std::size_t lastText_ = 0;
    bool hasRun_ = false;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class SQLiteSession final : public Session {
  public:
    SQLiteSession(Errors& errors, sqlite3* db, std::string path)
        : Session(errors), db_(db), path_(std::move(path)) {}
    ~SQLiteSession() override {
        lookup_.clear();
        cache_.clear();  // finalizes every kept statement before the handle closes
        sqlite3_close_v2(db_);
    }

    ProviderKind Kind() const override { return ProviderKind::SQLite; }

    void Describe(Properties& props) override {
        props.Define("DBMS Name", Variant("SQLite"));
        props.Define("DBMS Version", Variant(sqlite3_libversion()));
        props.Define("Provider Name", Variant("SQLite"));
        props.Define("Data Source", Variant(path_));
        props.Define("Current Catalog", Variant(""));
    }

    std::string DefaultDatabase() override { return {}; }

    [[noreturn]] void FailDb(int code, std::string_view context = {}) {
        Error e;
        e.NativeError = sqlite3_extended_errcode(db_);
        if (e.NativeError == 0) e.NativeError = code;
        e.Number = NumberFor(e.NativeError);
        e.Description = sqlite3_errmsg(db_);
        if (!context.empty()) e.Description += " (" + std::string(context) + ")";
        e.Source = std::string(kSource);
        e.Provider = ProviderKind::SQLite;
        Fail(std::move(e));
    }

    [[noreturn]] void FailText(std::int32_t number, std::string text) {
        Error e;
        e.Number = number;
        e.Description = std::move(text);
        e.Source = std::string(kSource);
        e.Provider = ProviderKind::SQLite;
        Fail(std::move(e));
    }

    void Bind(sqlite3_stmt* st, int index, const Variant& v) {
        int rc = SQLITE_OK;
        switch (v.type()) {
            case VarType::Empty:
            case VarType::Null:
            case VarType::Error:
                rc = sqlite3_bind_null(st, index);
                break;
            case VarType::Integer:
            case VarType::Long:
            case VarType::Byte:
            case VarType::Boolean:
                rc = sqlite3_bind_int64(st, index, v.toLong());
                break;
            case VarType::Single:
            case VarType::Double:
                rc = sqlite3_bind_double(st, index, v.toDouble());
                break;
            case VarType::Currency:  // ten-thousandths (kCurrencyFormat)
                rc = sqlite3_bind_int64(st, index, v.rawCurrency().scaled);
                break;
            case VarType::Date: {
                std::string t = StoredDateText(v.rawDate());
                rc = sqlite3_bind_text(st, index, t.data(), static_cast<int>(t.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case VarType::String: {
                const std::string& t = v.rawString();
                rc = sqlite3_bind_text(st, index, t.data(), static_cast<int>(t.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            default:
                Raise(err::TypeMismatch, std::string(kSource));
        }
        if (rc != SQLITE_OK) FailDb(rc);
    }

    // Prepares one statement; *tail receives the rest of the text. Single-statement texts come
    // from (and go back to) a small cache, so repeated statements skip compiling and describing.
    // A cached statement stays listed while it runs (its entry then holds no statement), so
    // running it again costs no allocation of the cache's own.
    Statement Prepare(std::string_view sql, std::string_view* tail) {
        if (tail == nullptr) {
            auto it = lookup_.find(sql);
            if (it != lookup_.end() && it->second->second.get()) {
                Statement st = std::move(it->second->second);
                cache_.splice(cache_.begin(), cache_, it->second);
                return st;
            }
        }
        sqlite3_stmt* st = nullptr;
        const char* end = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, &end);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            FailDb(rc);
        }
        if (tail) *tail = sql.substr(static_cast<std::size_t>(end - sql.data()));
        return Statement(st);
    }

    void Recycle(std::string_view sql, Statement stmt) {
        if (!stmt.get()) return;
        sqlite3_reset(stmt.get());
        sqlite3_clear_bindings(stmt.get());
        if (auto it = lookup_.find(sql); it != lookup_.end()) {
            // Back into its entry; when the entry already holds one (the text ran twice at
            // once), this copy is dropped.
            if (!it->second->second.get()) it->second->second = std::move(stmt);
            return;
        }
        cache_.emplace_front(std::string(sql), std::move(stmt));
        lookup_.emplace(cache_.front().first, cache_.begin());
        if (cache_.size() > kStatementCacheSize) {
            lookup_.erase(cache_.back().first);
            cache_.pop_back();
        }
    }

    // Statements compiled before a change of the schema may describe their columns wrongly.
    void ForgetStatements() override {
        lookup_.clear();
        cache_.clear();
    }

    static void Describe(sqlite3_stmt* st, std::vector<Column>& columns) {
        const int n = sqlite3_column_count(st);
        columns.assign(static_cast<std::size_t>(n), Column{});
        for (int i = 0; i < n; ++i) {
            Column& c = columns[static_cast<std::size_t>(i)];
            c.name = sqlite3_column_name(st, i);
            if (const char* decl = sqlite3_column_decltype(st, i)) {
                c.type = TypeFromDeclaration(decl, c.definedSize);
            } else {
                c.type = adEmpty;  // decided by the first value below
            }
            if (const char* t = sqlite3_column_table_name(st, i)) {
                c.baseTable = t;
                if (const char* o = sqlite3_column_origin_name(st, i)) c.baseColumn = o;
                if (const char* d = sqlite3_column_database_name(st, i)) c.baseSchema = d;
            }
        }
    }

    // A column without a declared type takes its type from its first value that is not null.
    static void DecideType(Column& c, int kind) {
        switch (kind) {
            case SQLITE_INTEGER:
                c.type = adInteger;
                c.definedSize = 4;
                break;
            case SQLITE_FLOAT:
                c.type = adDouble;
                c.definedSize = 8;
                break;
            case SQLITE_BLOB:
                c.type = adLongVarBinary;
                break;
            case SQLITE_TEXT:
                c.type = adVarWChar;
                c.definedSize = 255;
                break;
            default:
                break;
        }
    }

    // Runs one prepared statement to the end; collects its rows when it has columns.
    void Run(Statement& stmt, ExecOutcome& out, bool collect) {
        sqlite3_stmt* st = stmt.get();
        const int n = sqlite3_column_count(st);
        const bool readOnly = sqlite3_stmt_readonly(st) != 0;
        const sqlite3_int64 before = sqlite3_total_changes64(db_);
        if (n > 0 && collect) {
            out.returnsRows = true;
            if (!stmt.described() || stmt.columns().size() != static_cast<std::size_t>(n)) {
                stmt.setDescribed(false);
                Describe(st, stmt.columns());
            }
            out.rowset.columns = stmt.columns();
        }
        auto& cols = out.rowset.columns;
        auto& cells = out.rowset.cells;
        // The row count is learnt only by stepping: reserve what the statement's last run took,
        // or, on its first run, room for a small table, so that the store regrows seldom.
        if (n > 0 && collect) {
            cells = CellStore(&CellValue);
            if (stmt.hasRun())
                cells.Reserve(stmt.lastCells(), stmt.lastText());
            else
                cells.Reserve(static_cast<std::size_t>(n) * kFirstRowsReserved);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!(n > 0 && collect)) continue;
            for (int i = 0; i < n; ++i) {
                // One look-up of the column's value serves its type and content. The connection
                // is used by one thread only (it is opened without a mutex), which is what
                // reading a column's value object this way asks for.
                sqlite3_value* v = sqlite3_column_value(st, i);
                const int kind = sqlite3_value_type(v);
                Column& c = cols[static_cast<std::size_t>(i)];
                if (c.type == adEmpty) DecideType(c, kind);
                // Cells keep what SQLite holds; CellValue converts them when they are read.
                switch (kind) {
                    case SQLITE_NULL:
                        cells.AddNull();
                        break;
                    case SQLITE_INTEGER:
                        cells.AddInteger(sqlite3_value_int64(v));
                        break;
                    case SQLITE_FLOAT:
                        cells.AddReal(sqlite3_value_double(v));
                        break;
                    default: {  // text, and blobs read as text
                        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                        cells.AddText(std::string_view(
                            p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v))));
                        break;
                    }
                }
            }
            ++out.rowset.rowCount;
        }
        if (rc != SQLITE_DONE) FailDb(rc);
        if (n > 0 && collect) stmt.setLastSize(cells.Size(), cells.TextSize());
        if (n > 0 && collect && !stmt.described()) {
            // Columns without a declared type take theirs from the values, so only statements
            // whose columns are all declared keep their description.
            bool declared = true;
            for (const auto& c : stmt.columns()) declared = declared && c.type != adEmpty;
            stmt.setDescribed(declared);
        }
        for (auto& c : out.rowset.columns)
            if (c.type == adEmpty) c.type = adVarWChar;
        if (!readOnly && n == 0) {
            const sqlite3_int64 changed = sqlite3_total_changes64(db_) - before;
            out.rowsAffected = (out.rowsAffected < 0 ? 0 : out.rowsAffected) + changed;
        }
    }

    ExecOutcome Execute(std::string_view sql, std::span<const Variant> params) override {
        ExecOutcome out;
        if (!params.empty()) {
            Statement st = Prepare(sql, nullptr);
            const int expected = sqlite3_bind_parameter_count(st.get());
            if (static_cast<int>(params.size()) < expected)
                FailText(errnum::ParameterMissing,
                         "No value given for one or more required parameters.");
            for (std::size_t i = 0; i < params.size() && static_cast<int>(i) < expected; ++i)
                Bind(st.get(), static_cast<int>(i) + 1, params[i]);
            RunRecycling(sql, std::move(st), out);
            return out;
        }
        if (lookup_.find(sql) != lookup_.end()) {
            RunRecycling(sql, Prepare(sql, nullptr), out);
            return out;
        }
        // Several statements in one text are one unit of work, as the server engines run them:
        // a savepoint holds them, and a failure anywhere undoes the statements before it, so a
        // retry of the text never applies them twice. A text that controls transactions itself
        // is run as it stands.
        std::string_view rest = sql;
        bool first = true;
        bool wrapped = false;
        try {
            while (!IsBlankText(rest)) {
                std::string_view tail;
                Statement st = Prepare(rest, &tail);
                if (!st.get()) {  // only a comment was left
                    if (tail.size() >= rest.size()) break;
                    rest = tail;
                    continue;
                }
                if (first && IsBlankText(tail)) {  // one statement: keep it compiled for next time
                    RunRecycling(sql, std::move(st), out);
                    break;
                }
                if (first && !ControlsTransactions(sql)) {
                    Simple("SAVEPOINT kw_batch");
                    wrapped = true;
                }
                if (sqlite3_bind_parameter_count(st.get()) > 0)
                    FailText(errnum::ParameterMissing,
                             "No value given for one or more required parameters.");
                Run(st, out, !out.returnsRows);
                first = false;
                rest = tail;
            }
            if (wrapped) Simple("RELEASE kw_batch");
        } catch (...) {
            // A failure may already have ended the transaction (SQLite rolls back by itself after
            // some errors); then there is nothing left to undo.
            if (wrapped && !sqlite3_get_autocommit(db_))
                sqlite3_exec(db_, "ROLLBACK TO kw_batch; RELEASE kw_batch", nullptr, nullptr,
                             nullptr);
            throw;
        }
        return out;
    }

    // True when a statement of the text begins, ends or marks a transaction. Quoted texts,
    // quoted names and comments are skipped.
    static bool ControlsTransactions(std::string_view sql) {
        static constexpr std::string_view kWords[] = {"BEGIN",    "COMMIT",  "END",
                                                      "ROLLBACK", "RELEASE", "SAVEPOINT"};
        bool atStart = true;
        for (std::size_t i = 0; i < sql.size();) {
            const char c = sql[i];
            if (c == '\'' || c == '"' || c == '`' || c == '[') {
                const char close = c == '[' ? ']' : c;
                const std::size_t end = sql.find(close, i + 1);
                if (end == std::string_view::npos) return false;
                i = end + 1;
                atStart = false;
            } else if (sql.substr(i, 2) == "--") {
                const std::size_t end = sql.find('\n', i);
                i = end == std::string_view::npos ? sql.size() : end + 1;
            } else if (sql.substr(i, 2) == "/*") {
                const std::size_t end = sql.find("*/", i + 2);
                i = end == std::string_view::npos ? sql.size() : end + 2;
            } else if (c == ';') {
                atStart = true;
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i;
            } else {
                if (atStart) {
                    std::size_t end = i;
                    while (end < sql.size() &&
                           (std::isalpha(static_cast<unsigned char>(sql[end])) != 0))
                        ++end;
                    for (std::string_view w : kWords)
                        if (KeyEquals(sql.substr(i, end - i), w)) return true;
                    i = end > i ? end : i + 1;
                } else {
                    ++i;
                }
                atStart = false;
            }
        }
        return false;
    }

    void RunRecycling(std::string_view sql, Statement st, ExecOutcome& out) {
        try {
            Run(st, out, true);
        } catch (...) {
            sqlite3_reset(st.get());
            throw;
        }
        Recycle(sql, std::move(st));
    }

    static bool IsBlankText(std::string_view s) {
        for (char c : s)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';') return false;
        return true;
    }

    ExecOutcome CallProcedure(std::string_view name, std::span<const Variant> params) override {
        std::string sqlText, paramList;
        {
            Statement q = Prepare(
                "SELECT SqlText, ParamList FROM KOR_SavedQueries WHERE QueryName = ?", nullptr);
            std::string n(name);
            sqlite3_bind_text(q.get(), 1, n.data(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
            int rc = sqlite3_step(q.get());
            if (rc == SQLITE_ROW) {
                sqlText = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
                if (auto* p = sqlite3_column_text(q.get(), 1))
                    paramList = reinterpret_cast<const char*>(p);
            }
            sqlite3_reset(q.get());
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) FailDb(rc);
            if (rc == SQLITE_DONE)
                FailText(errnum::ProviderError,
                         "Stored procedure '" + std::string(name) + "' does not exist.");
        }
        std::vector<std::string> names;
        for (std::size_t start = 0; start < paramList.size();) {
            std::size_t comma = paramList.find(',', start);
            if (comma == std::string::npos) comma = paramList.size();
            std::string one = paramList.substr(start, comma - start);
            while (!one.empty() && one.front() == ' ') one.erase(0, 1);
            while (!one.empty() && one.back() == ' ') one.pop_back();
            if (!one.empty()) names.push_back(one);
            start = comma + 1;
        }
        Statement st = Prepare(sqlText, nullptr);
        const int expected =
            names.empty() ? sqlite3_bind_parameter_count(st.get()) : static_cast<int>(names.size());
        if (static_cast<int>(params.size()) < expected)
            FailText(errnum::ParameterMissing, "Procedure '" + std::string(name) + "' expects " +
                                                   std::to_string(expected) + " parameters; " +
                                                   std::to_string(params.size()) + " given.");
        if (static_cast<int>(params.size()) > expected)
            FailText(errnum::InvalidArgument,
                     "Procedure '" + std::string(name) + "' has too many arguments specified.");
        for (int i = 0; i < expected; ++i) {
            int index = i + 1;
            if (!names.empty()) {
                const std::string& pn = names[static_cast<std::size_t>(i)];
                for (const char* prefix : {":", "@", "$"}) {
                    index = sqlite3_bind_parameter_index(st.get(), (prefix + pn).c_str());
                    if (index > 0) break;
                }
                if (index == 0)
                    FailText(errnum::ProviderError, "Parameter '" + pn +
                                                        "' is not used by procedure '" +
                                                        std::string(name) + "'.");
            }
            Bind(st.get(), index, params[static_cast<std::size_t>(i)]);
        }
        ExecOutcome out;
        RunRecycling(sqlText, std::move(st), out);
        return out;
    }

    void Simple(const char* sql) {
        char* msg = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
        sqlite3_free(msg);
        if (rc != SQLITE_OK) FailDb(rc);
    }

    // The journal mode stored in the file ("wal", "delete", ...); a failure to read it is raised.
    std::string JournalMode() {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &st, nullptr);
        std::string mode;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                if (const auto* m = sqlite3_column_text(st, 0))
                    mode = reinterpret_cast<const char*>(m);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) FailDb(rc);
        return mode;
    }

    int UserVersion() {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr);
        int version = 0;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                version = sqlite3_column_int(st, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) FailDb(rc);
        return version;
    }

    // The currency columns of the file's tables, as (table, column).
    std::vector<std::pair<std::string, std::string>> CurrencyColumns() {
        std::vector<std::pair<std::string, std::string>> found;
        Statement st = Prepare(
            "SELECT m.name, c.name, c.type FROM sqlite_schema AS m, pragma_table_info(m.name) AS c "
            "WHERE m.type = 'table'",
            nullptr);
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            const auto text = [&](int i) {
                const auto* p = sqlite3_column_text(st.get(), i);
                return std::string(p ? reinterpret_cast<const char*>(p) : "");
            };
            std::int32_t size = 0;
            if (TypeFromDeclaration(text(2), size) == adCurrency)
                found.emplace_back(text(0), text(1));
        }
        if (rc != SQLITE_DONE) FailDb(rc);
        return found;
    }

    // Brings a file of an older format to kCurrencyFormat: currency values become exact
    // ten-thousandths. One transaction that takes the write lock first, so that of several
    // processes opening an old file at once exactly one converts it. A file without currency
    // columns (a new, empty one) is left alone; the product schema marks its own format.
    void UpgradeCurrencyColumns() {
        if (UserVersion() >= kCurrencyFormat) return;
        const auto columns = CurrencyColumns();
        if (columns.empty()) return;
        Simple("BEGIN IMMEDIATE");
        try {
            if (UserVersion() < kCurrencyFormat) {
                for (const auto& [table, column] : columns) {
                    const std::string t = QuoteIdentifier(table);
                    const std::string c = QuoteIdentifier(column);
                    Simple(("UPDATE " + t + " SET " + c + " = CASE typeof(" + c +
                            ") WHEN 'integer' THEN " + c + " * 10000 WHEN 'real' THEN CAST(round(" +
                            c + " * 10000) AS INTEGER) ELSE " + c + " END WHERE typeof(" + c +
                            ") IN ('integer', 'real')")
                               .c_str());
                }
                Simple(("PRAGMA user_version = " + std::to_string(kCurrencyFormat)).c_str());
            }
            Simple("COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(db_))
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    static std::string SavepointName(int level) { return "kw_level_" + std::to_string(level); }

    void Begin(int level) override {
        if (level <= 1) {
            Simple("BEGIN");
        } else {
            Simple(("SAVEPOINT " + SavepointName(level)).c_str());
        }
    }

    void Commit(int level) override {
        if (level <= 1) {
            int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                // A commit that cannot complete ends the transaction: nothing of it is kept, and
                // the caller learns why.
                Error keep;
                keep.NativeError = sqlite3_extended_errcode(db_);
                keep.Number = NumberFor(keep.NativeError);
                keep.Description =
                    std::string(sqlite3_errmsg(db_)) + " (the transaction was rolled back)";
                keep.Source = std::string(kSource);
                keep.Provider = ProviderKind::SQLite;
                if (!sqlite3_get_autocommit(db_))
                    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                Fail(std::move(keep));
            }
        } else {
            Simple(("RELEASE " + SavepointName(level)).c_str());
        }
    }

    void Rollback(int level) override {
        if (level <= 1) {
            if (!sqlite3_get_autocommit(db_)) Simple("ROLLBACK");
        } else {
            const std::string sp = SavepointName(level);
            Simple(("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str());
        }
    }

    std::vector<std::string> PrimaryKey(const std::string& schema,
                                        const std::string& table) override {
        Statement st =
            Prepare("SELECT name FROM pragma_table_info(?, ?) WHERE pk > 0 ORDER BY pk", nullptr);
        sqlite3_bind_text(st.get(), 1, table.data(), static_cast<int>(table.size()),
                          SQLITE_TRANSIENT);
        const std::string db = schema.empty() ? "main" : schema;
        sqlite3_bind_text(st.get(), 2, db.data(), static_cast<int>(db.size()), SQLITE_TRANSIENT);
        std::vector<std::string> keys;
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
            keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        if (rc != SQLITE_DONE) FailDb(rc);
        return keys;
    }

    std::string EqualsOriginal(const Column& c, const Variant& original,
                               std::vector<Variant>& params) const override {
        // Date values read back from text: accept both stored forms of the same time, so that a
        // value written as "yyyy-mm-dd 00:00:00" by other software still matches.
        if (original.type() == VarType::Date) {
            const std::string a = StoredDateText(original.rawDate());
            const std::string b = TimestampText(original.rawDate());
            params.emplace_back(a);
            params.emplace_back(b);
            return "(" + QuoteIdentifier(c.baseColumn) + " = ? OR " +
                   QuoteIdentifier(c.baseColumn) + " = ?)";
        }
        return Session::EqualsOriginal(c, original, params);
    }

  private:
    sqlite3* db_;
    std::string path_;
    std::list<std::pair<std::string, Statement>> cache_;
    std::unordered_map<std::string, std::list<std::pair<std::string, Statement>>::iterator,
                       TextHash, std::equal_to<>>
        lookup_;
};

}  // namespace

std::unique_ptr<Session> OpenSQLite(const ConnectionString& cs, Errors& errors,
                                    const OpenOptions& options) {
    auto failOpen = [&](std::int32_t number, std::string text, int native) {
        Error e;
        e.Number = number;
        e.Description = std::move(text);
        e.Source = std::string(kSource);
        e.NativeError = native;
        e.Provider = ProviderKind::SQLite;
        errors.Clear();
        errors.Add(e);
        throw AutomationError(e.Number, e.Description, e.Source);
    };
    const std::string path = cs.Value("Data Source");
    if (path.empty())
        failOpen(errnum::ProviderError, "The connection string names no Data Source.", 0);
    const std::string create = cs.Value("Create");
    const bool mayCreate = KeyEquals(create, "yes") || KeyEquals(create, "true") || create == "1";
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (mayCreate) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        int native = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        failOpen(errnum::ProviderError, "Cannot open database file '" + path + "': " + msg, native);
    }
    auto session = std::make_unique<SQLiteSession>(errors, db, path);
    sqlite3_extended_result_codes(db, 1);
    // The open's own statements read the file while other processes work in it: they wait for a
    // lock up to the connection time-out (0: as long as it takes), so that opening a busy file
    // does not fail at once. A lock held longer is reported as SQLITE_BUSY, which callers retry.
    const int seconds = options.connectionTimeoutSeconds;
    sqlite3_busy_timeout(db, seconds > 0 && seconds < std::numeric_limits<int>::max() / 1000
                                 ? seconds * 1000
                                 : std::numeric_limits<int>::max());
    session->Simple("PRAGMA foreign_keys = ON");
    // WAL lets readers and one writer work at once; the mode is stored in the file, so it is only
    // switched when the file is not in it yet (switching needs the file to itself).
    if (session->JournalMode() != "wal") session->Simple("PRAGMA journal_mode = WAL");
    session->UpgradeCurrencyColumns();
    sqlite3_busy_timeout(db, 0);  // statements never wait for a lock: the caller's policy waits
    return session;
}

}  // namespace kw::ado::detail
