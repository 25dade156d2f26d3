// What each tab shows: a realistic fixture (product database and hive) read by Initialize and
// shown tab by tab, then tables of cases per tab against the edited options (values, selections,
// enabled states), the General tab's warning and its two enabling branches, a tab shown twice, an
// empty priorities table, and the alert names found without regard to case.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <string>
#include <vector>

#include "base/routines.h"
#include "component/tabs/option_tabs.h"
#include "component/tabs/tab_binding.h"
#include "component/tabs/tab_layout.h"
#include "locale/catalogue.h"
#include "options_window_fixture.h"
#include "platform/winui/application.h"

namespace kor::testing {
namespace {

// One day as an automation date.
constexpr double kSecond = 1.0 / 86400.0;

class TabsValuesTest : public OptionsWindowTest {
  protected:
    // Each test can set the process-wide NT override and fill the alert-name cache. Both are
    // cleared here, before the base fixture's own teardown, so the next test starts from the
    // defaults and reads AlertData again.
    void TearDown() override {
        KOR_SetWinNTOverride(std::nullopt);
        AlertNames().reset();
        OptionsWindowTest::TearDown();
    }

    // Runs a statement that returns no rows on the fixture's connection. Seeding must happen
    // before WithWindow, because the window reads the tables when it opens.
    void Sql(const std::string& text) {
        connection_->Execute(text, nullptr, kw::ado::adExecuteNoRecords);
    }

    // Builds a fresh KORSyncOptions and opens the window over it. The body gets the form and the
    // options state that every tab reads from, and runs while the form is open. Edits the body
    // makes to that state appear at the next DisplayProperties call. The form is unloaded after
    // the body returns, so a body must not keep the form.
    void WithWindow(const std::function<void(FSyncOptions&, OptionsState&)>& body) {
        KORSyncOptions options;
        RunWindow(options, Host(), [&](FSyncOptions& form) {
            body(form, options.Options());
            // Showing a tab takes its values back when the user leaves it; the alert name is
            // then the name as the list writes it, which may differ from the stored one in case
            // only. Close without the question about unsaved changes.
            SyncOptions().array()[9] = kw::Variant(false);
            form.Unload();
        });
    }

    // Copies the list items in display order, from index 0 to ListCount minus one. An empty combo
    // gives an empty vector.
    static std::vector<std::string> Entries(const kw::ComboBox& combo) {
        std::vector<std::string> entries;
        for (int i = 0; i < combo.ListCount(); ++i) entries.push_back(combo.List(i));
        return entries;
    }
    static std::string Selected(const kw::ComboBox& combo) {
        return combo.ListIndex() < 0 ? "<none>" : combo.List(combo.ListIndex());
    }
};

// The product database and the hive as a site that has used the product for a while.
TEST_F(TabsValuesTest, EveryTabShowsTheStoredSettingsOfARealisticSite) {
    // The -1 values store true for HoldJobs and AlertOnMissed. RunMissedJobs 2 with a max of 90
    // minutes is what makes the Scheduler tab below pick radio 3 and show "1:30" (90 minutes is 1
    // hour 30). MaxJobs 4 shows as "4" with its limit box checked.
    Sql("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('MaxJobs', 4), "
        "('RunMissedJobs', 2), ('RunMissedJobsMax', 90), ('JobLogLevel', 30), "
        "('NTLogLevel', 90), ('PurgeLogInterval', 30), ('1HrDifferential', 0), ('HoldJobs', -1), "
        "('AlertThreshold', 70), ('AlertOnMissed', -1), ('DefaultPriorityId', 2), "
        "('FileSyncTrace', 1), ('SchedTrace', 0)");
    // The stored alert name differs from the AlertData row 'Night Shift' only in case. The Alerts
    // tab below must still select that row.
    Sql("INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('AlertName', 'night shift')");
    Sql("INSERT INTO AlertData (AlertId, AlertName) VALUES (1, 'Administrators'), "
        "(2, 'Night Shift'), (3, 'Help desk')");
    // DefaultPriorityId 2 makes 'Standard' the definition shown. It sits at list index 2 because
    // index 0 holds the entry for a new definition.
    Sql("INSERT INTO PriorityDefinitions (PriorityID, PriorityName, TaskPriority, EventDelay, "
        "MaxNetLoad, LastAlter, LastAlterUser) VALUES "
        "(1, 'Urgent', 128, '00:00:05', 100, '2026-11-02 09:15:00', 'mara'), "
        "(2, 'Standard', 32, '00:00:30', 75, '2026-11-02 09:15:00', 'mara'), "
        "(3, 'Overnight', 64, '01:02:03', 40, '2026-11-20 17:40:12', 'jonas')");
    // 'Head office' is shown at index 1, after the new-profile entry at index 0. Its Passive value
    // of -1 appears as a checked box. Its AccessMethod of 2 is the method that enables the bypass
    // field checked at the end.
    Sql("INSERT INTO FtpProfiles (FtpProfileId, ProfileName, AccessMethod, ProxyName, LocalPort, "
        "RemotePort, Passive, UserIdDelimiter, PortDelimiter, ProxyBypass) VALUES "
        "(1, 'Head office', 2, 'proxy.example.net', 2121, 21, -1, '@', ':', '*.example.net'), "
        "(2, 'Branch', 1, '', 21, 21, 0, '@', ':', '')");
    // The dword values ffffffff and 00000000 are read as on and off. DefaultTime "21:30" comes
    // back below as 21.5 hours divided by 24, which is about 0.8958 of a day.
    Import(OptionsSection() +
           "\"SmallButtons\"=dword:00000000\r\n\"SmallTreeIcons\"=dword:ffffffff\r\n"
           "\"ConfirmDelete\"=dword:ffffffff\r\n\"PreviewPrompt\"=dword:00000000\r\n"
           "\"UNCPaths\"=dword:ffffffff\r\n\"BeepAfterSync\"=dword:00000000\r\n"
           "\"ShowProgress\"=dword:ffffffff\r\n\"DefaultTime\"=\"21:30\"\r\n"
           "\"DebugLog\"=dword:00000000\r\n");

    // Tabs are switched with SelectTab, the way a user click does it. The same chkProperty and
    // txtProperty indices stand for different settings on each tab, so each block is read only
    // against the tab just selected.
    WithWindow([&](FSyncOptions& form, OptionsState&) {
        // General (shown first).
        EXPECT_EQ(form.chkProperty(1).Value(), 0);  // no logon entry in the fixture
        EXPECT_EQ(form.chkProperty(2).Value(), 0);  // no service either
        EXPECT_EQ(form.chkProperty(3).Value(), 0);  // 1HrDifferential off
        EXPECT_EQ(form.chkProperty(4).Value(), 0);  // BeepAfterSync off
        EXPECT_EQ(form.chkProperty(5).Value(), 1);  // ShowProgress on
        EXPECT_EQ(form.lblProperty(1).Caption(), KOR_Message(602));

        form.TabStrip.SelectTab("Desktop");
        // The five expected values match the imported dwords in order: SmallButtons 0,
        // SmallTreeIcons 1, ConfirmDelete 1, PreviewPrompt 0, UNCPaths 1.
        const int desktop[] = {0, 1, 1, 0, 1};
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(form.chkProperty(i).Value(), desktop[i - 1]) << i;

        form.TabStrip.SelectTab("Scheduler");
        EXPECT_TRUE(form.radioProperty(3).Value());
        EXPECT_EQ(form.txtProperty(1).Text(), "1:30");
        EXPECT_TRUE(form.txtProperty(1).Enabled());
        EXPECT_EQ(form.chkProperty(1).Value(), 1);
        EXPECT_EQ(form.txtProperty(2).Text(), "4");
        EXPECT_EQ(form.chkProperty(2).Value(), 1);
        // 21.5 / 24 is 21:30 written as a fraction of a day. The expected text is built with
        // KOR_TimeText rather than a literal, so it follows whatever time format the current
        // locale uses.
        EXPECT_EQ(form.txtProperty(3).Text(), KOR_TimeText(kw::Date{21.5 / 24}));

        // Here chk5 is the purge box (PurgeLogInterval 30 gives "30" and a check). Checks 1 to 4
        // are the traces, in the order the Reporting test below names them: user interface, jobs,
        // scheduler, wrap. FileSyncTrace 1 is the only one on.
        form.TabStrip.SelectTab("Reporting");
        EXPECT_EQ(Selected(form.comboProperty(1)), KOR_Message(856));
        EXPECT_EQ(Selected(form.comboProperty(2)), KOR_Message(852));
        EXPECT_EQ(form.chkProperty(5).Value(), 1);
        EXPECT_EQ(form.txtProperty(1).Text(), "30");
        EXPECT_EQ(form.chkProperty(1).Value(), 0);
        EXPECT_EQ(form.chkProperty(2).Value(), 1);
        EXPECT_EQ(form.chkProperty(3).Value(), 0);
        EXPECT_EQ(form.chkProperty(4).Value(), 0);
        EXPECT_FALSE(form.cmdProperty(1).Visible());

        form.TabStrip.SelectTab("Alerts");
        EXPECT_EQ(Entries(form.comboProperty(1)),
                  (std::vector<std::string>{KOR_Message(171), "Administrators", "Night Shift",
                                            "Help desk"}));
        EXPECT_EQ(Selected(form.comboProperty(1)), "Night Shift");
        EXPECT_EQ(Selected(form.comboProperty(2)), KOR_Message(853));
        EXPECT_EQ(form.chkProperty(1).Value(), 1);

        // The class combo holds {128, 32768, 32, 16384, 64} as item data, so TaskPriority 32
        // selects index 2. The delay '00:00:30' loses its leading hour zero, MaxNetLoad 75 gains a
        // percent sign, and chk3 marks the definition as the default.
        form.TabStrip.SelectTab("Priorities");
        EXPECT_EQ(Entries(form.comboProperty(1)),
                  (std::vector<std::string>{KOR_Message(1648), "Urgent", "Standard", "Overnight"}));
        EXPECT_EQ(form.comboProperty(1).ListIndex(), 2);  // the default for new jobs
        EXPECT_EQ(form.txtProperty(1).Text(), "Standard");
        EXPECT_EQ(Selected(form.comboProperty(2)), KOR_Message(1651));
        EXPECT_EQ(form.txtProperty(2).Text(), "0:00:30");
        EXPECT_EQ(form.txtProperty(3).Text(), "75%");
        EXPECT_EQ(form.chkProperty(3).Value(), 1);

        form.TabStrip.SelectTab("FTP");
        EXPECT_EQ(Entries(form.comboProperty(1)),
                  (std::vector<std::string>{KOR_Message(1663), "Head office", "Branch"}));
        EXPECT_EQ(form.comboProperty(1).ListIndex(), 1);
        EXPECT_EQ(form.txtProperty(1).Text(), "Head office");
        EXPECT_EQ(Selected(form.comboProperty(2)), KOR_Message(1666));
        EXPECT_EQ(form.txtProperty(2).Text(), "proxy.example.net");
        EXPECT_EQ(form.txtProperty(3).Text(), "2121");
        EXPECT_EQ(form.txtProperty(4).Text(), "21");
        EXPECT_EQ(form.txtProperty(5).Text(), "@");
        EXPECT_EQ(form.txtProperty(6).Text(), ":");
        EXPECT_EQ(form.chkProperty(1).Value(), 1);
        EXPECT_EQ(form.txtProperty(7).Text(), "*.example.net");
        EXPECT_TRUE(form.txtProperty(7).Enabled());
    });
    // The General tab's warning was not needed for this site.
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
}

// A tab shown twice shows the edited values both times, not what the reset pool holds.
TEST_F(TabsValuesTest, ATabShownTwiceShowsTheSameEditedValues) {
    // The values are set straight into the edited copy, never stored. If either round showed the
    // reset pool, the expected row would not match.
    WithWindow([&](FSyncOptions& form, OptionsState& state) {
        kw::VariantArray& edited = state.EditedSyncOptions.array();
        edited[11] = kw::Variant(true);
        edited[12] = kw::Variant(false);
        // The expected row holds only 0 and 1, so the -1 written to element 8 must appear as a
        // checked 1.
        edited[8] = kw::Variant(std::int16_t{-1});
        edited[25] = kw::Variant(std::int32_t{0});
        edited[7] = kw::Variant(true);
        // The second round comes after a visit to General. It proves that leaving the tab and
        // coming back does not reload other values.
        for (int round = 0; round < 2; ++round) {
            form.DisplayProperties("Desktop");
            const int shown[] = {1, 0, 1, 0, 1};
            for (int i = 1; i <= 5; ++i) {
                EXPECT_EQ(form.chkProperty(i).Value(), shown[i - 1]) << "round " << round << " " << i;
                EXPECT_EQ(form.chkProperty(i).Caption(),
                          KOR_Message(std::vector<int>{499, 500, 530, 536, 553}[i - 1]));
            }
            form.DisplayProperties("General");
        }
    });
}

// atLogon and asService use the stored boolean convention, -1 for on and 0 for off. ntFamily feeds
// the platform override. The last three fields are the expected outcome: whether a box appears and
// which of the two checks stay enabled.
struct GeneralCase {
    const char* name;
    std::int16_t atLogon, asService;
    bool ntFamily;
    bool warned, logonEnabled, serviceEnabled;
};

// Combines the fixture with gtest's parameter interface, so each GeneralCase runs in a fresh
// window.
class GeneralTabTest : public TabsValuesTest, public ::testing::WithParamInterface<GeneralCase> {};

TEST_P(GeneralTabTest, WarnsAboutBothStartsAndEnablesTheOtherWayOnlyWhenFree) {
    const GeneralCase& c = GetParam();
    // The override is set before the window opens, so every showing of the General tab sees the
    // chosen platform.
    KOR_SetWinNTOverride(c.ntFamily);
    WithWindow([&](FSyncOptions& form, OptionsState& state) {
        state.EditedOptions.SchedulerAtLogon = c.atLogon;
        state.EditedOptions.ServiceInstalled = c.asService;
        // Counts boxes first, so that only the boxes raised by this showing of General are
        // compared.
        const std::size_t before = boxes->shown.size();
        form.DisplayProperties("General");
        // std::abs turns the stored -1 into the check value 1 and leaves 0 as 0.
        EXPECT_EQ(form.chkProperty(1).Value(), std::abs(c.atLogon));
        EXPECT_EQ(form.chkProperty(2).Value(), std::abs(c.asService));
        EXPECT_EQ(form.chkProperty(1).Enabled(), c.logonEnabled);
        EXPECT_EQ(form.chkProperty(2).Enabled(), c.serviceEnabled);
        // ASSERT stops here on a wrong count, so back() below is never read from an empty vector.
        ASSERT_EQ(boxes->shown.size(), before + (c.warned ? 1 : 0));
        if (c.warned) {
            const MessageBoxRequest& box = boxes->shown.back();
            EXPECT_EQ(box.text, KOR_Message(626) + KOR_Message(627));
            EXPECT_EQ(box.style, mb::OkOnly);
            // Each showing of the tab warns again.
            form.DisplayProperties("Desktop");
            form.DisplayProperties("General");
            EXPECT_EQ(boxes->shown.size(), before + 2);
        }
    });
}

// The table covers the branches. With both starts on, the window warns and keeps both checks
// enabled. With one on, only that one stays enabled. With neither on, an NT-family system enables
// both; any other platform enables only the logon check.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralTabTest,
    ::testing::Values(GeneralCase{"Both", -1, -1, true, true, true, true},
                      GeneralCase{"LogonOnly", -1, 0, true, false, true, false},
                      GeneralCase{"ServiceOnly", 0, -1, true, false, false, true},
                      GeneralCase{"NeitherOnNt", 0, 0, true, false, true, true},
                      GeneralCase{"NeitherElsewhere", 0, 0, false, false, true, false}),
    [](const ::testing::TestParamInfo<GeneralCase>& generalCase) {
        // The case name becomes the test-name suffix. gtest needs each name unique and made of
        // letters, digits and underscores only.
        return std::string(generalCase.param.name);
    });

// Each row gives the edited RunMissedJobs, max and MaxJobs values and the expected radio and
// texts. Radio 3 comes only from value 2 with a max above zero; value 1 gives radio 2; 0, 7, or 2
// with a max of 0 give radio 1. The limit shows the max in minutes as hours:minutes whatever the
// radio, so 600 becomes "10:00". Only radio 3 enables the limit text and its spinner.
TEST_F(TabsValuesTest, SchedulerChoosesTheMissedJobsButtonAndEnablesItsFields) {
    struct Case {
        std::int32_t runMissed, runMissedMax, maxJobs;
        int radio;
        const char* limitText;
        const char* jobsText;
    } cases[] = {
        {2, 0, 0, 1, "0:00", "0"},     {2, 45, 3, 3, "0:45", "3"},
        {7, 30, 7, 1, "0:30", "7"},    {1, 600, -2, 2, "10:00", "-2"},
        {0, 90, 1, 1, "1:30", "1"},
    };
    WithWindow([&](FSyncOptions& form, OptionsState& state) {
        for (const Case& c : cases) {
            const std::string what = "RunMissedJobs " + std::to_string(c.runMissed) + "/" +
                                     std::to_string(c.runMissedMax) + " MaxJobs " +
                                     std::to_string(c.maxJobs);
            state.EditedOptions.RunMissedJobs = c.runMissed;
            state.EditedOptions.RunMissedJobsMax = c.runMissedMax;
            state.EditedOptions.MaxJobs = c.maxJobs;
            form.DisplayProperties("Scheduler");
            for (int i = 1; i <= 3; ++i) {
                EXPECT_EQ(form.radioProperty(i).Value(), i == c.radio) << what << " radio " << i;
            }
            EXPECT_EQ(form.txtProperty(1).Text(), c.limitText) << what;
            EXPECT_EQ(form.txtProperty(1).Enabled(), c.radio == 3) << what;
            EXPECT_EQ(form.vscrollProperty(1).Enabled(), c.radio == 3) << what;
            EXPECT_EQ(form.txtProperty(2).Text(), c.jobsText) << what;
            // MaxJobs of 0 or -2 still shows as text but leaves the limit unchecked and its field
            // and label disabled. Only 1 and above count as a limit.
            const bool limited = c.maxJobs >= 1;
            EXPECT_EQ(form.chkProperty(1).Value(), limited ? 1 : 0) << what;
            EXPECT_EQ(form.txtProperty(2).Enabled(), limited) << what;
            EXPECT_EQ(form.lblProperty(2).Enabled(), limited) << what;
        }
    });
}

// The times the Scheduler and Priorities tabs show, in locales whose time format writes a unit
// after each field (Chinese, Japanese, Korean) and in locales with a separator of their own: the
// limit for missed jobs, the default time (stored by an older version in its own form) and the
// delay of a priority.
TEST_F(TabsValuesTest, TimesTakeTheLocalesSeparatorOrAColon) {
    // Only the rows the two tabs need are seeded. Priority 1 is made the default, so 'Standard' is
    // the definition shown on the Priorities tab.
    Sql("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('RunMissedJobs', 2), "
        "('RunMissedJobsMax', 90), ('DefaultPriorityId', 1)");
    Sql("INSERT INTO PriorityDefinitions (PriorityID, PriorityName, TaskPriority, EventDelay, "
        "MaxNetLoad, LastAlter, LastAlterUser) VALUES "
        "(1, 'Standard', 32, '00:00:30', 75, '2026-11-02 09:15:00', 'mara')");
    struct Case {
        const char* locale;
        const char* storedDefaultTime;
        const char* limit;
        const char* defaultTime;
        const char* delay;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "21時30", "1:30", "21:30", "0:00:30"},
        {"zh_CN.UTF-8", "21时30", "1:30", "21:30", "0:00:30"},
        {"zh_TW.UTF-8", "21:30", "1:30", "21:30", "0:00:30"},
        {"ko_KR.UTF-8", "21시30", "1:30", "21:30", "0:00:30"},
        {"en_US.UTF-8", "21:30", "1:30", "09:30 PM", "0:00:30"},
        {"de_DE.UTF-8", "21:30", "1:30", "21:30", "0:00:30"},
        {"fi_FI.UTF-8", "21.30", "1.30", "21.30", "0.00.30"},
    };
    // Each round sets the user locale, reloads the locale data, resets the sync options and
    // imports that locale's stored default time, then opens a fresh window. Because the import
    // happens every round, each window reads the time written for its own locale.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        kw::SetUserLocale(c.locale);
        KOR_LocaleReload();
        ResetSyncOptionsForTesting();
        Import(OptionsSection() + "\"DefaultTime\"=\"" + c.storedDefaultTime + "\"\r\n");
        WithWindow([&](FSyncOptions& form, OptionsState&) {
            form.TabStrip.SelectTab("Scheduler");
            EXPECT_EQ(form.txtProperty(1).Text(), c.limit);
            EXPECT_EQ(form.txtProperty(3).Text(), c.defaultTime);
            form.TabStrip.SelectTab("Priorities");
            EXPECT_EQ(form.txtProperty(1).Text(), "Standard");
            EXPECT_EQ(form.txtProperty(2).Text(), c.delay);
        });
    }
    // The locale is restored after the loop, so later tests run under en_US. A failing EXPECT
    // inside the loop does not skip this restore.
    kw::SetUserLocale("en_US.UTF-8");
    KOR_LocaleReload();
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
}

// A purge of 0 or below shows "14" with the box unchecked, and 1 and above shows its own number. A
// level missing from its list selects nothing, such as job level 100 or NT level 10. The wrap box
// is checked when any trace value is 2, as in rows one and two, and left unchecked when all are 0
// or 1.
TEST_F(TabsValuesTest, ReportingShowsLevelsPurgeAndOneWrapChoiceForTheTraces) {
    struct Case {
        std::int32_t jobLevel, ntLevel, purge, debugLog, fileTrace, schedTrace;
        const char* jobShown;  // message number as text, or "<none>"
        int ntShown;           // message number, 0 none
        const char* days;
        int traces[4];         // user interface, jobs, scheduler, wrap
    } cases[] = {
        {6, 95, 0, 2, 0, 0, "870", 872, "14", {1, 0, 0, 1}},
        {100, 90, 30, 0, 1, 2, "<none>", 852, "30", {0, 1, 1, 1}},
        {10, 10, 1, 1, 1, 1, "862", 0, "1", {1, 1, 1, 0}},
        {90, 20, -5, 0, 0, 0, "852", 861, "14", {0, 0, 0, 0}},
    };
    WithWindow([&](FSyncOptions& form, OptionsState& state) {
        for (const Case& c : cases) {
            const std::string what = "levels " + std::to_string(c.jobLevel) + "/" +
                                     std::to_string(c.ntLevel) + " purge " +
                                     std::to_string(c.purge);
            state.EditedOptions.JobLogLevel = c.jobLevel;
            state.EditedOptions.NTLogLevel = c.ntLevel;
            state.EditedOptions.PurgeLogInterval = c.purge;
            // DebugLog is kept in element 0 of the edited sync-options array, not in the option
            // record. So it is set through the array, like the Desktop values.
            state.EditedSyncOptions.array()[0] = kw::Variant(c.debugLog);
            state.EditedOptions.FileSyncTrace = c.fileTrace;
            state.EditedOptions.SchedTrace = c.schedTrace;
            form.DisplayProperties("Reporting");
            const std::string job = c.jobShown;
            EXPECT_EQ(Selected(form.comboProperty(1)),
                      job == "<none>" ? job : KOR_Message(std::stoi(job)))
                << what;
            EXPECT_EQ(Selected(form.comboProperty(2)),
                      c.ntShown == 0 ? std::string("<none>") : KOR_Message(c.ntShown))
                << what;
            EXPECT_EQ(form.txtProperty(1).Text(), c.days) << what;
            const bool purging = c.purge >= 1;
            EXPECT_EQ(form.chkProperty(5).Value(), purging ? 1 : 0) << what;
            EXPECT_EQ(form.txtProperty(1).Enabled(), purging) << what;
            EXPECT_EQ(form.lblProperty(2).Enabled(), purging) << what;
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(form.chkProperty(i + 1).Value(), c.traces[i]) << what << " trace " << i;
            }
        }
        // The two lists hold their levels as item data, in order.
        form.DisplayProperties("Reporting");
        const std::int32_t jobLevels[] = {90, 70, 50, 30, 20, 10, 6};
        const std::int32_t ntLevels[] = {100, 90, 70, 50, 30, 20};
        ASSERT_EQ(form.comboProperty(1).ListCount(), 7);
        ASSERT_EQ(form.comboProperty(2).ListCount(), 6);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(form.comboProperty(1).ItemData(i), jobLevels[i]);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(form.comboProperty(2).ItemData(i), ntLevels[i]);
    });
}

TEST_F(TabsValuesTest, AlertsListsTheNamesFindsTheDefaultIgnoringCaseAndWidensTheLevels) {
    Sql("INSERT INTO AlertData (AlertId, AlertName) VALUES (1, 'Operators'), (2, 'On Call')");
    WithWindow([&](FSyncOptions& form, OptionsState& state) {
        struct Case {
            const char* alertName;
            std::int16_t threshold;
            std::int32_t flags;
            // The empty row sets an empty AlertName and expects message 171, which is also the
            // first list entry. The 'Retired alert' row names no AlertData row and expects the
            // same entry. Only flag bit 0x10 checks the box, so 0x01 leaves it clear while 0x11
            // sets it.
            const char* selected;  // empty: message 171
            int thresholdMessage;  // 0: none
        } cases[] = {
            {"on call", 10, 0x10, "On Call", 1627},
            {"", 90, 0, "", 852},
            {"Retired alert", 20, 0x11, "", 0},
            {"OPERATORS", 50, 0x01, "Operators", 854},
        };
        for (const Case& c : cases) {
            state.EditedOptions.AlertName = c.alertName;
            state.EditedOptions.AlertThreshold = c.threshold;
            state.EditedOptions.Flags = c.flags;
            form.DisplayProperties("Alerts");
            EXPECT_EQ(Entries(form.comboProperty(1)),
                      (std::vector<std::string>{KOR_Message(171), "Operators", "On Call"}));
            EXPECT_EQ(Selected(form.comboProperty(1)),
                      *c.selected ? std::string(c.selected) : KOR_Message(171))
                << c.alertName;
            EXPECT_EQ(Selected(form.comboProperty(2)),
                      c.thresholdMessage ? KOR_Message(c.thresholdMessage) : "<none>")
                << c.threshold;
            EXPECT_EQ(form.chkProperty(1).Value(), (c.flags & 0x10) ? 1 : 0) << c.flags;
        }
        // The expected drop-down width is two thirds of the frame width in twips, converted to
        // pixels and rounded to the nearest whole pixel. For example, 4500 twips at 15 twips per
        // pixel gives 2 * 4500 / 3 / 15 = 200.
        const int expected = static_cast<int>(
            std::nearbyint(2.0 * form.framePropContainer.Width() / 3 / kw::TwipsPerPixelX()));
        EXPECT_EQ(form.comboProperty(2).DroppedWidth(), expected);
        // The alert tool adds a definition: the names are read again and the tab shows it.
        Sql("INSERT INTO AlertData (AlertId, AlertName) VALUES (3, 'Weekend')");
        form.DisplayProperties("Alerts");
        // The 3 entries are message 171 plus the two names read when the tab was first shown. The
        // new 'Weekend' row appears only after AlertNames() is reset and the tab is shown again.
        EXPECT_EQ(form.comboProperty(1).ListCount(), 3);  // read once per process
        AlertNames().reset();
        form.DisplayProperties("Alerts");
        EXPECT_EQ(form.comboProperty(1).ListCount(), 4);
    });
}

// Builds a definition with the delay given in seconds and scaled by kSecond into a kw::Date. The
// tests below expect 3723 seconds to show as "1:02:03" and 30 seconds as "0:00:30".
PriorityDefinition Priority(std::int32_t id, const char* name, std::int32_t taskPriority,
                            double delaySeconds, std::int16_t load) {
    PriorityDefinition p;
    p.PriorityID = id;
    p.PriorityName = name;
    p.TaskPriority = taskPriority;
    p.EventDelay = kw::Date{delaySeconds * kSecond};
    p.MaxNetLoad = load;
    return p;
}

TEST_F(TabsValuesTest, PrioritiesChooseTheDefaultFirstThenTheLastChosen) {
    WithWindow([&](FSyncOptions& form, OptionsState& state) {
        OptionRecord& r = state.EditedOptions;
        r.Priorities = {Priority(1, "Fast", 128, 5, 100), Priority(2, "Normal", 16384, 3723, 100),
                        Priority(3, "Odd", 12345, 30, 10)};
        r.PriorityCount = 3;
        r.DefaultPriorityId = 2;
        // A CurrentPriority of 0 means none is chosen yet, so showing the tab picks the definition
        // whose id equals DefaultPriorityId. That is position 2, counted from 1 in Priorities.
        state.CurrentPriority = 0;
        form.DisplayProperties("Priorities");
        EXPECT_EQ(state.CurrentPriority, 2);
        EXPECT_EQ(form.comboProperty(1).ListIndex(), 2);
        // The item data of each entry is its position, 0 for the new-definition entry and 1 to 3
        // for the definitions. So a selection maps straight back to CurrentPriority.
        for (int i = 0; i <= 3; ++i) EXPECT_EQ(form.comboProperty(1).ItemData(i), i);
        EXPECT_EQ(form.txtProperty(1).Text(), "Normal");
        // 16384 is the fourth class in the list below. The load of 100 shows as "100%".
        EXPECT_EQ(Selected(form.comboProperty(2)), KOR_Message(1652));
        EXPECT_EQ(form.txtProperty(2).Text(), "1:02:03");
        EXPECT_EQ(form.txtProperty(3).Text(), "100%");
        EXPECT_EQ(form.chkProperty(3).Value(), 1);
        const std::int32_t classes[] = {128, 32768, 32, 16384, 64};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(form.comboProperty(2).ItemData(i), classes[i]);

        // The last one chosen is shown again; a class not in the list selects none.
        state.CurrentPriority = 3;
        form.DisplayProperties("Priorities");
        EXPECT_EQ(form.comboProperty(1).ListIndex(), 3);
        EXPECT_EQ(form.txtProperty(1).Text(), "Odd");
        // TaskPriority 12345 is not among the five classes, so the class combo selects nothing.
        // The default box is cleared because id 3 is not the default id 2.
        EXPECT_EQ(form.comboProperty(2).ListIndex(), -1);
        EXPECT_EQ(form.chkProperty(3).Value(), 0);

        // No definition carries the default id: the first is chosen, not marked default.
        r.DefaultPriorityId = 9;
        state.CurrentPriority = 0;
        form.DisplayProperties("Priorities");
        EXPECT_EQ(state.CurrentPriority, 1);
        EXPECT_EQ(form.txtProperty(1).Text(), "Fast");
        EXPECT_EQ(form.chkProperty(3).Value(), 0);

        // A new definition shows its defaults.
        TabContext context{form, state, 0};
        DisplayPriority(context, 0);
        EXPECT_EQ(form.txtProperty(1).Text(), KOR_Message(1677));
        EXPECT_EQ(form.comboProperty(2).ListIndex(), 2);
        EXPECT_EQ(form.txtProperty(2).Text(), "0:00:30");
        EXPECT_EQ(form.txtProperty(3).Text(), "75%");
        EXPECT_EQ(form.chkProperty(3).Value(), 0);

        // A position that no longer names a definition (the list shrank) counts as none chosen.
        state.CurrentPriority = 7;
        r.DefaultPriorityId = 2;
        form.DisplayProperties("Priorities");
        EXPECT_EQ(state.CurrentPriority, 2);
        EXPECT_EQ(form.txtProperty(1).Text(), "Normal");
    });
}

// An empty PriorityDefinitions table: the entry for a new definition, with its defaults.
TEST_F(TabsValuesTest, AnEmptyPrioritiesTableShowsTheNewDefinitionEntry) {
    WithWindow([&](FSyncOptions& form, OptionsState& state) {
        // With no rows seeded, the record holds no definitions, so the list holds only the
        // new-definition entry and CurrentPriority stays 0.
        EXPECT_EQ(state.EditedOptions.PriorityCount, 0);
        form.DisplayProperties("Priorities");
        EXPECT_EQ(Entries(form.comboProperty(1)), std::vector<std::string>{KOR_Message(1648)});
        EXPECT_EQ(form.comboProperty(1).ListIndex(), 0);
        EXPECT_EQ(state.CurrentPriority, 0);
        EXPECT_EQ(form.txtProperty(1).Text(), KOR_Message(1677));
        EXPECT_EQ(Selected(form.comboProperty(2)), KOR_Message(1651));
        EXPECT_EQ(form.txtProperty(2).Text(), "0:00:30");
        EXPECT_EQ(form.txtProperty(3).Text(), "75%");
        EXPECT_EQ(form.chkProperty(3).Value(), 0);
    });
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
}

// The local port is 2100 plus the id, so id 1 gives 2101 and each profile can be told apart. The
// proxy fields are fixed values that differ from the new-profile defaults.
FtpProfile Profile(std::int32_t id, const char* name, std::int32_t method, std::int16_t passive) {
    FtpProfile p;
    p.FtpProfileId = id;
    p.ProfileName = name;
    p.AccessMethod = method;
    p.ProxyName = "gate";
    p.LocalPort = 2100 + id;
    p.RemotePort = 21;
    p.Passive = passive;
    p.UserIdDelimiter = "#";
    p.PortDelimiter = "/";
    p.ProxyBypass = "<local>";
    return p;
}

TEST_F(TabsValuesTest, FtpShowsTheProfileAndEnablesTheFieldsOfItsAccessMethod) {
    WithWindow([&](FSyncOptions& form, OptionsState& state) {
        // Gathers the enabled state of the ten proxy-related controls in a fixed order, so one
        // vector comparison checks them all.
        auto proxyFieldsEnabled = [&] {
            return std::vector<bool>{
                form.txtProperty(2).Enabled(), form.cmdProperty(2).Enabled(),
                form.txtProperty(3).Enabled(), form.vscrollProperty(1).Enabled(),
                form.txtProperty(4).Enabled(), form.vscrollProperty(2).Enabled(),
                form.txtProperty(5).Enabled(), form.txtProperty(6).Enabled(),
                form.chkProperty(1).Enabled(), form.txtProperty(7).Enabled()};
        };
        const std::vector<bool> none(10, false), all(10, true);
        // Access method 1 enables only the local port text, its spinner and the passive check. The
        // proxy name, remote port, delimiters and bypass stay disabled.
        const std::vector<bool> direct = {false, false, true, true, false,
                                          false, false, false, true, false};

        // No profile at all: the new-profile entry with its defaults, nothing to enable.
        form.DisplayProperties("FTP");
        EXPECT_EQ(Entries(form.comboProperty(1)), std::vector<std::string>{KOR_Message(1663)});
        EXPECT_EQ(form.comboProperty(1).ListIndex(), 0);
        EXPECT_EQ(form.txtProperty(1).Text(), KOR_Message(1684));
        EXPECT_EQ(form.comboProperty(2).ListIndex(), 0);
        EXPECT_EQ(form.txtProperty(2).Text(), "127.0.0.1");
        EXPECT_EQ(form.txtProperty(3).Text(), "21");
        EXPECT_EQ(form.txtProperty(4).Text(), "21");
        EXPECT_EQ(form.txtProperty(5).Text(), "@");
        EXPECT_EQ(form.txtProperty(6).Text(), ":");
        EXPECT_EQ(form.txtProperty(7).Text(), KOR_Message(1705));
        EXPECT_EQ(form.chkProperty(1).Value(), 0);
        EXPECT_EQ(proxyFieldsEnabled(), none);
        EXPECT_TRUE(form.txtProperty(1).Enabled());
        EXPECT_TRUE(form.comboProperty(2).Enabled());

        OptionRecord& r = state.EditedOptions;
        // The three profiles cover methods 1, 3 and 0, which enable the direct set, all ten fields
        // and none of them in turn.
        r.FtpProfiles = {Profile(1, "Direct", 1, -1), Profile(2, "Site", 3, 0),
                         Profile(3, "System", 0, 0)};
        r.FtpProfileCount = 3;
        state.CurrentFtpProfile = 0;
        form.DisplayProperties("FTP");
        // Starting from 0, showing the tab moves CurrentPriority... CurrentFtpProfile to the first
        // profile, position 1.
        EXPECT_EQ(state.CurrentFtpProfile, 1);
        EXPECT_EQ(form.comboProperty(1).ListIndex(), 1);
        EXPECT_EQ(form.txtProperty(1).Text(), "Direct");
        EXPECT_EQ(form.txtProperty(3).Text(), "2101");
        EXPECT_EQ(form.txtProperty(5).Text(), "#");
        EXPECT_EQ(form.chkProperty(1).Value(), 1);  // Passive stored as -1
        EXPECT_EQ(proxyFieldsEnabled(), direct);

        state.CurrentFtpProfile = 2;
        form.DisplayProperties("FTP");
        EXPECT_EQ(form.txtProperty(1).Text(), "Site");
        EXPECT_EQ(Selected(form.comboProperty(2)), KOR_Message(1667));
        EXPECT_EQ(proxyFieldsEnabled(), all);

        state.CurrentFtpProfile = 3;
        form.DisplayProperties("FTP");
        EXPECT_EQ(proxyFieldsEnabled(), none);

        // The named steps on their own: a new profile, then the fields of method 2.
        TabContext context{form, state, 0};
        DisplayFtpProfile(context, 0);
        EXPECT_EQ(form.txtProperty(1).Text(), KOR_Message(1684));
        EXPECT_EQ(proxyFieldsEnabled(), none);
        EnableFtpFields(context, 2);
        EXPECT_EQ(proxyFieldsEnabled(), all);
    });
}

// The bindings read and write where the tabs show: the edited copies, the stored ones, the entry
// on show.
TEST_F(TabsValuesTest, BindingsReadWriteAndCompareTheValuesTheTabsShow) {
    WithWindow([&](FSyncOptions&, OptionsState& state) {
        // A binding ties a record field to how a control shows it. BoundValueChanged compares the
        // edited copy with the stored one, and the text "12" is converted into the numeric field.
        // The stored copy keeps its value after the edit.
        const Binding maxJobs = Shows(&OptionRecord::MaxJobs, Shown::Number);
        EXPECT_FALSE(BoundValueChanged(maxJobs, state));
        SetEditedValue(maxJobs, state, kw::Variant(std::string("12")));
        EXPECT_EQ(state.EditedOptions.MaxJobs, 12);
        EXPECT_TRUE(BoundValueChanged(maxJobs, state));
        EXPECT_EQ(StoredValue(maxJobs, state).toLong(), 7);
        // A value out of the field's range changes nothing.
        const Binding threshold = Shows(&OptionRecord::AlertThreshold, Shown::ListData);
        // 70000 does not fit AlertThreshold, so the call throws kw::AutomationError and the edited
        // field keeps its previous value of 50.
        EXPECT_THROW(SetEditedValue(threshold, state, kw::Variant(std::int32_t{70000})),
                     kw::AutomationError);
        EXPECT_EQ(state.EditedOptions.AlertThreshold, 50);

        const Binding smallButtons = ShowsElement(11, Shown::CheckAbs);
        EXPECT_FALSE(BoundValueChanged(smallButtons, state));
        SetEditedValue(smallButtons, state, kw::Variant(false));
        EXPECT_TRUE(BoundValueChanged(smallButtons, state));

        // The priority-name binding follows CurrentPriority. At position 0 nothing is on show, so
        // reading gives an empty value and writing throws.
        const Binding name = Shows(&PriorityDefinition::PriorityName, Shown::Text);
        EXPECT_TRUE(EditedValue(name, state).isEmpty());  // nothing on show
        EXPECT_THROW(SetEditedValue(name, state, kw::Variant(std::string("x"))),
                     kw::AutomationError);
        state.StoredOptions.Priorities = {Priority(5, "Stored", 32, 1, 1)};
        state.StoredOptions.PriorityCount = 1;
        state.EditedOptions.Priorities = {Priority(5, "Stored", 32, 1, 1),
                                          Priority(0, "New", 32, 1, 1)};
        state.EditedOptions.PriorityCount = 2;
        // Position 1 has a stored counterpart named 'Stored'. Renaming the edited copy leaves the
        // stored name alone and marks the value changed.
        state.CurrentPriority = 1;
        EXPECT_FALSE(BoundValueChanged(name, state));
        SetEditedValue(name, state, kw::Variant(std::string("Renamed")));
        EXPECT_EQ(StoredValue(name, state).toString(), "Stored");
        EXPECT_TRUE(BoundValueChanged(name, state));
        // Position 2 is the definition added only to the edited copy. It has no stored value, so
        // it always counts as changed.
        state.CurrentPriority = 2;  // never stored
        EXPECT_TRUE(StoredValue(name, state).isEmpty());
        EXPECT_TRUE(BoundValueChanged(name, state));
    });
}

// Finding the row of a control by its window handle, as the edit handlers do.
TEST_F(TabsValuesTest, TheRowOfAControlIsFoundByItsWindowHandle) {
    WithWindow([&](FSyncOptions& form, OptionsState&) {
        form.DisplayProperties("Scheduler");
        // The edit handlers receive only a window handle, so the row is looked up through the
        // Scheduler tab's layout. txtProperty(2) maps to the Txt(2) row, bound to an option-record
        // field.
        const TabRow* row = FindRowByHandle(SchedulerTab(), form, form.txtProperty(2).hWnd());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->control, Txt(2));
        EXPECT_EQ(row->binding.source, BindSource::Option);
        // Controls outside the tab's rows, such as the OK button, and a zero handle both give
        // nullptr. Callers must check for nullptr before using the row.
        EXPECT_EQ(FindRowByHandle(SchedulerTab(), form, form.cmdOK.hWnd()), nullptr);
        EXPECT_EQ(FindRowByHandle(SchedulerTab(), form, 0), nullptr);
        // FindRow looks up by control instead of handle. The Chk(2) row carries help id 2263, and
        // Cmd(1) has no row on the Scheduler tab.
        EXPECT_EQ(FindRow(SchedulerTab(), Chk(2))->help, 2263);
        EXPECT_EQ(FindRow(SchedulerTab(), Cmd(1)), nullptr);
    });
}

}  // namespace
}  // namespace kor::testing
