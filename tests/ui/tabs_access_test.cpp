// The tabs as assistive technology meets them: walking the accessible tree of the window finds
// every control of every tab by what a sighted user reads for it (its own caption, or the label
// before it), never by a pool name; option buttons are radio buttons; checked and disabled states
// are told.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "component/tabs/option_tabs.h"
#include "component/tabs/tab_layout.h"
#include "locale/catalogue.h"
#include "options_window_fixture.h"
#include "platform/winui/qt_access.h"

namespace kor::testing {
namespace {

struct Node {
    std::string name;
    QAccessible::Role role;
    QAccessible::State state;
    QObject* object;
};

void Walk(QAccessibleInterface* node, std::vector<Node>& out) {
    if (node == nullptr || !node->isValid()) return;
    const QAccessible::State state = node->state();
    if (state.invisible) return;
    out.push_back({node->text(QAccessible::Name).toStdString(), node->role(), state, node->object()});
    for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), out);
}

std::string WithoutAccessKey(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// What a sighted user reads for the controls that carry no caption of their own: the label before
// them (two label lines read as one), the option or check box that introduces them, or the box an
// up-down bar belongs to.
std::map<std::string, std::map<std::string, std::string>> DescribedNames() {
    auto m = [](int n) { return KOR_Message(n); };
    return {
        {"Scheduler",
         {{"txtProperty(1)", m(1633)}, {"vscrollProperty(1)", m(1633)},
          {"txtAsLabel", m(1634)},     {"txtProperty(2)", m(1635)},
          {"vscrollProperty(2)", m(1635)}, {"txtProperty(3)", m(1638)},
          {"vscrollProperty(3)", m(1638)}}},
        {"Reporting",
         {{"comboProperty(1)", WithoutAccessKey(m(1708))},
          {"comboProperty(2)", WithoutAccessKey(m(1709))},
          {"txtProperty(1)", WithoutAccessKey(m(1710))},
          {"vscrollProperty(1)", WithoutAccessKey(m(1710))}}},
        {"Alerts", {{"comboProperty(1)", m(1092)}, {"comboProperty(2)", m(1093)}}},
        {"Priorities",
         {{"comboProperty(1)", m(1639)},
          {"txtProperty(1)", m(1640)},
          {"comboProperty(2)", m(1641)},
          {"txtProperty(2)", m(1642) + " " + m(1643)},
          {"vscrollProperty(1)", m(1642) + " " + m(1643)},
          {"txtProperty(3)", m(1644) + " " + m(1645)}}},
        {"FTP",
         {{"comboProperty(1)", m(1654)},
          {"txtProperty(1)", m(1655)},
          {"comboProperty(2)", m(1656)},
          {"txtProperty(2)", m(1657)},
          {"cmdProperty(2)", m(1082)},
          {"txtProperty(3)", m(1658)},
          {"vscrollProperty(1)", m(1658)},
          {"txtProperty(4)", m(1659)},
          {"vscrollProperty(2)", m(1659)},
          {"txtProperty(5)", m(1730)},
          {"txtProperty(6)", m(1731)},
          {"txtProperty(7)", m(1662)}}},
    };
}

std::string PoolName(const kw::Control& control) {
    return control.Index() < 0 ? control.Name()
                               : control.Name() + "(" + std::to_string(control.Index()) + ")";
}

bool Within(QObject* object, QWidget* widget) {
    for (QObject* o = object; o != nullptr; o = o->parent()) {
        if (o == widget) return true;
    }
    return false;
}

class TabsAccessTest : public OptionsWindowTest {};

TEST_F(TabsAccessTest, EveryControlOfEveryTabIsFoundByWhatAUserReadsForIt) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        QAccessible::setActive(true);
        const auto described = DescribedNames();
        const std::regex poolName(R"((Property\(\d+\)|txtAsLabel|framePropContainer))");
        for (const TabDeclaration& tab : OptionTabs()) {
            const std::string key(tab.key);
            form.TabStrip.SelectTab(key);
            QApplication::processEvents();
            ASSERT_EQ(form.LastPropGroup, key);
            std::vector<Node> tree;
            Walk(QAccessible::queryAccessibleInterface(kw::WidgetOf(form)), tree);
            for (const Node& node : tree) {
                EXPECT_FALSE(std::regex_search(node.name, poolName))
                    << key << ": a control is named " << node.name;
            }
            // The page of controls is named after its tab.
            bool pageNamed = false;
            for (const Node& node : tree) {
                pageNamed |= node.object == kw::WidgetOf(form.framePropContainer) &&
                             node.name == KOR_Message(tab.caption);
            }
            EXPECT_TRUE(pageNamed) << key;
            const auto namesOfTab = described.find(key);
            for (const TabRow& row : tab.rows) {
                if (row.hidden || row.control.list == PoolList::lineProperty) continue;
                kw::Control& control = PoolElement(form, row.control);
                const std::string pool = PoolName(control);
                std::string expected;
                if (namesOfTab != described.end() && namesOfTab->second.count(pool) != 0) {
                    expected = namesOfTab->second.at(pool);
                } else {
                    EXPECT_FALSE(row.caption.empty()) << key << " " << pool << " has no name";
                    expected = WithoutAccessKey(CaptionText(row.caption));
                }
                // Found in the tree by that name: the control itself, or the part of it that
                // takes the focus (the edit field of a combo box).
                QWidget* widget = kw::WidgetOf(control);
                const Node* found = nullptr;
                for (const Node& node : tree) {
                    if (node.name == expected && Within(node.object, widget)) found = &node;
                }
                EXPECT_NE(found, nullptr) << key << ": no accessible " << pool << " named \""
                                          << expected << "\"";
                if (found == nullptr) continue;
                EXPECT_EQ(found->state.disabled, !control.Enabled()) << key << " " << pool;
                if (row.control.list == PoolList::radioProperty) {
                    EXPECT_EQ(found->role, QAccessible::RadioButton) << key << " " << pool;
                    EXPECT_TRUE(found->state.checkable);
                    EXPECT_EQ(found->state.checked,
                              static_cast<kw::OptionButton&>(control).Value())
                        << key << " " << pool;
                }
                if (row.control.list == PoolList::chkProperty) {
                    EXPECT_EQ(found->role, QAccessible::CheckBox) << key << " " << pool;
                    EXPECT_EQ(found->state.checked,
                              static_cast<kw::CheckBox&>(control).Value() == kw::check::Checked)
                        << key << " " << pool;
                }
            }
        }
        form.Unload();
    });
}

// Pressing an option button through assistive technology chooses it, as a click does.
TEST_F(TabsAccessTest, AnOptionButtonIsPressedThroughItsAccessibleAction) {
    KORSyncOptions options;
    RunWindow(options, Host(), [&](FSyncOptions& form) {
        form.TabStrip.SelectTab("Scheduler");
        QApplication::processEvents();
        ASSERT_TRUE(form.radioProperty(1).Value());
        QAccessibleInterface* radio =
            QAccessible::queryAccessibleInterface(kw::WidgetOf(form.radioProperty(2)));
        ASSERT_NE(radio, nullptr);
        ASSERT_NE(radio->actionInterface(), nullptr);
        radio->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(form.radioProperty(2).Value());
        EXPECT_FALSE(form.radioProperty(1).Value());
        EXPECT_TRUE(radio->state().checked);
        form.Unload();
    });
}

}  // namespace
}  // namespace kor::testing
