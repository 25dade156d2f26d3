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

// Runs each test once per engine, as instantiated at the end of the file. StoreDate writes a row
// through typed parameters, as the provider stores a value. Query and Change first expand a
// template through FormatSQLCommands. So each check compares what the provider stored with what a
// template builds.
class DialectEngineTest : public ProductSchemaTest {
  protected:
    // Stores a date the way the provider stores a Date parameter.
    void StoreDate(const std::string& item, kw::Date value) {
        // The two positional ? markers take the parameters in the order they are appended: the
        // item name first, then the date.
        kw::ado::Command command;
        command.SetActiveConnection(*c_);
        command.SetCommandType(kw::ado::adCmdText);
        command.SetCommandText("INSERT INTO KOR_Control (ItemName, DateValue) VALUES (?, ?)");
        command.Parameters().Append(command.CreateParameter(
            {}, kw::ado::adVarWChar, kw::ado::adParamInput, 255, Variant(item)));
        // Size 0 is passed because the date type has a fixed width; the name parameter above needs
        // its 255.
        command.Parameters().Append(
            command.CreateParameter({}, kw::ado::adDate, kw::ado::adParamInput, 0, Variant(value)));
        // adExecuteNoRecords asks for no recordset back, since the insert returns no rows.
        command.Execute(nullptr, {}, kw::ado::adExecuteNoRecords);
    }

    // Variant::Missing() as the default lets templates without <n> placeholders be expanded with
    // no values. The result is text, so counts are compared with strings such as "1".
    std::string Query(const std::string& tmpl, const Variant& params = Variant::Missing()) {
        return Scalar(*c_, db_.FormatSQLCommands(tmpl, params));
    }
    // Runs the expanded statement for its effect only; nothing is read back.
    void Change(const std::string& tmpl, const Variant& params = Variant::Missing()) {
        Run(*c_, db_.FormatSQLCommands(tmpl, params));
    }
};

// The dialect flags use -1 for true and 0 for false. On each engine exactly one of these two
// checks expects -1.
TEST_P(DialectEngineTest, TheProviderIsItsOwnDialect) {
    EXPECT_EQ(db_.AdoIsSQLite(), GetParam() == Engine::SQLite ? -1 : 0);
    EXPECT_EQ(db_.AdoIsPostgreSQL(), GetParam() == Engine::PostgreSQL ? -1 : 0);
    // A bitwise OR of the three flags is 0 only when every one of them is 0.
    EXPECT_EQ(db_.AdoIsJet() | db_.AdoIsSqlServer() | db_.AdoIsOracle(), 0);
}

TEST_P(DialectEngineTest, DateLiteralsMatchTheStoredValues) {
    struct Case {
        const char* item;
        kw::Date value;
    };
    // The date and the time are kept apart so the cases cover a date alone, a time alone, and both
    // combined.
    const kw::Date day = kw::DateSerial(2006, 3, 1);
    const kw::Date time = kw::TimeSerial(14, 5, 9);
    // The zero value and the last second of 2099 test the ends of the range next to an ordinary
    // date-time.
    const Case cases[] = {
        {"both", kw::CombineDateTime(day, time)},
        {"day", day},
        {"time", time},
        {"zero", kw::Date{0.0}},
        {"late", kw::CombineDateTime(kw::DateSerial(2099, 12, 31), kw::TimeSerial(23, 59, 59))},
    };
    // All rows are stored before any lookup. Each lookup therefore has to single out its row by
    // ItemName as well as by date.
    for (const Case& c : cases) StoreDate(c.item, c.value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Both literal forms that AdoSQLDateTime produces (third argument false, then true) must
        // equal the stored value.
        for (bool forParam : {false, true}) {
            const std::string literal = db_.AdoSQLDateTime(c.value, false, forParam);
            // <N>'<1>' takes the item name from the value passed in. A count of "1" means the
            // literal matched exactly that row.
            EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE DateValue = " + literal +
                                " AND ItemName = <N>'<1>'",
                            Variant(c.item)),
                      "1")
                << literal;
        }
        // One second later is another value: the comparison is real.
        const kw::Date next = kw::FromMilliseconds(kw::ToMilliseconds(c.value) + 1000);
        // next is the value plus 1000 ms, so 14:05:09 becomes 14:05:10. A count of "0" shows the
        // equality does not also hold for a neighbouring second.
        EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE DateValue = " +
                            db_.AdoSQLDateTime(next) + " AND ItemName = <N>'<1>'",
                        Variant(c.item)),
                  "0");
    }
}

TEST_P(DialectEngineTest, RewrittenTemplatesRun) {
    // Both values hold a quote, and the second holds the text "<2>". Expansion must double the
    // quotes and must leave a placeholder inside a substituted value as plain text.
    const Variant names(kw::VariantArray{Variant("O'Brien"), Variant("it's <2>")});
    // <1> and <2> take the first and second elements of the array.
    Change("INSERT INTO KOR_Control (ItemName, StringValue) VALUES (<N>'<1>', <N>'<2>')", names);
    // <&> concatenates. The result "it's <2>!" shows the stored text kept its quote and its
    // literal "<2>" unchanged.
    EXPECT_EQ(Query("SELECT StringValue <&> '!' FROM KOR_Control WHERE ItemName=<N>'<1>'",
                    Variant("O'Brien")),
              "it's <2>!");
    // "<True>" matches the schema's Boolean columns, which hold -1 / 0.
    Change("INSERT INTO FtpProfiles (FtpProfileId, ProfileName, Passive) VALUES (1, 'a', -1)");
    Change("INSERT INTO FtpProfiles (FtpProfileId, ProfileName, Passive) VALUES (2, 'b', 0)");
    // Only row 1 was stored with -1, so only "a" matches <True>.
    EXPECT_EQ(Query("SELECT ProfileName FROM FtpProfiles WHERE Passive = <True>"), "a");
    // Row 2, stored with 0, is the only row that differs from <True>.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM FtpProfiles WHERE Passive <> <True>"), "1");
    // Matching "o'b*" against O'Brien needs the * turned into a LIKE wildcard and the quote kept
    // through the '<1>' expansion.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE ItemName LIKE '<1>'",
                    Variant(KORAdoUtility::SqlLike("o'b*"))),
              "1");  // ItemName compares without regard to case
    // <DATEQUOTE> wraps the literal date in whatever delimiter the engine takes for dates.
    Change(
        "UPDATE KOR_Control SET DateValue = <DATEQUOTE>2006-03-01<DATEQUOTE> "
        "WHERE ItemName=<N>'<1>'",
        Variant("O'Brien"));
    // The date stored through the template then compares equal to AdoSQLDateTime's literal for the
    // same day.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE DateValue = " +
                    db_.AdoSQLDateTime(kw::DateSerial(2006, 3, 1))),
              "1");
    // <DELETE *> and <.*> are rewritten for the engine. O'Brien is the only row in KOR_Control, so
    // the count that follows is "0".
    Change("<DELETE *> FROM KOR_Control<.*> WHERE ItemName=<N>'<1>'", Variant("O'Brien"));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control"), "0");
}

// Every kind of value a template takes, in locales that write numbers and dates their own way:
// the row stored through a typed parameter (as the provider stores the value) is found by a
// templated statement, and a templated write stores the same value.
TEST_P(DialectEngineTest, TemplatedValuesFindTheirRowsInEveryLocale) {
    const kw::Date noon = kw::CombineDateTime(kw::DateSerial(2006, 3, 1), kw::TimeSerial(12, 0, 0));
    // place is the template fragment that holds the value. The cases use a bare placeholder,
    // DATEQUOTE delimiters, plain quotes, or <N> quotes.
    struct Case {
        const char* item;
        const char* column;
        Variant value;
        kw::ado::DataTypeEnum type;
        const char* place;  // how the template holds the value
    };
    // "noon" and "noon bare" differ only in how the template holds the value. The text case holds
    // a comma and a quote, which a decimal-comma locale or a missing escape would break.
    const Case cases[] = {
        {"half", "FloatValue", Variant(3.5), kw::ado::adDouble, "<2>"},
        {"price", "FloatValue", Variant(19.99), kw::ado::adDouble, "<2>"},
        {"large", "FloatValue", Variant(-1234567.125), kw::ado::adDouble, "<2>"},
        {"single", "FloatValue", Variant(19.99f), kw::ado::adSingle, "<2>"},
        {"money", "CurrencyValue", Variant(kw::Currency{199900}), kw::ado::adCurrency, "<2>"},
        {"long", "IntegerValue", Variant(std::int32_t{1234567}), kw::ado::adInteger, "<2>"},
        {"flag", "IntegerValue", Variant(true), kw::ado::adBoolean, "<2>"},
        {"noon", "DateValue", Variant(noon), kw::ado::adDate, "<DATEQUOTE><2><DATEQUOTE>"},
        {"noon bare", "DateValue", Variant(noon), kw::ado::adDate, "<2>"},
        {"day", "DateValue", Variant(kw::DateSerial(2006, 3, 1)), kw::ado::adDate, "'<2>'"},
        {"time", "DateValue", Variant(kw::TimeSerial(14, 5, 9)), kw::ado::adDate,
         "<DATEQUOTE><2><DATEQUOTE>"},
        {"text", "StringValue", Variant("3,5 o'clock"), kw::ado::adVarWChar, "<N>'<2>'"},
    };
    // Every value is stored through typed parameters once, before any locale change. The reference
    // rows therefore do not depend on the locale.
    for (const Case& c : cases) {
        kw::ado::Command command;
        command.SetActiveConnection(*c_);
        command.SetCommandType(kw::ado::adCmdText);
        command.SetCommandText("INSERT INTO KOR_Control (ItemName, " + std::string(c.column) +
                               ") VALUES (?, ?)");
        command.Parameters().Append(command.CreateParameter(
            {}, kw::ado::adVarWChar, kw::ado::adParamInput, 255, Variant(c.item)));
        command.Parameters().Append(
            command.CreateParameter({}, c.type, kw::ado::adParamInput, 255, c.value));
        command.Execute(nullptr, {}, kw::ado::adExecuteNoRecords);
    }
    // de_DE, fr_FR and fi_FI write a decimal comma; en_US and ja_JP write a decimal point.
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "fi_FI.UTF-8", "en_US.UTF-8",
                               "ja_JP.UTF-8"}) {
        // The locale set here is the one the template expansions in this pass run under.
        kw::SetUserLocale(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.item);
            const std::string column(c.column);
            // <1> takes the item name and <2> takes the value under test.
            const Variant params(kw::VariantArray{Variant(c.item), c.value});
            // On failure the message shows the expanded WHERE clause, so the literal the locale
            // produced can be seen.
            EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control WHERE ItemName=<N>'<1>' AND " +
                                column + "=" + c.place,
                            params),
                      "1")
                << db_.FormatSQLCommands("WHERE " + column + "=" + c.place, params);
            // A templated write of the same value to another row holds what the provider stored.
            const Variant copy(kw::VariantArray{Variant(std::string("copy of ") + c.item), c.value});
            Change("INSERT INTO KOR_Control (ItemName, " + column + ") VALUES (<N>'<1>', " +
                       c.place + ")",
                   copy);
            // The self-join counts 1 only when the templated copy holds exactly the same column
            // value as the row the provider stored.
            EXPECT_EQ(Query("SELECT COUNT(*) FROM KOR_Control a, KOR_Control b WHERE "
                            "a.ItemName=<N>'<1>' AND b.ItemName=<N>'<2>' AND a." +
                                column + "=b." + column,
                            Variant(kw::VariantArray{Variant(c.item),
                                                     Variant(std::string("copy of ") + c.item)})),
                      "1");
            // The copy is removed so the next locale's copy, with the same name, does not make the
            // self-join count 2.
            Change("DELETE FROM KOR_Control WHERE ItemName=<N>'<1>'", copy);
        }
    }
    kw::SetUserLocale("en_US.UTF-8");
    // The value written under a decimal comma reads back as the number it was.
    kw::SetUserLocale("de_DE.UTF-8");
    // Under de_DE the number 19.99 is expanded into the statement. It must still be stored as
    // 19.99, not split or misread at the comma.
    Change("UPDATE KOR_Control SET FloatValue=<1> WHERE ItemName='half'", Variant(19.99));
    // The locale goes back to en_US before the read, so the check itself does not depend on de_DE.
    kw::SetUserLocale("en_US.UTF-8");
    // AdoControlValueGet takes the item name and a default value; rawDouble reads the stored
    // number.
    EXPECT_DOUBLE_EQ(db_.AdoControlValueGet("half", Variant(0.0)).rawDouble(), 19.99);
}

TEST_P(DialectEngineTest, NamesAndFoldersOfTheRealConnection) {
    if (GetParam() == Engine::SQLite) {
        // On SQLite the name is the file name without ".db", and the path is the full file path.
        EXPECT_EQ(db_.AdoDatabaseName(), "engine");
        EXPECT_EQ(db_.AdoDatabasePath(), (folder() / "engine.db").string());
        // The SQLite lock path is the database file's folder with a trailing slash.
        EXPECT_EQ(db_.AdoLockPath(), folder().string() + "/");
    } else {
        // The server name comes from the connection's properties and the database name from the
        // connection string.
        const std::string server = c_->Properties().Item("Server Name").Value().toString();
        const std::string database =
            kw::ado::ConnectionString::Parse(connectionString()).Value("Database");
        // ASSERT stops the test here, since every check below compares against that database name.
        ASSERT_FALSE(database.empty()) << "KEELWISE_TEST_PG names no database";
        EXPECT_EQ(db_.AdoDatabaseName(), database);
        // The PostgreSQL path reads "<database> on server <server>".
        EXPECT_EQ(db_.AdoDatabasePath(), database + " on server " + server);
        // With no LockFolder row, the lock path is ComponentFolder() plus a trailing slash.
        EXPECT_EQ(db_.AdoLockPath(), ComponentFolder() + "/");
        // A LockFolder row in KOR_Control takes precedence over that default; the slash is
        // appended to the stored folder.
        Run(*c_,
            "INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('LockFolder', "
            "'/srv/keelwise/locks')");
        EXPECT_EQ(db_.AdoLockPath(), "/srv/keelwise/locks/");
    }
    // Neither engine has a system database path, so it is empty for both.
    EXPECT_EQ(db_.AdoSysDatabasePath(), "");
}

// EngineName names each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, DialectEngineTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

}  // namespace
}  // namespace kor::testing
