// The same database work through the object model and through raw libsqlite3 / libpq, measured
// in turns inside each benchmark so that both see the same machine load. Each benchmark reports
// layer_us and raw_us per iteration and their ratio (the layer should stay within 1.5x of raw).
// PostgreSQL benchmarks run when KEELWISE_TEST_PG names a server.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/recordset.h"
#include "support/compare.h"

namespace {

using kw::Variant;
namespace ado = kw::ado;

// Ids run from 0 to kRows - 1, and point reads take a key modulo kRows, so every lookup hits an
// existing row: key 1003 reads Id 3.
constexpr int kRows = 1000;

// One row of Items or kw_bench_items in column order (Id, Name, Amount, Stamp), as the raw sides
// decode it.
struct Row {
    long long id = 0;
    std::string name;
    double amount = 0;
    std::string stamp;
};

using kw::bench::Compare;

// The same helper builds Ids, names and amounts: Literal(7) + ".25" gives the amount 7.25.
std::string Literal(int i) {
    return std::to_string(i);
}

// ---- SQLite ----

struct SQLiteFixture {
    // The folder name carries the process id, so two benchmark processes never share a database
    // file.
    std::filesystem::path folder;
    std::string path;
    ado::Connection db;
    sqlite3* raw = nullptr;

    SQLiteFixture() {
        folder =
            std::filesystem::temp_directory_path() / ("kw_ado_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "bench.db").string();
        db.Open("Provider=SQLite;Data Source=" + path + ";Create=Yes");
        // DELETE FROM Items empties a table left over in an existing file, so the kRows inserts
        // below cannot collide on the primary key.
        db.Execute(
            "CREATE TABLE IF NOT EXISTS Items (Id INTEGER PRIMARY KEY, Name VARCHAR(255), "
            "Amount DOUBLE PRECISION, Stamp DATETIME); "
            "CREATE TABLE IF NOT EXISTS Bulk (Id INTEGER PRIMARY KEY, Name VARCHAR(255), "
            "Amount DOUBLE PRECISION, Stamp DATETIME); DELETE FROM Items;",
            nullptr, ado::adExecuteNoRecords);
        // All kRows inserts share one transaction, so the fill commits once rather than once per
        // row.
        db.BeginTrans();
        for (int i = 0; i < kRows; ++i)
            db.Execute("INSERT INTO Items VALUES (" + Literal(i) + ", 'name " + Literal(i) + "', " +
                           Literal(i) + ".25, '2024-05-06 07:08:09')",
                       nullptr, ado::adExecuteNoRecords);
        db.CommitTrans();
        // The raw connection is set up the same way as the layer's.
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    // The raw handle and the layer connection are both closed before the folder holding the
    // database file is removed.
    ~SQLiteFixture() {
        sqlite3_close_v2(raw);
        db.Close();
        std::filesystem::remove_all(folder);
    }
};

// A function-local static: the first SQLite benchmark builds the fixture, every later one reuses
// it, and it is destroyed at program exit.
SQLiteFixture& Lite() {
    static SQLiteFixture f;
    return f;
}

// Columns are read by position, which relies on SELECT * returning them in table order.
Row ReadRaw(sqlite3_stmt* st) {
    Row r;
    r.id = sqlite3_column_int64(st, 0);
    r.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    r.amount = sqlite3_column_double(st, 2);
    r.stamp = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    return r;
}

// Appends every field of the current row, so callers clear or reserve `out` themselves.
void ReadLayer(ado::Recordset& rs, std::vector<Variant>& out) {
    ado::Fields& f = rs.Fields();
    for (std::int32_t i = 0; i < f.Count(); ++i) out.push_back(f.Item(i).Value());
}

// Both sides build and prepare the query text on every call. Only the raw lambda advances key, and
// the layer lambda reads whatever key currently holds.
void BM_SQLite_PointReadByKey(benchmark::State& state) {
    auto& f = Lite();
    int key = 0;
    std::vector<Variant> sink;
    Compare(
        state,
        [&] {
            sink.clear();
            ado::Recordset rs;
            rs.Open("SELECT * FROM Items WHERE Id = " + Literal(key % kRows), f.db);
            ReadLayer(rs, sink);
        },
        [&] {
            const std::string sql = "SELECT * FROM Items WHERE Id = " + Literal(key++ % kRows);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(f.raw, sql.c_str(), -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(ReadRaw(st));
            sqlite3_finalize(st);
        });
}

// Here both sides prepare once, outside the timed lambdas, so each turn measures only binding,
// stepping and reading.
void BM_SQLite_PointReadByKeyParam(benchmark::State& state) {
    auto& f = Lite();
    int key = 0;
    std::vector<Variant> sink;
    ado::Command cmd;
    cmd.SetActiveConnection(f.db);
    cmd.SetCommandText("SELECT * FROM Items WHERE Id = ?");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(f.raw, "SELECT * FROM Items WHERE Id = ?", -1, &st, nullptr);
    Compare(
        state,
        [&] {
            sink.clear();
            const Variant v[] = {Variant(static_cast<std::int32_t>(key % kRows))};
            auto rs = cmd.Execute(nullptr, v);
            ReadLayer(*rs, sink);
        },
        [&] {
            // The key is rebound before each step, and sqlite3_reset afterwards rewinds the
            // statement so the next turn can step it again.
            sqlite3_bind_int(st, 1, key++ % kRows);
            if (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(ReadRaw(st));
            sqlite3_reset(st);
        });
    // Finalized only after Compare returns, since the raw lambda reuses this statement on every
    // turn.
    sqlite3_finalize(st);
}

// clear runs inside both timed lambdas, so the DELETE is charged to each side alike. It leaves
// Bulk empty, so Ids 0..999 can be inserted again.
void BM_SQLite_Insert1000InOneTransaction(benchmark::State& state) {
    auto& f = Lite();
    ado::Command cmd;
    cmd.SetActiveConnection(f.db);
    cmd.SetCommandText("INSERT INTO Bulk (Id, Name, Amount, Stamp) VALUES (?, ?, ?, ?)");
    // The stamp Variant is built once outside timing. The raw side binds the same text as a
    // literal.
    const Variant stamp = Variant("2024-05-06 07:08:09");
    auto clear = [&] { sqlite3_exec(f.raw, "DELETE FROM Bulk", nullptr, nullptr, nullptr); };
    Compare(
        state,
        [&] {
            clear();
            f.db.BeginTrans();
            for (int i = 0; i < kRows; ++i) {
                const Variant v[] = {Variant(static_cast<std::int32_t>(i)),
                                     Variant("bulk name " + Literal(i)), Variant(i * 0.5), stamp};
                cmd.Execute(nullptr, v, ado::adExecuteNoRecords);
            }
            f.db.CommitTrans();
        },
        [&] {
            clear();
            sqlite3_exec(f.raw, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            // The raw statement is prepared inside the timed lambda, once per kRows inserts.
            sqlite3_prepare_v2(f.raw,
                               "INSERT INTO Bulk (Id, Name, Amount, Stamp) VALUES (?, ?, ?, ?)", -1,
                               &st, nullptr);
            for (int i = 0; i < kRows; ++i) {
                const std::string name = "bulk name " + Literal(i);
                sqlite3_bind_int(st, 1, i);
                // SQLITE_TRANSIENT makes SQLite copy `name`, which is destroyed at the end of each
                // loop pass. The stamp literal lives for the whole program, so SQLITE_STATIC
                // suffices.
                sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(st, 3, i * 0.5);
                sqlite3_bind_text(st, 4, "2024-05-06 07:08:09", -1, SQLITE_STATIC);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
        });
}

// The layer opens the table by name (adCmdTableDirect), while the raw side runs SELECT * on it.
// Both walk all kRows rows.
void BM_SQLite_OpenAndWalk1000Rows(benchmark::State& state) {
    auto& f = Lite();
    std::vector<Variant> sink;
    std::vector<Row> rows;
    // Reserving 4 fields × kRows rows keeps vector growth out of the timed loop.
    sink.reserve(4 * kRows);
    rows.reserve(kRows);
    Compare(
        state,
        [&] {
            sink.clear();
            ado::Recordset rs;
            rs.Open("Items", f.db, ado::adOpenForwardOnly, ado::adLockReadOnly,
                    ado::adCmdTableDirect);
            for (; !rs.Eof(); rs.MoveNext()) ReadLayer(rs, sink);
        },
        [&] {
            rows.clear();
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(f.raw, "SELECT * FROM Items", -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) rows.push_back(ReadRaw(st));
            sqlite3_finalize(st);
        });
}

// The usual reading of a list: every row, one field of it.
void BM_SQLite_OpenAndReadOneField1000Rows(benchmark::State& state) {
    auto& f = Lite();
    std::vector<Variant> sink;
    std::vector<std::string> names;
    sink.reserve(kRows);
    names.reserve(kRows);
    Compare(
        state,
        [&] {
            sink.clear();
            ado::Recordset rs;
            rs.Open("Items", f.db, ado::adOpenForwardOnly, ado::adLockReadOnly,
                    ado::adCmdTableDirect);
            for (; !rs.Eof(); rs.MoveNext()) sink.push_back(rs["Name"].Value());
        },
        [&] {
            names.clear();
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(f.raw, "SELECT * FROM Items", -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            sqlite3_finalize(st);
        });
}

// The kRows-row benchmarks report milliseconds, and point reads report the default unit.
BENCHMARK(BM_SQLite_PointReadByKey);
BENCHMARK(BM_SQLite_PointReadByKeyParam);
BENCHMARK(BM_SQLite_Insert1000InOneTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_OpenAndWalk1000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_OpenAndReadOneField1000Rows)->Unit(benchmark::kMillisecond);

// ---- PostgreSQL ----

struct PgFixture {
    ado::Connection db;
    PGconn* raw = nullptr;
    bool ok = false;

    PgFixture() {
        const char* cs = std::getenv("KEELWISE_TEST_PG");
        // When the variable is unset or empty, nothing is opened and no tables are touched.
        if (!cs || !*cs) return;
        db.Open(cs);
        // Dropping and recreating both tables gives every run the same kRows rows.
        // generate_series(0, 999) matches Ids 0..kRows-1, and g + 0.25 gives the same amounts as
        // the SQLite fill.
        db.Execute(
            "DROP TABLE IF EXISTS kw_bench_items; DROP TABLE IF EXISTS kw_bench_bulk; "
            "CREATE TABLE kw_bench_items (Id INTEGER PRIMARY KEY, Name VARCHAR(255), Amount "
            "DOUBLE PRECISION, Stamp TIMESTAMP(0)); CREATE TABLE kw_bench_bulk (Id INTEGER "
            "PRIMARY KEY, Name VARCHAR(255), Amount DOUBLE PRECISION, Stamp TIMESTAMP(0)); "
            "INSERT INTO kw_bench_items SELECT g, 'name ' || g, g + 0.25, '2024-05-06 07:08:09' "
            "FROM generate_series(0, 999) g",
            nullptr, ado::adExecuteNoRecords);
        // The raw connection uses the same server and credentials.
        const auto parsed = ado::ConnectionString::Parse(cs);
        // Server, Port (defaulting to 5432), Database and User Id are copied from the parsed
        // connection string into libpq's key='value' form.
        std::string conninfo =
            "host='" + parsed.Value("Server") + "' port='" + parsed.Value("Port", "5432") +
            "' dbname='" + parsed.Value("Database") + "' user='" + parsed.Value("User Id") + "'";
        raw = PQconnectdb(conninfo.c_str());
        ok = PQstatus(raw) == CONNECTION_OK;
    }
    // The tables are dropped only while the layer connection is still open.
    ~PgFixture() {
        if (raw) PQfinish(raw);
        if (db.State() == ado::adStateOpen)
            db.Execute("DROP TABLE IF EXISTS kw_bench_items; DROP TABLE IF EXISTS kw_bench_bulk",
                       nullptr, ado::adExecuteNoRecords);
    }
};

// Built on the first SkipWithoutPg call, so without a server every benchmark skips after one
// failed setup.
PgFixture& Pg() {
    static PgFixture f;
    return f;
}

// libpq hands every value over as text, so the id and amount are parsed back into numbers.
Row ReadPg(PGresult* r, int i) {
    Row row;
    row.id = std::atoll(PQgetvalue(r, i, 0));
    row.name = PQgetvalue(r, i, 1);
    row.amount = std::strtod(PQgetvalue(r, i, 2), nullptr);
    row.stamp = PQgetvalue(r, i, 3);
    return row;
}

// Returns true after marking the benchmark skipped, so the caller returns before entering the
// timing loop.
bool SkipWithoutPg(benchmark::State& state) {
    if (Pg().ok) return false;
    state.SkipWithError("KEELWISE_TEST_PG is not set");
    return true;
}

void BM_PostgreSQL_PointReadByKey(benchmark::State& state) {
    if (SkipWithoutPg(state)) return;
    auto& f = Pg();
    int key = 0;
    std::vector<Variant> sink;
    Compare(
        state,
        [&] {
            sink.clear();
            ado::Recordset rs;
            rs.Open("SELECT * FROM kw_bench_items WHERE Id = " + Literal(key % kRows), f.db);
            ReadLayer(rs, sink);
        },
        [&] {
            const std::string sql =
                "SELECT * FROM kw_bench_items WHERE Id = " + Literal(key++ % kRows);
            // PQexec sends the whole text on each call, matching the layer side, which also builds
            // new SQL text every turn.
            PGresult* r = PQexec(f.raw, sql.c_str());
            if (PQntuples(r) == 1) benchmark::DoNotOptimize(ReadPg(r, 0));
            PQclear(r);
        });
}

// The layer uses ? placeholders, and the raw side uses $1..$4 through PQexecParams. With null
// types, the server infers each parameter's type from the text values.
void BM_PostgreSQL_Insert1000InOneTransaction(benchmark::State& state) {
    if (SkipWithoutPg(state)) return;
    auto& f = Pg();
    ado::Command cmd;
    cmd.SetActiveConnection(f.db);
    cmd.SetCommandText("INSERT INTO kw_bench_bulk (Id, Name, Amount, Stamp) VALUES (?, ?, ?, ?)");
    const Variant stamp = Variant("2024-05-06 07:08:09");
    auto clear = [&] { PQclear(PQexec(f.raw, "DELETE FROM kw_bench_bulk")); };
    Compare(
        state,
        [&] {
            clear();
            f.db.BeginTrans();
            for (int i = 0; i < kRows; ++i) {
                const Variant v[] = {Variant(static_cast<std::int32_t>(i)),
                                     Variant("bulk name " + Literal(i)), Variant(i * 0.5), stamp};
                cmd.Execute(nullptr, v, ado::adExecuteNoRecords);
            }
            f.db.CommitTrans();
        },
        [&] {
            clear();
            PQclear(PQexec(f.raw, "BEGIN"));
            for (int i = 0; i < kRows; ++i) {
                const std::string id = Literal(i), name = "bulk name " + Literal(i);
                char amount[32];
                // %g formats i * 0.5 as short text: i = 3 gives "1.5", i = 4 gives "2".
                std::snprintf(amount, sizeof amount, "%g", i * 0.5);
                const char* values[] = {id.c_str(), name.c_str(), amount, "2024-05-06 07:08:09"};
                PQclear(PQexecParams(f.raw,
                                     "INSERT INTO kw_bench_bulk (Id, Name, Amount, Stamp) VALUES "
                                     "($1, $2, $3, $4)",
                                     4, nullptr, values, nullptr, nullptr, 0));
            }
            PQclear(PQexec(f.raw, "COMMIT"));
        });
}

void BM_PostgreSQL_OpenAndWalk1000Rows(benchmark::State& state) {
    if (SkipWithoutPg(state)) return;
    auto& f = Pg();
    std::vector<Variant> sink;
    std::vector<Row> rows;
    sink.reserve(4 * kRows);
    rows.reserve(kRows);
    Compare(
        state,
        [&] {
            sink.clear();
            ado::Recordset rs;
            rs.Open("kw_bench_items", f.db, ado::adOpenForwardOnly, ado::adLockReadOnly,
                    ado::adCmdTableDirect);
            for (; !rs.Eof(); rs.MoveNext()) ReadLayer(rs, sink);
        },
        [&] {
            rows.clear();
            PGresult* r = PQexec(f.raw, "SELECT * FROM kw_bench_items");
            for (int i = 0; i < PQntuples(r); ++i) rows.push_back(ReadPg(r, i));
            PQclear(r);
        });
}

// PostgreSQL has no prepared point-read or one-field benchmark here.
BENCHMARK(BM_PostgreSQL_PointReadByKey);
BENCHMARK(BM_PostgreSQL_Insert1000InOneTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostgreSQL_OpenAndWalk1000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
