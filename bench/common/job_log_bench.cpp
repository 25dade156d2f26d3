// Job-log events written through the named procedure "InsertLog" (ExecuteDBProc with its 18
// values, typed parameters, retries, statistics) against a raw prepared insert of the same row in
// the same process (ratio = InsertLog / raw), on a SQLite file and, when KEELWISE_TEST_PG is set,
// on PostgreSQL. A second pair measures the whole LogJobEvent (context, trace, recent events).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/job_log.h"
#include "common/named_statements.h"
#include "db/ado_utility.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/schema.h"

namespace {

using Clock = std::chrono::steady_clock;
using kw::Variant;

std::shared_ptr<kw::ado::Connection> OpenDatabase(bool postgres, std::string& cleanup) {
    static int counter = 0;
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++counter);
    std::string cs;
    if (postgres) {
        const char* pg = std::getenv("KEELWISE_TEST_PG");
        if (!pg || !*pg) return nullptr;
        kw::ado::Connection admin;
        admin.Open(pg);
        admin.Execute("CREATE SCHEMA bench_" + tag, nullptr, kw::ado::adExecuteNoRecords);
        cleanup = "bench_" + tag;
        cs = std::string(pg) + ";Search Path=bench_" + tag + ",public";
    } else {
        const auto file = std::filesystem::temp_directory_path() / ("bench_joblog_" + tag + ".db");
        cleanup = file.string();
        cs = "Provider=SQLite;Data Source=" + file.string() + ";Create=Yes";
    }
    auto c = std::make_shared<kw::ado::Connection>();
    c->Open(cs);
    kw::ado::CreateProductSchema(*c);
    return c;
}

void Drop(bool postgres, const std::string& cleanup) {
    if (postgres) {
        kw::ado::Connection admin;
        admin.Open(std::getenv("KEELWISE_TEST_PG"));
        admin.Execute("DROP SCHEMA " + cleanup + " CASCADE", nullptr, kw::ado::adExecuteNoRecords);
    } else {
        std::error_code ec;
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(cleanup + end, ec);
    }
}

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

void Run(benchmark::State& state, bool wholeEvent) {
    const bool postgres = state.range(0) != 0;
    std::string cleanup;
    auto c = OpenDatabase(postgres, cleanup);
    if (!c) {
        state.SkipWithError("KEELWISE_TEST_PG is not set");
        return;
    }
    auto db = std::make_shared<kor::KORAdoUtility>();
    db->SetADOConnection(c);
    kor::SetSharedDatabase(db);

    kw::ado::Command raw;
    raw.SetActiveConnection(*c);
    raw.SetCommandType(kw::ado::adCmdText);
    raw.SetCommandText(
        "INSERT INTO JobLog (EventNum, ExecId, ScheduleId, JobStep, RelationId, EventTime, "
        "EventClass, EventSubClass, BytesCopied, Duration, AgentName, FileName, FileName2, "
        "EventSource, ErrNum, UserId, EventDesc, EventDesc2, Flags) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    const std::int32_t types[] = {kw::ado::adInteger,  kw::ado::adInteger,  kw::ado::adInteger,
                                  kw::ado::adInteger,  kw::ado::adInteger,  kw::ado::adDate,
                                  kw::ado::adInteger,  kw::ado::adInteger,  kw::ado::adDouble,
                                  kw::ado::adDate,     kw::ado::adVarWChar, kw::ado::adVarWChar,
                                  kw::ado::adVarWChar, kw::ado::adVarWChar, kw::ado::adInteger,
                                  kw::ado::adVarWChar, kw::ado::adVarWChar, kw::ado::adVarWChar};
    for (std::int32_t t : types) raw.Parameters().Append(raw.CreateParameter({}, t));

    std::int32_t n = 0;
    double layerNs = 0, rawNs = 0;
    for (auto _ : state) {
        const std::vector<Variant> values = EventValues(++n);
        auto t0 = Clock::now();
        if (wholeEvent) {
            kor::LogJobEvent(kor::kJobClassInfo, 0, "a job-log event of the benchmark",
                             "/srv/data/file.txt");
        } else {
            kor::ExecuteDBProc(kor::kProcInsertLog, Variant(kw::VariantArray::FromValues(values)));
        }
        auto t1 = Clock::now();
        raw.Execute(nullptr, values, kw::ado::adExecuteNoRecords);
        auto t2 = Clock::now();
        layerNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        rawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["layer_us"] = layerNs / iterations / 1000;
    state.counters["raw_us"] = rawNs / iterations / 1000;
    state.counters["ratio"] = rawNs > 0 ? layerNs / rawNs : 0;
    state.counters["layer_events_per_s"] = layerNs > 0 ? iterations / (layerNs / 1e9) : 0;

    kor::SetSharedDatabase(nullptr);
    db.reset();
    c.reset();
    Drop(postgres, cleanup);
}

void BM_InsertLogProcedure(benchmark::State& state) {
    Run(state, false);
}
void BM_LogJobEvent(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_InsertLogProcedure)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("postgres")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogJobEvent)->Arg(0)->Arg(1)->ArgName("postgres")->Unit(benchmark::kMicrosecond);

}  // namespace
