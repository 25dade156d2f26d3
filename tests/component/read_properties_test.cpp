// Reading the options into the options state, against real product databases (SQLite and
// PostgreSQL) and real hive files: the defaults of a fresh installation, every stored value with
// its type, failures that leave the rest of the reading intact, the option array kept across
// reads in one process, the edited copies, and the start-up facts.
#include <gtest/gtest.h>

#include "component/option_catalogue_read.h"
#include "component/option_samples.h"
#include "component/options_database_fixture.h"
#include "platform/ado/errors.h"

namespace kor::testing {
namespace {


// Runs each test of this suite on a fresh product database, once per provider. The fixture owns
// the options state, so a test can preset it before reading.
class ReadPropertiesTest : public OptionsDatabaseTest {
  protected:
    // Reset defaults to true. Passing false still reads the stored copy afresh but keeps the
    // edited copies as they were, as WithoutResetTheEditsInProgressSurvive shows.
    void Read(bool reset = true) { ReadProperties(state_, database_, reset); }

    OptionsState state_;
};

TEST_P(ReadPropertiesTest, AFreshInstallationReadsTheDefaults) {
    // The database has only the empty schema and no registry value is imported, so every control
    // item falls back to its default and both start-up facts stay unset.
    Read();
    EXPECT_EQ(state_.StoredOptions, FreshInstallationOptions());
    EXPECT_EQ(state_.EditedOptions, state_.StoredOptions);
    // No box means no item or column failed. The box texts are printed only when the check fails.
    EXPECT_TRUE(boxes->shown.empty()) << BoxTexts();
    // The edited array is a copy of the stored one, with the after-reset values.
    ASSERT_TRUE(state_.EditedSyncOptions.isArray());
    const kw::VariantArray& edited = state_.EditedSyncOptions.array();
    // Elements 0 to 28 are compared one by one, by value and by variant type, so a copy that
    // turned a long into a boolean would be caught.
    for (std::int32_t i = 0; i <= 28; ++i) {
        EXPECT_TRUE(kw::Equal(edited[i], SyncOptions().array()[i])) << i;
        EXPECT_EQ(edited[i].type(), SyncOptions().array()[i].type()) << i;
    }
    // Element 12 is true after the reset. Flipping it in the edited array below then shows whether
    // the two arrays share storage.
    EXPECT_TRUE(edited[12].toBool());
    state_.EditedSyncOptions.array()[12] = kw::Variant(false);
    EXPECT_TRUE(SyncOptions().array()[12].toBool()) << "the edited array is a copy";
    // No DebugLog value was imported, so reading must not start the trace.
    EXPECT_FALSE(KOR_TraceActive());
}

TEST_P(ReadPropertiesTest, APopulatedInstallationReadsEveryValue) {
    SetInteger("MaxJobs", 3);
    SetInteger("RunMissedJobs", 2);
    SetInteger("RunMissedJobsMax", 90);
    // Truth values are stored as -1, the value kTrue takes elsewhere in these tests.
    SetInteger("HoldJobs", -1);
    SetInteger("JobLogLevel", 50);
    SetInteger("NTLogLevel", 20);
    SetInteger("PurgeLogInterval", 0);
    // The stored item name begins with a digit while the record field is OneHrDifferential, so the
    // read has to map one to the other.
    SetInteger("1HrDifferential", 0);
    SetText("AlertName", "Disk full");
    SetInteger("AlertThreshold", 90);
    SetInteger("FileSyncTrace", 2);
    SetInteger("SchedTrace", 1);
    // AlertOnMissed has no field of its own. A true value sets the kAlertOnMissed bit in Flags, as
    // the expectation below shows.
    SetInteger("AlertOnMissed", -1);
    SetInteger("DEFAULTPRIORITYID", 5);  // the item names ignore case
    // Columns are given by position in table order. The EventDelay column holds only a time on the
    // day-zero serial date, so 00:00:30 reads as 30/86400 of a day.
    Sql("INSERT INTO PriorityDefinitions VALUES (5, 'Urgent', 128, '1899-12-30 00:00:30', 80, -1, "
        "1000, 2000, 3000, -1, 40, 2, 1500, -1, '2024-03-01 10:15:00', 'ann', 4)");
    Sql("INSERT INTO PriorityDefinitions VALUES (6, 'Idle', 64, '1899-12-30 00:01:00', 10, 0, "
        "-1, -1, -1, -1, -1, 0, -1, -1, '2024-03-02 11:00:00', 'bob', 0)");
    Sql("INSERT INTO FtpProfiles VALUES (1, 'Proxy', 2, 'proxy.example', 1021, 21, -1, '@', ':', "
        "'*.local', 8)");
    // Registry text in .reg format: a Run value and a service DisplayName, which together make
    // both start-up facts -1 below.
    Import(
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
        "\"Keelwise Scheduler\"=\"/opt/keelwise/KORSched.exe\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VoraRiroice]\r\n"
        "\"DisplayName\"=\"Keelwise Synchronisation\"\r\n");
    Read();
    EXPECT_TRUE(boxes->shown.empty()) << BoxTexts();

    OptionRecord expected;
    expected.SchedulerAtLogon = -1;
    expected.ServiceInstalled = -1;
    expected.MaxJobs = 3;
    expected.RunMissedJobs = 2;
    expected.RunMissedJobsMax = 90;
    expected.JobLogLevel = 50;
    expected.NTLogLevel = 20;
    expected.PurgeLogInterval = 0;
    expected.OneHrDifferential = 0;
    expected.HoldJobs = -1;
    expected.AlertName = "Disk full";
    expected.AlertThreshold = 90;
    expected.Flags = kAlertOnMissed;
    expected.DefaultPriorityId = 5;
    expected.FileSyncTrace = 2;
    expected.SchedTrace = 1;
    // LastAlter is a serial day plus a fraction of a day. 10:15 is 615 minutes, and 615/1440 ≈
    // 0.4271 is added to day 45352. The second row adds 11/24 to day 45353.
    expected.Priorities = {{5, "Urgent", 128, kw::Date{30.0 / 86400}, 80, -1, 1000, 2000, 3000, -1,
                            40, 2, 1500, -1, kw::Date{45352 + (10 * 60 + 15) / 1440.0}, "ann", 4},
                           {6, "Idle", 64, kw::Date{60.0 / 86400}, 10, 0, -1, -1, -1, -1, -1, 0, -1,
                            -1, kw::Date{45353 + 11 / 24.0}, "bob", 0}};
    expected.PriorityCount = 2;
    expected.FtpProfiles = {{1, "Proxy", 2, "proxy.example", 1021, 21, -1, "@", ":", "*.local", 8}};
    expected.FtpProfileCount = 1;

    // Dates compare to the second.
    ASSERT_EQ(state_.StoredOptions.Priorities.size(), 2u);
    // Each date is first checked to within 1e-6 of a day and then overwritten with the expected
    // value, so floating rounding cannot upset the whole-record comparison below.
    for (std::size_t i = 0; i < 2; ++i) {
        auto& got = state_.StoredOptions.Priorities[i];
        const auto& want = expected.Priorities[i];
        EXPECT_NEAR(got.EventDelay.value, want.EventDelay.value, 1e-6) << i;
        EXPECT_NEAR(got.LastAlter.value, want.LastAlter.value, 1e-6) << i;
        got.EventDelay = want.EventDelay;
        got.LastAlter = want.LastAlter;
    }
    EXPECT_EQ(state_.StoredOptions, expected);
    CopyOptionRecord(state_.StoredOptions, expected);
    // After a reset read, the edited copy must hold the same record as the stored one.
    EXPECT_EQ(state_.EditedOptions, expected);
}

TEST_P(ReadPropertiesTest, AFailingItemOrColumnIsReportedAndTheRestIsStillRead) {
    SetInteger("MaxJobs", 4);
    SetInteger("AlertThreshold", 40000);  // does not fit the 16-bit field
    SetInteger("SchedTrace", 2);
    Sql("INSERT INTO PriorityDefinitions VALUES (1, 'First', 0, '1899-12-30 00:00:10', 0, 0, "
        "-1, -1, -1, -1, -1, 0, -1, -1, '2024-01-01 00:00:00', NULL, 3)");
    Sql("INSERT INTO PriorityDefinitions VALUES (2, 'Second', 0, '1899-12-30 00:00:10', 0, 0, "
        "-1, -1, -1, -1, -1, 0, -1, -1, '2024-01-01 00:00:00', 'carl', 0)");
    Sql("INSERT INTO FtpProfiles VALUES (7, 'Direct', 0, NULL, 0, 21, 0, '@', ':', 'none', 0)");
    state_.StoredOptions.AlertThreshold = 70;  // a previous value stays
    Read();

    // Three boxes appear. The overflow of AlertThreshold comes first, then one each for the NULL
    // LastAlterUser and the NULL ProxyName, the only other unusual values inserted above.
    ASSERT_EQ(boxes->shown.size(), 3u) << BoxTexts();
    EXPECT_NE(boxes->shown[0].text.find("Overflow"), std::string::npos) << BoxTexts();
    // The overflowing item leaves the field at its earlier value, not at the default and not
    // truncated.
    EXPECT_EQ(state_.StoredOptions.AlertThreshold, 70);
    EXPECT_EQ(state_.StoredOptions.MaxJobs, 4);
    EXPECT_EQ(state_.StoredOptions.SchedTrace, 2);
    // DefaultPriorityID was never set, so this is the fresh-installation default. Items after the
    // failing one are still read.
    EXPECT_EQ(state_.StoredOptions.DefaultPriorityId, 2);

    ASSERT_EQ(state_.StoredOptions.PriorityCount, 2);
    const auto& first = state_.StoredOptions.Priorities[0];
    EXPECT_EQ(first.PriorityName, "First");
    EXPECT_EQ(first.LastAlterUser, "");
    // The column after the NULL one still arrives, so a failing column does not end its row.
    EXPECT_EQ(first.Flags, 3) << "the columns after the null one are read";
    EXPECT_EQ(state_.StoredOptions.Priorities[1].LastAlterUser, "carl");

    ASSERT_EQ(state_.StoredOptions.FtpProfileCount, 1);
    EXPECT_EQ(state_.StoredOptions.FtpProfiles[0].ProxyName, "");
    EXPECT_EQ(state_.StoredOptions.FtpProfiles[0].ProxyBypass, "none");
    // The record of the last error is emptied after each report, so nothing of the three failures
    // remains for later code.
    EXPECT_EQ(LastError().number, 0) << "each report empties the record";
}

TEST_P(ReadPropertiesTest, ADefinitionWithoutAStampOfItsLastChangeIsReadWithNoDate) {
    // The LastAlter column is NULL here. Unlike the NULL text columns of the previous test, this
    // gives no box.
    Sql("INSERT INTO PriorityDefinitions VALUES (3, 'Unstamped', 96, '1899-12-30 00:00:20', 25, "
        "-1, 500, -1, -1, -1, -1, 1, -1, -1, NULL, 'dan', 6)");
    Sql("INSERT INTO PriorityDefinitions VALUES (4, 'Stamped', 0, '1899-12-30 00:00:10', 0, 0, "
        "-1, -1, -1, -1, -1, 0, -1, -1, '2024-01-01 00:00:00', 'eve', 0)");
    // An earlier read left a stamp in the first position; the unstamped row replaces it.
    state_.StoredOptions.Priorities.resize(1);
    // An arbitrary stale stamp. If the read skipped the NULL column, this value would survive into
    // the result.
    state_.StoredOptions.Priorities[0].LastAlter = kw::Date{45000.5};
    Read();

    EXPECT_TRUE(boxes->shown.empty()) << BoxTexts();
    EXPECT_EQ(LastError().number, 0);
    ASSERT_EQ(state_.StoredOptions.PriorityCount, 2);
    const PriorityDefinition& unstamped = state_.StoredOptions.Priorities[0];
    // A default-constructed Date is what "no date" reads as.
    EXPECT_EQ(unstamped.LastAlter, kw::Date{});
    EXPECT_EQ(unstamped.PriorityName, "Unstamped");
    EXPECT_EQ(unstamped.TaskPriority, 96);
    EXPECT_EQ(unstamped.MaxNetLoad, 25);
    EXPECT_EQ(unstamped.TokenRate, 500);
    EXPECT_EQ(unstamped.LastAlterUser, "dan") << "the columns after the empty stamp are read";
    EXPECT_EQ(unstamped.Flags, 6);
    // The second row's stamp falls at midnight, so it is the whole day 45292 with a zero fraction.
    EXPECT_NEAR(state_.StoredOptions.Priorities[1].LastAlter.value, 45292.0, 1e-6);
    EXPECT_EQ(state_.EditedOptions.Priorities, state_.StoredOptions.Priorities);
}

// The positions stop at 32767, so 32768 rows are one too many.
TEST_P(ReadPropertiesTest, MoreRowsThanThePositionsHoldAreCutAndReported) {
    // Each provider gets its own row generator. Both insert PriorityID 1 to 32768, with the
    // unnamed columns at their table defaults.
    if (GetParam() == ProviderKind::SQLite) {
        Sql("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 32768) "
            "INSERT INTO PriorityDefinitions (PriorityID, PriorityName, EventDelay, LastAlter, "
            "LastAlterUser) SELECT x, 'p' || x, '1899-12-30 00:00:10', '2024-01-01 00:00:00', "
            "'ann' FROM n");
    } else {
        Sql("INSERT INTO PriorityDefinitions (PriorityID, PriorityName, EventDelay, LastAlter, "
            "LastAlterUser) SELECT x, 'p' || x, '1899-12-30 00:00:10', '2024-01-01 00:00:00', "
            "'ann' FROM generate_series(1, 32768) AS x");
    }
    // The FTP table is read after the priorities. Its single row shows that the overflow did not
    // end the reading.
    Sql("INSERT INTO FtpProfiles VALUES (1, 'after', 0, '', 0, 21, 0, '@', ':', '', 0)");
    Read();
    ASSERT_EQ(boxes->shown.size(), 1u) << BoxTexts();
    EXPECT_NE(boxes->shown[0].text.find("Overflow"), std::string::npos);
    // The last row is dropped, and both copies hold exactly the rows that were kept.
    EXPECT_EQ(state_.StoredOptions.PriorityCount, 32767);
    EXPECT_EQ(state_.StoredOptions.Priorities.size(), 32767u);
    EXPECT_EQ(state_.EditedOptions.Priorities.size(), 32767u);
    EXPECT_EQ(state_.StoredOptions.FtpProfileCount, 1) << "the next table is still read";
}

TEST_P(ReadPropertiesTest, ASecondReadKeepsTheArrayAsSavedButReadsTheDatabaseAfresh) {
    // Element 7 of the option array is UNCPaths. Importing 0 lets the first read take that value
    // from the registry.
    Import(OptionsSection() + "\"UNCPaths\"=dword:00000000\r\n");
    SetInteger("MaxJobs", 3);
    Read();
    EXPECT_EQ(SyncOptions().array()[7].toLong(), 0);

    // The editor saves its array; then another program changes the registry and the database.
    SyncOptions().array()[8] = kw::Variant(false);
    // SyncOptionsSave returns -1, the true value, on success.
    ASSERT_EQ(SyncOptionsSave(), -1);
    Import(OptionsSection() +
           "\"UNCPaths\"=dword:00000001\r\n\"ConfirmDelete\"=dword:00000001\r\n");
    Sql("UPDATE KOR_Control SET IntegerValue = 9 WHERE ItemName = 'MaxJobs'");

    // The second read reloads the database but keeps the option array already held in the process.
    // The registry's new UNCPaths and ConfirmDelete therefore do not reach the edited copy.
    Read();
    const kw::VariantArray& edited = state_.EditedSyncOptions.array();
    EXPECT_EQ(edited[7].toLong(), 0) << "as read before, not the registry's present value";
    EXPECT_FALSE(edited[8].toBool()) << "as saved in this process";
    EXPECT_EQ(state_.StoredOptions.MaxJobs, 9);
    EXPECT_EQ(state_.EditedOptions.MaxJobs, 9);
}

TEST_P(ReadPropertiesTest, WithoutResetTheEditsInProgressSurvive) {
    Read();
    state_.EditedOptions.MaxJobs = 99;
    state_.EditedSyncOptions.array()[7] = kw::Variant(false);
    SetInteger("MaxJobs", 4);
    // Reading without reset refreshes the stored copy from the database but keeps the unsaved
    // edits in both edited copies.
    Read(false);
    EXPECT_EQ(state_.StoredOptions.MaxJobs, 4);
    EXPECT_EQ(state_.EditedOptions.MaxJobs, 99);
    EXPECT_FALSE(state_.EditedSyncOptions.array()[7].toBool());
}

TEST_P(ReadPropertiesTest, TheStartUpFactsFollowTheRegistryAndTheSystemFamily) {
    // Each case gives the registry contents and the system family, together with the start-up
    // facts expected for them.
    struct Case {
        const char* run;      // data of the Run value, nullptr for none
        const char* service;  // DisplayName, nullptr for none
        bool nt;
        std::int16_t atLogon;
        std::int16_t installed;
    };
    // Empty strings count as absent values. In the last case both values are present but the
    // system is not NT, and only SchedulerAtLogon becomes -1.
    const Case cases[] = {
        {"/opt/keelwise/KORSched.exe", "Keelwise", true, -1, -1},
        {"", "", true, 0, 0},
        {nullptr, nullptr, true, 0, 0},
        {"/opt/keelwise/KORSched.exe", "Keelwise", false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.run ? c.run : "-") << " / "
                                          << (c.service ? c.service : "-") << " nt=" << c.nt);
        // Forces the system family that the read sees.
        KOR_SetWinNTOverride(c.nt);
        // The leading deletions remove both keys, so each case starts from neither value and the
        // previous case cannot leak in.
        std::string text =
            "[-HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
            "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VoraRiroice]\r\n";
        if (c.run) {
            text +=
                "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
                "\"Keelwise Scheduler\"=\"" +
                std::string(c.run) + "\"\r\n";
        }
        if (c.service) {
            text +=
                "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VoraRiroice]\r\n"
                "\"DisplayName\"=\"" +
                std::string(c.service) + "\"\r\n";
        }
        Import(text);
        // A fresh state drops the facts of the previous case before the read.
        state_ = OptionsState{};
        Read();
        EXPECT_EQ(state_.StoredOptions.SchedulerAtLogon, c.atLogon);
        EXPECT_EQ(state_.StoredOptions.ServiceInstalled, c.installed);
    }
    EXPECT_TRUE(boxes->shown.empty()) << BoxTexts();
}

TEST_P(ReadPropertiesTest, DebugLogStartsTheTraceBeforeTheDatabaseIsRead) {
    Import(OptionsSection() + "\"DebugLog\"=dword:00000001\r\n");
    Read();
    ASSERT_TRUE(KOR_TraceFileOpen());
    const std::string text = TraceText();
    // The trace holds the push of the first control-item read, so it was started before any
    // database access.
    EXPECT_NE(text.find("Push KORAdoUtility.AdoControlValueGet"), std::string::npos) << text;
}

// Each test runs once per provider, and the provider's name becomes the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Providers, ReadPropertiesTest,
                         ::testing::Values(ProviderKind::SQLite, ProviderKind::PostgreSQL),
                         ProviderName);

}  // namespace
}  // namespace kor::testing
