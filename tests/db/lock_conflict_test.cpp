// Lock conflicts on real SQLite and PostgreSQL connections, met inside transactions and by changes
// made through recordsets: a second connection holds a row (and lets it go at one of the retry
// pauses, so no test waits on a clock), two connections deadlock, and a read goes out of date
// under another transaction's commit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "db/ado_utility.h"
#include "db_fixture.h"
#include "platform/ado/recordset.h"

namespace kor::testing {
namespace {

using namespace kw::ado;

class LockConflictTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        main_ = Open();
        other_ = Open();
        observer_ = Open();
        Run(*main_,
            "CREATE TABLE T (Id INTEGER PRIMARY KEY, Name VARCHAR(40), Note VARCHAR(40))");
        Run(*main_,
            "INSERT INTO T (Id, Name, Note) VALUES (1, 'one', ''), (2, 'two', ''), "
            "(3, 'three', '')");
        db_.SetADOConnection(main_);
        AdoTiming timing = FastRetries(3000);
        // The pauses between retries take no time; a test may act at one of them instead.
        timing.pause = [this](std::int32_t) {
            ++pauses_;
            if (atPause_) atPause_(pauses_);
        };
        db_.SetTiming(timing);
    }
    void TearDown() override {
        if (other_ && other_->TransactionLevel() > 0) other_->RollbackTrans();
        db_.SetADOConnection(nullptr);
        main_.reset();
        other_.reset();
        observer_.reset();
        EngineTest::TearDown();
    }

    bool IsPostgreSQL() const { return GetParam() == Engine::PostgreSQL; }

    // The other connection changes row 1 in a transaction it keeps open: PostgreSQL locks the
    // row, SQLite the whole file for writing.
    void Hold(const char* note = "held") {
        other_->BeginTrans();
        Run(*other_, std::string("UPDATE T SET Note = '") + note + "' WHERE Id = 1");
    }
    // The other connection commits at the given retry pause.
    void ReleaseAtPause(int pause) {
        atPause_ = [this, pause](int p) {
            if (p == pause && other_->TransactionLevel() > 0) other_->CommitTrans();
        };
    }
    // What another connection sees committed, as "Name/Note,Name/Note,...".
    std::string Rows() {
        auto rs = observer_->Execute("SELECT Name, Note FROM T ORDER BY Id");
        std::string out;
        while (!rs->Eof()) {
            out += (out.empty() ? "" : ",") + rs->Fields().Item(0).Value().toString() + "/" +
                   rs->Fields().Item(1).Value().toString();
            rs->MoveNext();
        }
        return out;
    }
    // The table opened for changes as the options component opens its tables, on row 1.
    std::shared_ptr<Recordset> OpenTable() {
        auto rs = db_.AdoOpenRecordset("T", adOpenKeyset, 0, adLockOptimistic, 50,
                                       adCmdTableDirect);
        rs->MoveFirst();
        EXPECT_EQ(rs->Fields().Item("Id").Value().toLong(), 1);
        return rs;
    }

    KORAdoUtility db_;
    std::shared_ptr<Connection> main_;
    std::shared_ptr<Connection> other_;
    std::shared_ptr<Connection> observer_;
    int pauses_ = 0;
    std::function<void(int)> atPause_;
};

TEST_P(LockConflictTest, AStatementInsideATransactionWaitsOutAHeldRowAndTheTransactionCommits) {
    Hold();
    ReleaseAtPause(2);
    db_.AdoBeginTrans();
    db_.AdoExecute("INSERT INTO T (Id, Name, Note) VALUES (4, 'four', '')", adExecuteNoRecords);
    db_.AdoExecute("UPDATE T SET Name = 'uno' WHERE Id = 1", adExecuteNoRecords);
    db_.AdoCommitTrans();
    // Nothing of the transaction was lost to the statement that had to wait.
    EXPECT_EQ(Rows(), "uno/held,two/,three/,four/");
    EXPECT_GE(db_.AdoLockRetries(), 2);
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
}

TEST_P(LockConflictTest, AUnitOfWorkThatMeetsAHeldRowStartsAgainAndIsDoneOnce) {
    Hold();
    ReleaseAtPause(1);
    int runs = 0;
    OpenTrace();
    db_.AdoRunInTransaction([&] {
        ++runs;
        db_.AdoExecute("INSERT INTO T (Id, Name, Note) VALUES (4, 'four', '')",
                       adExecuteNoRecords);
        db_.AdoExecute("UPDATE T SET Name = Name || '+' WHERE Id = 1", adExecuteNoRecords);
    });
    const std::string trace = CloseTrace();
    EXPECT_EQ(Rows(), "one+/held,two/,three/,four/") << "applied once, after the holder";
    EXPECT_EQ(runs, 2);
    EXPECT_NE(trace.find("Retrying the transaction after error="), std::string::npos) << trace;
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
}

TEST_P(LockConflictTest, AUnitOfWorkGivesUpOnceTheWindowHasPassedAndKeepsNothing) {
    Hold();
    AdoTiming timing = db_.Timing();
    timing.lockRetryWindowMs = 0;  // the first conflict is already past the window
    db_.SetTiming(timing);
    OpenTrace();
    const std::string text = ErrorTextOf([&] {
        db_.AdoRunInTransaction([&] {
            db_.AdoExecute("INSERT INTO T (Id, Name, Note) VALUES (4, 'four', '')",
                           adExecuteNoRecords);
            db_.AdoExecute("UPDATE T SET Name = 'uno' WHERE Id = 1", adExecuteNoRecords);
        });
    });
    const std::string trace = CloseTrace();
    // PostgreSQL holds the row, SQLite the whole file: the first statement that needs it fails.
    EXPECT_NE(text.find(IsPostgreSQL() ? "SQL=UPDATE T SET Name = 'uno' WHERE Id = 1"
                                       : "SQL=INSERT INTO T"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("25P02"), std::string::npos) << text;
    EXPECT_NE(trace.find("Retry time interval has expired."), std::string::npos) << trace;
    other_->CommitTrans();
    EXPECT_EQ(Rows(), "one/held,two/,three/") << "the insert was rolled back with the unit";
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
}

TEST_P(LockConflictTest, AReadMadeOutOfDateByAnotherCommitStartsTheUnitAgain) {
    // PostgreSQL reports the out-of-date read under snapshot isolation; SQLite in WAL mode always
    // reads from a snapshot.
    if (IsPostgreSQL())
        Run(*main_, "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    int runs = 0;
    db_.AdoRunInTransaction([&] {
        ++runs;
        auto rs = db_.AdoExecute("SELECT Name FROM T WHERE Id = 1");
        const std::string name = rs->Fields().Item(0).Value().toString();
        db_.AdoCloseRecordset(rs);
        if (runs == 1) Run(*other_, "UPDATE T SET Name = 'changed' WHERE Id = 1");
        db_.AdoExecute("UPDATE T SET Name = '" + name + "+' WHERE Id = 1", adExecuteNoRecords);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Rows(), "changed+/,two/,three/") << "the second run read the other's change";
}

TEST_P(LockConflictTest, AReadMadeOutOfDateInsideAPlainTransactionIsReportedAtOnce) {
    if (IsPostgreSQL())
        Run(*main_, "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    db_.AdoBeginTrans();
    auto rs = db_.AdoExecute("SELECT Name FROM T WHERE Id = 1");
    db_.AdoCloseRecordset(rs);
    Run(*other_, "UPDATE T SET Name = 'changed' WHERE Id = 1");
    const std::string text = ErrorTextOf(
        [&] { db_.AdoExecute("UPDATE T SET Name = 'mine' WHERE Id = 1", adExecuteNoRecords); });
    // Trying the statement again could never succeed: it is not tried again.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(db_.AdoLockRetries(), 0) << text;
    EXPECT_EQ(pauses_, 0);
    db_.AdoRollback();
    EXPECT_EQ(Rows(), "changed/,two/,three/");
}

// ---- Changes through recordsets ----

TEST_P(LockConflictTest, AddingARowAfterAnEditOfAHeldRowDropsTheEditAndAddsTheRow) {
    auto rs = OpenTable();
    rs->Fields().Item("Name").SetValue(kw::Variant("edited"));  // pending, written by AddNew
    Hold();
    ReleaseAtPause(1);
    OpenTrace();
    db_.AdoAddNew(*rs);
    rs->Fields().Item("Id").SetValue(kw::Variant(std::int32_t{4}));
    rs->Fields().Item("Name").SetValue(kw::Variant("four"));
    rs->Fields().Item("Note").SetValue(kw::Variant(""));
    EXPECT_EQ(db_.AdoUpdateNeedsRetry(*rs), 0);
    db_.AdoCloseRecordset(rs);
    const std::string trace = CloseTrace();
    EXPECT_NE(trace.find("Retrying AdoAddNew after error="), std::string::npos) << trace;
    EXPECT_EQ(db_.AdoLockRetries(), 1);
    EXPECT_EQ(Rows(), "one/held,two/,three/,four/");
}

TEST_P(LockConflictTest, DeletingAHeldRowWaitsForItAndDeletesItOnce) {
    auto rs = OpenTable();
    Hold();
    ReleaseAtPause(2);
    OpenTrace();
    db_.AdoDeleteRecord(*rs);
    db_.AdoCloseRecordset(rs);
    const std::string trace = CloseTrace();
    EXPECT_NE(trace.find("Retrying AdoDeleteRecord after error="), std::string::npos) << trace;
    EXPECT_EQ(db_.AdoLockRetries(), 2);
    EXPECT_EQ(db_.AdoDeleteCount(), 1);
    EXPECT_EQ(Rows(), "two/,three/");
}

TEST_P(LockConflictTest, AnUpdateOfARowChangedByOthersReadsItAgainFromTheThirdTryOn) {
    auto rs = OpenTable();
    // Another program renames the row after it was read: the update, conditioned on the name
    // that was read, finds no row until the row is read again (Resync, from the third try on).
    Run(*other_, "UPDATE T SET Name = 'renamed', Note = 'by other' WHERE Id = 1");
    OpenTrace();
    int calls = 0;
    do {
        ++calls;
        rs->Fields().Item("Name").SetValue(kw::Variant("uno"));
    } while (db_.AdoUpdateNeedsRetry(*rs) != 0 && calls < 10);
    const std::string trace = CloseTrace();
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(db_.AdoLockRetries(), 3);
    EXPECT_NE(trace.find("Retrying update after error=-2147217864"), std::string::npos) << trace;
    EXPECT_EQ(rs->Fields().Item("Note").Value().toString(), "by other") << "read again";
    db_.AdoCloseRecordset(rs);
    EXPECT_EQ(Rows(), "uno/by other,two/,three/");
}

TEST_P(LockConflictTest, TheFiveHundredthUpdateRetryEndsTheUpdateWithTheLockError) {
    auto rs = OpenTable();
    Hold();  // never let go
    db_.Statistics().lockRetries = 498;
    int calls = 0;
    std::string text;
    try {
        do {
            ++calls;
            rs->Fields().Item("Name").SetValue(kw::Variant("uno"));
        } while (db_.AdoUpdateNeedsRetry(*rs) != 0 && calls < 10);
    } catch (const kw::AutomationError& e) {
        text = e.description();
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(db_.AdoLockRetries(), 500);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(rs->EditMode(), adEditNone) << "the change was cancelled";
    db_.AdoCloseRecordset(rs);
    other_->CommitTrans();
    EXPECT_EQ(Rows(), "one/held,two/,three/");
}

INSTANTIATE_TEST_SUITE_P(Engines, LockConflictTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

// ---- Deadlocks (PostgreSQL) ----

class DeadlockTest : public LockConflictTest {
  protected:
    // A second program on a thread of its own: changes row 2, then row 1 (waiting for it as long
    // as it takes), and commits. Returns once it holds row 2 and waits for row 1.
    void StartCrossingTransaction() {
        crossing_ = std::thread([this] {
            try {
                Connection c;
                c.Open(connectionString());
                c.Execute("SET lock_timeout = 0", nullptr, adExecuteNoRecords);
                auto pid = c.Execute("SELECT pg_backend_pid()");
                crossingPid_ = pid->Fields().Item(0).Value().toString();
                c.BeginTrans();
                c.Execute("UPDATE T SET Note = 'b' WHERE Id = 2", nullptr, adExecuteNoRecords);
                holdsRow2_ = true;
                c.Execute("UPDATE T SET Note = 'b' WHERE Id = 1", nullptr, adExecuteNoRecords);
                c.CommitTrans();
                committed_ = true;
            } catch (const std::exception& e) {
                crossingError_ = e.what();
                holdsRow2_ = true;
            }
        });
        // Wait until its update of row 1 waits for this test's lock.
        for (int i = 0; i < 2000; ++i) {
            if (holdsRow2_ && Scalar(*observer_, "SELECT count(*) FROM pg_locks WHERE pid = " +
                                                     crossingPid_ + " AND NOT granted") == "1")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the crossing transaction never waited: " << crossingError_;
    }
    void TearDown() override {
        if (crossing_.joinable()) crossing_.join();
        LockConflictTest::TearDown();
    }

    std::thread crossing_;
    std::atomic<bool> holdsRow2_{false};
    std::atomic<bool> committed_{false};
    std::string crossingPid_;  // written before holdsRow2_ is set
    std::string crossingError_;
};

TEST_P(DeadlockTest, ALostDeadlockStartsTheUnitAgainAndBothTransactionsCommit) {
    // This session looks for the deadlock first (long before its lock wait ends).
    Run(*main_, "SET deadlock_timeout = '10ms'");
    Run(*main_, "SET lock_timeout = '10s'");
    // The pause before the unit starts again lets the winner finish (as the random pause does).
    atPause_ = [this](int) {
        if (crossing_.joinable()) crossing_.join();
    };
    int runs = 0;
    OpenTrace();
    db_.AdoRunInTransaction([&] {
        ++runs;
        db_.AdoExecute("UPDATE T SET Name = 'a' WHERE Id = 1", adExecuteNoRecords);
        if (runs == 1) StartCrossingTransaction();
        db_.AdoExecute("UPDATE T SET Name = 'a' WHERE Id = 2", adExecuteNoRecords);
    });
    if (crossing_.joinable()) crossing_.join();
    const std::string trace = CloseTrace();
    EXPECT_TRUE(committed_) << crossingError_;
    EXPECT_EQ(runs, 2) << trace;
    EXPECT_NE(trace.find("SQLError=40P01"), std::string::npos) << trace;
    EXPECT_EQ(Rows(), "a/b,a/b,three/");
}

TEST_P(DeadlockTest, ALostDeadlockInsideAPlainTransactionIsReportedAtOnce) {
    Run(*main_, "SET deadlock_timeout = '10ms'");
    Run(*main_, "SET lock_timeout = '10s'");
    db_.AdoBeginTrans();
    db_.AdoExecute("UPDATE T SET Name = 'a' WHERE Id = 1", adExecuteNoRecords);
    StartCrossingTransaction();
    const std::string text = ErrorTextOf(
        [&] { db_.AdoExecute("UPDATE T SET Name = 'a' WHERE Id = 2", adExecuteNoRecords); });
    EXPECT_NE(text.find("40P01"), std::string::npos) << text;
    EXPECT_EQ(db_.AdoLockRetries(), 0) << "the statement alone can never succeed";
    db_.AdoRollback();
    crossing_.join();
    EXPECT_TRUE(committed_) << crossingError_;
    EXPECT_EQ(Rows(), "one/b,two/b,three/");
}

INSTANTIATE_TEST_SUITE_P(Engines, DeadlockTest, ::testing::Values(Engine::PostgreSQL), EngineName);

}  // namespace
}  // namespace kor::testing
