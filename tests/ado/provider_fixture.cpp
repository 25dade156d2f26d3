/*
 * Parameterized test fixture that gives each test its own empty database: a SQLite file in a fresh
 * temporary folder, or a fresh schema on the PostgreSQL server named by KEELWISE_TEST_PG.
 * PostgreSQL tests are skipped when that variable is unset or empty. SetUp opens `db`, Connect
 * opens further connections to the same database, and TearDown closes `db` before it drops the
 * schema and removes the folder.
 */
#include "provider_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/automation/error.h"

namespace kw::ado::testing {

const char* ProviderName(ProviderKind kind) {
    return kind == ProviderKind::SQLite ? "SQLite" : "PostgreSQL";
}

void ProviderTest::SetUp() {
    static std::atomic<int> counter{0};
    // The process id plus a counter shared by all tests keeps names apart between parallel test
    // processes and between successive tests in one process.
    const std::string unique = std::to_string(::getpid()) + "_" + std::to_string(++counter);
    if (GetParam() == ProviderKind::SQLite) {
        folder_ = std::filesystem::temp_directory_path() / ("kw_ado_" + unique);
        std::filesystem::create_directories(folder_);
        connectionString_ =
            "Provider=SQLite;Data Source=" + (folder_ / "product.db").string() + ";Create=Yes";
    } else {
        const char* pg = std::getenv("KEELWISE_TEST_PG");
        if (!pg || !*pg) GTEST_SKIP() << "KEELWISE_TEST_PG is not set";
        schema_ = "kwt_" + unique;
        // The schema is created over a separate connection, which closes when this block ends; the
        // test's own connection searches that schema first, then public.
        Connection admin;
        admin.Open(pg);
        admin.Execute("CREATE SCHEMA " + schema_, nullptr, adExecuteNoRecords);
        connectionString_ = std::string(pg) + ";Search Path=" + schema_ + ",public";
    }
    db = Connect();
}

void ProviderTest::TearDown() {
    // `db` is closed before its schema or database file is removed.
    db.reset();
    if (!schema_.empty()) {
        try {
            Connection admin;
            admin.Open(std::getenv("KEELWISE_TEST_PG"));
            admin.Execute("DROP SCHEMA " + schema_ + " CASCADE", nullptr, adExecuteNoRecords);
        } catch (const std::exception& e) {
            // A failed drop is reported as a test failure instead of escaping from TearDown.
            ADD_FAILURE() << "cannot drop test schema: " << e.what();
        }
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::unique_ptr<Connection> ProviderTest::Connect() {
    // Each call opens a new, independent connection, so a test can hold two connections to the
    // same database at once.
    auto c = std::make_unique<Connection>();
    c->Open(connectionString_);
    return c;
}

}  // namespace kw::ado::testing
