// The tab strip with more tabs than one row holds: the rows it wraps them into, where each tab
// lies, clicks and keys on tabs of either row, the row of the selected tab next to the page, and
// the switch between one row and several.
#include <QAccessible>
#include <QImage>
#include <QTabBar>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/winui/application.h"
#include "platform/winui/common_controls.h"
#include "platform/winui/controls.h"
#include "winui_fixture.h"

namespace {

using winui_test::WinUiTest;

// The options window's strip: 5850 twips (390 pixels) wide, seven tabs with images.
constexpr double kStripLeft = 90, kStripTop = 90, kStripWidth = 5850, kStripHeight = 4320;
// Its page (the frame of the property controls) starts at 825 twips on the window, 735 below
// the strip's top: the rows of tabs must end above it.
constexpr double kPageTop = 825 - kStripTop;

// Every tab, taken from the two rows in turn.
const char* const kKeys[] = {"Alerts",     "General",   "FTP",      "Desktop",
                             "Priorities", "Scheduler", "Reporting"};

struct Box {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

class TabStripTest : public WinUiTest {
  protected:
    TabStripTest() : tabs(form, "TabStrip"), text(form, "txtProperty") {
        images.AddStandard("General", kw::StandardImage::Computer);
        images.AddStandard("Desktop", kw::StandardImage::Desktop);
        images.AddStandard("Scheduler", kw::StandardImage::Drive);
        images.AddStandard("Reporting", kw::StandardImage::File);
        images.AddStandard("Alerts", kw::StandardImage::Warning);
        images.AddStandard("Priorities", kw::StandardImage::Information);
        images.AddStandard("FTP", kw::StandardImage::Network);
        tabs.Move(kStripLeft, kStripTop, kStripWidth, kStripHeight);
        tabs.SetImageList(&images);
        for (const char* key :
             {"General", "Desktop", "Scheduler", "Reporting", "Alerts", "Priorities", "FTP"}) {
            tabs.AddTab(key, key, key);
        }
        text.Move(150, 900, 2000, 300);
        tabs.Click = [this] { clicks.push_back(tabs.SelectedKey()); };
    }

    Box TabBox(int position) const {
        return {tabs.TabLeft(position), tabs.TabTop(position), tabs.TabWidth(position),
                tabs.TabHeight(position)};
    }
    Box TabBox(const std::string& key) const { return TabBox(tabs.TabPosition(key)); }

    // The top of the row next to the page.
    double FrontTop() const {
        double front = 0;
        for (int i = 1; i <= tabs.TabCount(); ++i) front = std::max(front, tabs.TabTop(i));
        return front;
    }

    // Keys of the tabs in each row, from the top row down to the front row.
    std::vector<std::vector<std::string>> RowsShown() const {
        std::map<double, std::vector<std::pair<double, std::string>>> byTop;
        for (int i = 1; i <= tabs.TabCount(); ++i)
            byTop[tabs.TabTop(i)].emplace_back(tabs.TabLeft(i), tabs.TabKey(i));
        std::vector<std::vector<std::string>> rows;
        for (auto& [top, row] : byTop) {
            std::sort(row.begin(), row.end());
            rows.emplace_back();
            for (const auto& entry : row) rows.back().push_back(entry.second);
        }
        return rows;
    }

    // Clicks the middle of a tab through the window, as the user's mouse does.
    void ClickTab(const std::string& key) {
        const Box box = TabBox(key);
        Click(W(tabs), QPoint(kw::TwipsToPixelsX(box.left + box.width / 2),
                              kw::TwipsToPixelsY(box.top + box.height / 2)));
    }

    kw::Form form;
    kw::ImageList images;
    kw::TabStrip tabs;
    kw::TextBox text;
    std::vector<std::string> clicks;
};

TEST_F(TabStripTest, SevenTabsWrapIntoTwoFullRowsInsideTheStripAndAboveThePage) {
    ASSERT_TRUE(tabs.MultiRow());
    ASSERT_EQ(tabs.Rows(), 2);
    ShowActive(form);
    ASSERT_EQ(tabs.Rows(), 2);

    const std::vector<std::vector<std::string>> rows = RowsShown();
    ASSERT_EQ(rows.size(), 2u);
    // Rows are filled in tab order; the first row (with the selected General) is in front.
    std::vector<std::string> order(rows.back());
    order.insert(order.end(), rows.front().begin(), rows.front().end());
    EXPECT_EQ(order, (std::vector<std::string>{"General", "Desktop", "Scheduler", "Reporting",
                                               "Alerts", "Priorities", "FTP"}));

    std::vector<Box> boxes;
    for (int i = 1; i <= tabs.TabCount(); ++i) boxes.push_back(TabBox(i));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        SCOPED_TRACE(tabs.TabKey(static_cast<int>(i) + 1));
        EXPECT_GT(b.width, 0);
        EXPECT_GT(b.height, 0);
        EXPECT_GE(b.left, 0);
        EXPECT_LE(b.right(), kStripWidth);
        EXPECT_GE(b.top, 0);
        EXPECT_LE(b.bottom(), kPageTop);
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& o = boxes[j];
            const bool apart = b.right() <= o.left || o.right() <= b.left || b.bottom() <= o.top ||
                               o.bottom() <= b.top;
            EXPECT_TRUE(apart) << "overlaps " << tabs.TabKey(static_cast<int>(j) + 1);
        }
    }
    // Each row reaches from one side of the strip to the other without gaps.
    for (const std::vector<std::string>& row : rows) {
        double x = 0;
        for (const std::string& key : row) {
            EXPECT_DOUBLE_EQ(TabBox(key).left, x) << key;
            x = TabBox(key).right();
        }
        EXPECT_DOUBLE_EQ(x, kStripWidth);
    }
    // The front row lies directly on the page, the back row directly on the front row.
    EXPECT_DOUBLE_EQ(TabBox("General").top, TabBox(rows.front().front()).bottom());
    EXPECT_DOUBLE_EQ(TabBox(rows.front().front()).top, 0);
    EXPECT_EQ(tabs.SelectedKey(), "General");
    EXPECT_TRUE(clicks.empty());
}

TEST_F(TabStripTest, TabsAreDrawnWithTheirImagesAndCaptions) {
    ShowActive(form);
    // What the strip shows over a tab's place.
    const auto shown = [&](const std::string& key) {
        const Box box = TabBox(key);
        const QRect area(kw::TwipsToPixelsX(box.left), kw::TwipsToPixelsY(box.top),
                         kw::TwipsToPixelsX(box.width), kw::TwipsToPixelsY(box.height));
        return W(tabs)->grab(area).toImage();
    };
    for (const char* key : {"General", "Alerts"}) {  // one of each row
        SCOPED_TRACE(key);
        const QImage drawn = shown(key);
        tabs.SetImageList(nullptr);
        const QImage withoutImage = shown(key);
        tabs.SetTabCaption(tabs.TabPosition(key), "");
        const QImage empty = shown(key);
        tabs.SetTabCaption(tabs.TabPosition(key), key);
        tabs.SetImageList(&images);
        EXPECT_NE(drawn, withoutImage);
        EXPECT_NE(withoutImage, empty);
        EXPECT_EQ(shown(key), drawn);
    }
}

TEST_F(TabStripTest, ClickingATabOfTheBackRowSelectsItAndBringsItsRowNextToThePage) {
    ShowActive(form);
    const double front = FrontTop();
    const std::vector<std::vector<std::string>> before = RowsShown();

    ClickTab("Alerts");
    EXPECT_EQ(clicks, std::vector<std::string>{"Alerts"});
    EXPECT_EQ(tabs.SelectedKey(), "Alerts");
    EXPECT_EQ(tabs.SelectedIndex(), 5);
    EXPECT_TRUE(tabs.HasFocus());
    // The rows changed places; each keeps its tabs and their order.
    const std::vector<std::vector<std::string>> after = RowsShown();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after.front(), before.back());
    EXPECT_EQ(after.back(), before.front());
    EXPECT_DOUBLE_EQ(TabBox("Alerts").top, front);
    EXPECT_DOUBLE_EQ(TabBox("General").top, 0);

    ClickTab("Alerts");  // already selected: nothing
    ClickTab("FTP");     // same row: the rows stay
    EXPECT_EQ(RowsShown(), after);
    ClickTab("Desktop");  // back again
    EXPECT_EQ(RowsShown(), before);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Alerts", "FTP", "Desktop"}));

    // Selecting by program moves the rows the same way.
    tabs.SelectTab("Priorities");
    EXPECT_EQ(RowsShown(), after);
    EXPECT_DOUBLE_EQ(TabBox("Priorities").top, front);
}

TEST_F(TabStripTest, EveryTabOfEitherRowCanBeClicked) {
    ShowActive(form);
    for (const char* key : kKeys) {
        clicks.clear();
        ClickTab(key);
        EXPECT_EQ(clicks, std::vector<std::string>{key});
        EXPECT_EQ(tabs.SelectedKey(), key);
        EXPECT_DOUBLE_EQ(TabBox(key).top, FrontTop()) << key;
    }
}

TEST_F(TabStripTest, KeysMoveTheSelectionAcrossRows) {
    ShowActive(form);
    const std::vector<std::vector<std::string>> rows = RowsShown();
    const std::vector<std::string> first = rows.back();  // General's row
    const std::vector<std::string> second = rows.front();
    ClickTab("General");  // the focus on the strip (already selected: no Click)
    ASSERT_TRUE(tabs.HasFocus());

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string expected;  // the selected tab after the key
    };
    const std::vector<Step> steps = {
        {Qt::Key_Left, Qt::NoModifier, "General"},  // nothing before the first
        {Qt::Key_Right, Qt::NoModifier, "Desktop"},
        {Qt::Key_End, Qt::NoModifier, "FTP"},
        {Qt::Key_Right, Qt::NoModifier, "FTP"},  // nothing after the last
        {Qt::Key_Home, Qt::NoModifier, "General"},
        {Qt::Key_Tab, Qt::ControlModifier, "Desktop"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "General"},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, "FTP"},  // wraps to the last
        {Qt::Key_Tab, Qt::ControlModifier, "General"},                  // and to the first
        // Up: the tab of the row behind that lies over the selected one; Down: the back row.
        {Qt::Key_Up, Qt::NoModifier, second.front()},
        {Qt::Key_Down, Qt::NoModifier, first.front()},
    };
    std::vector<std::string> expectedClicks;
    std::string previous = tabs.SelectedKey();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        Key(step.key, step.modifiers);
        EXPECT_EQ(tabs.SelectedKey(), step.expected);
        EXPECT_DOUBLE_EQ(TabBox(step.expected).top, FrontTop());
        EXPECT_TRUE(tabs.HasFocus());
        if (step.expected != previous) expectedClicks.push_back(step.expected);
        previous = step.expected;
    }
    EXPECT_EQ(clicks, expectedClicks);

    // Right from the last tab of the front row goes on to the next row.
    tabs.SelectTab(first.back());
    clicks.clear();
    Key(Qt::Key_Right);
    EXPECT_EQ(clicks, std::vector<std::string>{second.front()});
    EXPECT_DOUBLE_EQ(TabBox(second.front()).top, FrontTop());
}

TEST_F(TabStripTest, AValidationThatCancelsKeepsTheSelectionOnClick) {
    ShowActive(form);
    bool cancel = true;
    int validations = 0;
    text.Validate = [&](bool& c) {
        ++validations;
        c = cancel;
    };
    text.SetFocus();
    ClickTab("Alerts");
    EXPECT_EQ(validations, 1);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(tabs.SelectedKey(), "General");
    EXPECT_TRUE(text.HasFocus());

    cancel = false;
    ClickTab("Alerts");
    EXPECT_EQ(validations, 2);
    EXPECT_EQ(clicks, std::vector<std::string>{"Alerts"});
    EXPECT_TRUE(tabs.HasFocus());
}

TEST_F(TabStripTest, RowsFollowTheWidthAndTheMultiRowSetting) {
    ShowActive(form);
    int focusEvents = 0;
    tabs.GotFocus = [&] { ++focusEvents; };
    tabs.LostFocus = [&] { ++focusEvents; };
    tabs.SetFocus();
    focusEvents = 0;
    auto* bar = W(tabs)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // In one row every tab has the width its caption and image need.
    tabs.SetMultiRow(false);
    const double firstThree = tabs.TabWidth(1) + tabs.TabWidth(2) + tabs.TabWidth(3);

    struct Case {
        const char* what;
        bool multiRow;
        double width;
        int rows;
    };
    const Case cases[] = {
        {"one scrolling row", false, kStripWidth, 1}, {"wrapped again", true, kStripWidth, 2},
        {"wide enough for one row", true, 12000, 1},  {"three rows", true, firstThree, 3},
        {"narrow again", true, kStripWidth, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tabs.SetMultiRow(c.multiRow);
        tabs.SetWidth(c.width);
        EXPECT_EQ(tabs.MultiRow(), c.multiRow);
        EXPECT_EQ(tabs.Rows(), c.rows);
        std::set<double> tops;
        for (int i = 1; i <= tabs.TabCount(); ++i) tops.insert(tabs.TabTop(i));
        EXPECT_EQ(static_cast<int>(tops.size()), c.rows);
        // One row is the plain tab bar, as before; several rows are drawn in its place.
        EXPECT_EQ(bar->isVisible(), c.rows == 1);
        // The focus stays on the strip, with no focus events for the swap.
        EXPECT_TRUE(tabs.HasFocus());
        EXPECT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(QApplication::focusWidget()->isVisible());
    }
    EXPECT_EQ(focusEvents, 0);
    // A single row scrolls: the last tab lies beyond the strip's edge.
    tabs.SetMultiRow(false);
    EXPECT_GT(TabBox("FTP").right(), kStripWidth);

    tabs.SetMultiRow(true);
    tabs.ClearTabs();
    EXPECT_EQ(tabs.Rows(), 0);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(TabStripTest, AssistiveTechnologySeesEveryTabOfTheRowsAndCanSelectOne) {
    ShowActive(form);
    tabs.SetFocus();
    tabs.SetTabCaption(5, "&Alerts");
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(focus);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_EQ(list->childCount(), tabs.TabCount());
    const auto globalRect = [&](int position) {
        const Box box = TabBox(position);
        return QRect(
            W(tabs)->mapToGlobal(QPoint(kw::TwipsToPixelsX(box.left), kw::TwipsToPixelsY(box.top))),
            QSize(kw::TwipsToPixelsX(box.width), kw::TwipsToPixelsY(box.height)));
    };
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* tab = list->child(i);
        ASSERT_NE(tab, nullptr);
        SCOPED_TRACE(tabs.TabKey(i + 1));
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name).toStdString(), tabs.TabKey(i + 1));
        EXPECT_EQ(tab->rect(), globalRect(i + 1));
        EXPECT_EQ(tab->state().selected, i == 0);
        EXPECT_EQ(tab->state().focused, i == 0);
        EXPECT_EQ(list->indexOfChild(tab), i);
        EXPECT_EQ(tab->parent(), list);
        EXPECT_EQ(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
    }

    QAccessibleInterface* alerts = list->child(4);
    ASSERT_NE(alerts->actionInterface(), nullptr);
    alerts->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, std::vector<std::string>{"Alerts"});
    EXPECT_TRUE(alerts->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    EXPECT_EQ(alerts->rect(), globalRect(5));  // now in the front row
    EXPECT_DOUBLE_EQ(TabBox(5).top, FrontTop());
}

}  // namespace
