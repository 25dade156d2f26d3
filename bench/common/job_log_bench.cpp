// Job-log events written through the named procedure "InsertLog" (ExecuteDBProc with its 18
// values, typed parameters, retries, statistics) against the same row inserted through the raw
// engine library with a statement prepared once (libsqlite3, libpq), in the same process
// (ratio = InsertLog / raw), on a SQLite file and, when KEELWISE_TEST_PG is set, on PostgreSQL;
// each with and without waiting for the disk at commit. A second pair measures the whole
// LogJobEvent (context, trace, recent events) against the same raw insert.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/job_log.h"
#include "common/named_statements.h"
#include "db/ado_utility.h"
#include "support/compare.h"
#include "support/product_database.h"

namespace {

using kw::Variant;

constexpr int kValues = 18;

std::vector<Variant> EventValues(std::int32_t n) {
    return {Variant(n),
            Variant(std::int32_t{0}),
            Variant(std::int32_t{0}),
            Variant(std::int32_t{0}),
            Variant(std::int32_t{0}),
            Variant(kw::Date{45000.25}),
            Variant(std::int32_t{10}),
            Variant(std::int32_t{0}),
            Variant(0.0),
            Variant(kw::Date{}),
            Variant("agent"),
            Variant("/srv/data/file.txt"),
            Variant(""),
            Variant("Bench.Routine"),
            Variant(std::int32_t{0}),
            Variant(""),
            Variant("a job-log event of the benchmark"),
            Variant("")};
}

// The same event as the texts the raw libraries send (dates as the database stores them).
std::array<std::string, kValues> RawEventTexts(std::int32_t n) {
    return {std::to_string(n),
            "0",
            "0",
            "0",
            "0",
            "2023-03-15 06:00:00",
            "10",
            "0",
            "0",
            "1899-12-30 00:00:00",
            "agent",
            "/srv/data/file.txt",
            "",
            "Bench.Routine",
            "0",
            "",
            "a job-log event of the benchmark",
            ""};
}

constexpr const char* kRawInsertColumns =
    "INSERT INTO JobLog (EventNum, ExecId, ScheduleId, JobStep, RelationId, EventTime, "
    "EventClass, EventSubClass, BytesCopied, Duration, AgentName, FileName, FileName2, "
    "EventSource, ErrNum, UserId, EventDesc, EventDesc2, Flags) VALUES ";

// The raw insert of one event, prepared once on the raw connection of the database.
class RawInsert {
  public:
    explicit RawInsert(const kw::bench::ProductDatabase& database) : database_(database) {
        if (PGconn* pg = database.pg()) {
            PGresult* r = PQprepare(pg, "insert_log",
                                    (std::string(kRawInsertColumns) +
                                     "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, "
                                     "$14, $15, $16, $17, $18, 0)")
                                        .c_str(),
                                    0, nullptr);
            ok_ = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        } else {
            std::string sql = std::string(kRawInsertColumns) + "(";
            for (int i = 0; i < kValues; ++i) sql += "?, ";
            sql += "0)";
            ok_ = sqlite3_prepare_v2(database.sqlite(), sql.c_str(), -1, &statement_, nullptr) ==
                  SQLITE_OK;
        }
    }
    ~RawInsert() { sqlite3_finalize(statement_); }
    RawInsert(const RawInsert&) = delete;
    RawInsert& operator=(const RawInsert&) = delete;

    bool ok() const { return ok_; }

    // Inserts the event; false when the engine refused it.
    bool Run(const std::array<std::string, kValues>& texts) {
        if (PGconn* pg = database_.pg()) {
            std::array<const char*, kValues> values{};
            for (int i = 0; i < kValues; ++i) values[i] = texts[i].c_str();
            PGresult* r =
                PQexecPrepared(pg, "insert_log", kValues, values.data(), nullptr, nullptr, 0);
            const bool good = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            return good;
        }
        // Numbers as numbers and texts as texts, as the columns' types ask.
        for (int i = 0; i < kValues; ++i) {
            const bool text = i == 5 || i == 9 || (i >= 10 && i != 14);
            if (text) {
                sqlite3_bind_text(statement_, i + 1, texts[i].c_str(),
                                  static_cast<int>(texts[i].size()), SQLITE_STATIC);
            } else if (i == 8) {
                sqlite3_bind_double(statement_, i + 1, std::stod(texts[i]));
            } else {
                sqlite3_bind_int(statement_, i + 1, std::stoi(texts[i]));
            }
        }
        const bool good = sqlite3_step(statement_) == SQLITE_DONE;
        sqlite3_reset(statement_);
        return good;
    }

  private:
    const kw::bench::ProductDatabase& database_;
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

void Run(benchmark::State& state, bool wholeEvent) {
    kw::bench::ProductDatabase database(state.range(0) != 0, state.range(1) != 0, "joblog");
    if (!database.ok()) {
        state.SkipWithError("KEELWISE_TEST_PG is not set");
        return;
    }
    RawInsert raw(database);
    if (!raw.ok()) {
        state.SkipWithError("the raw insert could not be prepared");
        return;
    }
    auto db = std::make_shared<kor::KORAdoUtility>();
    db->SetADOConnection(database.connection());
    kor::SetSharedDatabase(db);

    std::int32_t n = 0;
    bool rawFailed = false;
    kw::bench::PairTimer timer;
    for (auto _ : state) {
        const std::vector<Variant> values = EventValues(++n);
        const std::array<std::string, kValues> texts = RawEventTexts(n);
        timer.Layer([&] {
            if (wholeEvent) {
                kor::LogJobEvent(kor::kJobClassInfo, 0, "a job-log event of the benchmark",
                                 "/srv/data/file.txt");
            } else {
                kor::ExecuteDBProc(kor::kProcInsertLog,
                                   Variant(kw::VariantArray::FromValues(values)));
            }
        });
        timer.Raw([&] { rawFailed |= !raw.Run(texts); });
    }
    timer.Report(state);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["layer_events_per_s"] =
        timer.LayerNs() > 0 ? iterations / (timer.LayerNs() / 1e9) : 0;
    if (rawFailed) state.SkipWithError("the raw insert failed");
    kor::SetSharedDatabase(nullptr);
}

void BM_InsertLogProcedure(benchmark::State& state) {
    Run(state, false);
}
void BM_LogJobEvent(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_InsertLogProcedure)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"postgres", "sync"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogJobEvent)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"postgres", "sync"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
