// Saving the options while the PostgreSQL server crashes in the middle of rewriting the priority
// table (a server of the test's own, stopped at once and started again): the table keeps the rows
// it had, the user is told that the priorities were not saved, and the report of the cause
// reaches the job log over the connection opened again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/option_catalogue.h"
#include "component/option_catalogue_read.h"
#include "component/option_samples.h"
#include "component/save_changes.h"
#include "component/sync_options.h"
#include "component/sync_options_fixture.h"
#include "db/ado_utility.h"
#include "locale/catalogue.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"
#include "support/pg_scratch_cluster.h"

namespace kor::testing {
namespace {

class SaveCrashTest : public SyncOptionsTest {
  protected:
    void SetUp() override {
        SyncOptionsTest::SetUp();
        if (!PgScratchCluster::Available()) GTEST_SKIP() << "no PostgreSQL server installed";
        LoadComponentMessages();
        cluster_ = std::make_unique<PgScratchCluster>("save");
        ASSERT_TRUE(cluster_->Init()) << cluster_->Log();
        ASSERT_TRUE(cluster_->Start()) << cluster_->Log();
        std::string message;
        ASSERT_EQ(database_.AdoConnect("", "", cluster_->ConnectionString(),
                                       kw::ado::adPromptNever, kw::ado::adOptionUnspecified,
                                       nullptr, &message),
                  0)
            << message;
        kw::ado::CreateProductSchema(*database_.ADOConnection());
        // Error reports write their job-log rows into this database.
        SetSharedDatabase(std::shared_ptr<KORAdoUtility>(std::shared_ptr<void>(), &database_));
        SetProductProgramFolderForTesting((folder() / "programs").string());
    }
    void TearDown() override {
        SetSharedDatabase(nullptr);
        SetProductProgramFolderForTesting(std::nullopt);
        database_.AdoClose();
        cluster_.reset();
        SyncOptionsTest::TearDown();
    }
    std::string Scalar(const std::string& sql) {
        kw::ado::Connection c;
        c.Open(cluster_->ConnectionString());
        auto rs = c.Execute(sql);
        const kw::Variant& v = rs->Fields().Item(0).Value();
        return v.isNull() ? std::string() : v.toString();
    }

    std::unique_ptr<PgScratchCluster> cluster_;
    KORAdoUtility database_;
    OptionsState state_;
};

TEST_F(SaveCrashTest, ACrashHalfWayThroughThePriorityRewriteKeepsTheOldTableAndTellsTheUser) {
    ReadProperties(state_, database_, true);
    state_.EditedOptions.Priorities = {SamplePriority(1, "Old one"), SamplePriority(2, "Old two")};
    state_.EditedOptions.PriorityCount = 2;
    ASSERT_TRUE(StoreEditedOptions(state_, database_));
    const std::int32_t addedBefore = database_.AdoAddCount();

    state_.EditedOptions.Priorities = {SamplePriority(1, "New one"), SamplePriority(2, "New two"),
                                       SamplePriority(3, "New three")};
    state_.EditedOptions.PriorityCount = 3;
    // Once the old rows are deleted and the first new row is written, the server stops at once
    // (no shutdown, recovery at the next start) and comes back.
    AdoTiming timing;
    bool crashed = false;
    timing.pumpPending = [&] {
        if (crashed || database_.AdoAddCount() <= addedBefore) return;
        crashed = true;
        ASSERT_TRUE(cluster_->Stop("immediate")) << cluster_->Log();
        ASSERT_TRUE(cluster_->Start()) << cluster_->Log();
    };
    database_.SetTiming(timing);
    boxes->shown.clear();

    EXPECT_FALSE(StoreEditedOptions(state_, database_));
    EXPECT_TRUE(crashed);
    EXPECT_EQ(Scalar("SELECT string_agg(PriorityName, ',' ORDER BY PriorityID) "
                     "FROM PriorityDefinitions"),
              "Old one,Old two");
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_NE(boxes->shown[0].text.find(KOR_Message(1706)), std::string::npos)
        << boxes->shown[0].text;
    EXPECT_EQ(boxes->shown[1].text, KOR_Message(1703) + KOR_Message(1150) + KOR_Message(1151));
    EXPECT_EQ(state_.EditedOptions.PriorityCount, 2) << "the edited list is the stored one again";
    EXPECT_NE(Scalar("SELECT count(*) FROM JobLog"), "0") << "the cause reached the job log";
}

}  // namespace
}  // namespace kor::testing
