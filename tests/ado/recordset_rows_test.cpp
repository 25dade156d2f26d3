// Recordset rows as they are fetched, kept and read: every value of a long result with its type,
// values read by reference while a row is edited, rows added, cancelled, resynchronised and
// requeried without disturbing the others. Runs against SQLite and a real PostgreSQL server.
#include <string>

#include "platform/ado/command.h"
#include "platform/ado/datetime.h"
#include "platform/ado/recordset.h"
#include "provider_fixture.h"

namespace kw::ado::testing {
namespace {

constexpr int kRows = 300;  // more rows than a first fetch makes room for

// The row with key i as the tests write it: empty, long and non-ASCII texts, nulls, fractions,
// dates on different days and times, small integers.
struct Expected {
    std::int32_t id;
    std::string name;
    double amount;
    Date stamp;
    bool noteNull;
    std::string note;
    std::int16_t flag;
};

// Every value is derived from i alone, so ExpectRow can rebuild any row in any order. The name
// test checks 7 before 5, so i = 35 gets the empty name. For i = 250 the row gets the long
// non-ASCII name, amount 250 * 0.5 - 40.25 = 84.75, stamp 2010-11-27 10:10:10, note "note 250" and
// flag 0.
Expected RowFor(int i) {
    Expected e;
    e.id = i;
    if (i % 7 == 0) {
        e.name = "";
    } else if (i % 5 == 0) {
        e.name = "Grüße aus 東京, a name longer than a short text " + std::to_string(i);
    } else {
        e.name = "n" + std::to_string(i);
    }
    e.amount = i * 0.5 - 40.25;
    // Each part cycles with its own period (30, 12, 28, 24 and 60), so day 1 to 28 is valid in
    // every month and neighbouring rows differ in more than one part.
    e.stamp = FromCivil({2000 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60});
    // Odd keys hold a null note, and the note text is then left empty and unused.
    e.noteNull = i % 2 == 1;
    e.note = e.noteNull ? "" : "note " + std::to_string(i);
    // Cycles through -1, 0 and 1.
    e.flag = static_cast<std::int16_t>(i % 3 - 1);
    return e;
}

class RecordsetRowsTest : public ProviderTest {
  protected:
    // Creates Items and inserts keys 1 to rows through one parameterised command, all inside a
    // single transaction committed after the last row. The six values are bound by position, in
    // the column order of the INSERT text.
    void Fill(int rows) {
        // SQLite gets DATETIME and the server gets TIMESTAMP(0), which keeps whole seconds; RowFor
        // only writes whole seconds.
        db->Execute(std::string("CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name VARCHAR(255), "
                                "Amount DOUBLE PRECISION, Stamp ") +
                        (IsSQLite() ? "DATETIME" : "TIMESTAMP(0)") +
                        ", Note VARCHAR(255), Flag SMALLINT)",
                    nullptr, adExecuteNoRecords);
        Command insert;
        insert.SetActiveConnection(*db);
        insert.SetCommandText(
            "INSERT INTO Items (Id, Name, Amount, Stamp, Note, Flag) VALUES (?, ?, ?, ?, ?, ?)");
        db->BeginTrans();
        for (int i = 1; i <= rows; ++i) {
            const Expected e = RowFor(i);
            // A null note goes in as Variant::Null rather than as empty text, so it reads back as
            // null.
            const Variant values[] = {Variant(e.id),
                                      Variant(e.name),
                                      Variant(e.amount),
                                      Variant(e.stamp),
                                      e.noteNull ? Variant::Null() : Variant(e.note),
                                      Variant(e.flag)};
            insert.Execute(nullptr, values, adExecuteNoRecords);
        }
        db->CommitTrans();
    }

    // Checks each field of the current row against RowFor(i), type first. ASSERT_* returns from
    // the helper on a wrong type, so a raw accessor is only read for the type it belongs to. The
    // references stay held while the later fields are read.
    static void ExpectRow(Recordset& rs, int i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Expected e = RowFor(i);
        const Variant& id = rs["Id"].Value();
        ASSERT_EQ(id.type(), VarType::Long);
        EXPECT_EQ(id.rawLong(), e.id);
        const Variant& name = rs["Name"].Value();
        ASSERT_EQ(name.type(), VarType::String);
        EXPECT_EQ(name.rawString(), e.name);
        const Variant& amount = rs["Amount"].Value();
        ASSERT_EQ(amount.type(), VarType::Double);
        EXPECT_EQ(amount.rawDouble(), e.amount);
        const Variant& stamp = rs["Stamp"].Value();
        ASSERT_EQ(stamp.type(), VarType::Date);
        EXPECT_EQ(TimestampText(stamp.rawDate()), TimestampText(e.stamp));
        const Variant& note = rs["Note"].Value();
        // A null note is checked by isNull alone; its type is not asserted.
        if (e.noteNull) {
            EXPECT_TRUE(note.isNull());
        } else {
            ASSERT_EQ(note.type(), VarType::String);
            EXPECT_EQ(note.rawString(), e.note);
        }
        const Variant& flag = rs["Flag"].Value();
        ASSERT_EQ(flag.type(), VarType::Integer);
        EXPECT_EQ(flag.rawInteger(), e.flag);
        // Every reference handed out for the row still holds its own field's value.
        EXPECT_EQ(id.rawLong(), e.id);
        EXPECT_EQ(name.rawString(), e.name);
    }

    // Returns a copy of the text, so the result stays valid after the cursor moves.
    static std::string NameOf(Recordset& rs) { return rs["Name"].Value().toString(); }
};

TEST_P(RecordsetRowsTest, LongResultReadsEveryValueWithItsTypeInBothDirections) {
    Fill(kRows);
    Recordset rs;
    rs.Open("SELECT * FROM Items ORDER BY Id", *db, adOpenStatic, adLockReadOnly, adCmdText);
    // The full count of 300 is expected before any row is walked.
    EXPECT_EQ(rs.RecordCount(), kRows);
    int i = 0;
    // Walks forward with keys counted from 1, then back from 300, so every row is read a second
    // time in reverse.
    for (; !rs.Eof(); rs.MoveNext()) ExpectRow(rs, ++i);
    EXPECT_EQ(i, kRows);
    for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious()) ExpectRow(rs, i--);
    EXPECT_EQ(i, 0);

    // Reading only some fields of some rows, in any order, gives the same values.
    rs.MoveFirst();
    // From the first row, Move(249) lands on key 250, whose flag is 250 % 3 - 1 = 0.
    rs.Move(249);
    // The bookmark is kept in a Variant and used after moving away to come back to the same row.
    const Variant mark = rs.Bookmark();
    EXPECT_EQ(rs["Flag"].Value().rawInteger(), RowFor(250).flag);
    rs.MoveFirst();
    rs.SetBookmark(mark);
    ExpectRow(rs, 250);
    rs.MoveFirst();
    // Key 173 is divisible by neither 7 nor 5, so its stored name is "n173"; asking for "N173"
    // means the test expects Find to match without regard to case.
    rs.Find("Name = 'N173'");
    ASSERT_FALSE(rs.Eof());
    ExpectRow(rs, 173);
    // Skips one row, so the search starts after key 173. Here i * 0.5 - 40.25 exceeds 100 only
    // when i > 280.5, which gives 281.
    rs.Find("Amount > 100", 1);
    ASSERT_FALSE(rs.Eof());
    ExpectRow(rs, 281);  // the first amount above 100

    // A table opened by name reads the same rows.
    Recordset table;
    // There is no ORDER BY here, so each row is checked against the key it carries rather than its
    // position.
    table.Open("Items", *db, adOpenForwardOnly, adLockReadOnly, adCmdTableDirect);
    int count = 0;
    for (; !table.Eof(); table.MoveNext()) {
        ASSERT_GE(table["Id"].Value().rawLong(), 1);
        ExpectRow(table, table["Id"].Value().rawLong());
        ++count;
    }
    EXPECT_EQ(count, kRows);
}

TEST_P(RecordsetRowsTest, ValueReadByReferenceFollowsEditsOfItsRowOnly) {
    Fill(3);
    Recordset rs;
    // Keyset cursor with optimistic locking, so fields can be set and written.
    rs.Open("SELECT * FROM Items ORDER BY Id", *db, adOpenKeyset, adLockOptimistic);
    // These references are taken once on row 1 and read again after each change.
    const Variant& name = rs["Name"].Value();
    const Variant& amount = rs["Amount"].Value();
    EXPECT_EQ(name.rawString(), "n1");
    // The edit shows through the earlier reference, while OriginalValue still gives the fetched
    // text.
    rs["Name"].SetValue(Variant("changed"));
    EXPECT_EQ(name.toString(), "changed");
    EXPECT_EQ(rs["Name"].OriginalValue().toString(), "n1");
    EXPECT_EQ(amount.rawDouble(), RowFor(1).amount);  // the other field is untouched
    // Dropping the pending edit brings the reference back to the fetched value.
    rs.CancelUpdate();
    EXPECT_EQ(name.toString(), "n1");

    // The edit is left pending until the move; row 2 shows its own note, "note 2", because 2 is
    // even.
    rs["Note"].SetValue(Variant("set"));
    rs.MoveNext();  // writes the edit
    EXPECT_EQ(NameOf(rs), "n2");
    EXPECT_EQ(rs["Note"].Value().toString(), "note 2");  // the next row's own value
    rs.MovePrevious();
    EXPECT_EQ(rs["Note"].Value().toString(), "set");
    EXPECT_EQ(NameOf(rs), "n1");
    // A fresh connection reads the committed value, so the write reached the table and not only
    // this cursor.
    auto check = Connect()->Execute("SELECT Note FROM Items WHERE Id = 1");
    EXPECT_EQ(check->Fields().Item(0).Value().toString(), "set");
}

TEST_P(RecordsetRowsTest, RowsAddedCancelledResynchronisedAndRequeriedLeaveTheOthersIntact) {
    Fill(40);
    Recordset rs;
    rs.Open("SELECT * FROM Items ORDER BY Id", *db, adOpenKeyset, adLockOptimistic);
    // Confirms all 40 rows before any change.
    for (int i = 1; !rs.Eof(); rs.MoveNext()) ExpectRow(rs, i++);

    rs.AddNew();
    rs["Id"].SetValue(Variant(std::int32_t{1000}));
    rs["Name"].SetValue(Variant("added"));
    // Only Id and Name are set; the check below expects the row as read back, with the unset
    // Amount null.
    rs.Update();
    EXPECT_TRUE(rs["Amount"].Value().isNull());  // read back from the database
    const Variant added = rs.Bookmark();

    // A new row given values, with other rows refreshed meanwhile, then cancelled.
    auto other = Connect();
    // Changed through another connection while this cursor stays open; only the Resync below makes
    // it visible here.
    other->Execute("UPDATE Items SET Name = 'theirs' WHERE Id = 10", nullptr, adExecuteNoRecords);
    rs.AddNew();
    rs["Id"].SetValue(Variant(std::int32_t{1001}));
    rs["Name"].SetValue(Variant("dropped"));
    // All rows are resynchronised while a new row is pending, and the pending row is then dropped.
    // 41 is the 40 filled rows plus key 1000.
    rs.Resync(adAffectAll);
    rs.CancelUpdate();
    EXPECT_EQ(rs.RecordCount(), 41);

    rs.AddNew();
    rs["Id"].SetValue(Variant(std::int32_t{1002}));
    // A second pending row cancelled at once leaves the count at 41.
    rs.CancelUpdate();
    EXPECT_EQ(rs.RecordCount(), 41);

    rs.MoveFirst();
    // Row 10 now shows the other connection's name, every other original row is unchanged, and the
    // added row follows the last one.
    for (int i = 1; i <= 40; ++i, rs.MoveNext()) {
        if (i == 10) {
            EXPECT_EQ(NameOf(rs), "theirs");
        } else {
            ExpectRow(rs, i);
        }
    }
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs["Id"].Value().toLong(), 1000);
    EXPECT_EQ(NameOf(rs), "added");
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    // The earlier bookmark still finds the added row after the walk reached the end.
    rs.SetBookmark(added);
    EXPECT_EQ(NameOf(rs), "added");

    // Deleting keys above 20 also removes key 1000. Requery reruns the query, so the count drops
    // to 20 and the first row shows the new name of key 1.
    other->Execute("DELETE FROM Items WHERE Id > 20", nullptr, adExecuteNoRecords);
    other->Execute("UPDATE Items SET Name = 'later' WHERE Id = 1", nullptr, adExecuteNoRecords);
    rs.Requery();
    EXPECT_EQ(rs.RecordCount(), 20);
    EXPECT_EQ(NameOf(rs), "later");
    rs.MoveLast();
    ExpectRow(rs, 20);
}

TEST_P(RecordsetRowsTest, ColumnWithoutDeclaredTypeTakesTheTypeOfItsFirstValue) {
    // Only SQLite can give a result column no declared type.
    if (!IsSQLite()) GTEST_SKIP() << "every PostgreSQL result column has a type";
    Fill(6);
    Recordset rs;
    rs.Open(
        "SELECT Id, CASE WHEN Id <= 2 THEN NULL WHEN Id <= 4 THEN Id * 10 ELSE 'text' || Id END "
        "AS Mixed FROM Items ORDER BY Id",
        *db, adOpenStatic, adLockReadOnly, adCmdText);
    // Keys 1 and 2 are null, yet the field reports adInteger, the type of 30, the first value that
    // has a type; each row's Variant below still keeps its own value's type.
    EXPECT_EQ(rs["Mixed"].Type(), adInteger);
    const struct {
        VarType type;
        const char* text;
    } expected[] = {{VarType::Null, ""},   {VarType::Null, ""},        {VarType::Long, "30"},
                    {VarType::Long, "40"}, {VarType::String, "text5"}, {VarType::String, "text6"}};
    for (const auto& e : expected) {
        ASSERT_FALSE(rs.Eof());
        const Variant& v = rs["Mixed"].Value();
        EXPECT_EQ(v.type(), e.type);
        if (!v.isNull()) {
            EXPECT_EQ(v.toString(), e.text);
        }
        rs.MoveNext();
    }
}

TEST_P(RecordsetRowsTest, RowsWithoutColumnsAreCountedAndWalked) {
    if (IsSQLite()) GTEST_SKIP() << "SQLite has no select list without columns";
    Fill(5);
    Recordset rs;
    // PostgreSQL accepts an empty select list; the rows still exist and are counted.
    rs.Open("SELECT FROM Items", *db, adOpenStatic, adLockReadOnly, adCmdText);
    EXPECT_EQ(rs.Fields().Count(), 0);
    EXPECT_EQ(rs.RecordCount(), 5);
    int n = 0;
    for (; !rs.Eof(); rs.MoveNext()) ++n;
    EXPECT_EQ(n, 5);
}

TEST_P(RecordsetRowsTest, FieldsByNameAnswerForTheTextAskedAndTheResultOpenNow) {
    Recordset rs;
    // Two columns differ only in case, and one name has non-ASCII letters.
    rs.Open(R"(SELECT 1 AS "Alpha", 2 AS "ALPHA", 3 AS "Gamma", 4 AS "Größe")", *db);
    // One buffer asked again and again with other names of the same length, as a caller reusing
    // a string would: every answer is for the text it holds now.
    std::string asked;
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"Gamma", 3}, {"Alpha", 1}, {"ALPHA", 1}, {"alpha", 1}, {"GAMMA", 3},
                 {"Gamma", 3}, {"Alpha", 1}, {"GRÖßE", 4}, {"größe", 4}};
    // "ALPHA" and "alpha" both give 1, the first of the two columns that match; "GRÖßE" and
    // "größe" find "Größe", so case is folded beyond ASCII.
    for (const auto& c : cases) {
        asked.assign(c.text);
        SCOPED_TRACE(asked);
        // Each name is asked twice in a row, and the second answer for the same text must match
        // the first.
        for (int row = 0; row < 2; ++row) EXPECT_EQ(rs[asked].Value().toLong(), c.value);
        EXPECT_TRUE(rs.Fields().Has(asked));
    }
    asked.assign("Delta");
    EXPECT_FALSE(rs.Fields().Has(asked));
    // Indexing by a missing name throws ItemNotFound rather than returning a field.
    EXPECT_EQ(ErrorOf([&] { rs[asked]; }), errnum::ItemNotFound);

    // The same recordset opened on other columns answers for them, not for the ones before.
    constexpr std::string_view kGamma = "Gamma";
    EXPECT_EQ(rs[kGamma].Value().toLong(), 3);
    rs.Close();
    rs.Open(R"(SELECT 7 AS "Gamma", 8 AS "Beta", 9 AS "Gamma")", *db);
    // The answer is now 7, not the earlier 3: of the two "Gamma" columns the first answers, while
    // the third still carries the name.
    EXPECT_EQ(rs[kGamma].Value().toLong(), 7);
    EXPECT_EQ(rs.Fields().Item(2).Name(), "Gamma");
    EXPECT_EQ(rs["Beta"].Value().toLong(), 8);
}

// Runs every test once per provider and names each instance after its provider.
INSTANTIATE_TEST_SUITE_P(Providers, RecordsetRowsTest,
                         ::testing::Values(ProviderKind::SQLite, ProviderKind::PostgreSQL),
                         [](const ::testing::TestParamInfo<ProviderKind>& p) {
                             return std::string(ProviderName(p.param));
                         });

}  // namespace
}  // namespace kw::ado::testing
