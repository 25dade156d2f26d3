// Shared fixture of the database-object tests: a scratch folder (SQLite files, trace files and the
// registry hives, so no test reads the machine's settings), the shipped message catalogue, the
// English locale, and the process-wide diagnostic state reset around each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "db/ado_utility.h"
#include "diag/error_record.h"
#include "diag/message_box.h"
#include "diag/routine_stack.h"
#include "diag/trace_log.h"
#include "locale/catalogue.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"
#include "platform/automation/error.h"
#include "platform/system/locale_facts.h"

namespace kor::testing {

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kw::SetUserLocale("en_US.UTF-8");
        static int counter = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("kor_db_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "registry");
        ::setenv("KEELWISE_REGISTRY_DIR", (folder_ / "registry").c_str(), 1);
        if (const char* src = std::getenv("KEELWISE_SOURCE_DIR")) {
            CatalogPath() = std::string(src) + "/data/KORInit.nls";
            KOR_LoadMessages();
        }
        ResetDiagnostics();
        SetTraceLogFolder(folder_.string());
    }

    void TearDown() override {
        ResetDiagnostics();
        ::unsetenv("KEELWISE_REGISTRY_DIR");
        std::filesystem::remove_all(folder_);
    }

    static void ResetDiagnostics() {
        ResetTraceForTesting();
        ResetRoutineStackForTesting();
        KOR_ErrClear(true);
        SetUnattended(false);
    }

    const std::filesystem::path& folder() const { return folder_; }

    // An open connection to a new SQLite file of this test (with the product schema when asked).
    std::shared_ptr<kw::ado::Connection> OpenSQLite(const std::string& fileName = "product.db",
                                                    bool withSchema = false) {
        auto c = std::make_shared<kw::ado::Connection>();
        c->Open("Provider=SQLite;Data Source=" + (folder_ / fileName).string() + ";Create=Yes");
        if (withSchema) kw::ado::CreateProductSchema(*c);
        return c;
    }

    // Opens the trace file; CloseTrace returns everything written to it.
    void OpenTrace() { KOR_TraceOpen(false, 0, false); }
    std::string CloseTrace() {
        const std::string path = KOR_TraceFilePath();
        KOR_TraceClose(false);
        return ReadText(path);
    }

  private:
    std::filesystem::path folder_;
};

enum class Engine { SQLite, PostgreSQL };

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& param) {
    return param.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// A fixture run once per engine: a fresh SQLite file, or a schema of its own on the PostgreSQL
// server of KEELWISE_TEST_PG (skipped when that is not set), dropped afterwards.
class EngineTest : public DbTest, public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        static int counter = 0;
        if (GetParam() == Engine::SQLite) {
            connectionString_ =
                "Provider=SQLite;Data Source=" + (folder() / "engine.db").string() + ";Create=Yes";
        } else {
            const char* pg = std::getenv("KEELWISE_TEST_PG");
            if (!pg || !*pg) GTEST_SKIP() << "KEELWISE_TEST_PG is not set";
            schema_ = "kordb_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
            kw::ado::Connection admin;
            admin.Open(pg);
            admin.Execute("CREATE SCHEMA " + schema_, nullptr, kw::ado::adExecuteNoRecords);
            connectionString_ = std::string(pg) + ";Search Path=" + schema_ + ",public";
        }
    }

    void TearDown() override {
        if (!schema_.empty()) {
            try {
                kw::ado::Connection admin;
                admin.Open(std::getenv("KEELWISE_TEST_PG"));
                admin.Execute("DROP SCHEMA " + schema_ + " CASCADE", nullptr,
                              kw::ado::adExecuteNoRecords);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "cannot drop the test schema: " << e.what();
            }
        }
        DbTest::TearDown();
    }

    const std::string& connectionString() const { return connectionString_; }

    std::shared_ptr<kw::ado::Connection> Open() {
        auto c = std::make_shared<kw::ado::Connection>();
        c->Open(connectionString_);
        return c;
    }
    static void Run(kw::ado::Connection& c, const std::string& sql) {
        c.Execute(sql, nullptr, kw::ado::adExecuteNoRecords);
    }
    // The first column of the first row of a query, as text.
    static std::string Scalar(kw::ado::Connection& c, const std::string& sql) {
        auto rs = c.Execute(sql);
        if (rs->Eof()) return "(no row)";
        const kw::Variant& v = rs->Fields().Item(0).Value();
        return v.isNull() ? "(null)" : v.toString();
    }

  private:
    std::string connectionString_;
    std::string schema_;
};

// Retry timing for tests: short random pauses, and a window of the given milliseconds.
inline AdoTiming FastRetries(std::int32_t windowMs = 20'000) {
    AdoTiming t;
    t.lockRetryWindowMs = windowMs;
    t.procRetryWindowMs = windowMs;
    t.lockRetryPauseMinMs = 20;
    t.lockRetryPauseSpanMs = 40;
    return t;
}

// The AutomationError number f raised (0 when it raised nothing).
template <class F>
std::int32_t ErrorOf(F&& f) {
    try {
        f();
    } catch (const kw::AutomationError& e) {
        return e.number();
    }
    return 0;
}

// The description of the AutomationError f raised ("" when it raised nothing).
template <class F>
std::string ErrorTextOf(F&& f) {
    try {
        f();
    } catch (const kw::AutomationError& e) {
        return e.description();
    }
    return {};
}

}  // namespace kor::testing
