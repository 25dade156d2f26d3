// Reading the options (ReadProperties) from an embedded product database against raw libsqlite3
// doing the same reads in the same run: the control items one by one through one statement
// prepared once (bound to each item name), then every column of every row of the priority
// definitions and the FTP profiles through statements prepared once. Each benchmark reports
// layer_us, raw_us and their ratio; the argument is the number of priority definitions, so the
// rows 10, 100, 1,000 and 10,000 show how the reading grows (layer_ns_per_row should stay flat).
// "ratio" compares wall-clock times, "cpu_ratio" the thread's processor times (steadier on a
// shared machine, see bench/ado/thread_cpu_time.h).
//
// Run with --benchmark_repetitions=3 and read the min and median of both ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ado/thread_cpu_time.h"
#include "component/option_catalogue.h"
#include "component/option_catalogue_read.h"
#include "component/option_record.h"
#include "db/ado_utility.h"
#include "platform/ado/connection.h"
#include "platform/ado/schema.h"
#include "platform/ado/types.h"

namespace {

namespace ado = kw::ado;
using Clock = std::chrono::steady_clock;

constexpr int kFtpProfiles = 3;

// A product database in a scratch folder, with a scratch registry beside it, filled as a site
// would have it: every control item set, `priorities` priority definitions, three FTP profiles.
class Site {
  public:
    Site() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kw_read_properties_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        ::setenv("KEELWISE_REGISTRY_DIR", folder_.c_str(), 1);
        ::setenv("KEELWISE_UNATTENDED", "1", 1);
        const std::string path = (folder_ / "product.db").string();
        connection_ = std::make_shared<ado::Connection>();
        connection_->Open("Provider=SQLite;Data Source=" + path + ";Create=Yes");
        ado::CreateProductSchema(*connection_);
        for (const kor::ControlItem& item : kor::ControlItems()) {
            const std::string name(item.itemName);
            if (item.defaultValue.type == kw::VarType::String) {
                Sql("INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('" + name +
                    "', 'text of " + name + "')");
            } else if (item.defaultValue.type == kw::VarType::Date) {
                Sql("INSERT INTO KOR_Control (ItemName, DateValue) VALUES ('" + name +
                    "', '2024-03-01 10:15:00')");
            } else {
                Sql("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('" + name + "', " +
                    std::to_string(item.defaultValue.number == 0 ? 1 : 0) + ")");
            }
        }
        for (int i = 1; i <= kFtpProfiles; ++i)
            Sql("INSERT INTO FtpProfiles VALUES (" + std::to_string(i) + ", 'Profile " +
                std::to_string(i) + "', 2, 'proxy.example', 1021, 21, -1, '@', ':', '*.local', 8)");
        database_.SetADOConnection(connection_);
        if (sqlite3_open_v2(path.c_str(), &raw_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the raw connection");
    }
    ~Site() {
        sqlite3_close_v2(raw_);
        database_.SetADOConnection(nullptr);
        connection_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    // Replaces the priority definitions by `count` of them.
    void SetPriorities(int count) {
        connection_->BeginTrans();
        Sql("DELETE FROM PriorityDefinitions");
        for (int i = 1; i <= count; ++i)
            Sql("INSERT INTO PriorityDefinitions VALUES (" + std::to_string(i) + ", 'Priority " +
                std::to_string(i) +
                "', 128, '1899-12-30 00:00:30', 80, -1, 1000, 2000, 3000, -1, 40, 2, 1500, -1, "
                "'2024-03-01 10:15:00', 'ann', 4)");
        connection_->CommitTrans();
    }

    kor::KORAdoUtility& database() { return database_; }
    sqlite3* raw() const { return raw_; }

  private:
    void Sql(const std::string& text) {
        connection_->Execute(text, nullptr, ado::adExecuteNoRecords);
    }

    std::filesystem::path folder_;
    std::shared_ptr<ado::Connection> connection_;
    kor::KORAdoUtility database_;
    sqlite3* raw_ = nullptr;
};

Site& TheSite() {
    static Site site;
    return site;
}

// One cell as raw libsqlite3 hands it over.
struct RawCell {
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string text;
    bool null = true;
};

void ReadCell(sqlite3_stmt* st, int i, RawCell& cell) {
    const int kind = sqlite3_column_type(st, i);
    cell.null = kind == SQLITE_NULL;
    if (kind == SQLITE_INTEGER) {
        cell.integer = sqlite3_column_int64(st, i);
    } else if (kind == SQLITE_FLOAT) {
        cell.real = sqlite3_column_double(st, i);
    } else if (kind != SQLITE_NULL) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        cell.text.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
}

// The same reads as ReadProperties, on raw libsqlite3 with every statement prepared once.
class RawReader {
  public:
    explicit RawReader(sqlite3* db) {
        Prepare(db, "SELECT * FROM KOR_Control WHERE ItemName = ?", &control_);
        Prepare(db, "SELECT * FROM PriorityDefinitions", &priorities_);
        Prepare(db, "SELECT * FROM FtpProfiles", &profiles_);
    }
    ~RawReader() {
        sqlite3_finalize(control_);
        sqlite3_finalize(priorities_);
        sqlite3_finalize(profiles_);
    }
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    // Reads every control item's value column and every row of both lists; gives the rows read.
    std::size_t Read() {
        for (const kor::ControlItem& item : kor::ControlItems()) {
            sqlite3_bind_text(control_, 1, item.itemName.data(),
                              static_cast<int>(item.itemName.size()), SQLITE_STATIC);
            if (sqlite3_step(control_) == SQLITE_ROW) {
                RawCell& cell = items_.emplace_back();
                ReadCell(control_, ValueColumn(item.defaultValue.type), cell);
            }
            sqlite3_reset(control_);
        }
        items_.clear();
        const std::size_t rows = Walk(priorities_, priorityRows_);
        return rows + Walk(profiles_, profileRows_);
    }

  private:
    static void Prepare(sqlite3* db, const char* sql, sqlite3_stmt** st) {
        if (sqlite3_prepare_v2(db, sql, -1, st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    // The KOR_Control column that holds a value of the type.
    static int ValueColumn(kw::VarType type) {
        switch (type) {
            case kw::VarType::String:
                return 5;
            case kw::VarType::Date:
                return 4;
            default:
                return 1;
        }
    }
    static std::size_t Walk(sqlite3_stmt* st, std::vector<std::vector<RawCell>>& rows) {
        const int columns = sqlite3_column_count(st);
        std::size_t n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (rows.size() <= n) rows.emplace_back(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i) ReadCell(st, i, rows[n][static_cast<std::size_t>(i)]);
            ++n;
        }
        sqlite3_reset(st);
        return n;
    }

    sqlite3_stmt* control_ = nullptr;
    sqlite3_stmt* priorities_ = nullptr;
    sqlite3_stmt* profiles_ = nullptr;
    std::vector<RawCell> items_;
    std::vector<std::vector<RawCell>> priorityRows_;
    std::vector<std::vector<RawCell>> profileRows_;
};

void BM_ReadProperties_SQLite(benchmark::State& state) {
    Site& site = TheSite();
    const int priorities = static_cast<int>(state.range(0));
    site.SetPriorities(priorities);
    RawReader reader(site.raw());
    kor::OptionsState options;
    // The first reading in a process also reads the option array from the registry; the
    // benchmark times the readings after it, as a reopened options window makes them.
    kor::ReadProperties(options, site.database(), true);
    if (options.StoredOptions.PriorityCount != priorities ||
        options.StoredOptions.FtpProfileCount != kFtpProfiles) {
        state.SkipWithError("the options were not read as stored");
        return;
    }
    double layerNs = 0, rawNs = 0;
    kw::bench::ThreadCpuTime layerCpu, rawCpu;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            kw::bench::ThreadCpuTime::Span span(layerCpu);
            kor::ReadProperties(options, site.database(), true);
        }
        const auto t1 = Clock::now();
        {
            kw::bench::ThreadCpuTime::Span span(rawCpu);
            benchmark::DoNotOptimize(reader.Read());
        }
        const auto t2 = Clock::now();
        layerNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        rawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["layer_us"] = layerNs / n / 1000;
    state.counters["raw_us"] = rawNs / n / 1000;
    state.counters["ratio"] = rawNs > 0 ? layerNs / rawNs : 0;
    state.counters["cpu_ratio"] = layerCpu.Over(rawCpu);
    state.counters["layer_ns_per_row"] = layerNs / n / (priorities + kFtpProfiles);
    state.SetComplexityN(priorities);
}

BENCHMARK(BM_ReadProperties_SQLite)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
