// Cost of the database object's execution layer against raw statements run in the same process
// on the same database (ratio = layer / raw; SQLite file, and PostgreSQL when KEELWISE_TEST_PG is
// set):
//  - a counter block from AdoControlNumIncrement (read, conditional update, retries, statistics)
//    against a raw prepared conditional update of the same row;
//  - 200 inserts sent through the statement cache as one batch against the same 200 inserts run
//    one by one through AdoExecute (ratio = cached / one by one).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "db/ado_utility.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"

namespace {

using Clock = std::chrono::steady_clock;

// A fresh product database: a SQLite file, or a schema of its own on the test server.
class BenchDatabase {
  public:
    explicit BenchDatabase(bool postgres) {
        static int counter = 0;
        const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++counter);
        if (postgres) {
            const char* pg = std::getenv("KEELWISE_TEST_PG");
            if (!pg || !*pg) return;
            admin_ = std::make_unique<kw::ado::Connection>();
            admin_->Open(pg);
            schema_ = "bench_" + tag;
            admin_->Execute("CREATE SCHEMA " + schema_, nullptr, kw::ado::adExecuteNoRecords);
            connectionString_ = std::string(pg) + ";Search Path=" + schema_ + ",public";
        } else {
            file_ = std::filesystem::temp_directory_path() / ("bench_exec_" + tag + ".db");
            connectionString_ = "Provider=SQLite;Data Source=" + file_.string() + ";Create=Yes";
        }
        connection_ = std::make_shared<kw::ado::Connection>();
        connection_->Open(connectionString_);
        kw::ado::CreateProductSchema(*connection_);
    }
    ~BenchDatabase() {
        connection_.reset();
        if (admin_)
            admin_->Execute("DROP SCHEMA " + schema_ + " CASCADE", nullptr,
                            kw::ado::adExecuteNoRecords);
        if (!file_.empty()) {
            std::error_code ec;
            for (const char* end : {"", "-wal", "-shm"})
                std::filesystem::remove(file_.string() + end, ec);
        }
    }
    bool ok() const { return connection_ != nullptr; }
    const std::shared_ptr<kw::ado::Connection>& connection() const { return connection_; }

  private:
    std::unique_ptr<kw::ado::Connection> admin_;
    std::string schema_;
    std::filesystem::path file_;
    std::string connectionString_;
    std::shared_ptr<kw::ado::Connection> connection_;
};

void Report(benchmark::State& state, double layerNs, double rawNs) {
    const double n = static_cast<double>(state.iterations());
    state.counters["layer_us"] = layerNs / n / 1000;
    state.counters["raw_us"] = rawNs / n / 1000;
    state.counters["ratio"] = rawNs > 0 ? layerNs / rawNs : 0;
}

void BM_CounterBlock(benchmark::State& state) {
    BenchDatabase database(state.range(0) != 0);
    if (!database.ok()) {
        state.SkipWithError("KEELWISE_TEST_PG is not set");
        return;
    }
    kw::ado::Connection& c = *database.connection();
    kor::KORAdoUtility db;
    db.SetADOConnection(database.connection());
    db.AdoControlNumIncrement("Layer");
    c.Execute("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('Raw', 0)", nullptr,
              kw::ado::adExecuteNoRecords);
    kw::ado::Command raw;
    raw.SetActiveConnection(c);
    raw.SetCommandType(kw::ado::adCmdText);
    raw.SetCommandText(
        "UPDATE KOR_Control SET IntegerValue = ? WHERE ItemName = 'Raw' AND IntegerValue = ?");
    raw.Parameters().Append(raw.CreateParameter({}, kw::ado::adInteger));
    raw.Parameters().Append(raw.CreateParameter({}, kw::ado::adInteger));
    std::int32_t rawValue = 0;

    double layerNs = 0, rawNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(db.AdoControlNumIncrement("Layer", 10));
        auto t1 = Clock::now();
        const kw::Variant values[] = {kw::Variant(rawValue + 10), kw::Variant(rawValue)};
        std::int32_t affected = 0;
        raw.Execute(&affected, values, kw::ado::adExecuteNoRecords);
        rawValue += 10;
        auto t2 = Clock::now();
        layerNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        rawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    Report(state, layerNs, rawNs);
    db.SetADOConnection(nullptr);
}
BENCHMARK(BM_CounterBlock)->Arg(0)->Arg(1)->ArgName("postgres")->Unit(benchmark::kMicrosecond);

void BM_StatementCacheBatch(benchmark::State& state) {
    BenchDatabase database(state.range(0) != 0);
    if (!database.ok()) {
        state.SkipWithError("KEELWISE_TEST_PG is not set");
        return;
    }
    kor::KORAdoUtility db;
    db.SetADOConnection(database.connection());
    constexpr int kStatements = 200;
    int round = 0;
    double cachedNs = 0, singleNs = 0;
    for (auto _ : state) {
        ++round;
        auto statement = [&](const char* kind, int i) {
            return "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('" +
                   std::string(kind) + std::to_string(round) + "_" + std::to_string(i) + "', " +
                   std::to_string(i) + ")";
        };
        auto t0 = Clock::now();
        for (int i = 0; i < kStatements; ++i) db.StmtCacheAdd(statement("C", i));
        db.StmtCacheFlush();
        auto t1 = Clock::now();
        for (int i = 0; i < kStatements; ++i)
            db.AdoExecute(statement("S", i), kw::ado::adExecuteNoRecords);
        auto t2 = Clock::now();
        cachedNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        singleNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    Report(state, cachedNs, singleNs);
    db.SetADOConnection(nullptr);
}
BENCHMARK(BM_StatementCacheBatch)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("postgres")
    ->Unit(benchmark::kMillisecond);

}  // namespace
