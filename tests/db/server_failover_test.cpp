// The database object against PostgreSQL servers of the test's own, which it restarts, crashes and
// fails over: the first call after the server came back works, a connection string that names a
// primary and its standby reaches the server that accepts writes (before and after a fail-over),
// and a save that can only reach a read-only server says so in plain words.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "db/ado_utility.h"
#include "database_calls.h"
#include "db_fixture.h"
#include "locale/catalogue.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"
#include "support/pg_scratch_cluster.h"

namespace kor::testing {
namespace {

using kw::Variant;
using namespace kw::ado;

// Every test here gets its own scratch PostgreSQL clusters and is skipped when
// `PgScratchCluster::Available()` reports no server. The helpers are static so that both this
// fixture and `FailoverTest` can call them from any test.
class ServerTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // The skip comes after `DbTest::SetUp`, so the base fixture is always set up. `GTEST_SKIP`
        // here ends only this function, which is why `FailoverTest::SetUp` checks `IsSkipped()`
        // itself.
        if (!PgScratchCluster::Available()) GTEST_SKIP() << "no PostgreSQL server installed";
    }
    // A started cluster with the product schema.
    static void StartPrimary(PgScratchCluster& cluster) {
        // On a failed Init or Start, the cluster's log is streamed into the failure message so the
        // server's own reason is visible.
        ASSERT_TRUE(cluster.Init()) << cluster.Log();
        ASSERT_TRUE(cluster.Start()) << cluster.Log();
        // The schema is made through a plain `Connection` on the cluster's own connection string,
        // not through a `KORAdoUtility`.
        Connection c;
        c.Open(cluster.ConnectionString());
        CreateProductSchema(c);
    }
    // The data folder of the server a database object is connected to.
    static std::string ServerOf(KORAdoUtility& db) {
        // `SHOW data_directory` answers with one row and one column. Each scratch cluster has its
        // own data folder, so the folder tells which cluster served the call.
        auto rs = db.AdoExecute("SHOW data_directory");
        const std::string folder = rs->Fields().Item(0).Value().toString();
        db.AdoCloseRecordset(rs);
        return folder;
    }
    // Builds a fresh database object with `FastRetries(5000)` timing and connects without
    // prompting. A non-zero return from `AdoConnect` fails the test with the message it wrote, but
    // the object is returned either way.
    static std::shared_ptr<KORAdoUtility> Connect(const std::string& connectionString) {
        auto db = std::make_shared<KORAdoUtility>();
        db->SetTiming(FastRetries(5000));
        std::string message;
        EXPECT_EQ(db->AdoConnect("", "", connectionString, adPromptNever, adOptionUnspecified,
                                 nullptr, &message),
                  0)
            << message;
        return db;
    }
};

// For each kind of call from `EveryKindOfCall()`, the server is stopped and started again first.
// The call must then succeed without the lock retry count moving.
TEST_F(ServerTest, EveryKindOfCallWorksAtOnceAfterTheServerRestarted) {
    PgScratchCluster cluster("restart");
    StartPrimary(cluster);
    auto db = Connect(cluster.ConnectionString());
    // The value is stored once before the loop so that calls reading `MaxJobs` find it. For
    // `AdoControlValueSet` a non-zero return is success.
    ASSERT_NE(db->AdoControlValueSet("MaxJobs", Variant(std::int32_t{3})), 0);

    for (const DatabaseCall& call : EveryKindOfCall()) {
        SCOPED_TRACE(call.name);
        // A "fast" stop breaks every connection the object held, so each call starts on a dead
        // connection.
        ASSERT_TRUE(cluster.Stop("fast")) << cluster.Log();
        ASSERT_TRUE(cluster.Start()) << cluster.Log();
        // `ErrorTextOf` gives "" when the call raises nothing. An unchanged retry count shows that
        // the connection was reopened before the call ran, not after a failure.
        const std::int32_t retries = db->AdoLockRetries();
        EXPECT_EQ(ErrorTextOf([&] { call.run(*db); }), "");
        EXPECT_EQ(db->AdoLockRetries(), retries) << "opened again before it ran, not retried";
    }
}

// The server crashes in the middle of a transaction. The deleted row and the insert of id 2 must
// both be undone, the insert after the restart must fail, and the nesting level must return to 0.
TEST_F(ServerTest, ATableRewriteCutShortByACrashKeepsTheOldTable) {
    PgScratchCluster cluster("crash");
    StartPrimary(cluster);
    auto db = Connect(cluster.ConnectionString());
    db->AdoExecute("INSERT INTO FtpProfiles (FtpProfileId, ProfileName) VALUES (1, 'old')",
                   adExecuteNoRecords);
    const std::string text = ErrorTextOf([&] {
        db->AdoRunInTransaction([&] {
            db->AdoExecute("DELETE FROM FtpProfiles", adExecuteNoRecords);
            db->AdoExecute("INSERT INTO FtpProfiles (FtpProfileId, ProfileName) VALUES (2, 'new')",
                           adExecuteNoRecords);
            // An "immediate" stop ends the server without a clean shutdown, so the open
            // transaction dies with its connection.
            ASSERT_TRUE(cluster.Stop("immediate")) << cluster.Log();
            ASSERT_TRUE(cluster.Start()) << cluster.Log();
            db->AdoExecute("INSERT INTO FtpProfiles (FtpProfileId, ProfileName) VALUES (3, 'new')",
                           adExecuteNoRecords);
        });
    });
    EXPECT_NE(text.find("rolled back"), std::string::npos) << text;
    EXPECT_EQ(db->AdoTransNestLevel(), 0);
    // `string_agg` joins every remaining `ProfileName` with commas. A result of exactly "old"
    // means neither new row, id 2 or 3, survived and the deleted row is back.
    auto rs = db->AdoOpenRecordset("SELECT string_agg(ProfileName, ',') FROM FtpProfiles");
    EXPECT_EQ(rs->Fields().Item(0).Value().toString(), "old");
    db->AdoCloseRecordset(rs);
}

// Each test gets a primary with the product schema and a standby made from that running primary.
// The standby is only initialised after `StartPrimary` has created the schema.
class FailoverTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Nothing is built when the base fixture skipped, since `GTEST_SKIP` there returned only
        // from `ServerTest::SetUp`.
        if (IsSkipped()) return;
        primary_ = std::make_unique<PgScratchCluster>("primary");
        standby_ = std::make_unique<PgScratchCluster>("standby");
        StartPrimary(*primary_);
        ASSERT_TRUE(standby_->InitStandbyOf(*primary_)) << standby_->Log();
        ASSERT_TRUE(standby_->Start()) << standby_->Log();
    }
    void TearDown() override {
        // The standby is released before the primary, and both before the base fixture's TearDown.
        standby_.reset();
        primary_.reset();
        ServerTest::TearDown();
    }
    // Both servers, the standby named first.
    std::string BothServers() const {
        // The standby is named first and both entries use the same port. Reaching the primary
        // therefore shows the object picks the writable server, not the first one listed.
        return "Provider=PostgreSQL;Server=" + standby_->Folder() + "," + primary_->Folder() +
               ";Port=5432;Database=postgres;User Id=postgres;Connect Timeout=10";
    }
    // Waits until the standby has replayed everything the primary wrote so far.
    void WaitForStandby() {
        Connection p, s;
        p.Open(primary_->ConnectionString());
        s.Open(standby_->ConnectionString());
        // The primary's current WAL position is read once, as text, and used as the target.
        const std::string lsn = p.Execute("SELECT pg_current_wal_lsn()::text")
                                    ->Fields()
                                    .Item(0)
                                    .Value()
                                    .toString();
        // Polls at most 2000 times with 5 ms pauses, about 10 seconds, until the standby's replay
        // position has reached the target.
        for (int i = 0; i < 2000; ++i) {
            // The saved text is cast back to `pg_lsn` so that the comparison orders positions
            // rather than strings.
            if (s.Execute("SELECT pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn")
                    ->Fields()
                    .Item(0)
                    .Value()
                    .toBool())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // `ADD_FAILURE` records the failure but lets the test go on.
        ADD_FAILURE() << "the standby never caught up";
    }

    std::unique_ptr<PgScratchCluster> primary_;
    std::unique_ptr<PgScratchCluster> standby_;
};

TEST_F(FailoverTest, ThePrimaryIsReachedWhereverItStandsAndAgainAfterAFailover) {
    auto db = Connect(BothServers());
    EXPECT_EQ(ServerOf(*db), primary_->DataFolder());
    ASSERT_NE(db->AdoControlValueSet("MaxJobs", Variant(std::int32_t{4})), 0);
    // The value 4 must reach the standby before the primary stops, or the read after promotion
    // would not find it.
    WaitForStandby();

    ASSERT_TRUE(primary_->Stop("fast")) << primary_->Log();
    // Promotion turns the standby into the server that accepts writes. The object's open
    // connection still points at the stopped primary.
    ASSERT_TRUE(standby_->Promote()) << standby_->Log();
    // The lost connection is opened again, on the promoted standby, by the next call.
    EXPECT_EQ(db->AdoControlValueGet("MaxJobs", Variant(std::int32_t{0})).toLong(), 4);
    // The write of 5 lands on the promoted standby, which the next line confirms by its data
    // folder.
    EXPECT_NE(db->AdoControlValueSet("MaxJobs", Variant(std::int32_t{5})), 0);
    EXPECT_EQ(ServerOf(*db), standby_->DataFolder());
    // So is a new connection.
    auto fresh = Connect(BothServers());
    EXPECT_EQ(ServerOf(*fresh), standby_->DataFolder());
    EXPECT_EQ(fresh->AdoControlValueGet("MaxJobs", Variant(std::int32_t{0})).toLong(), 5);
}

TEST_F(FailoverTest, ASaveThatReachesOnlyAReadOnlyServerSaysSoInPlainWords) {
    // `MaxJobs` is written on the primary alone and then replicated, so both cases find 4 on the
    // standby.
    ASSERT_NE(Connect(primary_->ConnectionString())
                  ->AdoControlValueSet("MaxJobs", Variant(std::int32_t{4})),
              0);
    WaitForStandby();
    struct Case {
        const char* name;
        bool stopPrimary;
    } cases[] = {{"the standby named alone", false}, {"the primary down", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stopPrimary) {
            ASSERT_TRUE(primary_->Stop("fast")) << primary_->Log();
        }
        auto db = Connect(c.stopPrimary ? BothServers() : standby_->ConnectionString());
        // What is stored can still be read.
        EXPECT_EQ(db->AdoControlValueGet("MaxJobs", Variant(std::int32_t{0})).toLong(), 4);
        const std::string text = ErrorTextOf(
            [&] { db->AdoControlValueSet("MaxJobs", Variant(std::int32_t{6})); });
        // `rfind` with position 0 succeeds only when the text begins with catalogue message 1740.
        EXPECT_EQ(text.rfind(KOR_Message(1740), 0), 0u) << text;
        // The plain words must still carry the server's SQL error code 25006 for the read-only
        // refusal.
        EXPECT_NE(text.find("SQLError=25006"), std::string::npos) << text;
        // A refusal from a read-only server is not retried the way lock contention is.
        EXPECT_EQ(db->AdoLockRetries(), 0);
    }
}

}  // namespace
}  // namespace kor::testing
