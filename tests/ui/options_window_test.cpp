// The options window and the options object on Qt's offscreen platform, driven through the real
// widgets: the window's frame and pool, the host's close notification on every way of closing,
// hosts without a form or callback, focus-change and tab-click validation, and the close query.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <set>

#include "component/option_catalogue.h"
#include "component/tabs/tab_layout.h"
#include "diag/error_record.h"
#include "locale/catalogue.h"
#include "platform/registry/registry.h"
#include "platform/winui/types.h"
#include "ui/options_window_fixture.h"

namespace kor::testing {
namespace {

// Opens the window with a recording host and checks captions, tabs, frame geometry and the pool of
// property controls, then cancels.
TEST_F(OptionsWindowTest, WindowHasItsTabsPoolAndLayoutAndStartsOnGeneral) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        // Captions come from the message catalogue, so a catalogue change shows up here.
        EXPECT_EQ(form.Caption(), KOR_Message(1054));
        EXPECT_EQ(form.cmdOK.Caption(), KOR_Message(2));
        EXPECT_EQ(form.cmdCancel.Caption(), KOR_Message(3));
        EXPECT_EQ(form.cmdApply.Caption(), KOR_Message(109));
        EXPECT_TRUE(form.HasIcon());

        // The seven tabs in order, captioned from the catalogue, each with its image.
        const auto tabs = OptionTabs();
        // TabStrip counts tabs from 1 while keys and OptionTabs count from 0, hence i + 1.
        // Comparing each caption with kUndefinedMessage catches a missing catalogue entry.
        ASSERT_EQ(form.TabStrip.TabCount(), static_cast<int>(tabs.size()));
        const char* keys[] = {"General", "Desktop",    "Scheduler", "Reporting",
                              "Alerts",  "Priorities", "FTP"};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(form.TabStrip.TabKey(i + 1), keys[i]);
            EXPECT_EQ(form.TabStrip.TabCaption(i + 1), KOR_Message(tabs[i].caption));
            EXPECT_NE(form.TabStrip.TabCaption(i + 1), kUndefinedMessage);
            EXPECT_TRUE(form.imgTabStrip.Exists(keys[i])) << keys[i];
        }
        EXPECT_EQ(form.TabStrip.SelectedKey(), "General");
        EXPECT_EQ(form.LastPropGroup, "General");
        // HelpContextID follows the selected tab: 2230 on General here, 2350 on FTP and 2200 on
        // Desktop in the tests below.
        EXPECT_EQ(form.HelpContextID(), 2230);

        // The designed frame, in twips.
        struct Placed {
            const kw::Control& control;
            double left, top, width, height;
        } placed[] = {
            {form.TabStrip, 90, 90, 5850, 4320},    {form.framePropContainer, 150, 825, 5655, 3480},
            {form.cmdOK, 2445, 4530, 1100, 345},    {form.cmdCancel, 3645, 4530, 1100, 345},
            {form.cmdApply, 4845, 4530, 1100, 345},
        };
        for (const Placed& p : placed) {
            EXPECT_EQ(p.control.Left(), p.left) << p.control.Name();
            EXPECT_EQ(p.control.Top(), p.top) << p.control.Name();
            EXPECT_EQ(p.control.Width(), p.width) << p.control.Name();
            EXPECT_EQ(p.control.Height(), p.height) << p.control.Name();
        }
        EXPECT_EQ(form.ScaleWidth(), 6015);
        EXPECT_EQ(form.ScaleHeight(), 4965);

        // The pool lists hold exactly their elements; of them, only the General tab's show.
        std::set<PoolList> visited;
        // check is generic so that ForEachPoolList can hand it each list type. visited records
        // which lists were seen. Count and UBound must both equal PoolElements. An element is
        // visible exactly when the General tab's rows name it, and every element must sit in
        // framePropContainer.
        auto check = [&](auto& list, PoolList which) {
            visited.insert(which);
            const int expected = PoolElements(which);
            EXPECT_EQ(list.Count(), expected) << list.Name();
            EXPECT_EQ(list.UBound(), expected) << list.Name();
            list.ForEach([&](int index, auto& element) {
                const bool general =
                    FindRow(GeneralTab(), PoolControl{which, static_cast<std::int16_t>(index)});
                EXPECT_EQ(element.Visible(), general) << list.Name() << "(" << index << ")";
                EXPECT_EQ(&element.GetContainer(),
                          static_cast<kw::Container*>(&form.framePropContainer));
            });
        };
        ForEachPoolList(form, check);
        // Comparing with the enumerator's value counts the lists ordered before txtAsLabel.
        // txtAsLabel itself is a lone control, checked on its own below.
        EXPECT_EQ(visited.size(), static_cast<std::size_t>(PoolList::txtAsLabel))
            << "every list but the single txtAsLabel";
        EXPECT_FALSE(form.txtAsLabel.Visible());
        // The next free tab index follows directly after the property frame's.
        EXPECT_EQ(options.NextTabIndex(), form.framePropContainer.TabIndex() + 1);

        // Nothing changed: Apply is disabled.
        EXPECT_FALSE(form.cmdApply.Enabled());
        // Closing the window lets Initialize inside RunWindow return.
        form.cmdCancel.PerformClick();
    });
    EXPECT_EQ(options.PropertyForm(), nullptr);
    EXPECT_EQ(options.Options().QosApplied, kTrue);
    // The streamed front() is evaluated only when the expectation fails, that is, when the list is
    // not empty.
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
}

// The second run starts on General although the first ended on FTP. Each run notifies the host
// once, so two calls are expected.
TEST_F(OptionsWindowTest, FirstTabIsGeneralWhateverTabWasShownLastTime) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        form.TabStrip.SelectTab("FTP");
        EXPECT_EQ(form.LastPropGroup, "FTP");
        EXPECT_EQ(form.HelpContextID(), 2350);
        form.Unload();
    });
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        EXPECT_EQ(form.TabStrip.SelectedKey(), "General");
        EXPECT_EQ(form.LastPropGroup, "General");
        EXPECT_EQ(form.HelpContextID(), 2230);
        form.Unload();
    });
    EXPECT_EQ(host_->calls.size(), 2u);
}

// Every way of closing the window notifies the host exactly once.
struct CloseWay {
    const char* name;
    std::function<void(FSyncOptions&)> close;
};

class CloseWayTest : public OptionsWindowTest, public ::testing::WithParamInterface<CloseWay> {};

// The host must receive valueChanged as a Boolean false and all 29 options, indexes 0 to 28,
// matching SyncOptions() in both type and value. The extra Unload must not add a second call.
TEST_P(CloseWayTest, NotifiesTheHostOnceWithTheOptionArray) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        GetParam().close(form);
        // A second unload of a closed window changes nothing.
        form.Unload();
    });
    ASSERT_EQ(host_->calls.size(), 1u);
    const RecordingHostForm::Call& call = host_->calls.front();
    EXPECT_EQ(call.valueChanged.type(), kw::VarType::Boolean);
    EXPECT_EQ(call.valueChanged.rawBoolean(), 0);
    ASSERT_TRUE(call.optionArray.isArray());
    EXPECT_EQ(call.optionArray.array().lbound(), 0);
    EXPECT_EQ(call.optionArray.array().ubound(), 28);
    for (std::int32_t i = 0; i <= 28; ++i) {
        EXPECT_EQ(call.optionArray.array()[i].type(), SyncOptions().array()[i].type()) << i;
        EXPECT_TRUE(kw::Equal(call.optionArray.array()[i], SyncOptions().array()[i])) << i;
    }
    EXPECT_EQ(options.PropertyForm(), nullptr);
    EXPECT_EQ(options.ValueChanged(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseWayTest,
    ::testing::Values(
        CloseWay{"OkButton",
                 [](FSyncOptions& form) {
                     // Clicks the real button widget through Qt's mouse events.
                     QTest::mouseClick(kw::WidgetOf(form.cmdOK), Qt::LeftButton);
                 }},
        CloseWay{"CancelButton",
                 [](FSyncOptions& form) {
                     QTest::mouseClick(kw::WidgetOf(form.cmdCancel), Qt::LeftButton);
                 }},
        CloseWay{"EscapeKey",
                 [](FSyncOptions& form) { QTest::keyClick(kw::WidgetOf(form), Qt::Key_Escape); }},
        CloseWay{"TitleBarClose", [](FSyncOptions& form) { kw::WidgetOf(form)->close(); }},
        CloseWay{"UnloadByCode", [](FSyncOptions& form) { EXPECT_TRUE(form.Unload()); }}),
    [](const ::testing::TestParamInfo<CloseWay>& way) { return std::string(way.param.name); });

// A host form that has no callback.
class SilentForm : public kw::DispatchObject {};
// A host form whose callback fails.
class FailingForm : public kw::DispatchObject {
  public:
    // The callback raises error 5 instead of returning a value.
    FailingForm() {
        RegisterMethod("SyncOpts_PropertyFormClosed", [](std::vector<kw::Variant>&) -> kw::Variant {
            kw::Raise(5, "Host", "the host's callback fails");
        });
    }
};

// Missing, empty, null, callback-less and failing hosts must all let the window open and close
// with no message box and with LastError's number left at 0.
TEST_F(OptionsWindowTest, HostsWithoutFormOrCallbackGetNoError) {
    struct Case {
        const char* name;
        kw::Variant parent;
    } cases[] = {
        {"missing", kw::Variant::Missing()},
        {"empty", kw::Variant()},
        {"nothing", kw::Variant(std::shared_ptr<kw::Dispatch>())},
        {"no callback", kw::Variant(std::shared_ptr<kw::Dispatch>(std::make_shared<SilentForm>()))},
        {"failing callback",
         kw::Variant(std::shared_ptr<kw::Dispatch>(std::make_shared<FailingForm>()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KORSyncOptions options;
        bool opened = false;
        RunWindow(options, c.parent, [&](FSyncOptions& form) {
            opened = true;
            form.cmdCancel.PerformClick();
        });
        EXPECT_TRUE(opened);
        EXPECT_EQ(options.PropertyForm(), nullptr);
        EXPECT_TRUE(boxes->shown.empty());
        EXPECT_EQ(LastError().number, 0);
    }
}

// Passing a text where a form is expected makes Initialize report exactly one error, whose text
// names SyncOptions.Initialize. The window still opens on General and closes.
TEST_F(OptionsWindowTest, AFailingStepIsReportedAndTheRestStillRuns) {
    // A host "form" that is a text: keeping it fails, the window still opens and closes.
    KORSyncOptions options;
    bool opened = false;
    RunWindow(options, kw::Variant("not a form"), [&](FSyncOptions& form) {
        opened = true;
        EXPECT_EQ(form.LastPropGroup, "General");
        form.Unload();
    });
    EXPECT_TRUE(opened);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_NE(boxes->shown.front().text.find("SyncOptions.Initialize"), std::string::npos)
        << boxes->shown.front().text;
}

TEST_F(OptionsWindowTest, FocusChangeValidationKeepsTheFocusedControlOnError) {
    KORSyncOptions options;
    std::vector<std::pair<kw::Hwnd, bool>> asked;
    bool firstInvalid = true;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        kw::TextBox& first = form.txtProperty(1);
        kw::TextBox& second = form.txtProperty(2);
        // Both boxes are placed and shown explicitly, so each can take the focus whatever General
        // displays.
        first.Move(90, 90, 1200, 315);
        second.Move(90, 500, 1200, 315);
        first.SetVisible(true);
        second.SetVisible(true);
        first.SetText("abc");
        // Quiet checks always pass and are not recorded. While firstInvalid holds, the loud check
        // of the first box fails and puts the focus back on it.
        options.SetValidator([&](kw::Hwnd& hWnd, bool quiet) {
            if (quiet) return true;
            asked.emplace_back(hWnd, quiet);
            if (hWnd == first.hWnd() && firstInvalid) {
                first.SetFocus();  // as the tab's own check moves the focus back
                return false;
            }
            return true;
        });
        // Waits until the window is active so the focus changes below take effect and raise their
        // focus events.
        ASSERT_TRUE(QTest::qWaitForWindowActive(kw::WidgetOf(form)));
        first.SetFocus();
        EXPECT_EQ(form.LastFocusHwnd(), first.hWnd());
        // The whole text of a text box that takes the focus is selected.
        EXPECT_EQ(first.SelLength(), 3);

        // Leaving the first box runs its loud check. The check fails, so LastFocusHwnd stays on
        // the first box and the focus returns there.
        second.SetFocus();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().first, first.hWnd());
        EXPECT_EQ(form.LastFocusHwnd(), first.hWnd());
        EXPECT_TRUE(first.HasFocus());

        // With the first box now valid, the move to the second box goes through.
        firstInvalid = false;
        asked.clear();
        second.SetFocus();
        EXPECT_EQ(form.LastFocusHwnd(), second.hWnd());
        EXPECT_TRUE(second.HasFocus());
        // The buttons validate with no control of their own.
        form.cmdOK.SetFocus();
        // A button has no control of its own, so LastFocusHwnd becomes 0.
        EXPECT_EQ(form.LastFocusHwnd(), 0);
        // Removes the validator before unloading, so closing runs without it.
        options.SetValidator({});
        form.Unload();
    });
}

TEST_F(OptionsWindowTest, TabClickValidatesTheTabOnShowAndStaysOnItWhenInvalid) {
    KORSyncOptions options;
    int loudChecks = 0;
    bool valid = false;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        // Loud checks arrive with hWnd 0 and return valid. Counting them shows whether a tab click
        // was validated.
        options.SetValidator([&](kw::Hwnd& hWnd, bool quiet) {
            if (quiet) return true;
            EXPECT_EQ(hWnd, 0);
            ++loudChecks;
            return valid;
        });
        // ClickTab needs the window's native handle and geometry, which exist once the window is
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(kw::WidgetOf(form)));

        // The tab on show: nothing is checked, nothing rebuilt (no tab uses the sixth check box).
        form.chkProperty(6).SetVisible(true);
        ClickTab(form, 1);
        EXPECT_EQ(loudChecks, 0);
        EXPECT_TRUE(form.chkProperty(6).Visible());

        // Invalid: the user stays on General.
        ClickTab(form, 2);
        EXPECT_EQ(loudChecks, 1);
        EXPECT_EQ(form.TabStrip.SelectedKey(), "General");
        EXPECT_EQ(form.LastPropGroup, "General");
        EXPECT_TRUE(form.chkProperty(6).Visible());

        // Valid: the Desktop tab is built from a reset pool.
        valid = true;
        ClickTab(form, 2);
        EXPECT_EQ(loudChecks, 2);
        EXPECT_EQ(form.TabStrip.SelectedKey(), "Desktop");
        EXPECT_EQ(form.LastPropGroup, "Desktop");
        EXPECT_EQ(form.HelpContextID(), 2200);
        EXPECT_FALSE(form.chkProperty(6).Visible());
        EXPECT_EQ(form.chkProperty(1).Caption(), KOR_Message(499));
        options.SetValidator({});
        form.Unload();
    });
}

TEST_F(OptionsWindowTest, PoolResetRestoresEveryListAndLockedBoxesLookReadOnly) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        kw::TextBox& text = form.txtProperty(3);
        // Changes made by the program, with the edit handlers off: nothing is taken back.
        std::optional<UpdatingControlsGuard> program(std::in_place);
        text.SetText("left over");
        text.SetLocked(true);
        text.SetMaxLength(4);
        text.SetTag("tag");
        text.SetHelpContextID(77);
        text.SetContainer(form.frameProperty(1));
        form.chkProperty(2).SetValue(kw::check::Checked);
        form.comboProperty(2).AddItem("entry");
        form.comboProperty(2).SetListIndex(0);
        form.radioProperty(3).SetValue(true);
        form.cmdProperty(2).SetFontBold(true);
        program.reset();

        // The General tab uses none of the elements changed above.
        form.DisplayProperties("General");
        EXPECT_EQ(text.Text(), "");
        EXPECT_FALSE(text.Locked());
        EXPECT_EQ(text.MaxLength(), 0);
        EXPECT_EQ(text.Tag(), "");
        EXPECT_EQ(text.HelpContextID(), 0);
        // An unlocked box gets the normal window background, not the read-only look.
        EXPECT_EQ(text.BackColor(), kw::syscolor::WindowBackground);
        // The box moved into frameProperty(1) goes back into framePropContainer.
        EXPECT_EQ(&text.GetContainer(), static_cast<kw::Container*>(&form.framePropContainer));
        EXPECT_EQ(form.chkProperty(2).Value(), kw::check::Unchecked);
        EXPECT_EQ(form.comboProperty(2).ListCount(), 0);
        EXPECT_EQ(form.comboProperty(2).ListIndex(), -1);
        EXPECT_FALSE(form.radioProperty(3).Value());
        EXPECT_FALSE(form.cmdProperty(2).FontBold());
        EXPECT_EQ(form.HelpContextID(), 2230);
        EXPECT_EQ(UpdatingControls(), 0);

        form.Unload();
    });
}

// The quiet check returns !applyEnabled, so applyEnabled true means pending changes. The expect
// fields hold the outcomes.
struct CloseQueryCase {
    const char* name;
    bool confirmCancel;
    bool applyEnabled;     // the quiet check fails, so Apply is enabled
    std::int32_t answer;   // the scripted answer (when asked)
    bool loudCheckPasses;  // SaveChanges' own validation
    bool expectAsked;
    bool expectStaysOpen;
};

class CloseQueryTest : public OptionsWindowTest,
                       public ::testing::WithParamInterface<CloseQueryCase> {};

// Slot 9 of the options array holds the confirm-cancel flag. The question is asked only when the
// flag is set and Apply is enabled, and it is answered from boxes->answers.
TEST_P(CloseQueryTest, AsksOnlyWithConfirmCancelAndPendingChanges) {
    const CloseQueryCase& c = GetParam();
    KORSyncOptions options;
    boxes->answers = {c.answer};
    bool stayedOpen = false;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        SyncOptions().array()[9] = kw::Variant(c.confirmCancel);
        options.SetValidator(
            [&](kw::Hwnd&, bool quiet) { return quiet ? !c.applyEnabled : c.loudCheckPasses; });
        form.cmdCancel.PerformClick();
        // The window stays open after Cancel on the question, or after Yes with a failing save,
        // and the host has then not been told yet. The flag and validator are cleared before the
        // forced unload so the second close asks nothing.
        stayedOpen = options.PropertyForm() != nullptr && form.Loaded();
        EXPECT_EQ(host_->calls.size(), stayedOpen ? 0u : 1u);
        if (stayedOpen) {
            SyncOptions().array()[9] = kw::Variant(false);
            options.SetValidator({});
            form.Unload();
        }
    });
    EXPECT_EQ(stayedOpen, c.expectStaysOpen);
    ASSERT_EQ(boxes->shown.size(), c.expectAsked ? 1u : 0u);
    if (c.expectAsked) {
        // The question joins two catalogue messages and is shown in a Yes/No/Cancel box.
        EXPECT_EQ(boxes->shown.front().text, KOR_Message(807) + KOR_Message(808));
        EXPECT_EQ(boxes->shown.front().style & mb::ButtonMask, mb::YesNoCancel);
    }
    // Either the first close or the forced second one notifies the host, so exactly one call is
    // seen.
    EXPECT_EQ(host_->calls.size(), 1u);
    // Only a save that went through (Yes, with Apply enabled) stores and tells the host so.
    const bool stored = c.expectAsked && c.answer == answer::Yes && c.loudCheckPasses;
    // For example, YesWithAFailingSaveStaysOpen is asked and answers Yes, but its loud check
    // fails, so stored is false: ValueChanged reads 0 and the host hears false. Only
    // YesWithASaveCloses gives -1 and true.
    EXPECT_EQ(options.ValueChanged(), stored ? -1 : 0);
    EXPECT_EQ(host_->calls.front().valueChanged.toBool(), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseQueryTest,
    ::testing::Values(
        CloseQueryCase{"ConfirmCancelOffNeverAsks", false, true, answer::Cancel, true, false,
                       false},
        CloseQueryCase{"ApplyDisabledNeverAsks", true, false, answer::Cancel, true, false, false},
        CloseQueryCase{"NoClosesWithoutStoring", true, true, answer::No, true, true, false},
        CloseQueryCase{"CancelKeepsTheWindowOpen", true, true, answer::Cancel, true, true, true},
        CloseQueryCase{"YesWithAFailingSaveStaysOpen", true, true, answer::Yes, false, true, true},
        CloseQueryCase{"YesWithASaveCloses", true, true, answer::Yes, true, true, false}),
    [](const ::testing::TestParamInfo<CloseQueryCase>& closeCase) {
        return std::string(closeCase.param.name);
    });

// A click on the disabled Apply does nothing. Calling SaveChanges directly returns true yet stores
// nothing and keeps the window on General.
TEST_F(OptionsWindowTest, SaveChangesWithApplyDisabledStoresNothingAndKeepsTheWindow) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        QTest::mouseClick(kw::WidgetOf(form.cmdApply), Qt::LeftButton);  // disabled: no click
        EXPECT_TRUE(options.SaveChanges());
        EXPECT_TRUE(form.Loaded());
        EXPECT_FALSE(form.cmdApply.Enabled());
        EXPECT_EQ(form.LastPropGroup, "General");
        form.Unload();
    });
    EXPECT_EQ(options.ValueChanged(), 0);
    // Nothing was written to the per-user options.
    kw::RegKey key;
    // The per-user options key must not exist, so opening it for reading must not succeed.
    EXPECT_NE(
        kw::RegOpenKey(kw::HKEY_CURRENT_USER, std::string(kOptionsKeyPath), kw::KEY_READ, key),
        kw::regerr::Success);
}

// The window on its own, with a client whose tab builder locks controls as a builder may.
class BuilderClient : public PropertyFormClient {
  public:
    // build runs as the tab builder for each displayed group. The other members accept everything
    // and do nothing.
    std::function<void(const std::string&)> build;
    void DisplayProperties(const std::string& group) override {
        if (build) build(group);
    }
    bool ValidProperties(kw::Hwnd&, bool) override { return true; }
    void PropertyChanged(kw::Hwnd) override {}
    bool SaveChanges() override { return true; }
    void PropertyClick(kw::Hwnd) override {}
    void PropertyValueChange(kw::Hwnd) override {}
    void PropertyKeyPress(kw::Hwnd, int&) override {}
    bool ConfirmCancel() const override { return false; }
    void PropertyFormClosed() override {}
    void ReportRoutineError() override {}
};

// Uses the form alone with a BuilderClient. A box that is locked and enabled gets ButtonFace;
// locked but disabled, or enabled and unlocked, keeps WindowBackground.
TEST_F(OptionsWindowTest, LockedEnabledBoxesGetTheReadOnlyLook) {
    struct Case {
        bool locked, enabled;
        kw::OleColor back;
    } cases[] = {
        {true, true, kw::syscolor::ButtonFace},
        {true, false, kw::syscolor::WindowBackground},
        {false, true, kw::syscolor::WindowBackground},
    };
    FSyncOptions form;
    BuilderClient client;
    form.Initialize(&client, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "locked " << c.locked << " enabled " << c.enabled);
        // The builder runs inside DisplayProperties, so the look is set after the builder has
        // changed Locked and Enabled.
        client.build = [&](const std::string&) {
            form.txtProperty(1).SetLocked(c.locked);
            form.txtProperty(1).SetEnabled(c.enabled);
            form.comboProperty(1).SetLocked(c.locked);
            form.comboProperty(1).SetEnabled(c.enabled);
        };
        form.DisplayProperties("Scheduler");
        EXPECT_EQ(form.txtProperty(1).BackColor(), c.back);
        EXPECT_EQ(form.comboProperty(1).BackColor(), c.back);
        EXPECT_EQ(form.LastPropGroup, "Scheduler");
        EXPECT_TRUE(form.framePropContainer.Visible());
    }
    // client is declared after form and is destroyed first, so the form is detached from it here.
    form.Initialize(nullptr, nullptr);
}

}  // namespace
}  // namespace kor::testing
