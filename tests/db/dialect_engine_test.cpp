// The SQLite and PostgreSQL dialects on their real engines: rewritten templates run, date-time
// literals compare equal to the values the providers store for the same time, and names and
// folders come from the right branch (file for SQLite, server for PostgreSQL).
#include <gtest/gtest.h>

#include <string>

#include "db/ado_utility.h"
#include "db/product_schema_fixture.h"
#include "platform/ado/command.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/schema.h"
#include "platform/automation/date_time.h"

namespace kor::testing {
namespace {

using kw::Variant;

class DialectEngineTest : public ProductSchemaTest {
  protected:
    // Stores a date the way the provider stores a Date parameter.
    void StoreDate(const std::string& item, kw::Date value) {
        kw::ado::Command command;
        command.SetActiveConnection(*c_);
        command.SetCommandType(kw::ado::adCmdText);
        command.SetCommandText("INSERT INTO KOR_Control (ItemName, DateValue) VALUES (?, ?)");
        command.Parameters().Append(command.CreateParameter(
            {}, kw::ado::adVarWChar, kw::ado::adParamInput, 255, Variant(item)));
        command.Parameters().Append(
            command.CreateParameter({}, kw::ado::adDate, kw::ado::adParamInput, 0, Variant(value)));
        command.Execute(nullptr, {}, kw::ado::adExecuteNoRecords);
    }

    std::string Query(const std::string& tmpl, const Variant& params = Variant::Missing()) {
        return Scalar(*c_, db_.FormatSQLCommands(tmpl, params));
    }
    void Change(const std::string& tmpl, const Variant& params = Variant::Missing()) {
        Run(*c_, db_.FormatSQLCommands(tmpl, params));
    }
};

TEST_P(DialectEngineTest, TheProviderIsItsOwnDialect) {
    EXPECT_EQ(db_.AdoIsSQLite(), GetParam() == Engine::SQLite ? -1 : 0);
    EXPECT_EQ(db_.AdoIsPostgreSQL(), GetParam() == Engine::PostgreSQL ? -1 : 0);
    EXPECT_EQ(db_.AdoIsJet() | db_.AdoIsSqlServer() | db_.AdoIsOracle(), 0);
}

TEST_P(DialectEngineTest, DateLiteralsMatchTheStoredValues) {
    struct Case {
        const char* item;
        kw::Date value;
    };
    const kw::Date day = kw::DateSerial(2006, 3, 1);
    const kw::Date time = kw::TimeSerial(14, 5, 9);
    const Case cases[] = {
        {"both", kw::CombineDateTime(day, time)},
        {"day", day},
        {"time", time},
        {"zero", kw::Date{0.0}},
        {"late", kw::CombineDateTime(kw::DateSerial(2099, 12, 31), kw::TimeSerial(23, 59, 59))},
    };
    for (const Case& c : cases) StoreDate(c.item, c.value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        for (bool forParam : {false, true}) {
            const std::string literal = db_.AdoSQLDateTime(c.value, false, forParam);
            EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE DateValue = " + literal +
                                " AND ItemName = <N>'<1>'",
                            Variant(c.item)),
                      "1")
                << literal;
        }
        // One second later is another value: the comparison is real.
        const kw::Date next = kw::FromMilliseconds(kw::ToMilliseconds(c.value) + 1000);
        EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE DateValue = " +
                            db_.AdoSQLDateTime(next) + " AND ItemName = <N>'<1>'",
                        Variant(c.item)),
                  "0");
    }
}

TEST_P(DialectEngineTest, RewrittenTemplatesRun) {
    const Variant names(kw::VariantArray{Variant("O'Brien"), Variant("it's <2>")});
    Change("INSERT INTO KOR_Control (ItemName, StringValue) VALUES (<N>'<1>', <N>'<2>')", names);
    EXPECT_EQ(Query("SELECT StringValue <&> '!' FROM KOR_Control WHERE ItemName=<N>'<1>'",
                    Variant("O'Brien")),
              "it's <2>!");
    // "<True>" matches the schema's Boolean columns, which hold -1 / 0.
    Change("INSERT INTO FtpProfiles (FtpProfileId, ProfileName, Passive) VALUES (1, 'a', -1)");
    Change("INSERT INTO FtpProfiles (FtpProfileId, ProfileName, Passive) VALUES (2, 'b', 0)");
    EXPECT_EQ(Query("SELECT ProfileName FROM FtpProfiles WHERE Passive = <True>"), "a");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM FtpProfiles WHERE Passive <> <True>"), "1");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE ItemName LIKE '<1>'",
                    Variant(KORAdoUtility::SqlLike("o'b*"))),
              "1");  // ItemName compares without regard to case
    Change(
        "UPDATE KOR_Control SET DateValue = <DATEQUOTE>2006-03-01<DATEQUOTE> "
        "WHERE ItemName=<N>'<1>'",
        Variant("O'Brien"));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE DateValue = " +
                    db_.AdoSQLDateTime(kw::DateSerial(2006, 3, 1))),
              "1");
    Change("<DELETE *> FROM KOR_Control<.*> WHERE ItemName=<N>'<1>'", Variant("O'Brien"));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control"), "0");
}

TEST_P(DialectEngineTest, NamesAndFoldersOfTheRealConnection) {
    if (GetParam() == Engine::SQLite) {
        EXPECT_EQ(db_.AdoDatabaseName(), "engine");
        EXPECT_EQ(db_.AdoDatabasePath(), (folder() / "engine.db").string());
        EXPECT_EQ(db_.AdoLockPath(), folder().string() + "/");
    } else {
        const std::string server = c_->Properties().Item("Server Name").Value().toString();
        const std::string database =
            kw::ado::ConnectionString::Parse(connectionString()).Value("Database");
        ASSERT_FALSE(database.empty()) << "KEELWISE_TEST_PG names no database";
        EXPECT_EQ(db_.AdoDatabaseName(), database);
        EXPECT_EQ(db_.AdoDatabasePath(), database + " on server " + server);
        EXPECT_EQ(db_.AdoLockPath(), ComponentFolder() + "/");
        Run(*c_,
            "INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('LockFolder', "
            "'/srv/keelwise/locks')");
        EXPECT_EQ(db_.AdoLockPath(), "/srv/keelwise/locks/");
    }
    EXPECT_EQ(db_.AdoSysDatabasePath(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, DialectEngineTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

}  // namespace
}  // namespace kor::testing
