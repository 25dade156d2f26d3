// The shared window routines (list search, select all, window icon, F1 help) and the combo boxes'
// prefix search and the F1 key in the options window, on real widgets.
#include "ui/window_routines.h"

#include <QApplication>
#include <QTest>

#include "platform/automation/error.h"
#include "platform/winui/help_viewer.h"
#include "ui/options_window_fixture.h"

namespace kor::testing {
namespace {

std::string HelpFile() {
    return std::string(std::getenv("KEELWISE_SOURCE_DIR")) + "/data/help/keelwise.html";
}

class WindowRoutinesTest : public OptionsWindowTest {
  protected:
    void TearDown() override {
        kw::CloseHelpViewer();
        ComponentHelpFile().clear();
        OptionsWindowTest::TearDown();
    }
};

TEST_F(WindowRoutinesTest, ListFindSearchesAfterTheFirstEntryAndWraps) {
    kw::Form form("ListFindForm");
    kw::ComboBox combo(form, "combo");
    for (const char* entry : {"Apple", "Apricot", "banana", "Cherry"}) combo.AddItem(entry);
    struct Case {
        const char* text;
        bool exact;
        std::int32_t found;
    } cases[] = {
        {"Ap", false, 1},      // the first entry only when no later one matches
        {"Apple", false, 0},   // ... as here
        {"APRI", false, 1},    // without regard to case
        {"apricot", true, 1},  // exact, any case
        {"Apri", true, -1},    // exact needs the whole text
        {"b", false, 2},      {"Cherry pie", false, -1}, {"", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        combo.SetListIndex(3);
        EXPECT_EQ(KOR_ListFind(combo, c.text, c.exact, false), c.found);
        EXPECT_EQ(combo.ListIndex(), 3);  // without the select flag nothing changes
        EXPECT_EQ(KOR_ListFind(combo, c.text, c.exact, true), c.found);
        EXPECT_EQ(combo.ListIndex(), c.found);
    }
    kw::ComboBox empty(form, "empty");
    EXPECT_EQ(KOR_ListFind(empty, "A", false, true), -1);

    kw::TextBox text(form, "text");
    try {
        KOR_ListFind(text, "A");
        ADD_FAILURE() << "a text box has no list";
    } catch (const kw::AutomationError& e) {
        EXPECT_EQ(e.number(), 5);
    }
}

TEST_F(WindowRoutinesTest, SelectAllSelectsTheWholeTextInCodePoints) {
    kw::Form form("SelectAllForm");
    kw::TextBox text(form, "text");
    text.SetText("héllo wörld");
    text.SetSelStart(3);
    KOR_SelectAll(&text);
    EXPECT_EQ(text.SelStart(), 0);
    EXPECT_EQ(text.SelLength(), 11);
    EXPECT_EQ(text.SelText(), "héllo wörld");

    // Without a control: the active control of the active form.
    kw::TextBox other(form, "other");
    other.SetText("abc");
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(kw::WidgetOf(form)));
    other.SetFocus();
    KOR_SelectAll();
    EXPECT_EQ(other.SelLength(), 3);
    KOR_SelectAll(nullptr);  // nothing else to check: it must not raise
    form.Unload();
}

TEST_F(WindowRoutinesTest, SetFormIconGivesTheApplicationIconUnlessKept) {
    kw::Form plain("PlainForm");
    KOR_SetFormIcon(plain, true);
    EXPECT_FALSE(plain.HasIcon());
    KOR_SetFormIcon(plain, false);
    EXPECT_TRUE(plain.HasIcon());
}

TEST_F(WindowRoutinesTest, ShowHelpOpensTheSectionOfTheContext) {
    struct Case {
        std::string helpFile;
        std::int32_t context;
        bool shown;
        const char* section;
    } cases[] = {
        {HelpFile(), 2260, true, "2260"},
        {HelpFile(), 0, true, "9998"},                // no context: the general topic
        {HelpFile() + "::main", 2330, true, "2330"},  // a window name after "::"
        {"", 2260, false, ""},                        // no help file
        {"/nonexistent/help.html", 2260, false, ""},  // a file that is not there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.helpFile + " " + std::to_string(c.context));
        kw::CloseHelpViewer();
        ComponentHelpFile() = c.helpFile;
        EXPECT_EQ(KOR_ShowHelp(nullptr, c.context), c.shown);
        EXPECT_EQ(ShownHelpSection(), c.section);
    }
}

TEST_F(WindowRoutinesTest, F1OpensTheHelpOfTheTabOnShow) {
    KORSyncOptions options;
    std::string general;
    std::string desktop;
    RunWindow(
        options, Host(),
        [&](FSyncOptions& form) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(kw::WidgetOf(form)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            general = ShownHelpSection();
            kw::CloseHelpViewer();
            form.TabStrip.SelectTab("Desktop");
            kw::WidgetOf(form)->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(kw::WidgetOf(form)));
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus != nullptr ? focus : kw::WidgetOf(form), Qt::Key_F1);
            desktop = ShownHelpSection();
            kw::CloseHelpViewer();
            form.Unload();
        },
        HelpFile());
    EXPECT_EQ(general, "2230");
    EXPECT_EQ(desktop, "2200");
}

TEST_F(WindowRoutinesTest, ComboPrefixSearchClearsTheSelectionAndSelectsOnLeaving) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        kw::ComboBox& combo = form.comboProperty(1);
        kw::TextBox& text = form.txtProperty(1);
        combo.Move(90, 90, 2000, 315);
        text.Move(90, 600, 1200, 315);
        for (const char* entry : {"(none)", "Daily", "Weekly"}) combo.AddItem(entry);
        combo.SetVisible(true);
        text.SetVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowActive(kw::WidgetOf(form)));
        combo.SetListIndex(1);
        combo.SetFocus();

        // A text that no entry starts with: no selection, the text stays.
        combo.SetText("Mon");
        EXPECT_EQ(combo.ListIndex(), -1);
        EXPECT_EQ(combo.Text(), "Mon");

        // A prefix of an entry: selected when the focus leaves.
        combo.SetText("wee");
        text.SetFocus();
        EXPECT_EQ(combo.ListIndex(), 2);
        EXPECT_EQ(combo.Text(), "Weekly");
        form.Unload();
    });
}

}  // namespace
}  // namespace kor::testing
