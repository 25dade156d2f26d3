// Saving the options into real product databases (SQLite and PostgreSQL): the changed items
// written and nothing else, the conflict with another administrator reported and not lost, the
// limited missed-jobs mode, the table rewrites as a whole (and, when one fails, nothing lost), and
// the per-user values written at every save.
#include "component/save_changes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/routines.h"
#include "common/job_log.h"
#include "component/option_catalogue.h"
#include "component/option_catalogue_read.h"
#include "component/option_samples.h"
#include "component/options_database_fixture.h"
#include "component/sync_options.h"
#include "diag/trace_log.h"
#include "locale/catalogue.h"
#include "platform/automation/date_time.h"
#include "support/fault_injecting_files.h"

namespace kor::testing {
namespace {

// Adds to the database fixture the message catalogue, a shared database for error reports and a
// program folder under the scratch folder.
class SaveChangesTest : public OptionsDatabaseTest {
  protected:
    void SetUp() override {
        OptionsDatabaseTest::SetUp();
        // When the PostgreSQL run is skipped there is no database, so the rest of the set-up must
        // not run.
        if (IsSkipped()) return;
        LoadComponentMessages();
        // Error reports write their job-log rows into this test's database.
        SetSharedDatabase(std::shared_ptr<KORAdoUtility>(std::shared_ptr<void>(), &database_));
        // Saving the logon start-up fact writes a path under this folder into the Run value, which
        // ASaveOfManyValuesCostsOneRewriteOfEachHive checks.
        SetProductProgramFolderForTesting((folder() / "programs").string());
    }
    void TearDown() override {
        // Both globals are undone before the base tear-down detaches and closes the connection.
        SetSharedDatabase(nullptr);
        SetProductProgramFolderForTesting(std::nullopt);
        OptionsDatabaseTest::TearDown();
    }

    // Always a reset read, so the stored and edited copies start out equal.
    void Read(OptionsState& state, KORAdoUtility& database) {
        ReadProperties(state, database, true);
    }

    // What a fresh reading of the database gives now.
    OptionRecord StoredNow() {
        // A separate state, so the result depends only on what the database and registry hold now
        // and not on state_.
        OptionsState fresh;
        ReadProperties(fresh, database_, true);
        return fresh.StoredOptions;
    }

    std::int32_t Rows(const std::string& table) {
        // The argument may carry a WHERE clause, as in Rows("KOR_Control WHERE ..."). count(*)
        // always yields one row, so Query never returns the empty text that stoi would reject.
        return std::stoi(Query("SELECT count(*) FROM " + table));
    }

    static void ExpectSameLists(const OptionRecord& got, const OptionRecord& want) {
        ASSERT_EQ(got.PriorityCount, want.PriorityCount);
        for (std::int32_t i = 0; i < want.PriorityCount; ++i) {
            // A copy, so its dates can be replaced after the tolerance check without touching the
            // caller's record.
            PriorityDefinition a = got.Priorities[static_cast<std::size_t>(i)];
            const PriorityDefinition& b = want.Priorities[static_cast<std::size_t>(i)];
            // Dates are stored to the second.
            EXPECT_NEAR(a.EventDelay.value, b.EventDelay.value, 1.0 / 86400) << i;
            EXPECT_NEAR(a.LastAlter.value, b.LastAlter.value, 1.0 / 86400) << i;
            a.EventDelay = b.EventDelay;
            a.LastAlter = b.LastAlter;
            EXPECT_EQ(a, b) << i;
        }
        // FTP profiles hold no dates, so they compare whole.
        EXPECT_EQ(got.FtpProfiles, want.FtpProfiles);
        EXPECT_EQ(got.FtpProfileCount, want.FtpProfileCount);
    }

    OptionsState state_;
};

TEST_P(SaveChangesTest, TheItemsTableWritesEveryItemOnceInOrderUnderItsOwnName) {
    std::vector<std::string> names;
    // Each saved item pairs a control-item name with a field of the option record, and that field
    // name must resolve through FindOptionField.
    for (const SavedItem& item : SavedItems()) {
        names.emplace_back(item.itemName);
        EXPECT_NE(FindOptionField(item.fieldName), nullptr) << item.fieldName;
    }
    // Fourteen items in save order. AlertName is the ninth, which
    // ADatabaseErrorAtOneItemLeavesEveryItemAndBothCopiesAsTheyWere relies on.
    const std::vector<std::string> expected = {
        "MaxJobs",       "RunMissedJobs",     "RunMissedJobsMax", "HoldJobs",  "JobLogLevel",
        "NTLogLevel",    "PurgeLogInterval",  "1HrDifferential",  "AlertName", "AlertThreshold",
        "AlertOnMissed", "DefaultPriorityID", "FileSyncTrace",    "SchedTrace"};
    EXPECT_EQ(names, expected);
}

TEST_P(SaveChangesTest, OnlyTheChangedItemsAreWrittenAndBothCopiesAgreeAfterwards) {
    // JobLogLevel gets a stored row with a non-default value that this save leaves unchanged.
    SetInteger("JobLogLevel", 50);
    Read(state_, database_);
    OptionRecord& edited = state_.EditedOptions;
    edited.MaxJobs = 3;
    edited.HoldJobs = kTrue;
    edited.OneHrDifferential = kFalse;
    // The embedded quotes check that text values reach the SQL escaped.
    edited.AlertName = "Disk 'full'";
    edited.AlertThreshold = 90;
    edited.Flags |= kAlertOnMissed;
    edited.DefaultPriorityId = 5;
    edited.FileSyncTrace = 2;
    edited.SchedTrace = 1;
    edited.RunMissedJobsMax = 45;  // not written: the missed-jobs mode is not the limited one

    // True means every item and list was saved without conflict.
    EXPECT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
    EXPECT_TRUE(boxes->shown.empty()) << BoxTexts();
    EXPECT_EQ(state_.StoredOptions.MaxJobs, 3);
    // RunMissedJobs is still 0, so RunMissedJobsMax keeps the value 30 it was read with.
    EXPECT_EQ(state_.StoredOptions.RunMissedJobsMax, 30);

    OptionRecord expected = state_.StoredOptions;
    expected.RunMissedJobsMax = 30;
    const OptionRecord now = StoredNow();
    EXPECT_EQ(now, expected);
    EXPECT_EQ(now.AlertName, "Disk 'full'");
    EXPECT_EQ(now.Flags, kAlertOnMissed);
    // Unchanged items get no row; the default priority's row is the one read under another case.
    EXPECT_EQ(Rows("KOR_Control WHERE ItemName = 'RunMissedJobsMax'"), 0);
    EXPECT_EQ(Rows("KOR_Control WHERE ItemName = 'NTLogLevel'"), 0);
    // An item that was not edited keeps its existing row and value.
    EXPECT_EQ(Query("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'JobLogLevel'"), "50");
    EXPECT_EQ(Query("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'HoldJobs'"), "-1");
    EXPECT_EQ(Query("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'AlertOnMissed'"), "-1");
    // Each written row is stamped with the current user's name.
    EXPECT_EQ(Query("SELECT LastUser FROM KOR_Control WHERE ItemName = 'MaxJobs'"), KOR_UserName());
    // Nothing in the lists changed: the tables are not touched.
    EXPECT_EQ(Rows("PriorityDefinitions"), 0);
}

TEST_P(SaveChangesTest, TheSecondAdministratorsConflictsAreReportedAndNothingElseIsLost) {
    // Two editors on the same database, each with a connection of its own.
    KORAdoUtility otherDatabase;
    // A second connection makes the two saves meet as separate programs would.
    otherDatabase.SetADOConnection(OpenConnection());
    OptionsState first;
    OptionsState second;
    SetInteger("MaxJobs", 7);
    Read(first, database_);
    Read(second, otherDatabase);

    first.EditedOptions.MaxJobs = 4;
    first.EditedOptions.SchedTrace = 2;
    // This save writes MaxJobs 4 and SchedTrace 2, so the second editor's stored copy is out of
    // date for both items.
    ASSERT_TRUE(StoreEditedOptions(first, database_)) << BoxTexts();

    second.EditedOptions.MaxJobs = 9;
    second.EditedOptions.SchedTrace = 1;
    second.EditedOptions.HoldJobs = kTrue;
    second.EditedOptions.AlertName = "Disk full";
    second.EditedOptions.Priorities = {SamplePriority(5, "Urgent")};
    second.EditedOptions.PriorityCount = 1;
    // Both of these items changed in the database since the second editor read them, so the save
    // reports a conflict and returns false.
    EXPECT_FALSE(StoreEditedOptions(second, otherDatabase));

    ASSERT_EQ(boxes->shown.size(), 1u) << BoxTexts();
    // The expected box is message 1281 around the list of conflicting field labels, with the
    // list's first two characters removed. The check below ties the two labels to item order.
    const std::string list = KOR_Message(2182, KOR_Message(1691)).substr(2);
    EXPECT_EQ(boxes->shown[0].text, KOR_Message(1281, list));
    EXPECT_NE(boxes->shown[0].text.find("Maximum number of jobs running at once\r\n- Trace of the "
                                        "scheduler"),
              std::string::npos)
        << boxes->shown[0].text;

    // The conflicting fields show the first editor's values, in both copies.
    EXPECT_EQ(second.EditedOptions.MaxJobs, 4);
    EXPECT_EQ(second.StoredOptions.MaxJobs, 4);
    EXPECT_EQ(second.EditedOptions.SchedTrace, 2);
    EXPECT_EQ(second.StoredOptions.SchedTrace, 2);
    // The others were written.
    const OptionRecord now = StoredNow();
    // HoldJobs and AlertName had no conflict and are written even though the save failed.
    EXPECT_EQ(now.MaxJobs, 4);
    EXPECT_EQ(now.SchedTrace, 2);
    EXPECT_EQ(now.HoldJobs, kTrue);
    EXPECT_EQ(now.AlertName, "Disk full");
    // The tables wait until every item is written; the edited list is kept for the next try.
    EXPECT_EQ(Rows("PriorityDefinitions"), 0);
    // The edited list is kept for the next save.
    EXPECT_EQ(second.EditedOptions.PriorityCount, 1);

    // Saving again now writes the list.
    boxes->shown.clear();
    // Both copies now agree with the database, so the retry meets no conflict and goes on to
    // rewrite the priorities table.
    EXPECT_TRUE(StoreEditedOptions(second, otherDatabase)) << BoxTexts();
    EXPECT_EQ(Rows("PriorityDefinitions"), 1);
    otherDatabase.SetADOConnection(nullptr);
}

TEST_P(SaveChangesTest, TheAlertBitIsWrittenWhenTheFlagsDifferAndAConflictRestoresOnlyThatBit) {
    Read(state_, database_);
    // Bits that no item keeps differ; the alert bit is off in both copies.
    state_.StoredOptions.Flags = 0x1;
    state_.EditedOptions.Flags = 0x2;
    SetInteger("AlertOnMissed", -1);  // another administrator switched it on meanwhile
    // Because the Flags differ, the AlertOnMissed item is compared with the database. The database
    // holds -1 where the stored copy has 0, so the item conflicts.
    EXPECT_FALSE(StoreEditedOptions(state_, database_));
    ASSERT_EQ(boxes->shown.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes->shown[0].text, KOR_Message(1281, KOR_Message(1701).substr(2)));
    // Only the alert bit is taken from the database. Bits 0x1 and 0x2 of each copy stay as they
    // were.
    EXPECT_EQ(state_.StoredOptions.Flags, 0x1 | kAlertOnMissed);
    EXPECT_EQ(state_.EditedOptions.Flags, 0x2 | kAlertOnMissed);
    // The other administrator's row is not overwritten.
    EXPECT_EQ(Query("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'AlertOnMissed'"), "-1");
}

TEST_P(SaveChangesTest, TheLimitedMissedJobsModeWithNoLimitIsStoredAsNotRunningMissedJobs) {
    SetInteger("RunMissedJobs", 1);
    Read(state_, database_);
    // Mode 2 is the limited mode, and RunMissedJobsMax is its limit.
    state_.EditedOptions.RunMissedJobs = 2;
    state_.EditedOptions.RunMissedJobsMax = 0;  // 0:00
    ASSERT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
    // A zero limit turns mode 2 into mode 0 in the edited copy as well, and both copies end equal.
    EXPECT_EQ(state_.EditedOptions.RunMissedJobs, 0);
    EXPECT_EQ(state_.EditedOptions.RunMissedJobsMax, 0);
    EXPECT_EQ(state_.StoredOptions, state_.EditedOptions);
    const OptionRecord now = StoredNow();
    EXPECT_EQ(now.RunMissedJobs, 0);
    EXPECT_EQ(now.RunMissedJobsMax, 0);
}

TEST_P(SaveChangesTest, AChangedListRewritesItsWholeTableAndLeavesTheOtherTableAlone) {
    Read(state_, database_);
    // Both lists change from empty, so both tables are rewritten.
    state_.EditedOptions.Priorities = {SamplePriority(1, "Low"), SamplePriority(2, "High")};
    state_.EditedOptions.PriorityCount = 2;
    state_.EditedOptions.FtpProfiles = {SampleProfile(1, "Proxy")};
    state_.EditedOptions.FtpProfileCount = 1;
    ASSERT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
    ExpectSameLists(StoredNow(), state_.EditedOptions);
    // After a successful save, the stored copy takes the edited lists.
    EXPECT_EQ(state_.StoredOptions.Priorities, state_.EditedOptions.Priorities);

    // A row another program added to FtpProfiles survives a save that changes only a priority;
    // the changed priority is stamped with the user and the time.
    Sql("INSERT INTO FtpProfiles VALUES (9, 'Added elsewhere', 0, '', 0, 21, 0, '@', ':', '', 0)");
    // Only the key and the name are given, and the other columns take their table defaults.
    Sql("INSERT INTO PriorityDefinitions (PriorityID, PriorityName) VALUES (9, 'Added elsewhere')");
    // The time taken before saving bounds the new stamp from below. Two seconds are allowed
    // because stamps are stored only to the second.
    const kw::Date before = kw::Now();
    state_.EditedOptions.Priorities[1].PriorityName = "Highest";
    ASSERT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
    const OptionRecord now = StoredNow();
    ASSERT_EQ(now.PriorityCount, 2) << "every row is deleted and the edited ones inserted";
    EXPECT_EQ(now.Priorities[1].PriorityName, "Highest");
    EXPECT_EQ(now.Priorities[1].LastAlterUser, KOR_UserName());
    EXPECT_GE(now.Priorities[1].LastAlter.value, before.value - 2.0 / 86400);
    // The unchanged priority keeps the stamp it was saved with, which came from SamplePriority.
    EXPECT_EQ(now.Priorities[0].LastAlterUser, "ann");
    // The FTP list did not change, so its table was not rewritten and the foreign row remains
    // beside Proxy.
    EXPECT_EQ(now.FtpProfileCount, 2);
}

// A rewrite that fails on its last row leaves the table exactly as it was.
struct FailedRewrite {
    const char* name;
    const char* table;
    Msg shown;
    Msg reported;
    // Applied to the edited record after a successful save of two rows in each list.
    void (*breakList)(OptionRecord& edited);
};

TEST_P(SaveChangesTest, AFailedRewriteLosesNoRowAndPutsTheEditedListBack) {
    const FailedRewrite cases[] = {
        // The FTP profiles changed too, but their table waits for the priorities.
        {"priorities", "PriorityDefinitions", Msg{1703}, Msg{1706},
         [](OptionRecord& edited) {
             edited.Priorities[0].PriorityName = "Renamed";
             // The new last row gets the key of the first, so its insert fails on the duplicate
             // key.
             edited.Priorities.push_back(SamplePriority(1, "Same key as the first"));
             edited.PriorityCount = static_cast<std::int32_t>(edited.Priorities.size());
             edited.FtpProfiles[0].ProfileName = "Renamed";
         }},
        {"FTP profiles", "FtpProfiles", Msg{1704}, Msg{1707},
         [](OptionRecord& edited) {
             edited.FtpProfiles[0].ProfileName = "Renamed";
             // As with the priorities, the last row's duplicate key makes the final insert fail.
             edited.FtpProfiles.push_back(SampleProfile(1, "Same key as the first"));
             edited.FtpProfileCount = static_cast<std::int32_t>(edited.FtpProfiles.size());
         }},
    };
    for (const FailedRewrite& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the table so that rows from the previous case do not remain.
        Sql(std::string("DELETE FROM ") + c.table);
        state_ = OptionsState{};
        Read(state_, database_);
        state_.EditedOptions.Priorities = {SamplePriority(1, "Low"), SamplePriority(2, "High")};
        state_.EditedOptions.PriorityCount = 2;
        state_.EditedOptions.FtpProfiles = {SampleProfile(1, "Proxy"), SampleProfile(2, "Direct")};
        state_.EditedOptions.FtpProfileCount = 2;
        // A good save first, so that the stored lists and both tables hold two rows each.
        ASSERT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
        const OptionRecord saved = StoredNow();

        c.breakList(state_.EditedOptions);
        // Position 3 lies beyond both two-entry lists. The failed save must reset the position of
        // the failed table to 0.
        state_.CurrentPriority = 3;
        state_.CurrentFtpProfile = 3;
        boxes->shown.clear();
        // Job-log rows before the save, to show that the error report adds to them.
        const std::int32_t logged = Rows("JobLog");
        EXPECT_FALSE(StoreEditedOptions(state_, database_));

        // The failed table still holds the two saved rows, because the deletion was undone
        // together with the failed insert.
        ExpectSameLists(StoredNow(), saved);
        // The first box contains message c.reported. The second is message c.shown followed by
        // messages 1150 and 1151.
        ASSERT_EQ(boxes->shown.size(), 2u) << BoxTexts();
        EXPECT_NE(boxes->shown[0].text.find(KOR_Message(c.reported)), std::string::npos)
            << boxes->shown[0].text;
        EXPECT_EQ(boxes->shown[1].text,
                  KOR_Message(c.shown) + KOR_Message(1150) + KOR_Message(1151));
        EXPECT_GT(Rows("JobLog"), logged) << "the report reaches the job log";
        // No transaction is left open after the failure.
        EXPECT_EQ(database_.AdoTransNestLevel(), 0);
        // The edited list is the stored one again; a position beyond it shows nothing.
        if (std::string(c.table) == "PriorityDefinitions") {
            EXPECT_EQ(state_.EditedOptions.Priorities, state_.StoredOptions.Priorities);
            EXPECT_EQ(state_.EditedOptions.PriorityCount, 2);
            EXPECT_EQ(state_.CurrentPriority, 0);
        } else {
            EXPECT_EQ(state_.EditedOptions.FtpProfiles, state_.StoredOptions.FtpProfiles);
            EXPECT_EQ(state_.EditedOptions.FtpProfileCount, 2);
            EXPECT_EQ(state_.CurrentFtpProfile, 0);
        }
    }
}

TEST_P(SaveChangesTest, ThePerUserValuesAreWrittenAtEverySaveAndShowProgressOnlyWhenChanged) {
    Read(state_, database_);
    state_.EditedSyncOptions.array()[7] = kw::Variant(false);  // UNCPaths
    // Every save writes the per-user values, even when only one of them changed.
    ASSERT_TRUE(StoreEditedOptions(state_, database_));
    kw::RegKey key;
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
    std::uint32_t dword = 1;
    EXPECT_EQ(key.queryDword("UNCPaths", dword), 0);
    EXPECT_EQ(dword, 0u);
    kw::RegValue value;
    // ShowProgress was not edited, so no value is written for it.
    EXPECT_EQ(key.queryValue("ShowProgress", value), kw::regerr::FileNotFound);
    // Element reads the process-wide option array, which the save replaced with the edited one.
    EXPECT_FALSE(Element(7).toBool()) << "the option array is the edited one now";
    key.close();

    state_.EditedSyncOptions.array()[21] = kw::Variant(false);           // ShowProgress
    state_.EditedSyncOptions.array()[0] = kw::Variant(std::int32_t{1});  // DebugLog: a trace file
    // DebugLog was off, so no trace file is open before this save.
    EXPECT_FALSE(KOR_TraceFileOpen());
    ASSERT_TRUE(StoreEditedOptions(state_, database_));
    EXPECT_TRUE(KOR_TraceFileOpen()) << "switching the trace on starts it at once";
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
    // ShowProgress is written now that it has changed.
    EXPECT_EQ(key.queryDword("ShowProgress", dword), 0);
    EXPECT_EQ(dword, 0u);
}

TEST_P(SaveChangesTest, ASaveOfManyValuesCostsOneRewriteOfEachHive) {
    Read(state_, database_);
    for (const int element : {7, 8, 11, 12, 25}) {  // the Desktop tab's check boxes
        state_.EditedSyncOptions.array()[element] = kw::Variant(false);
    }
    state_.EditedSyncOptions.array()[21] = kw::Variant(false);  // ShowProgress
    // Both start-up facts change, so the machine hive is written as well as the user hive for the
    // check boxes.
    state_.EditedOptions.SchedulerAtLogon = kTrue;
    state_.EditedOptions.ServiceInstalled = kTrue;
    state_.EditedOptions.MaxJobs = 3;
    // Records the file operations made while it lives.
    kwtest::FaultInjectingFiles files;
    // The first file call fails once, and the save still has to succeed.
    files.FailCall(0, kwtest::FaultInjectingFiles::Mode::Once);
    ASSERT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
    // Paths are made absolute and normalised, so the hive paths match however the save spelled
    // them.
    const auto normal = [](const std::filesystem::path& p) {
        return std::filesystem::absolute(p).lexically_normal().string();
    };
    // Each hive is renamed into place once, even though several of its values changed.
    EXPECT_EQ(files.RenamesTo(normal(registry_.userHive())), 1);
    EXPECT_EQ(files.RenamesTo(normal(registry_.machineHive())), 1);

    kw::RegKey key;
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
    for (const char* name : {"UNCPaths", "ConfirmDelete", "SmallButtons", "SmallTreeIcons",
                             "PreviewPrompt", "ShowProgress"}) {
        std::uint32_t dword = 1;
        EXPECT_EQ(key.queryDword(name, dword), 0) << name;
        EXPECT_EQ(dword, 0u) << name;
    }
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_LOCAL_MACHINE, kRunKeyPath, kw::KEY_READ, key), 0);
    std::string text;
    EXPECT_EQ(key.queryString(kRunValueName, text), 0);
    // The Run value holds the scheduler program in the program folder set up for the test.
    EXPECT_EQ(text, (folder() / "programs" / kSchedulerProgram).string());
}

TEST_P(SaveChangesTest, ADatabaseErrorAtOneItemLeavesEveryItemAndBothCopiesAsTheyWere) {
    Read(state_, database_);
    const OptionRecord before = state_.StoredOptions;
    state_.EditedOptions.MaxJobs = 3;
    state_.EditedOptions.HoldJobs = kTrue;
    // Longer than the column holds: the database refuses the ninth item.
    state_.EditedOptions.AlertName = std::string(300, 'x');
    // The database error propagates as an exception, not as a box.
    EXPECT_ANY_THROW(StoreEditedOptions(state_, database_));
    EXPECT_EQ(database_.AdoTransNestLevel(), 0);
    EXPECT_EQ(Rows("KOR_Control WHERE ItemName IN ('MaxJobs', 'HoldJobs', 'AlertName')"), 0)
        << "the items before the failing one are rolled back with it";
    // The stored copy is left exactly as it was before the save.
    EXPECT_EQ(state_.StoredOptions, before);
    EXPECT_EQ(state_.EditedOptions.MaxJobs, 3) << "the user's edits stay for another try";
    EXPECT_EQ(state_.EditedOptions.HoldJobs, kTrue);

    // Once the text fits, one save stores them all.
    state_.EditedOptions.AlertName = "Disk full";
    // The same edits, now with a text that fits, are saved in one go.
    ASSERT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
    const OptionRecord now = StoredNow();
    EXPECT_EQ(now.MaxJobs, 3);
    EXPECT_EQ(now.HoldJobs, kTrue);
    EXPECT_EQ(now.AlertName, "Disk full");
}

TEST_P(SaveChangesTest, TwoAdministratorsSavingPrioritiesAtOnceBothSucceedInTurn) {
    Read(state_, database_);
    state_.EditedOptions.Priorities = {SamplePriority(1, "Old")};
    state_.EditedOptions.PriorityCount = 1;
    ASSERT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
    state_.EditedOptions.Priorities = {SamplePriority(1, "Mine"), SamplePriority(2, "Mine too")};
    state_.EditedOptions.PriorityCount = 2;
    // The other administrator's save is half way: its transaction has replaced the rows and
    // holds them until it commits, which it does at this save's first pause.
    const std::shared_ptr<kw::ado::Connection> other = OpenConnection();
    // The other connection's open transaction holds its deleted and inserted rows until it
    // commits.
    other->BeginTrans();
    other->Execute("DELETE FROM PriorityDefinitions", nullptr, kw::ado::adExecuteNoRecords);
    other->Execute("INSERT INTO PriorityDefinitions (PriorityID, PriorityName) VALUES (7, 'Theirs')",
                   nullptr, kw::ado::adExecuteNoRecords);
    AdoTiming timing;
    // Lock conflicts are retried for up to 20 seconds.
    timing.lockRetryWindowMs = 20'000;
    int pauses = 0;
    // Each pause while this save waits on a lock is counted. The first pause commits the other
    // transaction, which releases its rows.
    timing.pause = [&](std::int32_t) {
        ++pauses;
        if (other->TransactionLevel() > 0) other->CommitTrans();
    };
    database_.SetTiming(timing);

    ASSERT_TRUE(StoreEditedOptions(state_, database_)) << BoxTexts();
    EXPECT_TRUE(boxes->shown.empty()) << BoxTexts();
    EXPECT_GE(pauses, 1) << "the save met the other one's rows";
    // The other save came first; this one replaced it whole.
    ExpectSameLists(StoredNow(), state_.EditedOptions);
}

// Each test runs once per provider, and the provider's name becomes the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Providers, SaveChangesTest,
                         ::testing::Values(ProviderKind::SQLite, ProviderKind::PostgreSQL),
                         ProviderName);

}  // namespace
}  // namespace kor::testing
