// Whole editing scenarios on the real options window (offscreen Qt, real keys and clicks), each
// checked by what is stored (the user hive's bytes, the product database's rows) and what the
// host is told: a stored time of day and a limit the save does not write are no changes; new
// priority definitions and FTP profiles keep what the tab showed for them and the list names
// them; Delete shows the entry that moved up; a class the list does not hold shows as none; the
// read-only box looks read-only; the alert tool, the access methods, the QoS defaults, a second
// Initialize and destroying the object while its window is open.
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/job_log.h"
#include "component/alert_tool.h"
#include "component/save_changes.h"
#include "component/sync_options_array.h"
#include "edit/edit_window_fixture.h"
#include "locale/locale_settings.h"
#include "ui/qos/fqos_settings.h"

namespace kor::testing {
namespace {

// Tab indices passed to ClickTab for the Scheduler, Alerts, Priorities and FTP tabs.
constexpr int kScheduler = 3;
constexpr int kAlerts = 5;
constexpr int kPriorities = 6;
constexpr int kFtp = 7;

// Fixture for whole editing scenarios. Each test drives the window through Show and then checks
// the hive bytes, the database rows and the host's calls, which the base fixture records.
class EditScenariosTest : public EditWindowTest {
  protected:
    void SetUp() override {
        EditWindowTest::SetUp();
        // Points the product program folder at a test subfolder for the whole test. TearDown
        // clears it again with nullopt.
        SetProductProgramFolderForTesting((folder() / "programs").string());
    }
    void TearDown() override {
        SetProductProgramFolderForTesting(std::nullopt);
        EditWindowTest::TearDown();
    }

    // Opens the window, makes it active (keys and focus reach it) and runs the body, which should
    // close it; a window still open afterwards is closed without the close question.
    void Show(KORSyncOptions& options, const std::function<void(FSyncOptions&)>& body) {
        // Focus and the active-window wait come before the body, so typed keys and Tab presses
        // reach the window's controls.
        RunWindow(options, Host(), [&](FSyncOptions& form) {
            QWidget* window = kw::WidgetOf(form);
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window, 5000));
            body(form);
            if (form.Loaded()) {
                // Setting element 9 of the shared options array to false before Unload is how this
                // helper closes a window the body left open without the close question.
                SyncOptions().array()[9] = kw::Variant(false);
                form.Unload();
            }
        });
    }

    // Reads only the first matching row and joins its columns with "|", writing NULL for null
    // values. No match gives "(no row)". For example, a row 3, 32, NULL becomes "3|32|NULL".
    std::string Row(const std::string& table, const std::string& columns,
                    const std::string& where) {
        auto rows = connection_->Execute("SELECT " + columns + " FROM " + table + " WHERE " + where);
        if (!rows || rows->Eof()) return "(no row)";
        std::string text;
        kw::ado::Fields& fields = rows->Fields();
        for (int i = 0; i < fields.Count(); ++i) {
            const kw::Variant& value = fields.Item(i).Value();
            if (i > 0) text += "|";
            text += value.isNull() ? std::string("NULL") : value.toString();
        }
        return text;
    }
    // Concatenates the first column of every row in the given order, each followed by ";". An
    // empty table gives an empty string.
    std::string Names(const std::string& table, const std::string& column,
                      const std::string& order) {
        auto rows = connection_->Execute("SELECT " + column + " FROM " + table + " ORDER BY " +
                                         order);
        std::string names;
        for (; rows && !rows->Eof(); rows->MoveNext()) {
            names += rows->Fields().Item(0).Value().toString() + ";";
        }
        return names;
    }
    // The IntegerValue of one KOR_Control item, returned as text so it compares with values such
    // as "90".
    std::string Control(const std::string& item) {
        return Row("KOR_Control", "IntegerValue", "ItemName = '" + item + "'");
    }
    static std::vector<std::string> Entries(kw::ComboBox& list) {
        std::vector<std::string> entries;
        for (int i = 0; i < list.ListCount(); ++i) entries.push_back(list.List(i));
        return entries;
    }

    // Each scenario expects exactly one host call. It checks the changed flag and that the options
    // arrive as an array.
    void ExpectHostToldOnce(bool valueChanged) {
        ASSERT_EQ(host_->calls.size(), 1u);
        EXPECT_EQ(host_->calls[0].valueChanged.toBool(), valueChanged);
        EXPECT_TRUE(host_->calls[0].optionArray.isArray());
    }
};

// ---- A stored time of day, and a limit the save does not write, are no changes ----

TEST_F(EditScenariosTest, AStoredDefaultTimeIsNoChangeWhenTheSchedulerTabIsShown) {
    {
        // A first save writes every per-user value, the default time among them.
        KORSyncOptions first;
        // A full OK save writes every per-user value to the hive, including DefaultTime. The
        // second session then starts from a stored time.
        Show(first, [&](FSyncOptions& form) {
            ClickTab(form, kScheduler);
            TypeInto(form.txtProperty(2), "8");
            Click(form.cmdOK);
            EXPECT_FALSE(form.Loaded());
        });
    }
    ASSERT_NE(HiveBytes().find("\"DefaultTime\""), std::string::npos);
    // The next start reads the options from the registry again.
    ResetSyncOptionsForTesting();
    // Snapshots of the hive and the database. The second session must leave both byte-identical.
    const std::string hive = HiveBytes();
    const std::string rows = DatabaseDump();
    host_->calls.clear();
    boxes->shown.clear();

    KORSyncOptions second;
    Show(second, [&](FSyncOptions& form) {
        ClickTab(form, kScheduler);
        EXPECT_FALSE(form.cmdApply.Enabled());
        // Through the time box and out again: checked loudly, still nothing changed.
        form.txtProperty(3).SetFocus();
        // Tabbing out of the time box triggers its validation. The stored time must still not
        // count as an edit, so Apply stays disabled.
        Press(form.txtProperty(3), Qt::Key_Tab);
        EXPECT_FALSE(form.cmdApply.Enabled());
        Click(form.cmdCancel);
        EXPECT_FALSE(form.Loaded()) << "Cancel asked the close question";
    });
    // No message box at all: Cancel with nothing changed closes without asking. The host is told
    // once with false, and ValueChanged stays 0.
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    EXPECT_EQ(HiveBytes(), hive);
    EXPECT_EQ(DatabaseDump(), rows);
    ExpectHostToldOnce(false);
    EXPECT_EQ(second.ValueChanged(), 0);
}

TEST_F(EditScenariosTest, AStoredTimeWithSecondsIsNoChangeWhereTimesAreShownWithout) {
    // Another program of the product stored the default time with seconds; this user's 24-hour
    // format shows and writes hours and minutes.
    kw::SetUserLocale("de_DE.UTF-8");
    KOR_LocaleReload();
    Import(OptionsSection() + "\"DefaultTime\"=\"14:05:30\"\r\n");
    const std::string hive = HiveBytes();
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kScheduler);
        EXPECT_EQ(form.txtProperty(3).Text(), "14:05");
        EXPECT_FALSE(form.cmdApply.Enabled());
        Click(form.cmdCancel);
        EXPECT_FALSE(form.Loaded()) << "Cancel asked the close question";
    });
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    EXPECT_EQ(HiveBytes(), hive);
    ExpectHostToldOnce(false);
}

TEST_F(EditScenariosTest, ALimitForMissedJobsThatIsNotWrittenIsNoChangeAfterOk) {
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kScheduler);
        // The scheduler tab opens with radioProperty(3) selected, the mode that uses the limit
        // typed into txtProperty(1).
        ASSERT_TRUE(form.radioProperty(3).Value());
        TypeInto(form.txtProperty(1), "0:45");
        // Switching to "do not run missed jobs" after editing the limit means the limit is not
        // saved. RunMissedJobsMax keeps its earlier 90, while RunMissedJobs becomes 0.
        Click(form.radioProperty(1));  // "Do not run missed jobs"
        EXPECT_TRUE(form.cmdApply.Enabled());
        Click(form.cmdOK);
        EXPECT_FALSE(form.Loaded()) << "the close question kept the window open";
    });
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    EXPECT_EQ(Control("RunMissedJobs"), "0");
    EXPECT_EQ(Control("RunMissedJobsMax"), "90") << "the limit is not written";
    ExpectHostToldOnce(true);
}

TEST_F(EditScenariosTest, ALimitedModeWithALimitOfZeroIsStoredAsNotRunningMissedJobs) {
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kScheduler);
        // A limit of 0:00 in the limited mode is saved as mode 0 with a maximum of 0.
        TypeInto(form.txtProperty(1), "0:00");
        EXPECT_TRUE(form.cmdApply.Enabled());
        Click(form.cmdApply);
        EXPECT_FALSE(form.cmdApply.Enabled());
        // The tab shows what is stored now.
        EXPECT_TRUE(form.radioProperty(1).Value());
        Click(form.cmdCancel);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    EXPECT_EQ(Control("RunMissedJobs"), "0");
    EXPECT_EQ(Control("RunMissedJobsMax"), "0");
    ExpectHostToldOnce(true);
}

// ---- New entries keep what the tab showed for them, and the list names them ----

TEST_F(EditScenariosTest, NewPriorityDefinitionsAreStoredAsTheTabShowedThemInAnyOrderOfSteps) {
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kPriorities);
        kw::ComboBox& list = form.comboProperty(1);
        // The name first, then another entry chosen before OK.
        PickEntry(list, 0);
        EXPECT_EQ(form.txtProperty(1).Text(), KOR_Message(1677));
        TypeInto(form.txtProperty(1), "Weekend");
        // Typing the name adds the definition at the end of the list and selects it, here at index
        // 3 after the placeholder, Urgent and Standard.
        EXPECT_EQ(Entries(list),
                  (std::vector<std::string>{KOR_Message(1648), "Urgent", "Standard", "Weekend"}));
        EXPECT_EQ(list.ListIndex(), 3);
        EXPECT_EQ(list.Text(), "Weekend");
        PickEntry(list, 1);
        EXPECT_EQ(form.txtProperty(1).Text(), "Urgent");
        // The placeholder starts another new definition: the class and the load first, then
        // the name.
        PickEntry(list, 0);
        EXPECT_EQ(form.txtProperty(1).Text(), KOR_Message(1677));
        // The second new definition gets its class (index 0, high) and load first, then its name.
        // The order of steps must not lose the earlier fields.
        PickEntry(form.comboProperty(2), 0);  // high
        TypeInto(form.txtProperty(3), "60%");
        TypeInto(form.txtProperty(1), "Night");
        EXPECT_EQ(Entries(list), (std::vector<std::string>{KOR_Message(1648), "Urgent",
                                                           "Standard", "Weekend", "Night"}));
        PickEntry(list, 3);
        EXPECT_EQ(form.txtProperty(1).Text(), "Weekend");
        // Going back to Weekend shows the defaults the tab gave it, class index 2 (normal) and
        // 75%. The save below must store those same values.
        EXPECT_EQ(form.comboProperty(2).ListIndex(), 2);  // normal
        EXPECT_EQ(form.txtProperty(3).Text(), "75%");
        Click(form.cmdOK);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    EXPECT_EQ(Names("PriorityDefinitions", "PriorityName", "PriorityID"),
              "Urgent;Standard;Weekend;Night;");
    const std::string columns = "PriorityID, TaskPriority, EventDelay, MaxNetLoad, Flags";
    // EventDelay is stored as a date value, a fraction of a day: 30 seconds is 30/86400, about
    // 0.000347. It is formatted the same way the row is read.
    const std::string thirtySeconds = kw::Variant(kw::Date{30 / 86400.0}).toString();
    // New definitions take IDs 3 and 4 after the two existing ones. Here normal is stored as 32
    // and high as 128. The PriorityID control then holds the highest ID, 4.
    EXPECT_EQ(Row("PriorityDefinitions", columns, "PriorityName = 'Weekend'"),
              "3|32|" + thirtySeconds + "|75|0");
    EXPECT_EQ(Row("PriorityDefinitions", columns, "PriorityName = 'Night'"),
              "4|128|" + thirtySeconds + "|60|0");
    EXPECT_EQ(Control("PriorityID"), "4");
    ExpectHostToldOnce(true);
}

TEST_F(EditScenariosTest, ANewFtpProfileIsStoredAsTheTabShowedItAndAnotherCanFollow) {
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kFtp);
        kw::ComboBox& list = form.comboProperty(1);
        // Entry 0 is the FTP placeholder, message 1663. Each typed name adds a profile, so three
        // profiles plus the placeholder give four entries.
        PickEntry(list, 0);
        TypeInto(form.txtProperty(1), "Branch");
        EXPECT_EQ(Entries(list),
                  (std::vector<std::string>{KOR_Message(1663), "Head office", "Branch"}));
        PickEntry(list, 1);
        EXPECT_EQ(form.txtProperty(1).Text(), "Head office");
        PickEntry(list, 0);
        TypeInto(form.txtProperty(1), "Depot");
        EXPECT_EQ(list.ListCount(), 4);
        Click(form.cmdOK);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    EXPECT_EQ(Names("FtpProfiles", "ProfileName", "FtpProfileId"), "Head office;Branch;Depot;");
    const std::string columns =
        "FtpProfileId, AccessMethod, ProxyName, LocalPort, RemotePort, Passive, UserIdDelimiter, "
        "PortDelimiter, ProxyBypass";
    // Both new profiles get IDs after Head office's 1, with the tab's defaults for every field.
    // The proxy bypass holds message 1705.
    EXPECT_EQ(Row("FtpProfiles", columns, "ProfileName = 'Branch'"),
              "2|0|127.0.0.1|21|21|0|@|:|" + KOR_Message(1705));
    EXPECT_EQ(Row("FtpProfiles", columns, "ProfileName = 'Depot'"),
              "3|0|127.0.0.1|21|21|0|@|:|" + KOR_Message(1705));
    ExpectHostToldOnce(true);
}

// ---- Deleting shows the entry that moved up ----

TEST_F(EditScenariosTest, DeletingAMiddlePriorityShowsTheOneThatMovedUp) {
    // A third definition, Night, is added after Standard. DefaultPriorityId is set to Urgent's 1,
    // so deleting Standard does not delete the default.
    Sql("INSERT INTO PriorityDefinitions (PriorityID, PriorityName, TaskPriority, EventDelay, "
        "MaxNetLoad) VALUES (3, 'Night', 64, '00:01:00', 20)");
    Sql("UPDATE KOR_Control SET IntegerValue = 1 WHERE ItemName = 'DefaultPriorityId'");
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kPriorities);
        // Index 2 is Standard, since index 0 is the placeholder. With ConfirmDelete on, the Yes
        // answer confirms the deletion, and message 442 is the question asked.
        PickEntry(form.comboProperty(1), 2);  // Standard, between Urgent and Night
        boxes->answers = {answer::Yes};        // ConfirmDelete is on
        Click(form.cmdProperty(1));
        ASSERT_EQ(LastBoxText(), KOR_Message(442));
        EXPECT_EQ(form.txtProperty(1).Text(), "Night");
        EXPECT_EQ(form.comboProperty(1).Text(), "Night");
        // The tab now shows Night's own fields: class index 4 for its stored 64, and not the
        // default.
        EXPECT_EQ(form.comboProperty(2).ListIndex(), 4);  // idle
        EXPECT_EQ(form.chkProperty(3).Value(), kw::check::Unchecked);
        Click(form.cmdOK);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_EQ(Names("PriorityDefinitions", "PriorityName", "PriorityID"), "Urgent;Night;");
    EXPECT_EQ(Control("DefaultPriorityId"), "1");
    ExpectHostToldOnce(true);
}

// Standard is the seeded default. Deleting it leaves Urgent, which is not the default, so saving
// needs a new default first.
TEST_F(EditScenariosTest, DeletingTheDefaultPriorityAsksForAnotherDefault) {
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kPriorities);
        ASSERT_EQ(form.txtProperty(1).Text(), "Standard");  // the default
        boxes->answers = {answer::Yes};
        Click(form.cmdProperty(1));
        EXPECT_EQ(form.txtProperty(1).Text(), "Urgent");
        EXPECT_EQ(form.chkProperty(3).Value(), kw::check::Unchecked);
        // No default: OK says so and stays.
        boxes->shown.clear();
        Click(form.cmdOK);
        // OK with no default shows message 1689 and keeps the window open. Checking chkProperty(3)
        // makes Urgent the default, so the next OK closes, and DefaultPriorityId ends as 1.
        EXPECT_EQ(LastBoxText(), KOR_Message(1689));
        ASSERT_TRUE(form.Loaded());
        Toggle(form.chkProperty(3));
        Click(form.cmdOK);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_EQ(Names("PriorityDefinitions", "PriorityName", "PriorityID"), "Urgent;");
    EXPECT_EQ(Control("DefaultPriorityId"), "1");
    ExpectHostToldOnce(true);
}

TEST_F(EditScenariosTest, DeletingOneOfSeveralFtpProfilesNoThenYes) {
    // Branch (2) and Depot (3) differ from Head office in every field. Depot's access method 3
    // enables all the connection fields, so the test can check that Depot's own values are shown
    // after the deletion.
    Sql("INSERT INTO FtpProfiles (FtpProfileId, ProfileName, AccessMethod, ProxyName, LocalPort, "
        "RemotePort, Passive, UserIdDelimiter, PortDelimiter, ProxyBypass) VALUES "
        "(2, 'Branch', 1, '', 2020, 21, -1, '@', ':', ''), "
        "(3, 'Depot', 3, 'gate', 21, 990, 0, '!', '#', '*.lan')");
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kFtp);
        PickEntry(form.comboProperty(1), 2);  // Branch
        // Answering No to message 477 under title 478 leaves the list, the fields and the Apply
        // button as they were.
        boxes->answers = {answer::No};
        Click(form.cmdProperty(1));
        EXPECT_EQ(LastBoxText(), KOR_Message(477));
        EXPECT_EQ(LastBoxTitle(), KOR_Message(478));
        EXPECT_EQ(form.comboProperty(1).ListCount(), 4);
        EXPECT_EQ(form.txtProperty(1).Text(), "Branch");
        EXPECT_FALSE(form.cmdApply.Enabled());
        boxes->answers = {answer::Yes};
        Click(form.cmdProperty(1));
        EXPECT_EQ(form.comboProperty(1).ListCount(), 3);
        // The profile that moved up is shown, with its own fields.
        EXPECT_EQ(form.comboProperty(1).ListIndex(), 2);
        EXPECT_EQ(form.txtProperty(1).Text(), "Depot");
        EXPECT_EQ(form.txtProperty(4).Text(), "990");
        EXPECT_EQ(form.txtProperty(5).Text(), "!");
        EXPECT_TRUE(form.txtProperty(2).Enabled());
        EXPECT_TRUE(form.cmdApply.Enabled());
        Click(form.cmdOK);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_EQ(Names("FtpProfiles", "ProfileName", "FtpProfileId"), "Head office;Depot;");
    EXPECT_EQ(Row("FtpProfiles", "RemotePort, UserIdDelimiter, PortDelimiter, ProxyBypass",
                  "ProfileName = 'Depot'"),
              "990|!|#|*.lan");
    ExpectHostToldOnce(true);
}

// ---- What a control shows is what is stored ----

TEST_F(EditScenariosTest, AClassTheListDoesNotHoldShowsAsNoneAndIsKept) {
    // Legacy's TaskPriority of 0 matches no entry in the class list.
    Sql("INSERT INTO PriorityDefinitions (PriorityID, PriorityName, TaskPriority, EventDelay, "
        "MaxNetLoad) VALUES (3, 'Legacy', 0, '00:00:10', 50)");
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kPriorities);
        PickEntry(form.comboProperty(1), 1);  // Urgent: high
        EXPECT_EQ(form.comboProperty(2).Text(), KOR_Message(1649));
        PickEntry(form.comboProperty(1), 3);  // Legacy: no class of the list
        // A class the list does not hold shows as no selection with empty text, not as a nearby
        // class.
        EXPECT_EQ(form.comboProperty(2).ListIndex(), -1);
        EXPECT_EQ(form.comboProperty(2).Text(), "");
        // Through the class list and on: still none.
        form.comboProperty(2).SetFocus();
        // Tabbing through the class list must not pick an entry. Only the load is edited, and the
        // save keeps 0 for Legacy and 128 for Urgent.
        Press(form.comboProperty(2), Qt::Key_Tab);
        EXPECT_EQ(form.comboProperty(2).ListIndex(), -1);
        EXPECT_EQ(form.comboProperty(2).Text(), "");
        TypeInto(form.txtProperty(3), "40%");
        Click(form.cmdOK);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_EQ(Row("PriorityDefinitions", "TaskPriority, MaxNetLoad", "PriorityName = 'Legacy'"),
              "0|40");
    EXPECT_EQ(Row("PriorityDefinitions", "TaskPriority", "PriorityName = 'Urgent'"), "128");
    ExpectHostToldOnce(true);
}

TEST_F(EditScenariosTest, TheReadOnlyHoursAndMinutesBoxLooksReadOnly) {
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kScheduler);
        ASSERT_TRUE(form.txtAsLabel.Visible());
        EXPECT_TRUE(form.txtAsLabel.Locked());
        EXPECT_EQ(form.txtAsLabel.BackColor(), kw::syscolor::ButtonFace);
        // What is painted: the palette's button face, as a locked pooled box has it.
        const QPalette painted = kw::WidgetOf(form.txtAsLabel)->palette();
        // Besides the BackColor property, the painted Base colour must be the application's Button
        // colour and differ from its Base colour, or the box would look editable.
        EXPECT_EQ(painted.color(QPalette::Base), QApplication::palette().color(QPalette::Button));
        EXPECT_NE(painted.color(QPalette::Base), QApplication::palette().color(QPalette::Base));
        Click(form.cmdCancel);
    });
}

// ---- The tab's reactions ----

TEST_F(EditScenariosTest, TheAccessMethodListEnablesTheFieldsItUses) {
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kFtp);
        // The ten controls of the FTP connection fields, in the same order as the direct list
        // below.
        kw::Control* const fields[] = {
            &form.txtProperty(2),     &form.cmdProperty(2), &form.txtProperty(3),
            &form.vscrollProperty(1), &form.txtProperty(4), &form.vscrollProperty(2),
            &form.txtProperty(5),     &form.txtProperty(6), &form.chkProperty(1),
            &form.txtProperty(7)};
        // Enabled for direct connections: the local port, its bar and passive transfers.
        const std::vector<bool> direct = {false, false, true, true, false,
                                          false, false, false, true, false};
        // Method 0 disables all ten fields, method 1 enables only those marked in direct, and
        // methods 2 and 3 enable all of them. The name and both lists stay enabled whatever the
        // method.
        for (const int method : {0, 1, 2, 3}) {
            SCOPED_TRACE(method);
            PickEntry(form.comboProperty(2), method);
            for (std::size_t i = 0; i < std::size(fields); ++i) {
                const bool enabled = method == 0 ? false : method == 1 ? direct[i] : true;
                EXPECT_EQ(fields[i]->Enabled(), enabled) << i;
            }
            // Each pick is written at once into the edited options of profile 0. The last pick, 3,
            // is what OK saves for profile 1.
            EXPECT_EQ(options.Options().EditedOptions.FtpProfiles[0].AccessMethod, method);
        }
        EXPECT_TRUE(form.txtProperty(1).Enabled());
        EXPECT_TRUE(form.comboProperty(1).Enabled());
        EXPECT_TRUE(form.comboProperty(2).Enabled());
        Click(form.cmdOK);
    });
    EXPECT_EQ(Row("FtpProfiles", "AccessMethod", "FtpProfileId = 1"), "3");
    ExpectHostToldOnce(true);
}

TEST_F(EditScenariosTest, ThePriorityListDecidesWhetherQosOpensWithTheDefaults) {
    // Urgent gets its own QoS flow with token rate 4321. Asserting that the default rate differs
    // lets the three readings tell the two sources apart.
    Sql("UPDATE PriorityDefinitions SET UseQOS = -1, TokenRate = 4321 WHERE PriorityID = 1");
    KORSyncOptions options;
    std::vector<std::int32_t> tokenRates;
    // Reads the flow the dialog opens with, then cancels it.
    QTimer poll;
    poll.setInterval(10);
    // The timer runs during the whole Show. Whenever a visible QoS dialog is the active form, it
    // records the token rate the dialog opened with and unloads it, which lets the modal Click
    // return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<FQOSSettings*>(kw::Screen().ActiveForm());
        if (dialog == nullptr || !dialog->Visible()) return;
        tokenRates.push_back(dialog->Values().TokenRate);
        dialog->Unload();
    });
    poll.start();
    const std::int32_t defaultRate = DefaultPriorityQos().TokenRate;
    ASSERT_NE(defaultRate, 4321);
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kPriorities);
        PickEntry(form.comboProperty(1), 1);  // Urgent, with its own flow
        Click(form.cmdProperty(2));
        PickEntry(form.comboProperty(1), 0);  // a new definition
        TypeInto(form.txtProperty(1), "Weekend");
        Click(form.cmdProperty(2));
        PickEntry(form.comboProperty(1), 1);  // Urgent again: its own flow
        Click(form.cmdProperty(2));
    });
    // Urgent opens with its own rate both times, and the new Weekend definition opens with the
    // default rate.
    EXPECT_EQ(tokenRates, (std::vector<std::int32_t>{4321, defaultRate, 4321}));
}

TEST_F(EditScenariosTest, EditAlertsReadsTheNamesAgainAndAMissingToolIsLoggedNotShown) {
    ResetJobLogForTesting();
    const std::filesystem::path commonFiles = folder() / "common files";
    // CommonFilesDir points to a folder where no tool is installed, so the Alerts button runs a
    // missing tool.
    Import("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
           "\"CommonFilesDir\"=\"" +
           commonFiles.string() + "\"\r\n");
    Sql("INSERT INTO AlertData (AlertId, AlertName) VALUES (1, 'Operators')");
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kAlerts);
        ASSERT_EQ(Entries(form.comboProperty(1)),
                  (std::vector<std::string>{KOR_Message(171), "Operators"}));
        // An alert defined meanwhile (as the tool would).
        Sql("INSERT INTO AlertData (AlertId, AlertName) VALUES (2, 'Night shift')");
        Click(form.cmdProperty(1));
        // The missing tool shows no message box and re-enables the window. The tab stays on
        // Alerts, and reloading the names does not enable Apply.
        EXPECT_TRUE(form.Enabled());
        EXPECT_EQ(form.LastPropGroup, "Alerts");
        const std::vector<std::string> names = Entries(form.comboProperty(1));
        EXPECT_NE(std::find(names.begin(), names.end(), "Night shift"), names.end());
        EXPECT_FALSE(form.cmdApply.Enabled());
        Click(form.cmdCancel);
    });
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    // The job log was reset at the start, so "1 = 1" reads the single row, which is the alert-tool
    // event.
    EXPECT_EQ(Row("JobLog", "EventClass, EventSubClass", "1 = 1"),
              std::to_string(kAlertToolEventClass) + "|" + std::to_string(kAlertToolEventSubClass));
    EXPECT_NE(Row("JobLog", "FileName", "1 = 1").find("KORAlert.exe"), std::string::npos);
    EXPECT_EQ(Row("JobLog", "EventDesc", "1 = 1").rfind(KOR_Message(1056), 0), 0u);
    ExpectHostToldOnce(false);
    ResetJobLogForTesting();
}

// ---- The options object's life ----

TEST_F(EditScenariosTest, ValueChangedStaysTrueAtASecondInitializeAfterApplyThenCancel) {
    // Apply saves MaxJobs 9 and disables Apply, then Cancel closes with nothing pending.
    KORSyncOptions options;
    Show(options, [&](FSyncOptions& form) {
        ClickTab(form, kScheduler);
        TypeInto(form.txtProperty(2), "9");
        Click(form.cmdApply);
        EXPECT_FALSE(form.cmdApply.Enabled());
        Click(form.cmdCancel);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    EXPECT_EQ(Control("MaxJobs"), "9");
    const std::string rows = DatabaseDump();
    const std::string hive = HiveBytes();
    // A second session on the same object, cancelled at once, writes nothing. Both host calls and
    // ValueChanged (-1) still report the change made by the earlier Apply.
    Show(options, [&](FSyncOptions& form) { Click(form.cmdCancel); });
    ASSERT_EQ(host_->calls.size(), 2u);
    EXPECT_TRUE(host_->calls[0].valueChanged.toBool());
    EXPECT_TRUE(host_->calls[1].valueChanged.toBool());
    EXPECT_EQ(options.ValueChanged(), -1);
    EXPECT_EQ(DatabaseDump(), rows);
    EXPECT_EQ(HiveBytes(), hive);
}

TEST_F(EditScenariosTest, DestroyingTheObjectWhileItsWindowIsOpenUnloadsItAndTellsTheHostOnce) {
    const std::string hive = HiveBytes();
    const std::string rows = DatabaseDump();
    auto options = std::make_unique<KORSyncOptions>();
    bool unloaded = false;
    // WhileShown calls the third callable to start the window, polls the first until a visible
    // form appears, and runs the second on it. The fourth unloads whatever is still open.
    const kwtest::ModalOutcome run = kwtest::WhileShown(
        [&]() -> FSyncOptions* {
            FSyncOptions* form = options ? options->PropertyForm() : nullptr;
            return form != nullptr && form->Visible() ? form : nullptr;
        },
        [&](FSyncOptions& form) {
            form.TabStrip.SelectTab(std::string("Scheduler"));
            // A change is pending, and the close question is on.
            TypeInto(form.txtProperty(2), "9");
            EXPECT_TRUE(form.cmdApply.Enabled());
            QPointer<QWidget> window = kw::WidgetOf(form);
            options.reset();  // the host lets go of the object
            // QPointer becomes null if the widget was deleted. Either that or a hidden window
            // counts as unloaded.
            unloaded = window.isNull() || !window->isVisible();
        },
        [&] {
            if (options && options->PropertyForm() != nullptr) options->PropertyForm()->Unload();
        },
        [&] { options->Initialize(Connection(), {}, 0, Host()); }, 5);
    EXPECT_TRUE(run.acted);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(unloaded);
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    // The host is told exactly once, with no change, and the hive and rows are unchanged, so the
    // typed 9 was discarded.
    ExpectHostToldOnce(false);
    EXPECT_EQ(HiveBytes(), hive);
    EXPECT_EQ(DatabaseDump(), rows);
}

}  // namespace
}  // namespace kor::testing
