// Fixture of the options tests that read and write a real product database: the option-array
// fixture's scratch hives and recorded boxes, plus a product database per test, run once on a
// SQLite file and once in a schema of its own on the PostgreSQL server of KEELWISE_TEST_PG
// (skipped when that is not set). Further connections to the same database stand for other
// programs or other administrators.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "component/sync_options_fixture.h"
#include "db/ado_utility.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"
#include "platform/ado/types.h"

namespace kor::testing {

using kw::ado::ProviderKind;

class OptionsDatabaseTest : public SyncOptionsTest,
                            public ::testing::WithParamInterface<ProviderKind> {
  protected:
    void SetUp() override {
        SyncOptionsTest::SetUp();
        static std::atomic<int> counter{0};
        const std::string unique = std::to_string(::getpid()) + "_" + std::to_string(++counter);
        if (GetParam() == ProviderKind::SQLite) {
            connectionString_ =
                "Provider=SQLite;Data Source=" + (folder() / "product.db").string() + ";Create=Yes";
        } else {
            const char* pg = std::getenv("KEELWISE_TEST_PG");
            if (!pg || !*pg) GTEST_SKIP() << "KEELWISE_TEST_PG is not set";
            schema_ = "kor_opts_" + unique;
            kw::ado::Connection admin;
            admin.Open(pg);
            admin.Execute("CREATE SCHEMA " + schema_, nullptr, kw::ado::adExecuteNoRecords);
            connectionString_ = std::string(pg) + ";Search Path=" + schema_ + ",public";
        }
        connection_ = OpenConnection();
        kw::ado::CreateProductSchema(*connection_);
        database_.SetADOConnection(connection_);
    }

    void TearDown() override {
        database_.SetADOConnection(nullptr);
        connection_.reset();
        if (!schema_.empty()) {
            kw::ado::Connection admin;
            admin.Open(std::getenv("KEELWISE_TEST_PG"));
            admin.Execute("DROP SCHEMA " + schema_ + " CASCADE", nullptr,
                          kw::ado::adExecuteNoRecords);
        }
        SyncOptionsTest::TearDown();
    }

    // The connection string of this test's database.
    const std::string& connectionString() const { return connectionString_; }

    // Another connection to this test's database.
    std::shared_ptr<kw::ado::Connection> OpenConnection() const {
        auto connection = std::make_shared<kw::ado::Connection>();
        connection->Open(connectionString_);
        return connection;
    }

    void Sql(const std::string& text) {
        connection_->Execute(text, nullptr, kw::ado::adExecuteNoRecords);
    }
    // The first column of the first row of a query, as text ("" for no row or NULL).
    std::string Query(const std::string& text) {
        std::shared_ptr<kw::ado::Recordset> rows = connection_->Execute(text);
        if (!rows || rows->Eof()) return {};
        const kw::Variant& value = rows->Fields().Item(0).Value();
        return value.isNull() ? std::string() : value.toString();
    }
    void SetInteger(const char* item, std::int32_t value) {
        Sql(std::string("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('") + item +
            "', " + std::to_string(value) + ")");
    }
    void SetText(const char* item, const char* value) {
        Sql(std::string("INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('") + item +
            "', '" + value + "')");
    }

    std::string BoxTexts() const {
        std::string all;
        for (const auto& box : boxes->shown) all += box.text + "\n----\n";
        return all;
    }

    KORAdoUtility database_;
    std::shared_ptr<kw::ado::Connection> connection_;

  private:
    std::string connectionString_;
    std::string schema_;
};

inline std::string ProviderName(const ::testing::TestParamInfo<ProviderKind>& param) {
    return param.param == ProviderKind::SQLite ? "SQLite" : "PostgreSQL";
}

}  // namespace kor::testing
