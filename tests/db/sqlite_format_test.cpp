// SQLite files written by earlier versions: currency kept as whole units and doubles is converted
// to exact ten-thousandths on the first open, once, and new product databases start in that form.
#include <sqlite3.h>

#include <stdexcept>

#include "db/db_fixture.h"

namespace kor::testing {
namespace {

using kw::Variant;

// SQLiteFormatTest adds three helpers to DbTest. Raw writes the file through sqlite3 directly, so
// the provider meets it exactly as an earlier client left it. Scalar reads the first field of a
// result as text. CurrencyOf reads a control item's currency as its scaled integer.
class SQLiteFormatTest : public DbTest {
  protected:
    // Runs statements on the file directly, outside the provider.
    void Raw(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        // The message is copied before sqlite3_free releases it, so the exception thrown after
        // closing still carries SQLite's text. A null message becomes an empty string.
        const std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error(text);
    }
    static std::string Scalar(kw::ado::Connection& c, const std::string& sql) {
        auto rs = c.Execute(sql);
        const Variant& v = rs->Fields().Item(0).Value();
        // NULL is rendered as "(null)" so that a comparison can tell it apart from an empty
        // string.
        return v.isNull() ? "(null)" : v.toString();
    }
    std::int64_t CurrencyOf(KORAdoUtility& db, const char* item) {
        // The result's scaled field holds ten-thousandths, so a stored 2.5 reads back as 25000.
        return db.AdoControlValueGet(item, Variant(kw::Currency{})).rawCurrency().scaled;
    }
};

TEST_F(SQLiteFormatTest, AnOlderFileIsConvertedOnItsFirstOpenAndOnlyThen) {
    const std::string path = (folder() / "old.db").string();
    // CurrencyValue holds 5, 2.5 and -0.0125 in the older form, plus a NULL row that must stay
    // NULL after conversion.
    Raw(path,
        "CREATE TABLE KOR_Control (ItemName VARCHAR(255) NOT NULL COLLATE NOCASE PRIMARY KEY, "
        "IntegerValue INTEGER, CurrencyValue CURRENCY, FloatValue DOUBLE PRECISION, "
        "DateValue DATETIME, StringValue VARCHAR(255), LastUser VARCHAR(255), "
        "LastAltered DATETIME);"
        "INSERT INTO KOR_Control (ItemName, CurrencyValue) VALUES ('Whole', 5), ('Half', 2.5), "
        "('Cents', -0.0125), ('None', NULL);");
    // The second pass opens the already converted file. Converting again would scale 5 twice, from
    // 50000 to 500000000, so equal results on both passes show the conversion ran once.
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        auto c = std::make_shared<kw::ado::Connection>();
        c->Open("Provider=SQLite;Data Source=" + path);
        KORAdoUtility db;
        db.SetADOConnection(c);
        EXPECT_EQ(CurrencyOf(db, "Whole"), 50000);
        EXPECT_EQ(CurrencyOf(db, "Half"), 25000);
        // -0.0125 times 10000 is exactly -125, with no rounding left over.
        EXPECT_EQ(CurrencyOf(db, "Cents"), -125);
        EXPECT_TRUE(c->Execute("SELECT CurrencyValue FROM KOR_Control WHERE ItemName = 'None'")
                        ->Fields()
                        .Item(0)
                        .Value()
                        .isNull());
        // After each open, user_version must be 1 and no REAL value may remain in CurrencyValue.
        EXPECT_EQ(Scalar(*c, "PRAGMA user_version"), "1");
        EXPECT_EQ(Scalar(*c,
                         "SELECT COUNT(*) FROM KOR_Control WHERE typeof(CurrencyValue) = "
                         "'real'"),
                  "0");
        // The utility lets go of this connection before the next pass opens another one on the
        // same file.
        db.SetADOConnection(nullptr);
    }
}

TEST_F(SQLiteFormatTest, ANewProductDatabaseStoresCurrencyAsTenThousandths) {
    auto c = OpenSQLite("new.db", true);
    // The new database carries version 1 before any value is written.
    EXPECT_EQ(Scalar(*c, "PRAGMA user_version"), "1");
    KORAdoUtility db;
    db.SetADOConnection(c);
    EXPECT_NE(db.AdoControlValueSet("Rate", Variant(kw::Currency{15000})), 0);
    // typeof and the text cast together show the value is stored as the integer 15000 (1.5 units),
    // not as a real.
    EXPECT_EQ(Scalar(*c,
                     "SELECT typeof(CurrencyValue) || ' ' || CAST(CurrencyValue AS TEXT) "
                     "FROM KOR_Control"),
              "integer 15000");
    db.SetADOConnection(nullptr);
    c->Close();
    // Opening it again changes nothing.
    c->Open("Provider=SQLite;Data Source=" + (folder() / "new.db").string());
    KORAdoUtility again;
    again.SetADOConnection(c);
    EXPECT_EQ(CurrencyOf(again, "Rate"), 15000);
    again.SetADOConnection(nullptr);
}

}  // namespace
}  // namespace kor::testing
