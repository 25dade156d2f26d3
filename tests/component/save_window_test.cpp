// OK and Apply on the real options window (Qt offscreen) with a real SQLite product database and
// real hives: nothing changed stores nothing; a change is stored, Apply is disabled and the host
// hears ValueChanged; no default priority keeps the window open on the Priorities tab; two
// options windows on one database report the second one's conflict. Until the tabs take values
// out of their controls, the tests change the edited options directly and enable Apply, as the
// edit handlers do, and change only fields that the tab on show does not hold (the tab on show
// is validated, and so taken out of its controls, before a save).
#include <QTest>
#include <filesystem>

#include "component/option_catalogue.h"
#include "component/save_changes.h"
#include "locale/catalogue.h"
#include "locale/locale_settings.h"
#include "platform/ado/recordset.h"
#include "ui/options_window_fixture.h"

namespace kor::testing {
namespace {

class SaveWindowTest : public OptionsWindowTest {
  protected:
    void SetUp() override {
        OptionsWindowTest::SetUp();
        SetProductProgramFolderForTesting((folder() / "programs").string());
    }
    void TearDown() override {
        SetProductProgramFolderForTesting(std::nullopt);
        OptionsWindowTest::TearDown();
    }

    std::string Query(const std::string& text) {
        std::shared_ptr<kw::ado::Recordset> rows = connection_->Execute(text);
        if (!rows || rows->Eof()) return {};
        const kw::Variant& value = rows->Fields().Item(0).Value();
        return value.isNull() ? std::string() : value.toString();
    }

    // Closes a window that may have unsaved changes without asking.
    static void CloseWithoutAsking(FSyncOptions& form) {
        SyncOptions().array()[9] = kw::Variant(false);
        form.Unload();
    }
};

TEST_F(SaveWindowTest, OkWithNothingChangedClosesAndTouchesNoStore) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        QTest::mouseClick(kw::WidgetOf(form.cmdOK), Qt::LeftButton);
        EXPECT_FALSE(form.Loaded());
    });
    ASSERT_EQ(host_->calls.size(), 1u);
    EXPECT_FALSE(host_->calls[0].valueChanged.toBool());
    EXPECT_EQ(Query("SELECT count(*) FROM KOR_Control"), "0");
    EXPECT_FALSE(std::filesystem::exists(registry_.userHive()));
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(SaveWindowTest, OkStoresTheChangeAndTheHostReceivesTheNewOptionArray) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        options.Options().EditedOptions.MaxJobs = 3;
        options.Options().EditedSyncOptions.array()[25] = kw::Variant(false);  // PreviewPrompt
        form.cmdApply.SetEnabled(true);
        QTest::mouseClick(kw::WidgetOf(form.cmdOK), Qt::LeftButton);
        EXPECT_FALSE(form.Loaded()) << "a successful save closes the window";
    });
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
    EXPECT_EQ(Query("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'MaxJobs'"), "3");
    EXPECT_EQ(options.ValueChanged(), -1);
    ASSERT_EQ(host_->calls.size(), 1u);
    EXPECT_TRUE(host_->calls[0].valueChanged.toBool());
    ASSERT_TRUE(host_->calls[0].optionArray.isArray());
    EXPECT_FALSE(host_->calls[0].optionArray.array()[25].toBool());
    // The per-user values are in the hive.
    kw::RegKey key;
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
    std::uint32_t dword = 1;
    ASSERT_EQ(key.queryDword("PreviewPrompt", dword), 0);
    EXPECT_EQ(dword, 0u);
}

TEST_F(SaveWindowTest, ApplyStoresKeepsTheWindowOpenAndDisablesItself) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        form.TabStrip.SelectTab(std::string("Scheduler"));
        options.Options().EditedOptions.JobLogLevel = 50;
        form.cmdApply.SetEnabled(true);
        QTest::mouseClick(kw::WidgetOf(form.cmdApply), Qt::LeftButton);
        EXPECT_TRUE(form.Loaded());
        EXPECT_FALSE(form.cmdApply.Enabled());
        EXPECT_EQ(form.LastPropGroup, "Scheduler") << "the tab on show is rebuilt, not changed";
        EXPECT_EQ(options.Options().StoredOptions.JobLogLevel, 50);
        // Cancel after Apply: nothing to ask, what Apply stored stays stored.
        form.cmdCancel.PerformClick();
    });
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_EQ(Query("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'JobLogLevel'"), "50");
    ASSERT_EQ(host_->calls.size(), 1u);
    EXPECT_TRUE(host_->calls[0].valueChanged.toBool());
}

TEST_F(SaveWindowTest, NoDefaultPriorityKeepsTheWindowOpenOnThePrioritiesTab) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        form.TabStrip.SelectTab(std::string("Alerts"));
        options.Options().EditedOptions.DefaultPriorityId = 0;
        options.Options().EditedOptions.MaxJobs = 3;
        form.cmdApply.SetEnabled(true);
        QTest::mouseClick(kw::WidgetOf(form.cmdOK), Qt::LeftButton);
        EXPECT_TRUE(form.Loaded());
        EXPECT_EQ(form.TabStrip.SelectedKey(), "Priorities");
        EXPECT_EQ(form.LastPropGroup, "Priorities");
        CloseWithoutAsking(form);
    });
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, KOR_Message(1689));
    EXPECT_EQ(Query("SELECT count(*) FROM KOR_Control"), "0");
    EXPECT_EQ(options.ValueChanged(), 0);
}

TEST_F(SaveWindowTest, TwoWindowsOnOneDatabaseReportTheSecondSavesConflict) {
    KORSyncOptions first;
    KORSyncOptions second;
    RunWindow(first, Host(), [&](FSyncOptions& firstForm) {
        // A second administrator opens the options while the first window is open; both read
        // MaxJobs as 7.
        auto secondHost = std::make_shared<RecordingHostForm>();
        RunWindow(second, kw::Variant(std::shared_ptr<kw::Dispatch>(secondHost)),
                  [&](FSyncOptions& secondForm) {
                      first.Options().EditedOptions.MaxJobs = 4;
                      firstForm.cmdApply.SetEnabled(true);
                      EXPECT_TRUE(first.SaveChanges());

                      second.Options().EditedOptions.MaxJobs = 9;
                      second.Options().EditedOptions.AlertName = "Disk full";
                      secondForm.cmdApply.SetEnabled(true);
                      QTest::mouseClick(kw::WidgetOf(secondForm.cmdOK), Qt::LeftButton);
                      EXPECT_TRUE(secondForm.Loaded()) << "a save with a conflict stays open";
                      EXPECT_EQ(second.Options().EditedOptions.MaxJobs, 4);
                      CloseWithoutAsking(secondForm);
                  });
        EXPECT_EQ(second.ValueChanged(), 0);
        firstForm.cmdOK.PerformClick();
    });
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, KOR_Message(1281, KOR_Message(1691).substr(2)));
    EXPECT_EQ(Query("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'MaxJobs'"), "4");
    EXPECT_EQ(Query("SELECT StringValue FROM KOR_Control WHERE ItemName = 'AlertName'"),
              "Disk full");
    EXPECT_EQ(first.ValueChanged(), -1);
}

TEST_F(SaveWindowTest, ADefaultTimeStoredWithAPointIsShownAndSavedAsTheSameTime) {
    kw::SetUserLocale("fi_FI.UTF-8");
    KOR_LocaleReload();
    Import(OptionsSection() + "\"DefaultTime\"=\"14.05\"\r\n");
    const std::string shown = KOR_TimeText(kw::Date{(14 * 60 + 5) / 1440.0});
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        form.TabStrip.SelectTab(std::string("Scheduler"));
        EXPECT_EQ(form.txtProperty(3).Text(), shown);
        options.Options().EditedOptions.JobLogLevel = 50;
        form.cmdApply.SetEnabled(true);
        QTest::mouseClick(kw::WidgetOf(form.cmdOK), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
    kw::RegKey key;
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
    std::string text;
    ASSERT_EQ(key.queryString("DefaultTime", text), 0);
    EXPECT_EQ(text, shown);
}

// The administrator's way: type a new maximum on the Scheduler tab and press OK.
TEST_F(SaveWindowTest, MaxJobsTypedOnTheSchedulerTabIsStoredByOk) {
    connection_->Execute("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('MaxJobs', 7)",
                         nullptr, kw::ado::adExecuteNoRecords);
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        form.TabStrip.SelectTab(std::string("Scheduler"));
        kw::TextBox& maxJobs = form.txtProperty(2);
        ASSERT_EQ(maxJobs.Text(), "7");
        maxJobs.SetFocus();
        maxJobs.SetSelStart(0);
        maxJobs.SetSelLength(static_cast<int>(maxJobs.Text().size()));
        QTest::keyClicks(kw::WidgetOf(maxJobs), "12");
        EXPECT_TRUE(form.cmdApply.Enabled()) << "the edit enables Apply";
        QTest::mouseClick(kw::WidgetOf(form.cmdOK), Qt::LeftButton);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
    EXPECT_EQ(Query("SELECT IntegerValue FROM KOR_Control WHERE ItemName = 'MaxJobs'"), "12");
    ASSERT_EQ(host_->calls.size(), 1u);
    EXPECT_TRUE(host_->calls[0].valueChanged.toBool());
    EXPECT_TRUE(host_->calls[0].optionArray.isArray());
    // The per-user values are in the hive as well.
    kw::RegKey key;
    EXPECT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
}

}  // namespace
}  // namespace kor::testing
