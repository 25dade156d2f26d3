// Test fixture that runs one suite against both providers: SQLite on a file in a fresh temporary
// folder, and PostgreSQL (KEELWISE_TEST_PG) in a schema of its own that is dropped afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/ado/connection.h"
#include "platform/ado/errors.h"
#include "platform/automation/error.h"

namespace kw::ado::testing {

const char* ProviderName(ProviderKind kind);

class ProviderTest : public ::testing::TestWithParam<ProviderKind> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new open connection to this test's database.
    std::unique_ptr<Connection> Connect();
    const std::string& ConnectionString() const { return connectionString_; }
    bool IsSQLite() const { return GetParam() == ProviderKind::SQLite; }

    std::unique_ptr<Connection> db;  // opened by SetUp

  private:
    std::filesystem::path folder_;
    std::string schema_;
    std::string connectionString_;
};

// Runs f and returns the AutomationError number it raised (0 when it raised nothing).
template <class F>
std::int32_t ErrorOf(F&& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace kw::ado::testing
