// Cost of the database object's execution layer against the engine's own library, in the same
// process and on the same database (ratio = layer / raw; a SQLite file, and PostgreSQL when
// KEELWISE_TEST_PG is set; with and without waiting for the disk at commit):
//  - a counter block of ten numbers from AdoControlNumIncrement against the engine's own counter
//    through the raw library, prepared once: nextval of a sequence counting in tens (libpq), an
//    UPDATE ... RETURNING of a counter row (libsqlite3); throughput_x = raw time / layer time;
//  - 200 inserts sent through the statement cache as one batch against the same 200 inserts run
//    one by one through AdoExecute (ratio = cached / one by one).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "db/ado_utility.h"
#include "support/compare.h"
#include "support/product_database.h"

namespace {

// The layer's share of the engine's throughput: raw time / layer time, next to the ratio.
void ReportThroughput(benchmark::State& state, const kw::bench::PairTimer& timer) {
    timer.Report(state);
    state.counters["throughput_x"] = timer.LayerNs() > 0 ? timer.RawNs() / timer.LayerNs() : 0;
}

void BM_CounterBlock(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    kw::bench::ProductDatabase database(postgres, state.range(1) != 0, "counter");
    if (!database.ok()) {
        state.SkipWithError("KEELWISE_TEST_PG is not set");
        return;
    }
    kor::KORAdoUtility db;
    db.SetADOConnection(database.connection());
    db.AdoControlNumIncrement("Layer");

    // The engine's own counter, prepared once.
    std::function<long long()> raw;
    sqlite3_stmt* update = nullptr;
    if (postgres) {
        database.RawPg("CREATE SEQUENCE RawCounter INCREMENT BY 10");
        PGconn* pg = database.pg();
        PGresult* prepared = PQprepare(pg, "next", "SELECT nextval('RawCounter')", 0, nullptr);
        const bool good = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
        if (!good) {
            state.SkipWithError(PQerrorMessage(pg));
            return;
        }
        raw = [pg] {
            PGresult* r = PQexecPrepared(pg, "next", 0, nullptr, nullptr, nullptr, 0);
            const long long value = PQntuples(r) == 1 ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
            PQclear(r);
            return value;
        };
    } else {
        database.RawSqlite("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('Raw', 0)");
        if (sqlite3_prepare_v2(database.sqlite(),
                               "UPDATE KOR_Control SET IntegerValue = IntegerValue + 10 "
                               "WHERE ItemName = 'Raw' RETURNING IntegerValue",
                               -1, &update, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(database.sqlite()));
            return;
        }
        raw = [update] {
            const long long value =
                sqlite3_step(update) == SQLITE_ROW ? sqlite3_column_int64(update, 0) : -1;
            sqlite3_reset(update);  // ends the statement: the change commits here
            return value;
        };
    }

    kw::bench::PairTimer timer;
    for (auto _ : state) {
        timer.Layer([&] { return db.AdoControlNumIncrement("Layer", 10); });
        timer.Raw(raw);
    }
    ReportThroughput(state, timer);
    sqlite3_finalize(update);
    db.SetADOConnection(nullptr);
}
BENCHMARK(BM_CounterBlock)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"postgres", "sync"})
    ->Unit(benchmark::kMicrosecond);

void BM_StatementCacheBatch(benchmark::State& state) {
    kw::bench::ProductDatabase database(state.range(0) != 0, true, "cache");
    if (!database.ok()) {
        state.SkipWithError("KEELWISE_TEST_PG is not set");
        return;
    }
    kor::KORAdoUtility db;
    db.SetADOConnection(database.connection());
    constexpr int kStatements = 200;
    int round = 0;
    kw::bench::PairTimer timer;
    for (auto _ : state) {
        ++round;
        auto statement = [&](const char* kind, int i) {
            return "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('" +
                   std::string(kind) + std::to_string(round) + "_" + std::to_string(i) + "', " +
                   std::to_string(i) + ")";
        };
        timer.Layer([&] {
            for (int i = 0; i < kStatements; ++i) db.StmtCacheAdd(statement("C", i));
            db.StmtCacheFlush();
        });
        timer.Raw([&] {
            for (int i = 0; i < kStatements; ++i)
                db.AdoExecute(statement("S", i), kw::ado::adExecuteNoRecords);
        });
    }
    timer.Report(state);
    db.SetADOConnection(nullptr);
}
BENCHMARK(BM_StatementCacheBatch)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("postgres")
    ->Unit(benchmark::kMillisecond);

}  // namespace
