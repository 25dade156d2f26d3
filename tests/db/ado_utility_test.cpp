// The database object on real connections: dialect recognition, names and folders per dialect,
// the statistics report in a real trace file, and the shared database object. The historical
// dialects are presented by overriding the "DBMS Name" (and the file properties) that a real
// SQLite connection reports.
#include "db/ado_utility.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "platform/ado/recordset.h"
#include "platform/automation/date_time.h"

namespace kor::testing {
namespace {

using kw::Variant;

// Runs the utility against real SQLite files; dialect-dependent behaviour is reached by redefining
// connection properties instead of opening other engines.
class AdoUtilityTest : public DbTest {
  protected:
    // A real SQLite connection that reports itself as another engine.
    std::shared_ptr<kw::ado::Connection> Presenting(
        const std::string& dbmsName,
        const std::vector<std::pair<std::string, std::string>>& more = {}, bool withSchema = false,
        const std::string& fileName = "product.db") {
        auto c = OpenSQLite(fileName, withSchema);
        // Only the reported engine name changes; the SQL itself still runs on SQLite.
        c->Properties().Define("DBMS Name", Variant(dbmsName));
        // Extra properties such as "Data Source" supply the file paths that the name and folder
        // methods read.
        for (const auto& [name, value] : more) c->Properties().Define(name, Variant(value));
        return c;
    }
};

TEST_F(AdoUtilityTest, DialectFollowsTheConnectionEachTimeItIsAsked) {
    struct Case {
        const char* dbmsName;
        std::int16_t jet, sqlServer, oracle, sqlite, postgres;
    };
    // The dialect checks return automation booleans, -1 for true and 0 for false. The Jet name
    // matches in any case, and "Firebird" matches none of the five.
    const Case cases[] = {
        {"MS Jet", -1, 0, 0, 0, 0},
        {"ms jet", -1, 0, 0, 0, 0},  // the Jet name in lower case
        {"Microsoft SQL Server", 0, -1, 0, 0, 0},
        {"Oracle", 0, 0, -1, 0, 0},
        {"SQLite", 0, 0, 0, -1, 0},
        {"PostgreSQL", 0, 0, 0, 0, -1},
        {"Firebird", 0, 0, 0, 0, 0},
    };
    KORAdoUtility db;
    auto c = OpenSQLite();
    db.SetADOConnection(c);
    // Before any override, the SQLite provider's own name is recognised.
    EXPECT_EQ(db.AdoIsSQLite(), -1);  // what the provider itself reports
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dbmsName);
        // The property is redefined on the same connection without reconnecting, so each check
        // must read the current name rather than a value cached at SetADOConnection.
        c->Properties().Define("DBMS Name", Variant(k.dbmsName));
        EXPECT_EQ(db.AdoIsJet(), k.jet);
        EXPECT_EQ(db.AdoIsSqlServer(), k.sqlServer);
        EXPECT_EQ(db.AdoIsOracle(), k.oracle);
        EXPECT_EQ(db.AdoIsSQLite(), k.sqlite);
        EXPECT_EQ(db.AdoIsPostgreSQL(), k.postgres);
    }
    // A closed connection and a null one both fall back to Other.
    c->Close();
    EXPECT_EQ(db.Dialect(), AdoDialect::Other);
    db.SetADOConnection(nullptr);
    EXPECT_EQ(db.Dialect(), AdoDialect::Other);
}

TEST_F(AdoUtilityTest, TemplatesAndDatesTakeTheConnectionsDialect) {
    KORAdoUtility db;
    auto c = Presenting("Microsoft SQL Server");
    db.SetADOConnection(c);
    // Placeholders <1> and <2> take the parameters in order with single quotes doubled, so O'Brien
    // becomes O''Brien. <N> becomes the N prefix on SQL Server and nothing on Jet. The date text's
    // own quotes are doubled too, giving ''2006-03-01''.
    const std::string tmpl = "WHERE Name=<N>'<1>' AND At=<2>";
    const kw::Date day = kw::DateSerial(2006, 3, 1);
    const Variant params(kw::VariantArray{Variant("O'Brien"), Variant(db.AdoSQLDateTime(day))});
    EXPECT_EQ(db.FormatSQLCommands(tmpl, params),
              "WHERE Name=N'O''Brien' AND At=Convert(DateTime,''2006-03-01'',120)");
    c->Properties().Define("DBMS Name", Variant("MS Jet"));
    // Jet dates are wrapped in # signs.
    EXPECT_EQ(db.AdoSQLDateTime(day), "#2006-03-01#");
    EXPECT_EQ(db.FormatSQLCommands("WHERE Name=<N>'<1>'", Variant("O'Brien")),
              "WHERE Name='O''Brien'");
    c->Properties().Define("DBMS Name", Variant("SQLite"));
    // For SQLite with these flags the date is a plain quoted ISO string.
    EXPECT_EQ(db.AdoSQLDateTime(day, false, true), "'2006-03-01'");
}

TEST_F(AdoUtilityTest, NamesAndFoldersPerDialect) {
    struct Case {
        const char* name;
        std::string dbmsName;
        std::vector<std::pair<std::string, std::string>> properties;
        std::string databaseName, databasePath, sysDatabasePath, lockPath;
    };
    // The path of the fixture's default SQLite file, expected as the "SQLite file" case's path.
    const std::string file = (folder() / "product.db").string();
    // The database name is the file name with only its last extension removed ("my.sync.sqlite3"
    // gives "my.sync"). The lock path is the file's folder with a trailing separator in the
    // source's own style, or "./" when there is no folder. Only the Jet system database property
    // yields a system database path.
    const Case cases[] = {
        {"Jet file in C:\\Data",
         "MS Jet",
         {{"Data Source", "C:\\Data\\Sync.mdb"},
          {"Jet OLEDB:System Database", "C:\\Data\\Sys.mdw"}},
         "Sync",
         "C:\\Data\\Sync.mdb",
         "C:\\Data\\Sys.mdw",
         "C:\\Data\\"},
        {"Jet file with forward slashes",
         "MS Jet",
         {{"Data Source", "/srv/data/Sync.mdb"}},
         "Sync",
         "/srv/data/Sync.mdb",
         "",
         "/srv/data/"},
        {"SQLite file", "SQLite", {}, "product", file, "", folder().string() + "/"},
        {"SQLite file with two dots",
         "SQLite",
         {{"Data Source", "/var/lib/keelwise/my.sync.sqlite3"}},
         "my.sync",
         "/var/lib/keelwise/my.sync.sqlite3",
         "",
         "/var/lib/keelwise/"},
        {"SQLite file without a folder",
         "SQLite",
         {{"Data Source", "sync.db"}},
         "sync",
         "sync.db",
         "",
         "./"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh utility per case, so nothing from the previous case's connection carries over.
        KORAdoUtility db;
        db.SetADOConnection(Presenting(c.dbmsName, c.properties));
        EXPECT_EQ(db.AdoDatabaseName(), c.databaseName);
        EXPECT_EQ(db.AdoDatabasePath(), c.databasePath);
        EXPECT_EQ(db.AdoSysDatabasePath(), c.sysDatabasePath);
        EXPECT_EQ(db.AdoLockPath(), c.lockPath);
    }
}

TEST_F(AdoUtilityTest, ServerDialectsNameTheServerAndReadTheLockFolder) {
    for (const char* dbms : {"Microsoft SQL Server", "Oracle", "Firebird"}) {
        SCOPED_TRACE(dbms);
        KORAdoUtility db;
        // The Jet system database property is set on purpose: server dialects must still report an
        // empty system database path. Passing true creates the product tables, which the lock
        // folder queries below need.
        auto c = Presenting(
            dbms, {{"Server Name", "srv01"}, {"Jet OLEDB:System Database", "C:\\Data\\Sys.mdw"}},
            true, std::string(dbms) + ".db");
        db.SetADOConnection(c);
        EXPECT_EQ(db.AdoDatabaseName(), c->DefaultDatabase());
        EXPECT_EQ(db.AdoDatabasePath(), c->DefaultDatabase() + " on server srv01");
        EXPECT_EQ(db.AdoSysDatabasePath(), "");

        // Without a "LockFolder" item the component's own folder.
        EXPECT_EQ(db.AdoLockPath(), ComponentFolder() + "/");
        struct Stored {
            const char* value;
            std::string lockPath;
        };
        // A trailing separator is added only when missing, and an empty stored value falls back to
        // the component's folder.
        const Stored stored[] = {
            {"/var/lock/keelwise", "/var/lock/keelwise/"},
            {"/var/lock/keelwise/", "/var/lock/keelwise/"},
            {"", ComponentFolder() + "/"},
        };
        // The row starts out empty; each loop pass only updates its value and then reads the lock
        // path again.
        c->Execute("INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('LockFolder', '')",
                   nullptr, kw::ado::adExecuteNoRecords);
        for (const Stored& s : stored) {
            c->Execute(std::string("UPDATE KOR_Control SET StringValue = '") + s.value +
                           "' WHERE ItemName = 'lockfolder'",
                       nullptr, kw::ado::adExecuteNoRecords);
            EXPECT_EQ(db.AdoLockPath(), s.lockPath) << s.value;
        }
    }
}

TEST_F(AdoUtilityTest, WithoutAConnectionNamesAreEmptyAndTheLockPathFails) {
    KORAdoUtility db;
    EXPECT_EQ(db.AdoDatabaseName(), "");
    EXPECT_EQ(db.AdoDatabasePath(), "");
    EXPECT_EQ(db.AdoSysDatabasePath(), "");
    // Without a connection the names come back empty, but the lock path raises error 91 instead of
    // returning text.
    EXPECT_EQ(ErrorOf([&] { db.AdoLockPath(); }), 91);
}

TEST_F(AdoUtilityTest, ControlValueOfEachTypeWithItsDefault) {
    KORAdoUtility db;
    auto c = OpenSQLite("product.db", true);
    db.SetADOConnection(c);
    // A missing item returns the default unchanged, keeping its Integer type.
    EXPECT_EQ(db.AdoControlValueGet("Missing", Variant(std::int16_t{-1})).type(),
              kw::VarType::Integer);
    c->Execute(
        "INSERT INTO KOR_Control (ItemName, IntegerValue, FloatValue, StringValue) "
        "VALUES ('MaxJobs', 12, 3.5, 'it''s')",
        nullptr, kw::ado::adExecuteNoRecords);
    // The default's type selects the result type, and the item name is matched in any case
    // ("maxjobs" finds MaxJobs). Here Long comes from the integer column, Double gives 3.5 from
    // the float column, and String gives the unquoted text.
    const Variant asLong = db.AdoControlValueGet("maxjobs", Variant(std::int32_t{0}));
    EXPECT_EQ(asLong.type(), kw::VarType::Long);
    EXPECT_EQ(asLong.rawLong(), 12);
    // With a Boolean default this row reads as True, -1.
    EXPECT_EQ(db.AdoControlValueGet("MaxJobs", Variant(false)).rawBoolean(), -1);
    EXPECT_DOUBLE_EQ(db.AdoControlValueGet("MaxJobs", Variant(0.0)).rawDouble(), 3.5);
    EXPECT_EQ(db.AdoControlValueGet("MaxJobs", Variant("")).rawString(), "it's");
    // A name with a quote is a value, not SQL.
    EXPECT_EQ(db.AdoControlValueGet("x' OR '1'='1", Variant("none")).rawString(), "none");
}

// ---- Statistics report ----

std::vector<std::string> ReportLines(const std::string& trace) {
    // Splits the trace on CRLF and keeps each line from its "ADO " onward, dropping whatever
    // precedes it; lines without that marker are skipped.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < trace.size()) {
        std::size_t end = trace.find("\r\n", pos);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(pos, end - pos);
        const std::size_t at = line.find("ADO ");
        if (at != std::string::npos) lines.push_back(line.substr(at));
        // Skips the two-character CRLF; on a last line without one, end is the size, so pos passes
        // the size and the loop ends.
        pos = end + 2;
    }
    return lines;
}

TEST_F(AdoUtilityTest, ReportOfAnInstanceWithoutOperations) {
    // Destroying the utility writes its statistics report into the open trace.
    OpenTrace();
    { KORAdoUtility db; }
    // With all counters zero no "Open Recordsets" line appears (it does below with openCount 2),
    // and the averages print 0.000 rather than failing on the zero divisor.
    const std::vector<std::string> expected = {
        "ADO Database opens=0",
        "ADO Database open failures=0",
        "ADO Adds=0",
        "ADO Deletes=0",
        "ADO Updates=0",
        "ADO Update Milliseconds=0,   ms/Update=0.000",
        "ADO Finds and Seeks=0",
        "ADO Find Milliseconds=0,    ms/Find=0.000",
        "ADO Client Side Queries=0,    Milliseconds=0",
        "ADO Server Side Queries=0,     Milliseconds=0",
    };
    EXPECT_EQ(ReportLines(CloseTrace()), expected);
}

TEST_F(AdoUtilityTest, ReportOfAnInstanceWithStatisticsReleasesButKeepsTheConnection) {
    auto c = OpenSQLite();
    OpenTrace();
    {
        KORAdoUtility db;
        db.SetADOConnection(c);
        db.Statistics().openCount = 2;
        db.Statistics().dbOpenCount = 1;
        db.Statistics().dbOpenFails = 3;
        db.Statistics().addCount = 1;
        db.Statistics().updateCount = 4;
        db.Statistics().deleteCount = 2;
        // Times are in units of 1/10000 ms, so 210'000 is 21 ms. The Updates line shows 3,
        // updateCount 4 less addCount 1, and ms/Update is 21 / 7 = 3.000. Likewise 35'000 is 3.5
        // ms and 3.5 / 3 prints 1.167, 72'500 prints 7.25 and 1'234'567 prints 123.4567.
        db.Statistics().busyTime = 210'000;  // 21 ms over 4 + 2 + 1
        db.Statistics().findCount = 2;
        db.Statistics().findTime = 35'000;  // 3.5 ms over 2 + 1
        db.Statistics().clientQueryCount = 5;
        db.Statistics().clientQueryTime = 72'500;
        db.Statistics().serverQueryCount = 6;
        db.Statistics().serverQueryTime = 1'234'567;
    }
    const std::vector<std::string> expected = {
        "ADO Open Recordsets=2",
        "ADO Database opens=1",
        "ADO Database open failures=3",
        "ADO Adds=1",
        "ADO Deletes=2",
        "ADO Updates=3",
        "ADO Update Milliseconds=21,   ms/Update=3.000",
        "ADO Finds and Seeks=2",
        "ADO Find Milliseconds=3.5,    ms/Find=1.167",
        "ADO Client Side Queries=5,    Milliseconds=7.25",
        "ADO Server Side Queries=6,     Milliseconds=123.4567",
    };
    EXPECT_EQ(ReportLines(CloseTrace()), expected);
    // Released, not closed: the connection is the host's.
    EXPECT_EQ(c.use_count(), 1);
    EXPECT_EQ(c->State(), kw::ado::adStateOpen);
}

// Replacing the shared database destroys the old instance once the test's own reference is gone,
// so its report (opens=7) must reach the trace.
TEST_F(AdoUtilityTest, SharedDatabaseReplacedWritesTheOldOnesReport) {
    OpenTrace();
    auto first = std::make_shared<KORAdoUtility>();
    first->Statistics().dbOpenCount = 7;
    SetSharedDatabase(first);
    EXPECT_EQ(SharedDatabase().get(), first.get());
    // Drops the test's reference, so the shared slot holds the only one left.
    first.reset();
    SetSharedDatabase(std::make_shared<KORAdoUtility>());
    const std::string trace = CloseTrace();
    EXPECT_NE(trace.find("ADO Database opens=7"), std::string::npos);
    ASSERT_NE(SharedDatabase(), nullptr);
    SetSharedDatabase(nullptr);
    EXPECT_EQ(SharedDatabase(), nullptr);
}

TEST_F(AdoUtilityTest, CounterOverflowRaisesOverflow) {
    KORAdoUtility db;
    // At the int32 maximum, the open count's next increment overflows: AdoConnect raises Overflow
    // and the counter keeps its old value.
    db.Statistics().dbOpenCount = std::numeric_limits<std::int32_t>::max();
    const std::string cs =
        "Provider=SQLite;Data Source=" + (folder() / "over.db").string() + ";Create=Yes";
    EXPECT_EQ(ErrorOf([&] { db.AdoConnect("", "", cs); }), kw::err::Overflow);
    EXPECT_EQ(db.AdoDBOpenCount(), std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace kor::testing
