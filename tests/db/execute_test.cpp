// Statement execution on SQLite and PostgreSQL: statistics, typed parameters, retries of locks held
// by another connection (outlived, and past the window), errors raised with the database's text
// and the statement, recordsets, the statement cache, finds and rows added through recordsets.
#include <chrono>
#include <thread>

#include "base/routines.h"
#include "db/product_schema_fixture.h"
#include "platform/ado/command.h"
#include "platform/automation/date_time.h"

namespace kor::testing {
namespace {

using kw::Variant;
using namespace kw::ado;

// AddItems(n) inserts rows I1..In whose IntegerValue equals their number; AddItems(3) gives I1=1,
// I2=2, I3=3. The inserts go through Run, so the counters read from db_ start at zero.
class ExecuteTest : public ProductSchemaTest {
  protected:
    void AddItems(int n) {
        for (int i = 1; i <= n; ++i)
            Run(*c_, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('I" +
                         std::to_string(i) + "', " + std::to_string(i) + ")");
    }
};

TEST_P(ExecuteTest, StatementsCountByKindAndRowsAffected) {
    AddItems(5);
    struct Case {
        const char* sql;
        std::int32_t affected;
        std::int32_t adds, updates, deletes;  // after the statement
    };
    // The counts are cumulative over the cases. An insert raises both adds and updates by one. An
    // update that touches no row still raises updates by one (1 to 2), and one that touches five
    // rows raises it by five (2 to 7). Deletes grow by the rows removed (1, then 3).
    const Case cases[] = {
        {"INSERT INTO KOR_Control (ItemName) VALUES ('X')", 1, 1, 1, 0},
        {"UPDATE KOR_Control SET IntegerValue = 0 WHERE ItemName = 'none'", 0, 1, 2, 0},
        {"  update KOR_Control SET StringValue = 'a' WHERE ItemName LIKE 'I%'", 5, 1, 7, 0},
        {"DELETE FROM KOR_Control WHERE ItemName = 'X'", 1, 1, 7, 1},
        {"DELETE FROM KOR_Control WHERE ItemName IN ('I1', 'I2')", 2, 1, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // affected starts at -7, so even the 0-row case proves AdoExecute wrote it.
        std::int32_t affected = -7;
        // adExecuteNoRecords makes AdoExecute return no recordset.
        EXPECT_EQ(db_.AdoExecute(c.sql, adExecuteNoRecords, false, &affected), nullptr);
        EXPECT_EQ(affected, c.affected);
        EXPECT_EQ(db_.AdoAddCount(), c.adds);
        EXPECT_EQ(db_.AdoUpdateCount(), c.updates);
        EXPECT_EQ(db_.AdoDeleteCount(), c.deletes);
    }
    // The combined count ends at 7, equal to the final update count. No recordset was opened and
    // no lock was met.
    EXPECT_EQ(db_.AdoDBUpdAddCount(), 7);
    EXPECT_EQ(db_.AdoOpenCount(), 0);
    EXPECT_EQ(db_.AdoLockRetries(), 0);
}

TEST_P(ExecuteTest, QueriesReturnRowsAndAreCountedUntilClosed) {
    AddItems(3);
    // Leading blanks and lower case: still a query with a client cursor.
    auto rs = db_.AdoExecute("   select ItemName from KOR_Control order by ItemName");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Fields().Item(0).Value().toString(), "I1");
    // The query counts as a client query. The open count stays at 1 while rs is not closed.
    EXPECT_EQ(db_.AdoClientQueryCount(), 1);
    EXPECT_EQ(db_.AdoOpenCount(), 1);

    // adCmdTableDirect opens the table by name, with a page size of 50.
    auto opened = db_.AdoOpenRecordset("KOR_Control", adOpenForwardOnly, 0, adLockReadOnly, 50,
                                       adCmdTableDirect);
    EXPECT_EQ(db_.AdoServerQueryCount(), 1);  // a table opened directly takes a server cursor
    EXPECT_EQ(db_.AdoOpenCount(), 2);
    // AdoCloseRecordset takes the pointer by reference and clears it, which the next line checks.
    db_.AdoCloseRecordset(opened);
    EXPECT_EQ(opened, nullptr);
    db_.AdoCloseRecordset(rs);
    EXPECT_EQ(db_.AdoOpenCount(), 0);

    // A recordset that was never opened: noted as already closed, the count stays at 0.
    OpenTrace();
    auto never = std::make_shared<Recordset>();
    db_.AdoCloseRecordset(never);
    EXPECT_EQ(never, nullptr);
    EXPECT_EQ(db_.AdoOpenCount(), 0);
    EXPECT_NE(CloseTrace().find("  (Already closed) "), std::string::npos);
}

TEST_P(ExecuteTest, ParametersAreTypedByTheirValuesAndCheckedFirst) {
    // The 18 values are positional parameters of InsertLog. The quoted path and the text with
    // quotes must reach JobLog unchanged.
    const Variant values(kw::VariantArray{
        Variant(std::int32_t{1}), Variant(std::int32_t{2}), Variant(std::int32_t{3}),
        Variant(std::int32_t{4}), Variant(std::int32_t{5}),
        Variant(kw::MakeDate({2024, 5, 6, 7, 8, 9})), Variant(std::int32_t{90}),
        Variant(std::int16_t{0}), Variant(12.5), Variant(kw::Date{}), Variant("agent"),
        Variant("C:\\it's"), Variant(""), Variant("source"), Variant(std::int32_t{-1}),
        Variant("user"), Variant("text with 'quotes'"), Variant("")});
    // command is passed in to receive the Command that ran the procedure.
    std::shared_ptr<Command> command;
    db_.AdoExecute("InsertLog", adExecuteNoRecords, false, nullptr, &command, adCmdStoredProc, 0, 0,
                   values);
    EXPECT_EQ(Scalar(*c_, "SELECT EventDesc FROM JobLog"), "text with 'quotes'");
    EXPECT_EQ(Scalar(*c_, "SELECT FileName FROM JobLog"), "C:\\it's");

    // An object among the values: the position is named and nothing runs.
    kw::VariantArray withObject = values.array();
    // Position 1 is set to a null dispatch object. The message names type 9, the VARIANT code for
    // a dispatch object, and that position.
    withObject[1] = Variant(std::shared_ptr<kw::Dispatch>());
    const std::string text = ErrorTextOf([&] {
        db_.AdoExecute("InsertLog", adExecuteNoRecords, false, nullptr, nullptr, adCmdStoredProc, 0,
                       0, Variant(withObject));
    });
    EXPECT_NE(text.find("Unknown variable type parameter=9 for parameter=1"), std::string::npos)
        << text;
    EXPECT_EQ(LastError().number, kErrAdoUtility);
    // JobLog still has the single row from the first call, so the rejected call ran nothing.
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM JobLog"), "1");
}

TEST_P(ExecuteTest, OtherErrorsAreRaisedAtOnceWithTheDatabaseTextAndStatement) {
    const std::string sql = "UPDATE NoSuchTable SET x = 1";
    const std::string text = ErrorTextOf([&] { db_.AdoExecute(sql, adExecuteNoRecords); });
    EXPECT_NE(text.find("NoSuchTable"), std::string::npos) << text;  // the database's own text
    // The statement is appended to the error text after "\r\nSQL=".
    EXPECT_NE(text.find("\r\nSQL=" + sql), std::string::npos) << text;
    EXPECT_EQ(db_.AdoLockRetries(), 0);
    // A missing table is not a lock, so no retry is counted and the error is reported as not
    // retryable.
    EXPECT_FALSE(db_.AdoErrorIsRetryable());
}

// Another connection holds a write lock on the row for a while.
class HeldLock {
  public:
    // The other connection keeps an uncommitted update of row I1 open and so holds its write lock.
    // With hold > 0 a thread rolls back after that time; with 0 the lock lasts until the
    // destructor.
    HeldLock(std::shared_ptr<Connection> other, std::chrono::milliseconds hold)
        : other_(std::move(other)) {
        other_->BeginTrans();
        other_->Execute("UPDATE KOR_Control SET IntegerValue = 99 WHERE ItemName = 'I1'", nullptr,
                        adExecuteNoRecords);
        if (hold.count() > 0)
            release_ = std::thread([this, hold] {
                std::this_thread::sleep_for(hold);
                other_->RollbackTrans();
            });
    }
    // Joins the release thread or rolls back directly, so the lock always ends before the object
    // does.
    ~HeldLock() {
        if (release_.joinable())
            release_.join();
        else
            other_->RollbackTrans();
    }

  private:
    std::shared_ptr<Connection> other_;
    std::thread release_;
};

TEST_P(ExecuteTest, ALockHeldForTwoSecondsIsWaitedOut) {
    AddItems(1);
    std::int32_t affected = 0;
    {
        // The inner scope makes HeldLock's destructor run, and the lock end, before the checks
        // below.
        HeldLock lock(Open(), std::chrono::milliseconds(2000));
        db_.AdoExecute("UPDATE KOR_Control SET IntegerValue = 7 WHERE ItemName = 'I1'",
                       adExecuteNoRecords, false, &affected);
    }
    EXPECT_EQ(affected, 1);
    EXPECT_GT(db_.AdoLockRetries(), 0);
    // The held update was rolled back, so its 99 is gone and the retried 7 remains.
    EXPECT_EQ(Scalar(*c_, "SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'I1'"), "7");
    EXPECT_EQ(LastError().number, 0);
}

TEST_P(ExecuteTest, ALockHeldPastTheWindowRaisesTheDatabaseErrorWithTheStatement) {
    AddItems(1);
    // The lock below is never released during the call, so the retries run out under the timing
    // set here.
    db_.SetTiming(FastRetries(400));
    const std::string sql = "UPDATE KOR_Control SET IntegerValue = 7 WHERE ItemName = 'I1'";
    OpenTrace();
    std::string text;
    {
        HeldLock lock(Open(), std::chrono::milliseconds(0));
        text = ErrorTextOf([&] { db_.AdoExecute(sql, adExecuteNoRecords); });
    }
    const std::string trace = CloseTrace();
    ASSERT_FALSE(text.empty()) << "the update went through a held lock";
    EXPECT_NE(text.find("\r\nSQL=" + sql), std::string::npos) << text;
    // The database's own words for the lock.
    EXPECT_TRUE(text.find("lock") != std::string::npos || text.find("Lock") != std::string::npos)
        << text;
    EXPECT_GT(db_.AdoLockRetries(), 0);
    EXPECT_NE(trace.find("Retrying AdoExecute after error="), std::string::npos);
    EXPECT_NE(trace.find("Retry time interval has expired. KOR_TimerValue="), std::string::npos);
    // The failed update changed nothing: I1 still holds 1.
    EXPECT_EQ(Scalar(*c_, "SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'I1'"), "1");
}

TEST_P(ExecuteTest, TheStatementCacheSendsItsBatchOnFlushOrWhenFull) {
    db_.StmtCacheAdd("INSERT INTO KOR_Control (ItemName) VALUES ('A');");
    db_.StmtCacheAdd("INSERT INTO KOR_Control (ItemName) VALUES ('B')");
    // A ';' is appended to a statement that lacks one; one already present is not doubled.
    EXPECT_EQ(db_.StmtCache(),
              "INSERT INTO KOR_Control (ItemName) VALUES ('A');"
              "INSERT INTO KOR_Control (ItemName) VALUES ('B');");
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), "0");  // nothing sent yet
    db_.StmtCacheFlush();
    EXPECT_EQ(db_.StmtCache(), "");
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), "2");

    // Past the limit the batch goes by itself.
    int added = 0;
    // The cache is filled to within 100 characters of kStmtCacheLimit. Nothing is sent yet, as the
    // unchanged count of "2" shows.
    while (db_.StmtCache().size() < kStmtCacheLimit - 100) {
        db_.StmtCacheAdd("INSERT INTO KOR_Control (ItemName) VALUES ('N" + std::to_string(++added) +
                         "')");
    }
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), "2");
    // The loop adds until the cache empties itself. The count of 2 + added shows every statement
    // ran, including the one that crossed the limit.
    while (!db_.StmtCache().empty())
        db_.StmtCacheAdd("INSERT INTO KOR_Control (ItemName) VALUES ('N" + std::to_string(++added) +
                         "')");
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), std::to_string(2 + added));

    // A failing batch raises; the cache is empty afterwards.
    db_.StmtCacheAdd("INSERT INTO NoSuchTable VALUES (1)");
    // ErrorOf returns the raised error number, which is nonzero here.
    EXPECT_NE(ErrorOf([&] { db_.StmtCacheFlush(); }), 0);
    // Even a batch that failed leaves the cache empty.
    EXPECT_EQ(db_.StmtCache(), "");
}

// A batch is one unit of work: when a later statement meets a lock, the retry finds none of the
// earlier statements' rows (nothing is applied twice), and a batch that fails keeps none of them.
// The other connection's lock is let go during the first retry pause.
TEST_P(ExecuteTest, ABatchIsAllOrNothing) {
    AddItems(1);
    std::shared_ptr<Connection> other;
    std::string meetsTheLock;
    if (GetParam() == Engine::SQLite) {
        // A lock of the whole file would stop the first statement already: the locked table
        // lives in a second file that the batch's connection attaches.
        const std::string side = (folder() / "side.db").string();
        other = std::make_shared<Connection>();
        other->Open("Provider=SQLite;Data Source=" + side + ";Create=Yes");
        Run(*other, "CREATE TABLE Held (x INTEGER)");
        // The attach gives the batch's connection a side schema, so side.Held can be reached while
        // the main file stays unlocked.
        Run(*c_, "ATTACH DATABASE '" + side + "' AS side");
        meetsTheLock = "INSERT INTO side.Held VALUES (3)";
        other->BeginTrans();
        // The other connection's open transaction with an insert holds the side file for writing.
        Run(*other, "INSERT INTO Held VALUES (0)");
    } else {
        other = Open();
        meetsTheLock = "UPDATE KOR_Control SET IntegerValue = 3 WHERE ItemName = 'I1'";
        other->BeginTrans();
        // The other connection's uncommitted update holds row I1.
        Run(*other, "UPDATE KOR_Control SET IntegerValue = 99 WHERE ItemName = 'I1'");
    }
    AdoTiming timing = FastRetries();
    int pauses = 0;
    // Only the first pause releases the lock; pauses counts every pause.
    timing.pause = [&](std::int32_t) {
        if (pauses++ == 0) other->RollbackTrans();
    };
    db_.SetTiming(timing);
    db_.StmtCacheAdd("INSERT INTO JobLog (EventNum) VALUES (1)");
    db_.StmtCacheAdd("INSERT INTO JobLog (EventNum) VALUES (2)");
    // The statement that meets the lock sits between inserts 2 and 4.
    db_.StmtCacheAdd(meetsTheLock);
    db_.StmtCacheAdd("INSERT INTO JobLog (EventNum) VALUES (4)");
    db_.StmtCacheFlush();
    EXPECT_GE(pauses, 1);
    // Three rows summing to 1+2+4 = 7 show each insert applied once. A repeat of 1 and 2 would
    // give four rows summing to 10.
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM JobLog"), "3");
    EXPECT_EQ(Scalar(*c_, "SELECT SUM(EventNum) FROM JobLog"), "7");

    db_.StmtCacheAdd("INSERT INTO JobLog (EventNum) VALUES (5)");
    db_.StmtCacheAdd("INSERT INTO NoSuchTable VALUES (1)");
    EXPECT_NE(ErrorOf([&] { db_.StmtCacheFlush(); }), 0);
    // JobLog still has three rows, so insert 5 was undone with the failed batch.
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM JobLog"), "3");
    // The connection is usable afterwards, in and out of a transaction of its own.
    db_.StmtCacheAdd("INSERT INTO JobLog (EventNum) VALUES (6)");
    db_.StmtCacheAdd("INSERT INTO JobLog (EventNum) VALUES (7)");
    // The flush runs inside a transaction opened on the same connection. Its rollback leaves the
    // count at 3, so the flush did not commit that transaction.
    c_->BeginTrans();
    db_.StmtCacheFlush();
    c_->RollbackTrans();
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM JobLog"), "3");
}

TEST_P(ExecuteTest, FindsTakeQuotedValuesAndEndWhenNothingMatches) {
    // Every row's IntegerValue is null, so the ORDER BY below sorts the rows by ItemName.
    for (const char* name : {"O", "O'Brien's", "O'Brien", "Smith"})
        Run(*c_, db_.FormatSQLCommands(
                     "INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('<1>', '<1>')",
                     Variant(name)));
    auto rs = db_.AdoOpenRecordset("SELECT * FROM KOR_Control ORDER BY IntegerValue, ItemName",
                                   adOpenStatic);
    struct Case {
        const char* criteria;
        std::int32_t direction;
        bool found;
        const char* name;
    };
    // The finds run in sequence, each from where the previous one left the cursor. The last case
    // shows the comparison ignores case.
    const Case cases[] = {
        {"StringValue = 'O''Brien'", adSearchForward, true, "O'Brien"},
        {"StringValue = 'O''Brien''s'", adSearchForward, true, "O'Brien's"},
        {"StringValue = 'O''Neill'", adSearchForward, false, nullptr},
        {"StringValue = 'Smith'", adSearchBackward, true, "Smith"},
        {"StringValue = 'Jones'", adSearchBackward, false, nullptr},
        {"StringValue = 'smith'", adSearchForward, true, "Smith"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criteria);
        const std::int32_t before = db_.AdoFindCount();
        const bool found = db_.AdoFind(*rs, c.criteria, 0, c.direction) != 0;
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(rs->Fields().Item("ItemName").Value().toString(), c.name);
        }
        // A find counts once whether or not it matches.
        EXPECT_EQ(db_.AdoFindCount(), before + 1);
    }
    // The seek of this provider falls back to the find: the find and the seek count one each.
    std::int32_t before = db_.AdoFindCount();
    EXPECT_TRUE(db_.AdoSeek(*rs, "PrimaryKey", Variant("Smith"), "ItemName = 'Smith'"));
    EXPECT_EQ(rs->Fields().Item("ItemName").Value().toString(), "Smith");
    EXPECT_EQ(db_.AdoFindCount(), before + 2);

    // Several criteria whose value pairs must agree: the values as given, a text never read as
    // the field it names. Each criterion's find counts, and the search itself once more.
    struct Multiple {
        const char* name;
        Variant criteria;
        bool found;
        std::int32_t finds;
    };
    // Each criterion is an array of the find text followed by the two values that must agree.
    auto criterion = [](const char* find, Variant first, Variant second) {
        return Variant(kw::VariantArray{Variant(find), std::move(first), std::move(second)});
    };
    // Integer 2 and double 2.0 count as equal values. In the two one-criterion cases whose values
    // differ, the count of 2 shows the find still ran.
    const Multiple multiples[] = {
        {"equal values",
         Variant(kw::VariantArray{criterion("ItemName = 'O''Brien'", Variant("O'Brien"),
                                            Variant("O'Brien")),
                                  criterion("StringValue = 'O''Brien'", Variant(std::int32_t{2}),
                                            Variant(2.0))}),
         true, 3},
        {"a text that names a field is a text",
         Variant(kw::VariantArray{
             criterion("ItemName = 'O''Brien'", Variant("StringValue"), Variant("O'Brien"))}),
         false, 2},
        {"values that differ",
         Variant(kw::VariantArray{
             criterion("ItemName = 'Smith'", Variant("Smith"), Variant("Jones"))}),
         false, 2},
        {"the second criterion finds nothing",
         Variant(kw::VariantArray{criterion("ItemName = 'Smith'", Variant("a"), Variant("a")),
                                  criterion("ItemName = 'Jones'", Variant("a"), Variant("a"))}),
         false, 3},
    };
    for (const Multiple& m : multiples) {
        SCOPED_TRACE(m.name);
        before = db_.AdoFindCount();
        EXPECT_EQ(db_.AdoFindMultiple(*rs, m.criteria) != 0, m.found);
        EXPECT_EQ(db_.AdoFindCount(), before + m.finds);
        if (m.found) {
            EXPECT_EQ(rs->Fields().Item("ItemName").Value().toString(), "O'Brien");
        }
    }

    // The full recordset is not empty, and AdoInitRecordset returns nonzero for it; the empty one
    // below gets 0 from both.
    EXPECT_EQ(KORAdoUtility::AdoRecordsetIsEmpty(*rs), 0);
    EXPECT_NE(db_.AdoInitRecordset(*rs), 0);
    // WHERE 1 = 0 opens a recordset with no rows.
    auto none = db_.AdoOpenRecordset("SELECT * FROM KOR_Control WHERE 1 = 0", adOpenStatic);
    EXPECT_NE(KORAdoUtility::AdoRecordsetIsEmpty(*none), 0);
    EXPECT_EQ(db_.AdoFind(*none, "ItemName = 'O'"), 0);
    EXPECT_EQ(db_.AdoInitRecordset(*none), 0);
    db_.AdoCloseRecordset(none);
    db_.AdoCloseRecordset(rs);
}

TEST_P(ExecuteTest, ARowAddedWhileTheTableIsLockedIsWrittenOnceAndNothingElseChanges) {
    AddItems(2);
    // A keyset cursor on the client side with optimistic locking.
    auto rs = db_.AdoOpenRecordset("SELECT * FROM KOR_Control ORDER BY ItemName", adOpenKeyset,
                                   adUseClient, adLockOptimistic);
    rs->MoveFirst();
    // The field names and their values are passed as two parallel arrays. The add is counted as
    // soon as AdoAddNew returns.
    db_.AdoAddNew(*rs, Variant(kw::VariantArray{Variant("ItemName"), Variant("IntegerValue")}),
                  Variant(kw::VariantArray{Variant("NEW"), Variant(std::int32_t{42})}));
    EXPECT_EQ(db_.AdoAddCount(), 1);
    int rounds = 0;
    {
        // A writer of its own holds the database (SQLite) or the table (PostgreSQL).
        auto other = Open();
        other->BeginTrans();
        // PostgreSQL locks the whole table. On SQLite the uncommitted update of I2 holds the file
        // for writing.
        if (GetParam() == Engine::PostgreSQL)
            other->Execute("LOCK TABLE KOR_Control IN EXCLUSIVE MODE", nullptr, adExecuteNoRecords);
        else
            other->Execute("UPDATE KOR_Control SET IntegerValue = 5 WHERE ItemName = 'I2'", nullptr,
                           adExecuteNoRecords);
        // The lock is released after 600 ms, while the update is being retried.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            other->RollbackTrans();
        });
        while (db_.AdoUpdateNeedsRetry(*rs) != 0) ++rounds;
        release.join();
    }
    // Three rows show NEW was written once. I2 is back to 2 because the other connection rolled
    // back, and I1 is untouched.
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), "3");
    EXPECT_EQ(Scalar(*c_, "SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'NEW'"), "42");
    EXPECT_EQ(Scalar(*c_, "SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'I1'"), "1");
    EXPECT_EQ(Scalar(*c_, "SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'I2'"), "2");
    db_.AdoCloseRecordset(rs);
}

TEST_P(ExecuteTest, DeletingThroughARecordsetCountsAndRemovesTheRow) {
    AddItems(3);
    auto rs = db_.AdoOpenRecordset("SELECT * FROM KOR_Control ORDER BY ItemName", adOpenKeyset,
                                   adUseClient, adLockOptimistic);
    rs->MoveFirst();
    db_.AdoDeleteRecord(*rs);
    // The delete is counted once, and I1 no longer exists.
    EXPECT_EQ(db_.AdoDeleteCount(), 1);
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control WHERE ItemName = 'I1'"), "0");
    db_.AdoCloseRecordset(rs);
}

TEST_P(ExecuteTest, AFailedAddWithRollbackInsideATransactionKeepsTheLevelAndUndoesTheWork) {
    db_.AdoBeginTrans();
    // Two begins leave the nesting level at 2.
    db_.AdoBeginTrans();
    db_.AdoExecute("INSERT INTO KOR_Control (ItemName) VALUES ('Work')", adExecuteNoRecords);
    auto rs = db_.AdoOpenRecordset("SELECT * FROM KOR_Control", adOpenKeyset, adUseClient,
                                   adLockOptimistic);
    // The add names a field the table lacks, so it raises; the level is still 2 afterwards.
    EXPECT_NE(ErrorOf([&] {
                  db_.AdoAddNew(*rs, Variant("NoSuchField"), Variant(std::int32_t{1}), false, true);
              }),
              0);
    EXPECT_EQ(db_.AdoTransNestLevel(), 2);
    db_.AdoCloseRecordset(rs);
    // One commit with true brings the level from 2 to 0. The empty table shows the 'Work' insert
    // was undone with the failed add.
    db_.AdoCommitTrans(true);
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
    EXPECT_EQ(Scalar(*c_, "SELECT COUNT(*) FROM KOR_Control"), "0");
}

TEST_P(ExecuteTest, TheRandomPauseDiffersBetweenDraws) {
    std::vector<std::int32_t> pauses;
    AdoTiming t = FastRetries();
    // The minimum of 200 plus a span of 1000 puts every draw in [200, 1200), which the bounds
    // below check.
    t.lockRetryPauseMinMs = 200;
    t.lockRetryPauseSpanMs = 1000;
    // The pause hook records each duration instead of sleeping.
    t.pause = [&](std::int32_t ms) { pauses.push_back(ms); };
    db_.SetTiming(t);
    for (int i = 0; i < 20; ++i) db_.AdoRetryPause();
    std::sort(pauses.begin(), pauses.end());
    EXPECT_GE(pauses.front(), 200);
    EXPECT_LT(pauses.back(), 1200);
    // After sorting, std::unique gives the number of distinct draws. More than 10 distinct values
    // out of 20 are required.
    EXPECT_GT(std::unique(pauses.begin(), pauses.end()) - pauses.begin(), 10);
}

// Both engines run every test in this suite.
INSTANTIATE_TEST_SUITE_P(Engines, ExecuteTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

}  // namespace
}  // namespace kor::testing
