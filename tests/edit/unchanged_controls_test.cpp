// Every bound control of every tab, through the real window in four locales (a ":" and a "."
// time separator, 12- and 24-hour clocks): changing it enables Apply, changing it back disables
// Apply again, and OK after all that writes nothing: the user hive keeps its bytes and no row of
// the product database changes. The controls come from the tabs' declarations, so a control bound
// later is walked too.
#include <sstream>

#include "component/option_catalogue.h"
#include "component/save_changes.h"
#include "component/tabs/option_tabs.h"
#include "component/tabs/tab_layout.h"
#include "component/time_text.h"
#include "component/validation_rules.h"
#include "edit/edit_window_fixture.h"
#include "locale/locale_settings.h"

namespace kor::testing {
namespace {

class UnchangedControlsTest : public EditWindowTest,
                              public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        EditWindowTest::SetUp();
        kw::SetUserLocale(GetParam());
        KOR_LocaleReload();
        SetProductProgramFolderForTesting((folder() / "programs").string());
        // Every control shows a value and is enabled: an alert chosen, traces on, a job limit,
        // the limited missed-jobs mode, an FTP profile through a proxy.
        Sql("INSERT INTO AlertData (AlertId, AlertName) VALUES (1, 'Operators'), (2, 'Night')");
        Sql("INSERT INTO KOR_Control (ItemName, StringValue) VALUES ('AlertName', 'Operators')");
        Sql("INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('FileSyncTrace', 1), "
            "('SchedTrace', 0), ('HoldJobs', -1), ('AlertThreshold', 50), ('JobLogLevel', 30), "
            "('NTLogLevel', 70), ('AlertOnMissed', -1)");
        // The per-user values as a save in this locale writes them.
        const std::string time = KOR_TimeText(kw::Date{(14 * 60 + 5) / 1440.0});
        Import(OptionsSection() +
               "\"SmallButtons\"=dword:00000000\r\n"
               "\"SmallTreeIcons\"=dword:ffffffff\r\n"
               "\"ConfirmDelete\"=dword:ffffffff\r\n"
               "\"PreviewPrompt\"=dword:00000000\r\n"
               "\"UNCPaths\"=dword:ffffffff\r\n"
               "\"BeepAfterSync\"=dword:00000000\r\n"
               "\"ShowProgress\"=dword:ffffffff\r\n"
               "\"DebugLog\"=dword:00000001\r\n"
               "\"DefaultTime\"=\"" +
               time + "\"\r\n");
    }
    void TearDown() override {
        SetProductProgramFolderForTesting(std::nullopt);
        EditWindowTest::TearDown();
    }

    // A different value of the same kind, as the user would type it.
    static std::string OtherText(const TabRow& row, const std::string& text) {
        switch (row.binding.shown) {
            case Shown::Number:
                return std::to_string(std::stoi(text) + 1);
            case Shown::Percent: {
                const int load = std::stoi(text);
                return std::to_string(load == 100 ? 99 : load + 1) + "%";
            }
            case Shown::HoursMinutes:
                return MinutesToText(TextToMinutes(text) + 1);
            case Shown::TimeOfDay: {
                const std::optional<kw::Date> time = ReadTimeOfDay(text);
                EXPECT_TRUE(time.has_value()) << text;
                return KOR_TimeText(kw::Date{time.value_or(kw::Date{}).value + 60 / 86400.0});
            }
            case Shown::Duration:
                return KOR_DurationText(kw::Date{EventDelayValue(text).value.value + 1 / 86400.0});
            default:
                if (row.style.maxLength == 1) return text == "#" ? "!" : "#";
                return text + "x";
        }
    }

    // The texts of the tab's text boxes, to put back what a change made them show.
    static std::vector<std::string> Texts(FSyncOptions& form) {
        std::vector<std::string> texts;
        for (int i = 1; i <= 7; ++i) texts.push_back(form.txtProperty(i).Text());
        return texts;
    }
    static void PutBack(FSyncOptions& form, const std::vector<std::string>& texts) {
        for (int i = 1; i <= 7; ++i) {
            if (form.txtProperty(i).Text() != texts[static_cast<std::size_t>(i - 1)]) {
                TypeInto(form.txtProperty(i), texts[static_cast<std::size_t>(i - 1)]);
            }
        }
    }

    // Chooses an option button with the space bar, the focus on it.
    static void Choose(kw::OptionButton& button) {
        button.SetFocus();
        Press(button, Qt::Key_Space);
        EXPECT_TRUE(button.Value());
    }

    // The option button of the tab that is selected now.
    static kw::OptionButton* SelectedButton(FSyncOptions& form, const TabDeclaration& tab) {
        for (const TabRow& row : tab.rows) {
            if (row.control.list != PoolList::radioProperty) continue;
            if (form.radioProperty(row.control.element).Value()) {
                return &form.radioProperty(row.control.element);
            }
        }
        return nullptr;
    }

    // Changes the row's control (Apply on), then changes it back (Apply off).
    void ChangeAndBack(FSyncOptions& form, const TabDeclaration& tab, const TabRow& row) {
        kw::Control& control = PoolElement(form, row.control);
        ASSERT_TRUE(control.Visible());
        ASSERT_TRUE(control.Enabled());
        ASSERT_FALSE(form.cmdApply.Enabled()) << "changed before the row was touched";
        const std::vector<std::string> texts = Texts(form);
        switch (row.control.list) {
            case PoolList::chkProperty: {
                auto& box = static_cast<kw::CheckBox&>(control);
                Toggle(box);
                EXPECT_TRUE(form.cmdApply.Enabled()) << "changed";
                Toggle(box);
                PutBack(form, texts);
                break;
            }
            case PoolList::radioProperty: {
                kw::OptionButton* before = SelectedButton(form, tab);
                ASSERT_NE(before, nullptr);
                kw::OptionButton* other = &static_cast<kw::OptionButton&>(control);
                if (other == before) {
                    for (const TabRow& r : tab.rows) {
                        if (r.control.list == PoolList::radioProperty && r.control != row.control) {
                            other = &form.radioProperty(r.control.element);
                            break;
                        }
                    }
                }
                Choose(*other);
                EXPECT_TRUE(form.cmdApply.Enabled()) << "changed";
                Choose(*before);
                PutBack(form, texts);
                break;
            }
            case PoolList::comboProperty: {
                auto& list = static_cast<kw::ComboBox&>(control);
                const int index = list.ListIndex();
                ASSERT_GE(index, 0);
                PickEntry(list, index + 1 < list.ListCount() ? index + 1 : index - 1);
                EXPECT_TRUE(form.cmdApply.Enabled()) << "changed";
                PickEntry(list, index);
                break;
            }
            case PoolList::txtProperty: {
                auto& box = static_cast<kw::TextBox&>(control);
                const std::string text = box.Text();
                TypeInto(box, OtherText(row, text));
                EXPECT_TRUE(form.cmdApply.Enabled()) << "changed to " << box.Text();
                TypeInto(box, text);
                EXPECT_EQ(box.Text(), text);
                break;
            }
            default:
                FAIL() << "no way to change this kind of control";
        }
        EXPECT_FALSE(form.cmdApply.Enabled()) << "changed back";
    }
};

TEST_P(UnchangedControlsTest, EveryControlChangedAndChangedBackLeavesNothingToStore) {
    const std::string hive = HiveBytes();
    const std::string rows = DatabaseDump();
    KORSyncOptions options;
    int walked = 0;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        QWidget* window = kw::WidgetOf(form);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, 5000));
        const std::span<const TabDeclaration> tabs = OptionTabs();
        for (std::size_t position = 1; position <= tabs.size(); ++position) {
            const TabDeclaration& tab = tabs[position - 1];
            SCOPED_TRACE(std::string(tab.key));
            ClickTab(form, static_cast<int>(position));
            ASSERT_EQ(form.LastPropGroup, tab.key);
            EXPECT_FALSE(form.cmdApply.Enabled()) << "showing the tab changed something";
            for (const TabRow& row : tab.rows) {
                // The bound controls, and the check boxes a hook shows (the wrap traces).
                if (row.binding.source == BindSource::None &&
                    row.control.list != PoolList::chkProperty) {
                    continue;
                }
                std::ostringstream name;
                name << "list " << static_cast<int>(row.control.list) << " element "
                     << row.control.element;
                SCOPED_TRACE(name.str());
                ChangeAndBack(form, tab, row);
                ++walked;
            }
        }
        EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
        Click(form.cmdOK);
        EXPECT_FALSE(form.Loaded());
    });
    EXPECT_GE(walked, 40);
    EXPECT_TRUE(boxes->shown.empty()) << LastBoxText();
    EXPECT_EQ(HiveBytes(), hive);
    EXPECT_EQ(DatabaseDump(), rows);
    ASSERT_EQ(host_->calls.size(), 1u);
    EXPECT_FALSE(host_->calls[0].valueChanged.toBool());
}

INSTANTIATE_TEST_SUITE_P(Locales, UnchangedControlsTest,
                         ::testing::Values("en_US.UTF-8", "de_DE.UTF-8", "fi_FI.UTF-8",
                                           "ja_JP.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& locale) {
                             return std::string(locale.param).substr(0, 5);
                         });

}  // namespace
}  // namespace kor::testing
