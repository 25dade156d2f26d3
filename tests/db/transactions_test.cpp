// Nested transactions of the database object on real SQLite and PostgreSQL connections: only the
// outermost commit commits, a rollback at an inner level reopens a transaction for the outer ones,
// and a failing commit lowers the level and raises the database's own error. A second connection
// watches what is committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "db/ado_utility.h"
#include "db_fixture.h"
#include "platform/ado/recordset.h"
#include "platform/automation/date_time.h"

namespace kor::testing {
namespace {

class TransactionTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        writer_ = Open();
        observer_ = Open();
        Run(*writer_, "CREATE TABLE P (Id INTEGER PRIMARY KEY)");
        Run(*writer_,
            "CREATE TABLE Tx (Id INTEGER PRIMARY KEY, PId INTEGER REFERENCES P(Id) "
            "DEFERRABLE INITIALLY DEFERRED)");
        db_.SetADOConnection(writer_);
        AdoTiming timing;
        timing.wallClock = [] {
            return kw::CombineDateTime(kw::DateSerial(2024, 5, 6), kw::TimeSerial(10, 0, 0));
        };
        db_.SetTiming(timing);
    }

    void TearDown() override {
        db_.SetADOConnection(nullptr);
        writer_.reset();
        observer_.reset();
        EngineTest::TearDown();
    }

    void Insert(int id) {
        Run(*writer_, "INSERT INTO Tx (Id) VALUES (" + std::to_string(id) + ")");
    }
    // The ids that another connection sees committed, in order, as "1,2".
    std::string Committed() {
        auto rs = observer_->Execute("SELECT Id FROM Tx ORDER BY Id");
        std::string ids;
        while (!rs->Eof()) {
            ids += (ids.empty() ? "" : ",") + rs->Fields().Item("Id").Value().toString();
            rs->MoveNext();
        }
        return ids;
    }

    KORAdoUtility db_;
    std::shared_ptr<kw::ado::Connection> writer_;
    std::shared_ptr<kw::ado::Connection> observer_;
};

TEST_P(TransactionTest, OnlyTheOutermostCommitCommits) {
    for (int i = 0; i < 3; ++i) db_.AdoBeginTrans();
    EXPECT_EQ(db_.AdoTransNestLevel(), 3);
    EXPECT_EQ(writer_->TransactionLevel(), 1);  // one transaction on the connection
    EXPECT_EQ(db_.AdoTransStartTime(), db_.Timing().wallClock());
    EXPECT_EQ(
        kw::ToMilliseconds(db_.AdoTransMaxTime()) - kw::ToMilliseconds(db_.AdoTransStartTime()),
        5000);
    Insert(1);

    db_.AdoCommitTrans(false);
    EXPECT_EQ(db_.AdoTransNestLevel(), 2);
    EXPECT_EQ(Committed(), "");

    db_.AdoCommitTrans(true);
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
    EXPECT_EQ(writer_->TransactionLevel(), 0);
    EXPECT_EQ(Committed(), "1");

    // Nothing open: a commit and a rollback change nothing.
    db_.AdoCommitTrans(true);
    db_.AdoRollback();
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
}

TEST_P(TransactionTest, RollbackAtAnInnerLevelReopensATransactionForTheOuterOnes) {
    OpenTrace();
    db_.AdoBeginTrans();
    Insert(1);
    db_.AdoBeginTrans();
    Insert(2);
    db_.AdoRollback();
    EXPECT_EQ(db_.AdoTransNestLevel(), 1);
    EXPECT_EQ(writer_->TransactionLevel(), 1);  // a fresh transaction is open
    Insert(3);
    EXPECT_EQ(Committed(), "");
    db_.AdoCommitTrans();
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
    // The rollback undid the outer level's work too; what came after it is committed.
    EXPECT_EQ(Committed(), "3");
    const std::string trace = CloseTrace();
    for (const char* name : {"AdoBeginTrans", "AdoRollback", "AdoCommitTrans"})
        EXPECT_NE(trace.find(name), std::string::npos) << name;
}

TEST_P(TransactionTest, RollbackOfTheOutermostLevelUndoesEverything) {
    db_.AdoBeginTrans();
    Insert(1);
    db_.AdoRollback();
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
    EXPECT_EQ(writer_->TransactionLevel(), 0);
    Insert(2);  // outside any transaction: committed at once
    EXPECT_EQ(Committed(), "2");
}

TEST_P(TransactionTest, AFailingCommitLowersTheLevelAndRaisesTheDatabasesError) {
    db_.AdoBeginTrans();
    db_.AdoBeginTrans();
    // Checked only at commit: the parent row does not exist.
    Run(*writer_, "INSERT INTO Tx (Id, PId) VALUES (1, 99)");
    std::string description;
    try {
        db_.AdoCommitTrans(true);
        ADD_FAILURE() << "the commit did not fail";
    } catch (const kw::AutomationError& e) {
        description = e.description();
    }
    std::transform(description.begin(), description.end(), description.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(description.find("foreign key"), std::string::npos) << description;
    // CommitAll reached level 1 before the failure, which took it to 0.
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
    EXPECT_EQ(Committed(), "");
    // The object goes on working.
    db_.AdoBeginTrans();
    Insert(5);
    db_.AdoCommitTrans();
    EXPECT_EQ(Committed(), "5");
}

INSTANTIATE_TEST_SUITE_P(Engines, TransactionTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

class TransactionBeginTest : public DbTest {};

TEST_F(TransactionBeginTest, AFailedBeginLeavesTheLevelAsItWas) {
    KORAdoUtility db;
    EXPECT_EQ(ErrorOf([&] { db.AdoBeginTrans(); }), 91);
    EXPECT_EQ(db.AdoTransNestLevel(), 0);
    auto c = OpenSQLite();
    c->Close();
    db.SetADOConnection(c);
    EXPECT_NE(ErrorOf([&] { db.AdoBeginTrans(); }), 0);
    EXPECT_EQ(db.AdoTransNestLevel(), 0);
}


// The levels counted never outlive the connection's transaction: closing, a failed reconnect and
// another connection end them, so a commit that follows has nothing to commit and never reaches
// a connection that is gone.
TEST_F(TransactionBeginTest, ClosingOrLosingTheConnectionEndsTheOpenLevels) {
    const std::string file = (folder() / "levels.db").string();
    const std::string good = "Provider=SQLite;Data Source=" + file + ";Create=Yes";
    struct Case {
        const char* name;
        std::function<void(KORAdoUtility&)> end;
    } cases[] = {
        {"AdoClose", [](KORAdoUtility& db) { db.AdoClose(); }},
        {"failed reconnect",
         [&](KORAdoUtility& db) {
             EXPECT_NE(db.AdoConnect("", "", "Provider=SQLite;Data Source=" +
                                                 (folder() / "missing" / "x.db").string()),
                       0);
         }},
        {"another connection",
         [&](KORAdoUtility& db) {
             auto c = std::make_shared<kw::ado::Connection>();
             c->Open(good);
             db.SetADOConnection(c);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KORAdoUtility db;
        ASSERT_EQ(db.AdoConnect("", "", good), 0);
        db.AdoExecute("CREATE TABLE IF NOT EXISTS L (Id INTEGER PRIMARY KEY)",
                      kw::ado::adExecuteNoRecords);
        db.AdoExecute("DELETE FROM L", kw::ado::adExecuteNoRecords);
        db.AdoBeginTrans();
        db.AdoBeginTrans();
        db.AdoExecute("INSERT INTO L (Id) VALUES (1)", kw::ado::adExecuteNoRecords);
        c.end(db);
        EXPECT_EQ(db.AdoTransNestLevel(), 0);
        EXPECT_EQ(ErrorOf([&] { db.AdoCommitTrans(true); }), 0);
        db.AdoRollback();
        EXPECT_EQ(db.AdoTransNestLevel(), 0);
        // The insert went with the transaction it was made in.
        kw::ado::Connection check;
        check.Open(good);
        EXPECT_TRUE(check.Execute("SELECT Id FROM L")->Eof());
    }
}

TEST_F(TransactionBeginTest, ACommitOnAConnectionClosedUnderneathRaisesAndEndsTheLevel) {
    KORAdoUtility db;
    auto c = OpenSQLite();
    db.SetADOConnection(c);
    db.AdoBeginTrans();
    c->Close();  // the owner closed its connection
    EXPECT_EQ(ErrorOf([&] { db.AdoCommitTrans(); }), kw::ado::errnum::ConnectionUnusable);
    EXPECT_EQ(db.AdoTransNestLevel(), 0);
    EXPECT_NE(ErrorOf([&] { db.AdoBeginTrans(); }), 0) << "nothing to begin on";
    EXPECT_EQ(db.AdoTransNestLevel(), 0);
}

}  // namespace
}  // namespace kor::testing
