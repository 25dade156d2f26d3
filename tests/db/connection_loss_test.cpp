// A PostgreSQL connection killed by the server (pg_terminate_backend) in the middle of the
// product's work: a counter block goes on over a new connection and hands out no number twice; a
// table rewritten in a transaction keeps its old rows when the connection dies half way, and is
// rewritten exactly once when the work is done again.
#include <memory>
#include <string>

#include "db/database_calls.h"
#include "db/product_schema_fixture.h"

namespace kor::testing {
namespace {

using kw::Variant;
using namespace kw::ado;

class ConnectionLossTest : public ProductSchemaTest {
  protected:
    void SetUp() override {
        ProductSchemaTest::SetUp();
        if (IsSkipped()) return;
        admin_ = Open();
    }
    void TearDown() override {
        admin_.reset();
        ProductSchemaTest::TearDown();
    }
    // Ends the server process of the database object's connection and waits until it is gone.
    void KillConnection() {
        const std::string pid = Scalar(*c_, "SELECT pg_backend_pid()");
        EXPECT_EQ(Scalar(*admin_, "SELECT pg_terminate_backend(" + pid + ", 10000)"), "True");
    }
    std::string Profiles() {
        return Scalar(*admin_,
                      "SELECT string_agg(ProfileName, ',' ORDER BY FtpProfileId) FROM FtpProfiles");
    }
    void Rewrite(const std::vector<std::string>& names, bool killHalfWay) {
        db_.AdoBeginTrans();
        db_.AdoExecute("DELETE FROM FtpProfiles", adExecuteNoRecords);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (killHalfWay && i == names.size() / 2) KillConnection();
            db_.AdoExecute("INSERT INTO FtpProfiles (FtpProfileId, ProfileName) VALUES (" +
                               std::to_string(i + 1) + ", '" + names[i] + "')",
                           adExecuteNoRecords);
        }
        db_.AdoCommitTrans();
    }

    std::shared_ptr<Connection> admin_;
};

TEST_P(ConnectionLossTest, ACounterBlockGoesOnOverANewConnectionAndHandsOutNoNumberTwice) {
    EXPECT_EQ(db_.AdoControlNumIncrement("Jobs", 5), 1);
    const std::string firstSession = Scalar(*c_, "SELECT pg_backend_pid()");
    // The connection dies while window events are handled during the next block, so the
    // block after it meets a dead connection and is taken over a new one.
    AdoTiming timing = FastRetries();
    int pumps = 0;
    timing.pumpPending = [&] {
        if (++pumps == 1) KillConnection();
    };
    db_.SetTiming(timing);
    EXPECT_EQ(db_.AdoControlNumIncrement("Jobs", 5), 6);
    EXPECT_EQ(db_.AdoControlNumIncrement("Jobs", 5), 11);
    EXPECT_NE(Scalar(*c_, "SELECT pg_backend_pid()"), firstSession) << "a new connection";
    EXPECT_EQ(Scalar(*admin_, "SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'Jobs'"),
              "15");
}

TEST_P(ConnectionLossTest, ATableRewriteCutShortKeepsTheOldRowsAndIsDoneOnceWhenRepeated) {
    Rewrite({"one", "two", "three"}, false);
    ASSERT_EQ(Profiles(), "one,two,three");

    const std::string text = ErrorTextOf([&] {
        Rewrite({"alpha", "beta", "gamma", "delta"}, true);
    });
    EXPECT_NE(text.find("rolled back"), std::string::npos) << text;
    db_.AdoRollback();
    EXPECT_EQ(db_.AdoTransNestLevel(), 0);
    EXPECT_EQ(Profiles(), "one,two,three");  // nothing lost

    Rewrite({"alpha", "beta", "gamma", "delta"}, false);
    EXPECT_EQ(Profiles(), "alpha,beta,gamma,delta");  // nothing doubled
}

TEST_P(ConnectionLossTest, EveryKindOfCallWorksAtOnceAfterTheServerEndedTheConnection) {
    ASSERT_NE(db_.AdoControlValueSet("MaxJobs", Variant(std::int32_t{3})), 0);
    for (const DatabaseCall& call : EveryKindOfCall()) {
        SCOPED_TRACE(call.name);
        KillConnection();
        const std::int32_t retries = db_.AdoLockRetries();
        EXPECT_EQ(ErrorTextOf([&] { call.run(db_); }), "");
        EXPECT_EQ(db_.AdoLockRetries(), retries) << "opened again before it ran, not retried";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionLossTest, ::testing::Values(Engine::PostgreSQL),
                         EngineName);

}  // namespace
}  // namespace kor::testing
