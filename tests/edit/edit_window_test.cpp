// Editing on the real options window (offscreen Qt, keys and focus through QTest): every refusal
// of the tabs' checks with its message and the control that gets the focus back, the quiet checks
// behind Apply, stepping with "+", "-" and the up-down bars, the dependent fields, creating and
// deleting priorities and FTP profiles, and browsing for the proxy computer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component/edit_handlers.h"
#include "component/tabs/option_tabs.h"
#include "component/tabs/tab_layout.h"
#include "edit/edit_window_fixture.h"
#include "locale/catalogue.h"
#include "platform/ado/recordset.h"
#include "platform/automation/variant_array.h"
#include "platform/winui/application.h"
#include "platform/winui/qt_access.h"
#include "shell/browse_computer_form.h"
#include "shell/computer_list.h"
#include "ui/options_window_fixture.h"

namespace kor::testing {
namespace {

// ---- Refusals, loud: the message, its title and the control that gets the focus back ----

struct RefusalCase {
    // Tab the window opens on; OnTab selects it unless it is General, and after the refusal the
    // test expects this tab to still be selected.
    const char* tab;
    // Only a label: joined with the tab in SCOPED_TRACE, so a failure names its case.
    const char* what;
    // Makes the tab invalid and moves the focus on, so that the tab is checked loudly.
    std::function<void(FSyncOptions&)> edit;
    // Compared exactly with the text of the last message box; the two General cases expect two
    // catalogue messages joined by plain concatenation.
    std::string message;
    std::string title;  // empty: the default title
    // Builds the control that must hold the focus once the refusal has been shown.
    std::function<kw::Control&(FSyncOptions&)> focus;
};

// Each case opens its own window through OnTab with a new KORSyncOptions, so the edits of one case
// never reach the next; only the fixture's database and message-box recorder are shared.
TEST_F(EditWindowTest, EveryRefusalShowsItsMessageAndPutsTheFocusBack) {
    // The txt, chk and combo helpers capture the index by value, so the returned lambdas stay
    // valid after the helper returns and can be called later, when the cases are run.
    const auto txt = [](int i) {
        return [i](FSyncOptions& f) -> kw::Control& { return f.txtProperty(i); };
    };
    const auto chk = [](int i) {
        return [i](FSyncOptions& f) -> kw::Control& { return f.chkProperty(i); };
    };
    const auto combo = [](int i) {
        return [i](FSyncOptions& f) -> kw::Control& { return f.comboProperty(i); };
    };
    // Types a wrong text into box i and tabs on.
    const auto typed = [](int i, const char* text) {
        // `text` is always a string literal here, so keeping the bare pointer in the lambda is
        // enough.
        return [i, text](FSyncOptions& f) {
            TypeInto(f.txtProperty(i), text);
            Press(f.txtProperty(i), Qt::Key_Tab);
        };
    };
    const std::vector<RefusalCase> cases = {
        {"General", "service while at logon",
         [](FSyncOptions& f) {
             // The order of the two ticks decides which box is refused: here box 2 is ticked last
             // and gets the focus back, while the next case ticks in the reverse order and expects
             // box 1.
             Toggle(f.chkProperty(1));
             Toggle(f.chkProperty(2));
             Press(f.chkProperty(2), Qt::Key_Tab);
         },
         KOR_Message(1670) + KOR_Message(627), "", chk(2)},
        {"General", "logon while a service",
         [](FSyncOptions& f) {
             Toggle(f.chkProperty(2));
             Toggle(f.chkProperty(1));
             Press(f.chkProperty(1), Qt::Key_Tab);
         },
         KOR_Message(626) + KOR_Message(627), "", chk(1)},
        {"Reporting", "no job log level",
         [](FSyncOptions& f) {
             // A list whose entries are gone (none can match its text) when the user leaves.
             f.chkProperty(5).SetFocus();
             {
                 // The braces end the guard right after Clear, so the later ClickTab is not
                 // covered by it.
                 UpdatingControlsGuard program;
                 f.comboProperty(1).Clear();
             }
             // The focus was first put on chkProperty(5), so if the list has the focus afterwards,
             // only the refusal can have moved it there.
             ClickTab(f, 1);
         },
         KOR_Message(1671), "", combo(1)},
        {"Reporting", "no event log level",
         [](FSyncOptions& f) {
             // A list whose entries are gone (none can match its text) when the user leaves.
             f.chkProperty(5).SetFocus();
             {
                 UpdatingControlsGuard program;
                 f.comboProperty(2).Clear();
             }
             ClickTab(f, 1);
         },
         KOR_Message(1672), "", combo(2)},
        {"Reporting", "purge days", typed(1, "two weeks"), KOR_Message(1673), "", txt(1)},
        {"Scheduler", "missed jobs limit", typed(1, "1:75"), KOR_Message(1674), "", txt(1)},
        {"Scheduler", "default time", typed(3, "teatime"), KOR_Message(1675), "", txt(3)},
        {"Scheduler", "maximum jobs", typed(2, "many"), KOR_Message(1676), "", txt(2)},
        {"Priorities", "event delay", typed(2, "1/2/2024"), KOR_Message(1680), "", txt(2)},
        {"Priorities", "network load over 100", typed(3, "101%"), KOR_Message(1681), "", txt(3)},
        {"Priorities", "network load not a number", typed(3, "%"), KOR_Message(1682), "",
         txt(3)},
        {"FTP", "local port", typed(3, "ftp"), KOR_Message(1686), KOR_Message(1687), txt(3)},
        {"FTP", "remote port", typed(4, "x21"), KOR_Message(1686), KOR_Message(1687), txt(4)},
        {"FTP", "user-id delimiter", typed(5, ""), KOR_Message(1688), KOR_Message(1687), txt(5)},
        {"FTP", "port delimiter", typed(6, " "), KOR_Message(1688), KOR_Message(1687), txt(6)},
    };
    // The cases run one after another in the same test, each in a freshly opened and unloaded
    // window.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + ": " + c.what);
        // Cleared before each case, so LastBoxText can only see this case's messages; OnTab does
        // not clear the recorder itself.
        boxes->shown.clear();
        OnTab(c.tab, [&](KORSyncOptions&, FSyncOptions& form) {
            c.edit(form);
            // An ASSERT inside the body lambda returns only from the lambda, so OnTab still
            // unloads the form and the next case can run.
            ASSERT_FALSE(boxes->shown.empty()) << "no message";
            EXPECT_EQ(LastBoxText(), c.message);
            if (c.title.empty()) {
                // With no title given, the test only checks that the title is not 1687, the title
                // the FTP cases expect.
                EXPECT_NE(LastBoxTitle(), KOR_Message(1687));  // the default title
            } else {
                EXPECT_EQ(LastBoxTitle(), c.title);
            }
            EXPECT_TRUE(c.focus(form).HasFocus());
            // The tab cannot be left while it is invalid.
            boxes->shown.clear();
            // Trying to leave a second time must give the same message again, and both the tab
            // strip and LastPropGroup stay on the invalid tab.
            ClickTab(form, 2);
            EXPECT_EQ(form.LastPropGroup, c.tab);
            EXPECT_EQ(form.TabStrip.SelectedKey(), c.tab);
            EXPECT_EQ(LastBoxText(), c.message);
        });
    }
}

TEST_F(EditWindowTest, LeavingPrioritiesWithoutADefaultIsRefusedStayingIsNot) {
    OnTab("Priorities", [&](KORSyncOptions& options, FSyncOptions& form) {
        // The default definition is on show; clearing its box leaves no default.
        ASSERT_EQ(form.chkProperty(3).Value(), kw::check::Checked);
        Toggle(form.chkProperty(3));
        Press(form.chkProperty(3), Qt::Key_Tab);
        // Unticking clears the default at once, to 0, and gives no message; the refusal (1683)
        // waits until the user tries to leave the tab.
        EXPECT_EQ(options.Options().EditedOptions.DefaultPriorityId, 0);
        EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
        ClickTab(form, 1);
        EXPECT_EQ(LastBoxText(), KOR_Message(1683));
        EXPECT_EQ(form.LastPropGroup, "Priorities");
        EXPECT_EQ(form.TabStrip.SelectedKey(), "Priorities");
        // Ticking it again lets the user go.
        boxes->shown.clear();
        Toggle(form.chkProperty(3));
        ClickTab(form, 1);
        EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
        // Tab 1 of the strip is General, so after the tick the click really leaves Priorities.
        EXPECT_EQ(form.LastPropGroup, "General");
    });
}

// ---- Quiet checks: values taken, Apply enabled exactly when something differs ----

TEST_F(EditWindowTest, ApplyFollowsOneChangedFieldAndSettlesWhenItIsSetBack) {
    // Each box is toggled twice; Apply follows whether the values differ from the loaded ones, not
    // whether anything was touched.
    OnTab("Desktop", [&](KORSyncOptions&, FSyncOptions& form) {
        EXPECT_FALSE(form.cmdApply.Enabled());
        for (int box = 1; box <= 5; ++box) {
            SCOPED_TRACE(box);
            Toggle(form.chkProperty(box));
            EXPECT_TRUE(form.cmdApply.Enabled());
            Toggle(form.chkProperty(box));
            EXPECT_FALSE(form.cmdApply.Enabled());
        }
    });
    OnTab("Scheduler", [&](KORSyncOptions& options, FSyncOptions& form) {
        TypeInto(form.txtProperty(2), "9");
        // The fixture stored MaxJobs 7; the quiet check takes 9 while typing, without Tab.
        EXPECT_EQ(options.Options().EditedOptions.MaxJobs, 9);
        EXPECT_TRUE(form.cmdApply.Enabled());
        // Typing 7 restores the loaded value, so Apply turns off again.
        TypeInto(form.txtProperty(2), "7");
        EXPECT_FALSE(form.cmdApply.Enabled());
        // A wrong text: quietly invalid, no message, and Apply is enabled to show it.
        TypeInto(form.txtProperty(2), "x");
        EXPECT_TRUE(boxes->shown.empty());
        // An invalid value also counts as a difference, so Apply turns on although nothing valid
        // was taken.
        EXPECT_TRUE(form.cmdApply.Enabled());
        EXPECT_EQ(form.txtProperty(2).Text(), "x");
    });
    OnTab("FTP", [&](KORSyncOptions& options, FSyncOptions& form) {
        // Leading and trailing spaces are dropped before the value is stored: "  *.lan " is stored
        // as "*.lan", in the fixture's only profile.
        TypeInto(form.txtProperty(7), "  *.lan ");
        EXPECT_EQ(options.Options().EditedOptions.FtpProfiles[0].ProxyBypass, "*.lan");
        EXPECT_TRUE(form.cmdApply.Enabled());
    });
}

TEST_F(EditWindowTest, LoudChecksShowTheTextsTheyTook) {
    OnTab("Reporting", [&](KORSyncOptions& options, FSyncOptions& form) {
        // An empty purge box stays empty under the quiet check; the loud check on Tab rewrites it
        // as "0" and stores 0, with no message.
        TypeInto(form.txtProperty(1), "");
        EXPECT_EQ(form.txtProperty(1).Text(), "");  // quiet: not rewritten
        Press(form.txtProperty(1), Qt::Key_Tab);
        EXPECT_EQ(form.txtProperty(1).Text(), "0");
        EXPECT_EQ(options.Options().EditedOptions.PurgeLogInterval, 0);
        EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    });
    OnTab("Scheduler", [&](KORSyncOptions& options, FSyncOptions& form) {
        // The limit is stored as a count of minutes: 45 is taken as 45, and Tab rewrites it as
        // hours:minutes, "0:45".
        TypeInto(form.txtProperty(1), "45");
        EXPECT_EQ(options.Options().EditedOptions.RunMissedJobsMax, 45);
        Press(form.txtProperty(1), Qt::Key_Tab);
        EXPECT_EQ(form.txtProperty(1).Text(), "0:45");
        TypeInto(form.txtProperty(2), " 5 ");
        Press(form.txtProperty(2), Qt::Key_Tab);
        EXPECT_EQ(form.txtProperty(2).Text(), "5");
    });
    OnTab("Priorities", [&](KORSyncOptions& options, FSyncOptions& form) {
        // Priorities[1] is the fixture's second definition, Standard, which is the one on show;
        // "50%", "50" and " 50 " all give a load of 50.
        for (const char* load : {"50%", "50", " 50 "}) {
            TypeInto(form.txtProperty(3), load);
            Press(form.txtProperty(3), Qt::Key_Tab);
            EXPECT_TRUE(boxes->shown.empty()) << load << ": " << LastBoxText();
            EXPECT_EQ(options.Options().EditedOptions.Priorities[1].MaxNetLoad, 50) << load;
        }
    });
}

TEST_F(EditWindowTest, AlertsTakeTheNameThresholdAndMissedFlag) {
    // Both rows are written before OnTab, so the new window loads them; the list's text then
    // matches the stored alert name.
    Sql("INSERT INTO AlertData (AlertId, AlertName) VALUES (1, 'Operators')");
    Sql("INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('AlertName', 'Operators')");
    OnTab("Alerts", [&](KORSyncOptions& options, FSyncOptions& form) {
        // A reference to the live state, so each read below sees the value the last event stored.
        const OptionRecord& edited = options.Options().EditedOptions;
        kw::ComboBox& names = form.comboProperty(1);
        ASSERT_EQ(names.Text(), "Operators");
        names.SetListIndex(0);  // the "no alert" entry
        EXPECT_EQ(edited.AlertName, "");
        EXPECT_TRUE(form.cmdApply.Enabled());
        names.SetListIndex(1);
        EXPECT_EQ(edited.AlertName, "Operators");
        form.comboProperty(2).SetListIndex(0);
        // The stored threshold is the entry's item data, not its position in the list.
        EXPECT_EQ(edited.AlertThreshold, form.comboProperty(2).ItemData(0));
        Toggle(form.chkProperty(1));
        // Ticking sets only the kAlertOnMissed bit in Flags; unticking clears it again.
        EXPECT_EQ(edited.Flags & kAlertOnMissed, kAlertOnMissed);
        Toggle(form.chkProperty(1));
        EXPECT_EQ(edited.Flags & kAlertOnMissed, 0);
    });
}

// ---- Creating and deleting entries ----

TEST_F(EditWindowTest, TypingOverTheNewPriorityPlaceholderCreatesOneDefinitionOnce) {
    OnTab("Priorities", [&](KORSyncOptions& options, FSyncOptions& form) {
        const OptionsState& state = options.Options();
        form.comboProperty(1).SetListIndex(0);  // the entry for a new definition
        // Choosing the entry only shows the placeholder name; the count stays at the fixture's
        // two.
        EXPECT_EQ(form.txtProperty(1).Text(), KOR_Message(1677));
        EXPECT_EQ(state.EditedOptions.PriorityCount, 2);
        // "Weekend" arrives as seven key presses, yet the count goes up by one only, so only the
        // first change creates the definition.
        TypeInto(form.txtProperty(1), "Weekend");
        EXPECT_EQ(state.EditedOptions.PriorityCount, 3);
        EXPECT_EQ(state.CurrentPriority, 3);
        EXPECT_EQ(state.EditedOptions.Priorities[2].PriorityName, "Weekend");
        EXPECT_EQ(state.EditedOptions.Priorities[2].PriorityID, 3);  // the next id
        // The new id is the fixture's PriorityID counter, 2, plus one, and the counter row is
        // updated in the database at once, before any Apply.
        EXPECT_EQ(Scalar("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'PriorityID'"),
                  "3");
        EXPECT_TRUE(form.cmdApply.Enabled());
    });
}

TEST_F(EditWindowTest, DeletingPriorities) {
    OnTab("Priorities", [&](KORSyncOptions& options, FSyncOptions& form) {
        OptionsState& state = options.Options();
        // With ConfirmDelete on, No keeps the definition and Yes deletes it.
        state.EditedSyncOptions.array()[8] = kw::Variant(true);
        // Queued answers are taken by the next message box that asks a question.
        boxes->answers = {answer::No};
        form.cmdProperty(1).PerformClick();
        EXPECT_EQ(LastBoxText(), KOR_Message(442));
        EXPECT_EQ(LastBoxTitle(), KOR_Message(468));
        // No keeps both definitions.
        EXPECT_EQ(state.EditedOptions.PriorityCount, 2);
        boxes->answers = {answer::Yes};
        form.cmdProperty(1).PerformClick();
        EXPECT_EQ(state.EditedOptions.PriorityCount, 1);
        // Two list entries remain: the new-definition entry at index 0 and the one remaining
        // definition.
        EXPECT_EQ(form.comboProperty(1).ListCount(), 2);
        EXPECT_TRUE(form.cmdApply.Enabled());
        // The last one stays, with message 439 and the focus on the list.
        boxes->shown.clear();
        // Index 1 is the remaining definition, since index 0 is the new-definition entry.
        form.comboProperty(1).SetListIndex(1);
        form.cmdProperty(1).PerformClick();
        EXPECT_EQ(LastBoxText(), KOR_Message(439));
        EXPECT_EQ(state.EditedOptions.PriorityCount, 1);
        EXPECT_TRUE(form.comboProperty(1).HasFocus());
        // The entry for a new definition: delete and QoS do nothing.
        boxes->shown.clear();
        form.comboProperty(1).SetListIndex(0);
        form.cmdProperty(1).PerformClick();
        // cmdProperty(2) is the QoS button; on the new-definition entry neither button shows a
        // message or changes anything.
        form.cmdProperty(2).PerformClick();
        EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
        EXPECT_EQ(state.EditedOptions.PriorityCount, 1);
    });
    // With ConfirmDelete off nothing is asked.
    OnTab("Priorities", [&](KORSyncOptions& options, FSyncOptions& form) {
        options.Options().EditedSyncOptions.array()[8] = kw::Variant(false);
        form.cmdProperty(1).PerformClick();
        EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
        // The fresh window started again from two definitions, so a count of 1 shows that one
        // click deleted one definition without asking.
        EXPECT_EQ(options.Options().EditedOptions.PriorityCount, 1);
    });
}

TEST_F(EditWindowTest, DeletingTheOnlyFtpProfileOffersANewOne) {
    OnTab("FTP", [&](KORSyncOptions& options, FSyncOptions& form) {
        OptionsState& state = options.Options();
        state.EditedSyncOptions.array()[8] = kw::Variant(true);
        boxes->answers = {answer::No};
        form.cmdProperty(1).PerformClick();
        EXPECT_EQ(LastBoxText(), KOR_Message(477));
        EXPECT_EQ(LastBoxTitle(), KOR_Message(478));
        EXPECT_EQ(state.EditedOptions.FtpProfileCount, 1);
        boxes->answers = {answer::Yes};
        form.cmdProperty(1).PerformClick();
        // After the only profile is deleted, nothing is current (0), and the boxes show the
        // placeholder name and port "21" rather than the deleted profile's 2121.
        EXPECT_EQ(state.EditedOptions.FtpProfileCount, 0);
        EXPECT_EQ(state.CurrentFtpProfile, 0);
        EXPECT_EQ(form.txtProperty(1).Text(), KOR_Message(1684));
        EXPECT_EQ(form.txtProperty(3).Text(), "21");
        // No profile: delete does nothing.
        boxes->shown.clear();
        form.cmdProperty(1).PerformClick();
        EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
        // Typing a name creates one profile with a fresh id.
        TypeInto(form.txtProperty(1), "Branch");
        EXPECT_EQ(state.EditedOptions.FtpProfileCount, 1);
        EXPECT_EQ(state.EditedOptions.FtpProfiles[0].ProfileName, "Branch");
        // The id is the fixture's FTPProfileID counter, 1, plus one.
        EXPECT_EQ(state.EditedOptions.FtpProfiles[0].FtpProfileId, 2);
    });
}

// ---- Stepping ----

TEST_F(EditWindowTest, PlusAndMinusStepNumbersAndDurations) {
    OnTab("Scheduler", [&](KORSyncOptions& options, FSyncOptions& form) {
        kw::TextBox& jobs = form.txtProperty(2);
        jobs.SetFocus();
        // The caret after "7" puts the plus on the number, so 7 becomes 8 and is stored at once.
        jobs.SetSelStart(1);
        Press(jobs, Qt::Key_Plus);
        EXPECT_EQ(jobs.Text(), "8");
        EXPECT_EQ(options.Options().EditedOptions.MaxJobs, 8);
        TypeInto(jobs, "0");
        // Minus at 0 leaves 0: stepping does not go below zero.
        Press(jobs, Qt::Key_Minus);
        EXPECT_EQ(jobs.Text(), "0");
        // Letters pass through; the check, not the key filter, refuses them.
        TypeInto(jobs, "ab");
        EXPECT_EQ(jobs.Text(), "ab");

        // The missed-jobs limit: the caret in the hours steps an hour, a whole selection a minute.
        kw::TextBox& limit = form.txtProperty(1);
        // The caret at 0 is in the hours, so plus steps an hour: 1:30 becomes 2:30.
        TypeInto(limit, "1:30");
        limit.SetSelStart(0);
        Press(limit, Qt::Key_Plus);
        EXPECT_EQ(limit.Text(), "2:30");
        limit.SetSelStart(0);
        // All four characters are selected, so minus steps a minute: 2:30 becomes 2:29, stored as
        // 2*60+29 = 149 minutes.
        limit.SetSelLength(4);
        Press(limit, Qt::Key_Minus);
        EXPECT_EQ(limit.Text(), "2:29");
        EXPECT_EQ(options.Options().EditedOptions.RunMissedJobsMax, 149);
    });
}

TEST_F(EditWindowTest, TheUpDownBarStepsAndRestsAtFifty) {
    OnTab("Scheduler", [&](KORSyncOptions& options, FSyncOptions& form) {
        kw::ScrollBar& bar = form.vscrollProperty(2);
        ASSERT_EQ(bar.Value(), 50);
        // Each step moves the text by one, and the bar goes back to 50 so that the next arrow can
        // again move it either way; 51 takes 7 down to 6.
        bar.SetValue(51);  // the down arrow
        EXPECT_EQ(form.txtProperty(2).Text(), "6");
        EXPECT_EQ(bar.Value(), 50);
        bar.SetValue(49);  // the up arrow
        EXPECT_EQ(form.txtProperty(2).Text(), "7");
        EXPECT_EQ(bar.Value(), 50);
        EXPECT_EQ(options.Options().EditedOptions.MaxJobs, 7);
        // 6 and then 7 bring back the loaded value, so Apply stays off.
        EXPECT_FALSE(form.cmdApply.Enabled());
    });
    OnTab("Priorities", [&](KORSyncOptions&, FSyncOptions& form) {
        kw::TextBox& delay = form.txtProperty(2);
        ASSERT_EQ(delay.Text(), "0:00:30");
        // Position 6 of "0:00:30" is in the seconds, so the up arrow steps 30 to 31 seconds.
        delay.SetSelStart(6);
        form.vscrollProperty(1).SetValue(49);
        EXPECT_EQ(delay.Text(), "0:00:31");
    });
}

TEST_F(EditWindowTest, ADisabledUpDownFieldSwallowsEveryKeyButTab) {
    OnTab("Scheduler", [&](KORSyncOptions&, FSyncOptions& form) {
        kw::TextBox& jobs = form.txtProperty(2);
        // Locked, the box ignores both the plus key and the typed digit, so it keeps the fixture's
        // 7, while Tab still moves the focus on.
        jobs.SetLocked(true);
        jobs.SetFocus();
        Press(jobs, Qt::Key_Plus);
        QTest::keyClicks(kw::WidgetOf(jobs), "5");
        EXPECT_EQ(jobs.Text(), "7");
        Press(jobs, Qt::Key_Tab);
        EXPECT_FALSE(jobs.HasFocus());
    });
}

// ---- Dependent fields ----

TEST_F(EditWindowTest, BoxesAndOptionButtonsEnableTheirFields) {
    OnTab("Scheduler", [&](KORSyncOptions&, FSyncOptions& form) {
        // Unticking disables both the box and its label.
        Toggle(form.chkProperty(1));  // the job limit off
        EXPECT_FALSE(form.txtProperty(2).Enabled());
        EXPECT_FALSE(form.lblProperty(2).Enabled());
        // Ticking again fills in 3 and puts the focus in the box, so the user can type over it at
        // once.
        Toggle(form.chkProperty(1));  // on again: three jobs, typed next
        EXPECT_TRUE(form.txtProperty(2).Enabled());
        EXPECT_EQ(form.txtProperty(2).Text(), "3");
        EXPECT_TRUE(form.txtProperty(2).HasFocus());
        // Option 1 disables the limit box and its up-down bar; option 3 enables the box again.
        form.radioProperty(1).SetValue(true);
        EXPECT_FALSE(form.txtProperty(1).Enabled());
        EXPECT_FALSE(form.vscrollProperty(1).Enabled());
        form.radioProperty(3).SetValue(true);
        EXPECT_TRUE(form.txtProperty(1).Enabled());
    });
    OnTab("Reporting", [&](KORSyncOptions&, FSyncOptions& form) {
        // The Reporting box 5 works the same way: off disables the purge box, and on enables it
        // and gives it the focus.
        Toggle(form.chkProperty(5));
        EXPECT_FALSE(form.txtProperty(1).Enabled());
        Toggle(form.chkProperty(5));
        EXPECT_TRUE(form.txtProperty(1).Enabled());
        EXPECT_TRUE(form.txtProperty(1).HasFocus());
    });
}

// ---- Browsing for the proxy computer ----

class OneComputer : public ComputerListSource {
  public:
    explicit OneComputer(bool available) : available_(available) {}
    bool Available() override { return available_; }
    // Reports its one name through the callback, synchronously, only when available, and returns
    // whether it started.
    bool Start(Found found) override {
        if (available_) found("gateway");
        return available_;
    }
    void Stop() override {}

  private:
    bool available_;
};

TEST_F(EditWindowTest, BrowsingForTheProxyComputer) {
    // With no source available, browsing shows message 814 with title 1054, and the proxy keeps
    // the fixture's "proxy".
    SetComputerListFactory([] { return std::make_unique<OneComputer>(false); });
    OnTab("FTP", [&](KORSyncOptions&, FSyncOptions& form) {
        form.cmdProperty(2).PerformClick();
        EXPECT_EQ(LastBoxText(), KOR_Message(814));
        EXPECT_EQ(LastBoxTitle(), KOR_Message(1054));
        EXPECT_EQ(form.txtProperty(2).Text(), "proxy");
    });
    SetComputerListFactory([] { return std::make_unique<OneComputer>(true); });
    OnTab("FTP", [&](KORSyncOptions& options, FSyncOptions& form) {
        // The timer is started before the click, so its callbacks, run by the event loop while the
        // browse dialog is up, can find the dialog and fill it in.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<FBrowseComputer*>(kw::Screen().ActiveForm());
            // Waits until the browse dialog is the active, visible form; stopping the timer first
            // keeps the dialog from being handled twice.
            if (dialog == nullptr || !dialog->Visible()) return;
            poll.stop();
            EXPECT_EQ(dialog->lblInstruction.Caption(), KOR_Message(472));
            ASSERT_EQ(dialog->lstComputers.ItemCount(), 1);
            // The one listed name comes from OneComputer::Start; copying it into the name box and
            // pressing OK hands it back to the options window.
            dialog->txtName.SetText(dialog->lstComputers.ItemText(1));
            dialog->cmdOK.PerformClick();
        });
        poll.start();
        form.cmdProperty(2).PerformClick();
        EXPECT_EQ(form.txtProperty(2).Text(), "gateway");
        // The chosen name reaches both the proxy box and the current profile's stored ProxyName.
        EXPECT_EQ(options.Options().EditedOptions.FtpProfiles[0].ProxyName, "gateway");
    });
}

}  // namespace
}  // namespace kor::testing
