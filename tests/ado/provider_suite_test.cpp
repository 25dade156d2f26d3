// One suite of the database object model, run against SQLite and against a real PostgreSQL server.
// Kept whole so that one parameterised fixture runs every case on both databases.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ado/command.h"
#include "platform/ado/datetime.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"
#include "platform/automation/error.h"
#include "provider_fixture.h"

namespace kw::ado::testing {
namespace {

// Returns the first column of the first row of sql's result, read through toLong. Every caller
// passes a count(*) or a one-value SELECT, so a current row is always present.
std::int32_t Scalar(Connection& c, const std::string& sql) {
    auto rs = c.Execute(sql);
    return rs->Fields().Item(0).Value().toLong();
}

// adExecuteNoRecords tells Execute to build no recordset for the statement. Any failure raises an
// AutomationError, which ErrorOf turns into its number.
void Exec(Connection& c, const std::string& sql) {
    c.Execute(sql, nullptr, adCmdText | adExecuteNoRecords);
}

// Gives the names IDs 1, 2, 3… in the order listed. For example, {"a", "b"} inserts (1,'a') and
// (2,'b'). Each name is pasted between single quotes as it stands, so a caller doubles any quote
// itself: "O''Brien" is stored as O'Brien.
void AddPriorities(Connection& c, std::initializer_list<const char*> names) {
    int id = 0;
    for (const char* n : names)
        Exec(c, "INSERT INTO PriorityDefinitions (PriorityID, PriorityName) VALUES (" +
                    std::to_string(++id) + ", '" + n + "')");
}

// Property names are looked up without regard to case. "Server Name" exists only on PostgreSQL,
// and an unknown name raises ItemNotFound from Item. Properties cannot be set. A closed connection
// refuses statements, and Open with no argument reopens it with the stored connection string.
TEST_P(ProviderTest, OpensReportsPropertiesAndCloses) {
    EXPECT_EQ(db->State(), adStateOpen);
    EXPECT_EQ(db->Provider(), GetParam());
    EXPECT_EQ(db->Properties().Item("DBMS Name").Value().toString(), ProviderName(GetParam()));
    EXPECT_EQ(db->Properties().Item("dbms name").Value().toString(), ProviderName(GetParam()));
    EXPECT_FALSE(db->Properties().Item("Data Source").Value().toString().empty());
    EXPECT_EQ(db->Properties().Has("Server Name"), !IsSQLite());
    EXPECT_EQ(ErrorOf([&] { db->Properties().Item("Jet OLEDB:System Database"); }),
              errnum::ItemNotFound);
    // Find answers the same questions without raising.
    const Property* found = db->Properties().Find("dbms NAME");
    // ASSERT stops the test here, so the pointer comparison below never runs against a missing
    // property.
    ASSERT_NE(found, nullptr);
    // Equal addresses show that Find and Item hand out the same stored Property object, not a
    // copy.
    EXPECT_EQ(found, &db->Properties().Item("DBMS Name"));
    EXPECT_EQ(db->Properties().Find("Jet OLEDB:System Database"), nullptr);
    EXPECT_EQ(ErrorOf([&] { db->Properties().Item("DBMS Name").SetValue(Variant("x")); }),
              errnum::OperationNotAllowed);
    // Opening a connection that is already open raises ObjectOpen and leaves it open.
    EXPECT_EQ(ErrorOf([&] { db->Open(ConnectionString()); }), errnum::ObjectOpen);
    db->Close();
    EXPECT_EQ(db->State(), adStateClosed);
    EXPECT_EQ(ErrorOf([&] { db->Execute("SELECT 1"); }), errnum::ConnectionUnusable);
    db->Open();  // the connection string is kept
    // A real query after the reopen proves the stored string produced a working session.
    EXPECT_EQ(Scalar(*db, "SELECT 7"), 7);
}

// CreateProductSchema returns true only when it built the schema and false when the schema is
// already there. KOR_Control's ItemName key ignores case: 'DefaultPriorityId' is found as
// 'DefaultPriorityID', and 'DEFAULTPRIORITYID' collides with it as a duplicate key.
TEST_P(ProviderTest, SchemaCreationIsIdempotentAndItemNamesIgnoreCase) {
    EXPECT_FALSE(ProductSchemaExists(*db));
    EXPECT_TRUE(CreateProductSchema(*db));
    EXPECT_TRUE(ProductSchemaExists(*db));
    EXPECT_FALSE(CreateProductSchema(*db));
    // A second connection also sees the schema and declines to build it again. The temporary
    // unique_ptr closes that connection at the end of the statement.
    EXPECT_FALSE(CreateProductSchema(*Connect()));

    Exec(*db, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('DefaultPriorityId', 2)");
    EXPECT_EQ(Scalar(*db,
                     "SELECT IntegerValue FROM KOR_Control WHERE ItemName = "
                     "'DefaultPriorityID'"),
              2);
    EXPECT_EQ(ErrorOf([&] {
                  Exec(*db, "INSERT INTO KOR_Control (ItemName) VALUES ('DEFAULTPRIORITYID')");
              }),
              errnum::IntegrityViolation);

    // JobLog starts empty in a fresh schema, so Bof and Eof are both true at once. The expected
    // column count of 19 pins the table's layout.
    Recordset log;
    log.Open("JobLog", *db, adOpenForwardOnly, adLockReadOnly, adCmdTableDirect);
    EXPECT_EQ(log.Fields().Count(), 19);
    EXPECT_TRUE(log.Bof() && log.Eof());
}

// Another program creating the schema on the same server (it holds the creators' turn for longer
// than a statement's own lock wait): the creation waits for its turn instead of failing with a
// lock time-out, then makes the schema.
TEST_P(ProviderTest, SchemaCreationWaitsForAnotherCreatorsTurn) {
    // The test is skipped on SQLite because there is no server-wide creators' turn to contend for.
    if (GetParam() == ProviderKind::SQLite)
        GTEST_SKIP() << "SQLite files take turns through their write lock";
    // The holder takes the turn as a creator does, waiting for test processes beside this one
    // that may be creating their own schemas on the same server.
    auto other = Connect();
    // SET LOCAL raises the lock wait only for other's transaction. The transaction-scoped advisory
    // lock is released only when that transaction commits or rolls back, so the turn stays held
    // until CommitTrans or RollbackTrans runs.
    auto takeTurn = [&] {
        other->BeginTrans();
        other->Execute("SET LOCAL lock_timeout = '60s'");
        other->Execute("SELECT pg_advisory_xact_lock(4711004)");
    };
    takeTurn();
    // The thread commits after 400 ms. CreateProductSchema on db must therefore wait at least that
    // long and then succeed.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        other->CommitTrans();
    });
    bool created = false;
    std::string failure;
    // Exceptions are caught rather than left to unwind so that release.join() always runs. A
    // std::thread destroyed while still joinable calls std::terminate.
    try {
        created = CreateProductSchema(*db);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    release.join();
    // Comparing against "" prints the exception text if the creation failed.
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(created);
    EXPECT_TRUE(ProductSchemaExists(*db));
    // The wait was the creation's alone: a statement of the session still ends a lock wait soon.
    takeTurn();
    // With the turn held again, a plain statement on db must fail instead of waiting out other's
    // 60 seconds. This shows the creation did not leave a longer lock wait on db's session. The
    // rollback then releases the lock.
    EXPECT_NE(ErrorOf([&] { Exec(*db, "SELECT pg_advisory_xact_lock(4711004)"); }), 0);
    other->RollbackTrans();
}

// BeginTrans returns the new nesting level. RollbackTrans and CommitTrans each close one level.
// Rows become visible to another connection only when level 1 commits. Trace: rows 1–3 are added,
// level 3 is rolled back, and db counts 2 while other counts 0 until the outer commit.
TEST_P(ProviderTest, NestedTransactionsCountLevelsAndUndoOnlyTheirOwnWork) {
    CreateProductSchema(*db);
    auto other = Connect();
    const std::string count = "SELECT count(*) FROM PriorityDefinitions";
    auto add = [&](int id) {
        Exec(*db, "INSERT INTO PriorityDefinitions (PriorityID, PriorityName) VALUES (" +
                      std::to_string(id) + ", 'p')");
    };
    EXPECT_EQ(db->BeginTrans(), 1);
    add(1);
    EXPECT_EQ(db->BeginTrans(), 2);
    add(2);
    EXPECT_EQ(db->BeginTrans(), 3);
    add(3);
    db->RollbackTrans();
    EXPECT_EQ(db->TransactionLevel(), 2);
    EXPECT_EQ(Scalar(*db, count), 2);
    EXPECT_EQ(Scalar(*other, count), 0);
    db->CommitTrans();
    EXPECT_EQ(db->TransactionLevel(), 1);
    EXPECT_EQ(Scalar(*other, count), 0);  // an inner commit keeps everything pending
    db->CommitTrans();
    EXPECT_EQ(db->TransactionLevel(), 0);
    EXPECT_EQ(Scalar(*other, count), 2);
    // At level 0 both CommitTrans and RollbackTrans raise NoTransaction.
    EXPECT_EQ(ErrorOf([&] { db->CommitTrans(); }), errnum::NoTransaction);
    EXPECT_EQ(ErrorOf([&] { db->RollbackTrans(); }), errnum::NoTransaction);

    db->BeginTrans();
    add(4);
    db->BeginTrans();
    add(5);
    db->RollbackTrans();
    // Two rollbacks undo both levels, so rows 4 and 5 are gone and the count stays at 2.
    db->RollbackTrans();
    EXPECT_EQ(Scalar(*db, count), 2);

    // Closing with a transaction open keeps nothing of it.
    db->BeginTrans();
    add(6);
    // Closing while inside a transaction discards row 6, so the other connection still counts 2.
    db->Close();
    EXPECT_EQ(Scalar(*other, count), 2);
}

TEST_P(ProviderTest, CommitAfterAFailedStatementNeverReportsLostWorkAsSuccess) {
    CreateProductSchema(*db);
    auto other = Connect();
    db->BeginTrans();
    Exec(*db, "INSERT INTO PriorityDefinitions (PriorityID, PriorityName) VALUES (1, 'kept?')");
    EXPECT_EQ(ErrorOf([&] {
                  Exec(*db,
                       "INSERT INTO PriorityDefinitions (PriorityID, PriorityName) VALUES "
                       "(1, 'duplicate')");
              }),
              errnum::IntegrityViolation);
    // The error number is captured instead of letting it throw, so the level and the row count are
    // checked even if the commit raised.
    const std::int32_t committed = ErrorOf([&] { db->CommitTrans(); });
    EXPECT_EQ(db->TransactionLevel(), 0);
    const std::int32_t rows = Scalar(*other, "SELECT count(*) FROM PriorityDefinitions");
    // Both engines undo only the failed statement: the commit keeps the earlier insert and says
    // it did.
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(rows, 1);
}

// n starts at -99 so that a count Execute never wrote would show up. A leading-space, lowercase
// insert is still counted, and two statements in one text add up (1 + 1 = 2).
TEST_P(ProviderTest, ExecuteReportsRecordsAffected) {
    CreateProductSchema(*db);
    AddPriorities(*db, {"a", "b", "c", "d", "e"});
    struct Case {
        const char* sql;
        std::int32_t affected;
    } cases[] = {
        {"UPDATE PriorityDefinitions SET Flags = 1 WHERE PriorityID <= 3", 3},
        {"UPDATE PriorityDefinitions SET Flags = 1 WHERE PriorityID = 99", 0},
        {"DELETE FROM PriorityDefinitions WHERE PriorityID IN (4, 5)", 2},
        {"  insert into PriorityDefinitions (PriorityID, PriorityName) values (6, 'f')", 1},
        {"INSERT INTO PriorityDefinitions (PriorityID, PriorityName) VALUES (7, 'g'); "
         "INSERT INTO PriorityDefinitions (PriorityID, PriorityName) VALUES (8, 'h');",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::int32_t n = -99;
        // With adExecuteNoRecords, Execute returns no recordset at all.
        EXPECT_EQ(db->Execute(c.sql, &n, adCmdText | adExecuteNoRecords), nullptr);
        EXPECT_EQ(n, c.affected);
    }
    std::int32_t n = 0;
    // A row-returning statement reports -1 affected. The six rows come from 5 inserted, minus 2
    // deleted, plus row 6, plus rows 7 and 8.
    auto rs = db->Execute("SELECT PriorityID FROM PriorityDefinitions ORDER BY PriorityID", &n);
    EXPECT_EQ(n, -1);
    ASSERT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->RecordCount(), 6);
    // Without adExecuteNoRecords, an UPDATE yields a closed recordset rather than null, and n
    // counts all six rows.
    auto none = db->Execute("UPDATE PriorityDefinitions SET Flags = 0", &n);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->State(), adStateClosed);
    EXPECT_EQ(n, 6);
    // A failed statement leaves exactly one entry in Errors, and that entry carries a description.
    EXPECT_EQ(ErrorOf([&] { Exec(*db, "UPDATE NoSuchTable SET x = 1"); }) != 0, true);
    EXPECT_EQ(db->Errors().Count(), 1);
    EXPECT_NE(db->Errors().Item(0).Description, "");
}

// This uses a static, read-only cursor over rows 1–5 in ID order. The fourth name is stored as
// O'Brien because of the doubled quote.
TEST_P(ProviderTest, RecordsetWalksFindsAndKeepsBookmarks) {
    CreateProductSchema(*db);
    AddPriorities(*db, {"Low", "Normal", "High", "O''Brien", "normal copy"});
    Recordset rs;
    rs.Open("SELECT PriorityID, PriorityName FROM PriorityDefinitions ORDER BY PriorityID", *db,
            adOpenStatic, adLockReadOnly, adCmdText);
    auto id = [&] { return rs["PriorityID"].Value().toLong(); };
    ASSERT_FALSE(rs.Bof() || rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 5);
    EXPECT_EQ(id(), 1);
    // Stepping back from the first row sets Bof without raising. A further step back, or reading a
    // field while at Bof, raises NoCurrentRecord.
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(ErrorOf([&] { rs.MovePrevious(); }), errnum::NoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { id(); }), errnum::NoCurrentRecord);
    rs.MoveLast();
    EXPECT_EQ(id(), 5);
    // Stepping past the last row sets Eof. One more MoveNext raises, just as MovePrevious does at
    // Bof.
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(ErrorOf([&] { rs.MoveNext(); }), errnum::NoCurrentRecord);
    rs.MoveFirst();
    // Move(2) counts from the current row, so from row 1 it lands on ID 3. The bookmark taken
    // there brings the cursor back to row 3 after MoveFirst.
    rs.Move(2);
    EXPECT_EQ(id(), 3);
    const Variant mark = rs.Bookmark();
    rs.MoveFirst();
    rs.SetBookmark(mark);
    EXPECT_EQ(id(), 3);
    // A number that was never handed out as a bookmark is rejected with BadBookmark.
    EXPECT_EQ(ErrorOf([&] { rs.SetBookmark(Variant(999.0)); }), errnum::BadBookmark);

    // skip is the number of rows passed over before testing starts. fromFirst chooses whether the
    // search starts at the first or the last row. Comparisons ignore case, brackets may enclose a
    // column name, and LIKE accepts both * and % as wildcards.
    struct FindCase {
        const char* criteria;
        std::int32_t skip, direction;
        bool fromFirst;
        std::int32_t expected;  // 0 = not found
    } finds[] = {
        {"PriorityName = 'NORMAL'", 0, adSearchForward, true, 2},
        {"PriorityName = 'O''Brien'", 0, adSearchForward, true, 4},
        {"[PriorityName] LIKE 'normal*'", 0, adSearchForward, true, 2},
        {"PriorityName LIKE '%copy'", 0, adSearchForward, true, 5},
        {"PriorityName LIKE 'normal%'", 2, adSearchForward, true, 5},
        {"PriorityID >= 3", 0, adSearchForward, true, 3},
        {"PriorityID < 3", 0, adSearchBackward, false, 2},
        {"PriorityID <> 5", 0, adSearchBackward, false, 4},
        {"PriorityName = 'none'", 0, adSearchForward, true, 0},
        {"PriorityID > 5", 0, adSearchBackward, false, 0},
    };
    // In the skip case, starting at row 1 and skipping 2 begins the test at row 3, so 'normal%'
    // reaches "normal copy" (5) instead of "Normal" (2). Searching backward from row 5 for <> 5
    // tests row 5 first, fails, and stops at 4.
    for (const auto& f : finds) {
        SCOPED_TRACE(f.criteria);
        if (f.fromFirst) {
            rs.MoveFirst();
        } else {
            rs.MoveLast();
        }
        rs.Find(f.criteria, f.skip, f.direction);
        if (f.expected == 0) {
            // A failed forward search leaves the cursor at Eof, and a failed backward search
            // leaves it at Bof.
            EXPECT_TRUE(f.direction > 0 ? rs.Eof() : rs.Bof());
        } else {
            ASSERT_FALSE(rs.Eof() || rs.Bof());
            EXPECT_EQ(id(), f.expected);
        }
    }
    rs.MoveFirst();
    // The start bookmark points at row 3, so a forward search for ID 1 passes nothing that matches
    // and ends at Eof.
    rs.Find("PriorityID = 1", 0, adSearchForward, mark);  // from the bookmark on: not found
    EXPECT_TRUE(rs.Eof());
    // A Find issued from Eof has no current row to start from, so it raises NoCurrentRecord.
    EXPECT_EQ(ErrorOf([&] { rs.Find("PriorityID = 1"); }), errnum::NoCurrentRecord);
    rs.MoveFirst();
    // The bad criteria are an unknown column, an unterminated quote, a missing operator and a
    // non-numeric value for a numeric column. Each one raises InvalidArgument.
    for (const char* bad : {"Bogus = 1", "PriorityName = 'open", "PriorityID", "PriorityID = abc"})
        EXPECT_EQ(ErrorOf([&] { rs.Find(bad); }), errnum::InvalidArgument) << bad;

    // This cursor supports neither Seek nor Index, so Seek raises FeatureNotAvailable. It does
    // accept the OR-ed mask of Find, Bookmark and MovePrevious.
    EXPECT_FALSE(rs.Supports(adSeek));
    EXPECT_FALSE(rs.Supports(adIndex));
    EXPECT_TRUE(rs.Supports(adFind | adBookmark | adMovePrevious));
    EXPECT_FALSE(rs.Supports(adUpdate));
    EXPECT_EQ(ErrorOf([&] { rs.Seek(Variant(1)); }), errnum::FeatureNotAvailable);
    EXPECT_EQ(ErrorOf([&] { rs.Properties().Item("Preserve On Commit"); }), errnum::ItemNotFound);
    EXPECT_EQ(rs.Properties().Find("Preserve On Commit"), nullptr);
    rs.Close();
    // After Close, navigation raises ObjectClosed rather than NoCurrentRecord.
    EXPECT_EQ(ErrorOf([&] { rs.MoveFirst(); }), errnum::ObjectClosed);

    // On an empty result, MoveFirst does not raise. Bof and Eof both stay set and RecordCount is
    // 0.
    Recordset empty;
    empty.Open("SELECT * FROM PriorityDefinitions WHERE PriorityID < 0", *db);
    EXPECT_TRUE(empty.Bof() && empty.Eof());
    EXPECT_EQ(empty.RecordCount(), 0);
    empty.MoveFirst();
    EXPECT_TRUE(empty.Bof() && empty.Eof());
}

// item is both the row's ItemName key and the trace label. column is the KOR_Control column that
// is written. type is the VarType expected when the value is read back from another connection.
struct TypeCase {
    const char* item;
    const char* column;
    Variant value;
    VarType type;
};

// The smallest long is written as -2147483647 - 1 because 2147483648 does not fit an int. In
// Automation dates, 1899-12-30 is day zero, so "time span" holds only 30 seconds, and the 1850
// date lies before day zero. true is written into an integer column.
TEST_P(ProviderTest, ValuesRoundTripWithTheirTypes) {
    CreateProductSchema(*db);
    const TypeCase cases[] = {
        {"long", "IntegerValue", Variant(std::int32_t{123456789}), VarType::Long},
        {"smallest long", "IntegerValue", Variant(std::int32_t{-2147483647 - 1}), VarType::Long},
        {"boolean", "IntegerValue", Variant(true), VarType::Long},
        {"double", "FloatValue", Variant(3.25e-7), VarType::Double},
        {"third", "FloatValue", Variant(1.0 / 3.0), VarType::Double},
        {"currency", "CurrencyValue", Variant(Currency::FromScaled(-123456789)), VarType::Currency},
        {"big currency", "CurrencyValue", Variant(Currency::FromScaled(9223372036850000)),
         VarType::Currency},
        {"date time", "DateValue", Variant(FromCivil({2006, 3, 1, 14, 5, 9})), VarType::Date},
        {"date only", "DateValue", Variant(FromCivil({2006, 3, 1, 0, 0, 0})), VarType::Date},
        {"time span", "DateValue", Variant(FromCivil({1899, 12, 30, 0, 0, 30})), VarType::Date},
        {"old date", "DateValue", Variant(FromCivil({1850, 7, 4, 12, 0, 0})), VarType::Date},
        {"text", "StringValue", Variant("Grüße, 東京 'quoted' \"x\""), VarType::String},
        {"empty text", "StringValue", Variant(""), VarType::String},
        {"null", "StringValue", Variant::Null(), VarType::Null},
        {"null date", "DateValue", Variant::Null(), VarType::Null},
    };
    Recordset writer;
    // AddNew with names and values writes the row at once, which is why EditMode is back to
    // adEditNone after each call.
    writer.Open("KOR_Control", *db, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string names[] = {"ItemName", c.column};
        const Variant values[] = {Variant(c.item), c.value};
        writer.AddNew(names, values);
        EXPECT_EQ(writer.EditMode(), adEditNone);
    }
    // A separate connection reads the rows back, so the values come from the database and not from
    // the writer's buffers.
    auto reader = Connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Item names go into the SQL unescaped, and none of them contains a quote.
        auto rs = reader->Execute("SELECT * FROM KOR_Control WHERE ItemName = '" +
                                  std::string(c.item) + "'");
        ASSERT_FALSE(rs->Eof());
        const Variant got = rs->Fields().Item(c.column).Value();
        EXPECT_EQ(got.type(), c.type);
        // For the null cases only the type is compared; Equal is not called.
        if (c.type == VarType::Null) continue;
        EXPECT_TRUE(Equal(got, c.value)) << got.toString() << " vs " << c.value.toString();
        // The four dates are all different, so a count of exactly 1 shows that the stored value
        // matches the text the provider's helper produces for that time.
        if (c.type == VarType::Date) {
            // A literal made from the same time finds the stored value.
            const std::string literal =
                IsSQLite() ? StoredDateText(c.value.rawDate()) : TimestampText(c.value.rawDate());
            EXPECT_EQ(Scalar(*reader, "SELECT count(*) FROM KOR_Control WHERE DateValue = '" +
                                          literal + "'"),
                      1);
        }
    }
    // SMALLINT columns give Integer; booleans are stored as -1.
    Recordset p;
    p.Open("PriorityDefinitions", *db, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
    const std::string names[] = {"PriorityID", "PriorityName", "MaxNetLoad", "UseQOS"};
    const Variant values[] = {Variant(std::int32_t{1}), Variant("p"), Variant(std::int16_t{75}),
                              Variant(true)};
    p.AddNew(names, values);
    // The row written through p's AddNew is already visible to reader's separate connection.
    auto rs = reader->Execute("SELECT MaxNetLoad, UseQOS FROM PriorityDefinitions");
    EXPECT_EQ(rs->Fields().Item(0).Value().type(), VarType::Integer);
    EXPECT_EQ(rs->Fields().Item(0).Value().rawInteger(), 75);
    EXPECT_EQ(rs->Fields().Item(1).Value().rawInteger(), -1);
}

// Setting a field starts an edit and keeps the value read as OriginalValue. CancelUpdate restores
// that value and ends the edit.
TEST_P(ProviderTest, EditModesAddNewCancelUpdateAndDelete) {
    CreateProductSchema(*db);
    AddPriorities(*db, {"One", "Two"});
    const std::string count = "SELECT count(*) FROM PriorityDefinitions";
    Recordset rs;
    rs.Open("SELECT * FROM PriorityDefinitions ORDER BY PriorityID", *db, adOpenKeyset,
            adLockOptimistic);
    EXPECT_EQ(rs.EditMode(), adEditNone);
    rs["PriorityName"].SetValue(Variant("Uno"));
    EXPECT_EQ(rs.EditMode(), adEditInProgress);
    EXPECT_EQ(rs["PriorityName"].OriginalValue().toString(), "One");
    rs.CancelUpdate();
    EXPECT_EQ(rs["PriorityName"].Value().toString(), "One");
    EXPECT_EQ(rs.EditMode(), adEditNone);

    rs["PriorityName"].SetValue(Variant("Uno"));
    rs.MoveNext();  // moving writes the pending edit
    EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM PriorityDefinitions WHERE PriorityName = 'Uno'"),
              1);
    // After the implicit write, the cursor stands on the second row.
    EXPECT_EQ(rs["PriorityID"].Value().toLong(), 2);

    rs.AddNew();
    EXPECT_EQ(rs.EditMode(), adEditAdd);
    rs["PriorityID"].SetValue(Variant(std::int32_t{3}));
    rs["PriorityName"].SetValue(Variant("Three"));
    // Cancelling an AddNew discards the new row. The cursor returns to row 2, where it stood
    // before, and no row reaches the table.
    rs.CancelUpdate();
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs["PriorityID"].Value().toLong(), 2);
    EXPECT_EQ(Scalar(*db, count), 2);

    rs.AddNew();
    rs["PriorityID"].SetValue(Variant("3"));  // converted to the column's type
    rs["PriorityName"].SetValue(Variant("Three"));
    rs.Update();
    EXPECT_EQ(Scalar(*db, count), 3);
    EXPECT_EQ(rs["TokenRate"].Value().toLong(), -1);  // the database's default comes back
    // The text "3" was converted, and it reads back as a Long.
    EXPECT_EQ(rs["PriorityID"].Value().type(), VarType::Long);

    // A value that cannot be converted raises MultipleStepErrors and leaves no edit pending.
    EXPECT_EQ(ErrorOf([&] { rs["TaskPriority"].SetValue(Variant("not a number")); }),
              errnum::MultipleStepErrors);
    EXPECT_EQ(rs.EditMode(), adEditNone);

    rs.AddNew();  // a duplicate key fails and stays pending
    rs["PriorityID"].SetValue(Variant(std::int32_t{1}));
    rs["PriorityName"].SetValue(Variant("dup"));
    EXPECT_EQ(ErrorOf([&] { rs.Update(); }), errnum::IntegrityViolation);
    EXPECT_EQ(rs.EditMode(), adEditAdd);
    rs.CancelUpdate();

    rs.MoveFirst();
    // The deleted row stays current but unreadable: both a field read and Move(0) raise
    // DeletedRow. MoveNext moves on to ID 2. RecordCount drops from 3 to 2, and MoveFirst skips
    // the deleted row.
    rs.Delete();
    EXPECT_EQ(Scalar(*db, count), 2);
    EXPECT_EQ(ErrorOf([&] { rs["PriorityName"].Value(); }), errnum::DeletedRow);
    EXPECT_EQ(ErrorOf([&] { rs.Move(0); }), errnum::DeletedRow);
    rs.MoveNext();
    EXPECT_EQ(rs["PriorityID"].Value().toLong(), 2);
    EXPECT_EQ(rs.RecordCount(), 2);
    rs.MoveFirst();
    EXPECT_EQ(rs["PriorityID"].Value().toLong(), 2);

    Recordset ro;
    // A forward-only, read-only recordset refuses field writes, AddNew and Delete with
    // FeatureNotAvailable.
    ro.Open("PriorityDefinitions", *db, adOpenForwardOnly, adLockReadOnly, adCmdTableDirect);
    EXPECT_EQ(ErrorOf([&] { ro["PriorityName"].SetValue(Variant("x")); }),
              errnum::FeatureNotAvailable);
    EXPECT_EQ(ErrorOf([&] { ro.AddNew(); }), errnum::FeatureNotAvailable);
    EXPECT_EQ(ErrorOf([&] { ro.Delete(); }), errnum::FeatureNotAvailable);
}

// rs read A as 1, and the other connection then changed it to 10. The update conflicts and raises
// RowChangedOrDeleted, leaving one error and the edit still pending. UnderlyingValue shows the
// database's 10, OriginalValue shows the 1 that was read, and Resync after CancelUpdate lets the
// retry succeed.
TEST_P(ProviderTest, OptimisticUpdateFailsWhenAnotherConnectionChangedTheRow) {
    CreateProductSchema(*db);
    Exec(*db, "INSERT INTO KOR_Control (ItemName, IntegerValue, StringValue) VALUES ('A', 1, 'a')");
    Exec(*db, "INSERT INTO KOR_Control (ItemName, IntegerValue, StringValue) VALUES ('B', 2, 'b')");
    auto other = Connect();
    Recordset rs;
    rs.Open("SELECT * FROM KOR_Control ORDER BY ItemName", *db, adOpenKeyset, adLockOptimistic);

    Exec(*other, "UPDATE KOR_Control SET IntegerValue = 10 WHERE ItemName = 'A'");
    rs["IntegerValue"].SetValue(Variant(std::int32_t{5}));
    EXPECT_EQ(ErrorOf([&] { rs.Update(); }), errnum::RowChangedOrDeleted);
    ASSERT_EQ(db->Errors().Count(), 1);
    EXPECT_EQ(db->Errors().Item(0).Number, errnum::RowChangedOrDeleted);
    EXPECT_EQ(rs.EditMode(), adEditInProgress);
    EXPECT_EQ(rs["IntegerValue"].UnderlyingValue().toLong(), 10);
    EXPECT_EQ(rs["IntegerValue"].OriginalValue().toLong(), 1);
    rs.CancelUpdate();
    rs.Resync(adAffectCurrent);
    EXPECT_EQ(rs["IntegerValue"].Value().toLong(), 10);
    rs["IntegerValue"].SetValue(Variant(std::int32_t{5}));
    rs.Update();
    EXPECT_EQ(Scalar(*other, "SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'A'"), 5);

    // A change to another column of the row does not conflict, and is not overwritten.
    Exec(*other, "UPDATE KOR_Control SET StringValue = 'theirs' WHERE ItemName = 'A'");
    // rs still holds its old StringValue. As this case shows, an update leaves an unchanged column
    // alone: it neither compares nor writes it.
    rs["IntegerValue"].SetValue(Variant(std::int32_t{6}));
    rs.Update();
    auto check = other->Execute(
        "SELECT IntegerValue, StringValue FROM KOR_Control WHERE "
        "ItemName = 'A'");
    EXPECT_EQ(check->Fields().Item(0).Value().toLong(), 6);
    EXPECT_EQ(check->Fields().Item(1).Value().toString(), "theirs");

    // A row deleted by someone else can be neither updated nor deleted.
    Exec(*other, "DELETE FROM KOR_Control WHERE ItemName = 'B'");
    // Row B was deleted by the other connection. Update and Delete raise RowChangedOrDeleted, and
    // Resync raises DeletedRow because the row no longer exists to re-read.
    rs.MoveNext();
    rs["IntegerValue"].SetValue(Variant(std::int32_t{3}));
    EXPECT_EQ(ErrorOf([&] { rs.Update(); }), errnum::RowChangedOrDeleted);
    rs.CancelUpdate();
    EXPECT_EQ(ErrorOf([&] { rs.Delete(); }), errnum::RowChangedOrDeleted);
    EXPECT_EQ(ErrorOf([&] { rs.Resync(adAffectCurrent); }), errnum::DeletedRow);
}

TEST_P(ProviderTest, AStatementThatFailsInsideATransactionUndoesOnlyItself) {
    CreateProductSchema(*db);
    Exec(*db, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('A', 1)");
    auto other = Connect();
    db->BeginTrans();
    Exec(*db, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('B', 1)");
    // A broken key, then a row another connection holds: each fails on its own.
    EXPECT_NE(ErrorOf([&] {
                  // 'A' already exists, so this insert fails on the key while the transaction
                  // stays open.
                  Exec(*db, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('A', 9)");
              }),
              0);
    // On PostgreSQL, other's open transaction holds row A. db's update fails instead of waiting,
    // and the rollback then frees the row for the retry below.
    if (GetParam() == ProviderKind::PostgreSQL) {  // SQLite's writer already holds the file
        other->BeginTrans();
        Exec(*other, "UPDATE KOR_Control SET IntegerValue = 2 WHERE ItemName = 'A'");
        EXPECT_NE(ErrorOf([&] {
                      Exec(*db, "UPDATE KOR_Control SET IntegerValue = 3 WHERE ItemName = 'A'");
                  }),
                  0);
        other->RollbackTrans();
    }
    // The transaction goes on: the statement is run again, and the work before it is kept.
    Exec(*db, "UPDATE KOR_Control SET IntegerValue = 3 WHERE ItemName = 'A'");
    Exec(*db, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('C', 1)");
    db->CommitTrans();
    // The rows are joined in ItemName order as name=value pairs, each followed by a space.
    auto rs = db->Execute(
        "SELECT ItemName, IntegerValue FROM KOR_Control ORDER BY ItemName");
    std::string rows;
    while (!rs->Eof()) {
        rows += rs->Fields().Item(0).Value().toString() + "=" +
                rs->Fields().Item(1).Value().toString() + " ";
        rs->MoveNext();
    }
    EXPECT_EQ(rows, "A=3 B=1 C=1 ");
}

// A row lock held by another transaction must fail the statement with one error that
// ClassifyErrors marks LockedRetry. The streamed description, native code and SQLState appear only
// if that classification check fails.
TEST_P(ProviderTest, LockHeldByAnotherConnectionIsReportedAtOnceAsRetryable) {
    CreateProductSchema(*db);
    Exec(*db, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('A', 1)");
    auto other = Connect();
    other->BeginTrans();
    Exec(*other, "UPDATE KOR_Control SET IntegerValue = 2 WHERE ItemName = 'A'");
    EXPECT_NE(
        ErrorOf([&] { Exec(*db, "UPDATE KOR_Control SET IntegerValue = 3 WHERE ItemName = 'A'"); }),
        0);
    ASSERT_EQ(db->Errors().Count(), 1);
    EXPECT_EQ(ClassifyErrors(db->Errors()), ErrorMeaning::LockedRetry)
        << db->Errors().Item(0).Description << " native=" << db->Errors().Item(0).NativeError
        << " state=" << db->Errors().Item(0).SQLState;
    other->RollbackTrans();
    std::int32_t n = 0;
    // Once other rolls back, the same update succeeds and reports the one row it changed.
    db->Execute("UPDATE KOR_Control SET IntegerValue = 3 WHERE ItemName = 'A'", &n,
                adExecuteNoRecords);
    EXPECT_EQ(n, 1);
}

// The 18 values are in InsertLog's parameter order. eventNum comes first and text is at index 16.
// The test reads back index 5 as EventTime, 7 as Flags, 8 as BytesCopied, 9 as Duration and 14 as
// ErrNum.
std::vector<Variant> LogValues(std::int32_t eventNum, const std::string& text) {
    return {Variant(eventNum),
            Variant(std::int32_t{11}),
            Variant(std::int32_t{12}),
            Variant(std::int32_t{13}),
            Variant(std::int32_t{14}),
            Variant(FromCivil({2024, 5, 6, 7, 8, 9})),
            Variant(std::int32_t{90}),
            Variant(std::int32_t{0}),
            Variant(1234.5),
            Variant(FromCivil({1899, 12, 30, 0, 0, 5})),
            Variant("agent"),
            Variant("ftp://host/dir"),
            Variant(""),
            Variant("KORAdoUtility.AdoExecute"),
            Variant(std::int32_t{-2147217864}),
            Variant("bob on host"),
            Variant(text),
            Variant("")};
}

// Procedures are found by name regardless of case, since "insertlog" works. Afterwards JobLog
// holds EventNum 1, 2 and 3, and the first row is checked against the third call's values, which
// equal the first's apart from the number and the text.
TEST_P(ProviderTest, StoredProcedureInsertLogRunsByName) {
    CreateProductSchema(*db);
    db->CallProcedure("InsertLog", LogValues(1, "first 'event'"));
    db->CallProcedure("insertlog", LogValues(2, "second"));

    Command cmd;
    cmd.SetActiveConnection(*db);
    cmd.SetCommandText("InsertLog");
    cmd.SetCommandType(adCmdStoredProc);
    // types[i] is paired with LogValues' value at the same position, so the two lists must stay
    // the same length and in the same order.
    const std::int32_t types[] = {adInteger,  adInteger,  adInteger,  adInteger,  adInteger,
                                  adDate,     adInteger,  adInteger,  adDouble,   adDate,
                                  adVarWChar, adVarWChar, adVarWChar, adVarWChar, adInteger,
                                  adVarWChar, adVarWChar, adVarWChar};
    const auto values = LogValues(3, "third");
    for (std::size_t i = 0; i < values.size(); ++i)
        cmd.Parameters().Append(cmd.CreateParameter("", types[i], adParamInput, 0, values[i]));
    // An empty value list makes Execute use the parameters appended above.
    cmd.Execute(nullptr, {}, adExecuteNoRecords);

    Recordset rs;
    rs.Open("SELECT * FROM JobLog ORDER BY EventNum", *db);
    ASSERT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs["EventDesc"].Value().toString(), "first 'event'");
    EXPECT_EQ(rs["EventTime"].Value().type(), VarType::Date);
    EXPECT_TRUE(Equal(rs["EventTime"].Value(), values[5]));
    EXPECT_TRUE(Equal(rs["Duration"].Value(), values[9]));
    EXPECT_EQ(rs["ErrNum"].Value().toLong(), -2147217864);
    EXPECT_EQ(rs["Flags"].Value().toLong(), 0);
    EXPECT_DOUBLE_EQ(rs["BytesCopied"].Value().toDouble(), 1234.5);
    rs.MoveLast();
    EXPECT_EQ(rs["EventDesc"].Value().toString(), "third");

    // A list one value short, an unknown name and a name with a trailing statement all fail. The
    // count staying at 3 shows the DROP never ran.
    auto shortList = LogValues(4, "x");
    shortList.pop_back();
    EXPECT_NE(ErrorOf([&] { db->CallProcedure("InsertLog", shortList); }), 0);
    EXPECT_NE(ErrorOf([&] { db->CallProcedure("NoSuchProcedure", {}); }), 0);
    EXPECT_NE(ErrorOf([&] { db->CallProcedure("InsertLog; DROP TABLE JobLog", {}); }), 0);
    EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM JobLog"), 3);
}

// The ? placeholders are bound in order. The text "7" is converted to the adInteger parameter's
// type, and a 16-bit value is accepted for it.
TEST_P(ProviderTest, CommandParametersTravelApartFromTheText) {
    CreateProductSchema(*db);
    Command insert;
    insert.SetActiveConnection(*db);
    insert.SetCommandText("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES (?, ?)");
    insert.Parameters().Append(insert.CreateParameter("name", adVarWChar, adParamInput, 255));
    insert.Parameters().Append(insert.CreateParameter("value", adInteger));
    std::int32_t n = 0;
    const Variant row1[] = {Variant("a'b"), Variant("7")};
    insert.Execute(&n, row1);
    EXPECT_EQ(n, 1);
    const Variant row2[] = {Variant("x' OR '1'='1"), Variant(std::int16_t{3})};
    insert.Execute(&n, row2);

    Command query;
    query.SetActiveConnection(*db);
    // The quoted '?' is a literal, not a placeholder, so Mark comes back as "?" and only two
    // values are bound. Only row "a'b" with 7 >= 5 matches. The injection text is compared as a
    // plain name and finds nothing.
    query.SetCommandText(
        "SELECT ItemName, '?' AS Mark FROM KOR_Control WHERE ItemName = ? AND IntegerValue >= ?");
    const Variant find[] = {Variant("a'b"), Variant(std::int32_t{5})};
    auto rs = query.Execute(nullptr, find);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields().Item("Mark").Value().toString(), "?");
    const Variant inject[] = {Variant("zz' OR '1'='1"), Variant(std::int32_t{0})};
    EXPECT_EQ(query.Execute(nullptr, inject)->RecordCount(), 0);
    // 4e10 is beyond the 32-bit range of adInteger, so binding it raises err::Overflow, an error
    // number from a different table than errnum.
    const Variant overflow[] = {Variant("big"), Variant(4e10)};
    EXPECT_EQ(ErrorOf([&] { insert.Execute(&n, overflow); }), err::Overflow);
}

// Each instance is named after ProviderName, which must therefore yield letters, digits and
// underscores only, as gtest requires for parameter names.
INSTANTIATE_TEST_SUITE_P(Providers, ProviderTest,
                         ::testing::Values(ProviderKind::SQLite, ProviderKind::PostgreSQL),
                         [](const ::testing::TestParamInfo<ProviderKind>& p) {
                             return std::string(ProviderName(p.param));
                         });

// ---- opening failures (no server needed) ----

TEST(ConnectionOpenTest, ServerThatNeverAnswersTimesOutWithHYT00) {
    // Binding to port 0 on loopback lets the kernel choose a free port, which getsockname then
    // reads back. The socket is never accepted from and never sends anything.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);  // accepted by the kernel, never answered
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string port = std::to_string(ntohs(addr.sin_port));

    Connection c;
    // A one-second limit keeps the test short. The password in the string is there to show that it
    // appears neither in the error description nor in MaskedConnectionString.
    c.SetConnectionTimeout(1);
    const std::string cs = "Provider=PostgreSQL;Server=127.0.0.1;Port=" + port +
                           ";Database=x;User Id=y;Password=topsecret";
    try {
        c.Open(cs);
        ADD_FAILURE() << "connected to a server that never answers";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), errnum::Timeout);
        EXPECT_EQ(e.description().find("topsecret"), std::string::npos);
    }
    // The time-out is recorded as a single error with SQLState HYT00, and the connection stays
    // closed.
    ASSERT_EQ(c.Errors().Count(), 1);
    EXPECT_EQ(c.Errors().Item(0).SQLState, "HYT00");
    EXPECT_EQ(c.State(), adStateClosed);
    EXPECT_EQ(c.MaskedConnectionString().find("topsecret"), std::string::npos);
    ::close(fd);
}

// An unknown provider raises ProviderNotFound. A file in a missing folder fails inside SQLite and
// raises ProviderError with a non-zero native code. "Data Source" with no value is also a
// ProviderError, while "Data Source" with no '=' cannot be parsed and raises BadConnectionString.
TEST(ConnectionOpenTest, BadProviderOrMissingFileIsReported) {
    Connection c;
    EXPECT_EQ(ErrorOf([&] { c.Open("Provider=Jet;Data Source=x.mdb"); }), errnum::ProviderNotFound);
    // The test never creates this folder, so opening a database file inside it fails.
    const auto missing = std::filesystem::temp_directory_path() / "kw_ado_no_such_dir" / "x.db";
    EXPECT_EQ(ErrorOf([&] { c.Open("Provider=SQLite;Data Source=" + missing.string()); }),
              errnum::ProviderError);
    ASSERT_EQ(c.Errors().Count(), 1);
    EXPECT_NE(c.Errors().Item(0).NativeError, 0);
    EXPECT_EQ(c.State(), adStateClosed);
    EXPECT_EQ(ErrorOf([&] { c.Open("Provider=SQLite"); }), errnum::ProviderError);
    EXPECT_EQ(ErrorOf([&] { c.Open("Provider=SQLite;Data Source"); }), errnum::BadConnectionString);
}

}  // namespace
}  // namespace kw::ado::testing
