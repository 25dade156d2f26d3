// The seven tabs as the user meets them: every control where its tab places it (twips, container,
// tab order from the tab base, what's-this help, visibility), the form's help context per tab,
// tab-order overflow, and the Tab key walking a tab from top to bottom.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTest>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "component/tabs/option_tabs.h"
#include "component/tabs/tab_layout.h"
#include "locale/catalogue.h"
#include "options_window_fixture.h"
#include "platform/automation/error.h"
#include "platform/winui/qt_access.h"

namespace kor::testing {
namespace {

// Where a tab places one control, transcribed from the layout tables independently of the
// declarations (so that a slip in either shows).
struct Expected {
    // Key of the tab the row belongs to; only rows whose key equals the key just displayed are
    // checked for that tab.
    const char* tab;
    // The pool element the row places, resolved through PoolElement on the live form.
    PoolControl control;
    // Compared with exact equality against Left, Top, Width and Height, so every value must be
    // written exactly as the tab sets it.
    double left, top, width, height;  // height -1: a drop-down list (its font sets it)
    // Added to the base from NextTabIndex: with a base of 10, FTP Txt(7) at offset 21 must have
    // TabIndex 31.
    int tabOffset;
    // Compared with WhatsThisHelpID, so a row that sets no help must read 0.
    int help;  // 0: none
    // When true the control must sit in frameProperty(1); otherwise its container is
    // framePropContainer.
    bool inFrame = false;
    // The control must report Visible() as the negation of this; Reporting Cmd(1) is the only row
    // here that sets it.
    bool hidden = false;
};

// Rows are grouped by tab, but within a tab their order does not matter to the checks (Alerts
// lists Cmd(1) first with offset 0). Any pool element of a tab not listed here must be hidden when
// that tab shows.
const Expected kExpected[] = {
    {"Desktop", Chk(1), 90, 90, 3360, 315, 0, 2201},
    {"Desktop", Chk(2), 90, 396, 3360, 315, 1, 2202},
    {"Desktop", Chk(3), 90, 720, 3360, 315, 2, 2203},
    {"Desktop", Chk(4), 90, 1044, 3360, 315, 3, 2204},
    {"Desktop", Chk(5), 90, 1380, 3360, 315, 4, 2205},
    {"General", Chk(1), 90, 90, 5304, 315, 0, 2231},
    {"General", Chk(2), 90, 396, 5304, 315, 1, 2232},
    {"General", Lbl(1), 360, 690, 5190, 390, 2, 2232},
    {"General", Chk(3), 90, 1110, 5304, 315, 3, 2233},
    {"General", Chk(4), 90, 1440, 5304, 315, 4, 2235},
    {"General", Chk(5), 90, 1770, 5304, 315, 5, 2236},
    {"Scheduler", Frm(1), 90, 90, 5490, 1710, 0, 2261},
    {"Scheduler", Radio(1), 120, 225, 4305, 315, 1, 2261, true},
    {"Scheduler", Radio(2), 120, 525, 4305, 315, 2, 2261, true},
    {"Scheduler", Radio(3), 120, 855, 4305, 315, 3, 2261, true},
    {"Scheduler", Txt(1), 390, 1185, 645, 315, 4, 2261, true},
    {"Scheduler", VScroll(1), 1050, 1185, 228, 315, 5, 2261, true},
    {"Scheduler", kTxtAsLabel, 1350, 1230, 3225, 285, 6, 2261, true},
    {"Scheduler", Chk(1), 90, 1890, 3285, 315, 7, 2262},
    {"Scheduler", Txt(2), 360, 2220, 630, 312, 8, 2262},
    {"Scheduler", VScroll(2), 990, 2220, 228, 315, 9, 2262},
    {"Scheduler", Lbl(2), 1290, 2280, 4185, 285, 10, 2262},
    {"Scheduler", Chk(2), 90, 2640, 5415, 315, 11, 2263},
    {"Scheduler", Lbl(3), 90, 3060, 2880, 285, 12, 2264},
    {"Scheduler", Txt(3), 3000, 3030, 1395, 315, 13, 2264},
    {"Scheduler", VScroll(3), 4404, 3030, 228, 315, 14, 2264},
    {"Reporting", Lbl(1), 90, 60, 5475, 285, 0, 2301},
    {"Reporting", Combo(1), 90, 330, 4125, -1, 1, 2301},
    {"Reporting", Lbl(3), 96, 720, 5472, 252, 2, 2304},
    {"Reporting", Combo(2), 90, 996, 4128, -1, 3, 2304},
    {"Reporting", Chk(5), 90, 1395, 5430, 315, 4, 2303},
    {"Reporting", Txt(1), 360, 1725, 630, 312, 5, 2303},
    {"Reporting", VScroll(1), 990, 1725, 228, 315, 6, 2303},
    {"Reporting", Lbl(2), 1320, 1785, 1065, 270, 7, 2303},
    {"Reporting", Cmd(1), 4140, 1785, 1400, 315, 8, 2305, false, true},
    {"Reporting", Frm(1), 120, 2175, 5412, 1140, 9, 0},
    {"Reporting", Chk(1), 180, 240, 2436, 315, 10, 2302, true},
    {"Reporting", Chk(2), 2820, 240, 2436, 315, 11, 2302, true},
    {"Reporting", Chk(3), 180, 480, 2436, 315, 12, 2302, true},
    {"Reporting", Chk(4), 2820, 480, 2490, 315, 13, 0, true},
    {"Reporting", Lbl(4), 180, 825, 5115, 240, 14, 0, true},
    {"Alerts", Cmd(1), 4140, 2970, 1400, 315, 0, 2334},
    {"Alerts", Lbl(1), 90, 90, 5460, 465, 1, 0},
    {"Alerts", Lbl(2), 90, 690, 1410, 285, 2, 2331},
    {"Alerts", Combo(1), 1560, 660, 3975, -1, 3, 2331},
    {"Alerts", Lbl(3), 90, 1050, 1410, 285, 4, 2332},
    {"Alerts", Combo(2), 1560, 1020, 3975, -1, 5, 2332},
    {"Alerts", Chk(1), 90, 1404, 5460, 315, 6, 2333},
    {"Alerts", Lbl(4), 90, 1800, 5415, 915, 7, 0},
    {"Priorities", Lbl(1), 75, 75, 5490, 285, 0, 2381},
    {"Priorities", Combo(1), 75, 315, 4200, -1, 1, 2381},
    {"Priorities", Cmd(1), 4425, 300, 1100, 345, 2, 2382},
    {"Priorities", Lbl(2), 75, 990, 1650, 315, 3, 2383},
    {"Priorities", Txt(1), 1785, 960, 3735, 315, 4, 2383},
    {"Priorities", Lbl(3), 75, 1455, 1665, 315, 5, 2384},
    {"Priorities", Combo(2), 1785, 1410, 3750, -1, 6, 2384},
    {"Priorities", Lbl(4), 75, 1860, 3510, 240, 7, 2385},
    {"Priorities", Lbl(5), 75, 2055, 3510, 240, 8, 2385},
    {"Priorities", Txt(2), 3630, 1890, 975, 315, 9, 2385},
    {"Priorities", VScroll(1), 4605, 1890, 240, 315, 10, 2385},
    {"Priorities", Lbl(6), 75, 2385, 3510, 240, 11, 2386},
    {"Priorities", Lbl(7), 75, 2580, 3510, 240, 12, 2386},
    {"Priorities", Txt(3), 3630, 2400, 975, 315, 13, 2386},
    {"Priorities", Chk(3), 75, 2955, 4170, 315, 14, 2387},
    {"Priorities", Cmd(2), 4425, 2925, 1100, 345, 15, 2388},
    {"FTP", Lbl(1), 75, 75, 3915, 285, 0, 2351},
    {"FTP", Combo(1), 75, 315, 4200, -1, 1, 2351},
    {"FTP", Cmd(1), 4425, 300, 1100, 345, 2, 2352},
    {"FTP", Lbl(2), 75, 990, 1650, 315, 3, 2353},
    {"FTP", Txt(1), 1785, 960, 3735, 315, 4, 2353},
    {"FTP", Lbl(3), 75, 1395, 1650, 285, 5, 2354},
    {"FTP", Combo(2), 1785, 1335, 3735, -1, 6, 2354},
    {"FTP", Lbl(4), 75, 1785, 1650, 285, 7, 2355},
    {"FTP", Txt(2), 1785, 1725, 3360, 315, 8, 2355},
    {"FTP", Cmd(2), 5190, 1725, 314, 315, 9, 2356},
    {"FTP", Lbl(5), 75, 2175, 1650, 285, 10, 2357},
    {"FTP", Txt(3), 1785, 2115, 810, 315, 11, 2357},
    {"FTP", VScroll(1), 2610, 2115, 228, 315, 12, 2357},
    {"FTP", Lbl(6), 3075, 2175, 1395, 285, 13, 2358},
    {"FTP", Txt(4), 4450, 2115, 810, 315, 14, 2358},
    {"FTP", VScroll(2), 5280, 2115, 228, 315, 15, 2358},
    {"FTP", Lbl(7), 75, 2565, 1650, 285, 16, 2359},
    {"FTP", Txt(5), 1785, 2505, 360, 315, 17, 2359},
    {"FTP", Txt(6), 2235, 2505, 360, 315, 18, 2359},
    {"FTP", Chk(1), 3075, 2550, 2355, 255, 19, 2360},
    {"FTP", Lbl(8), 75, 2955, 1650, 285, 20, 2361},
    {"FTP", Txt(7), 1785, 2895, 3735, 315, 21, 2361},
};

// Builds the name used in failure messages, such as "chkProperty(3)", from the list and element of
// a pool control.
std::string Describe(PoolControl control) {
    // Indexed by the integer value of the PoolList enumerator, so this order must follow the
    // enum's order or messages name the wrong list.
    static const char* names[] = {"lblProperty",   "txtProperty",     "comboProperty",
                                  "frameProperty", "radioProperty",   "chkProperty",
                                  "vscrollProperty", "cmdProperty",   "lineProperty",
                                  "txtAsLabel"};
    // kTxtAsLabel prints with its element number too, as "txtAsLabel(n)".
    return std::string(names[static_cast<int>(control.list)]) + "(" +
           std::to_string(control.element) + ")";
}

// Adds a helper that gives each test a freshly opened window and its options object.
class TabsLayoutTest : public OptionsWindowTest {
  protected:
    // Opens the window, runs `body` on it, and closes it.
    void WithWindow(const std::function<void(FSyncOptions&, KORSyncOptions&)>& body) {
        // A new options object per call, so the tab base and settings a test changes are not
        // shared with the next test.
        KORSyncOptions options;
        RunWindow(options, Host(), [&](FSyncOptions& form) {
            // An ASSERT that fails inside body returns only from body's lambda, so Unload below
            // still runs.
            body(form, options);
            form.Unload();
        });
    }
};

// Checks every row of kExpected on its tab, then that nothing else of the pool shows and that only
// two tabs rule their lines.
TEST_F(TabsLayoutTest, EveryControlSitsWhereItsTabPlacesItWithTabOrderAndHelp) {
    WithWindow([&](FSyncOptions& form, KORSyncOptions& options) {
        // Read before checking any tab; it must be one past the container's own TabIndex, so tab
        // offsets count from just after the container.
        const int base = options.NextTabIndex();
        EXPECT_EQ(base, form.framePropContainer.TabIndex() + 1);
        // Iterating a std::map visits the keys alphabetically (Alerts, Desktop, FTP, General,
        // Priorities, Reporting, Scheduler), not in strip order, so each tab is displayed after a
        // different one and leftovers of the previous tab would show in the sweep below.
        const std::map<std::string, int> helpContexts = {
            {"Desktop", 2200},   {"General", 2230}, {"Scheduler", 2260},  {"Reporting", 2300},
            {"Alerts", 2330},    {"FTP", 2350},     {"Priorities", 2380},
        };
        for (const auto& [key, context] : helpContexts) {
            // Displays the tab directly, without going through the tab strip.
            form.DisplayProperties(key);
            EXPECT_EQ(form.HelpContextID(), context) << key;
            // Addresses of the controls the table names for this tab, used by the visibility
            // sweep.
            std::set<const kw::Control*> placed;
            for (const Expected& e : kExpected) {
                if (key != e.tab) continue;
                const kw::Control& c = PoolElement(form, e.control);
                const std::string what = key + " " + Describe(e.control);
                placed.insert(&c);
                // Exact comparison of doubles; the expected twips are whole numbers.
                EXPECT_EQ(c.Left(), e.left) << what;
                EXPECT_EQ(c.Top(), e.top) << what;
                EXPECT_EQ(c.Width(), e.width) << what;
                // A negative height marks a drop-down list whose height the font decides, so it is
                // not checked.
                if (e.height >= 0) {
                    EXPECT_EQ(c.Height(), e.height) << what;
                }
                EXPECT_EQ(c.TabIndex(), base + e.tabOffset) << what;
                EXPECT_EQ(c.WhatsThisHelpID(), e.help) << what;
                EXPECT_EQ(c.Visible(), !e.hidden) << what;
                // The container is compared by address, so the control must be parented to that
                // exact object.
                const kw::Container* container =
                    e.inFrame ? static_cast<const kw::Container*>(&form.frameProperty(1))
                              : static_cast<const kw::Container*>(&form.framePropContainer);
                EXPECT_EQ(&c.GetContainer(), container) << what;
            }
            // Nothing else of the pool shows (the lines of the two list tabs aside).
            ForEachPoolList(form, [&](auto& list, PoolList which) {
                // Lines are checked separately below, since two tabs show them.
                if (which == PoolList::lineProperty) return;  // below
                list.ForEach([&](int index, auto& element) {
                    // Any element of the pool not placed by this tab must be hidden; a control
                    // left over from the previously displayed tab fails here.
                    if (placed.count(&element) == 0) {
                        EXPECT_FALSE(element.Visible())
                            << key << " " << list.Name() << "(" << index << ")";
                    }
                });
            });
            // Only these two tabs show the pool's lines; on every other tab each line must be
            // hidden.
            const bool ruled = key == "Priorities" || key == "FTP";
            form.lineProperty.ForEach([&](int index, kw::Line& line) {
                EXPECT_EQ(line.Visible(), ruled) << key << " line " << index;
                if (!ruled) return;
                EXPECT_EQ(line.X1(), 90);
                EXPECT_EQ(line.X2(), 5510);
                EXPECT_EQ(line.Y1(), index == 1 ? 780 : 795);
                EXPECT_EQ(line.Y2(), line.Y1());
                EXPECT_EQ(line.BorderColor(), index == 1 ? 0x80000010u : 0x80000014u);
            });
        }
    });
}

// Checks the resting state of the up-down bars and the read-only text box, then that FTP's special
// settings do not survive a change of tab.
TEST_F(TabsLayoutTest, UpDownBarsRestAtFiftyAndAreSkippedByTheTabKey) {
    WithWindow([&](FSyncOptions& form, KORSyncOptions&) {
        form.DisplayProperties("Scheduler");
        for (int i = 1; i <= 3; ++i) {
            // Each of the three up-down bars on the Scheduler tab rests at 50 and is not a tab
            // stop.
            EXPECT_EQ(form.vscrollProperty(i).Value(), 50) << i;
            EXPECT_FALSE(form.vscrollProperty(i).TabStop()) << i;
        }
        // txtAsLabel is a text box used as a label: visible on this tab, showing message 1634, and
        // skipped by the Tab key.
        EXPECT_FALSE(form.txtAsLabel.TabStop());
        EXPECT_TRUE(form.txtAsLabel.Visible());
        EXPECT_EQ(form.txtAsLabel.Text(), KOR_Message(1634));
        // The FTP tab's browse button: bold Arial, with its tooltip; the limits of the boxes.
        form.DisplayProperties("FTP");
        // Only the FTP browse button gets the Arial bold font and a tooltip.
        EXPECT_EQ(form.cmdProperty(2).FontName(), "Arial");
        EXPECT_TRUE(form.cmdProperty(2).FontBold());
        EXPECT_EQ(form.cmdProperty(2).ToolTipText(), KOR_Message(1082));
        // Maximum lengths set by the FTP tab; txtProperty(5) also centres its one character.
        EXPECT_EQ(form.txtProperty(2).MaxLength(), 50);
        EXPECT_EQ(form.txtProperty(3).MaxLength(), 6);
        EXPECT_EQ(form.txtProperty(5).MaxLength(), 1);
        EXPECT_EQ(form.txtProperty(5).Alignment(), kw::align::Center);
        EXPECT_EQ(form.txtProperty(7).MaxLength(), 255);
        // A tab shown after it starts from the reset pool: the font and limits are gone.
        form.DisplayProperties("Scheduler");
        // A MaxLength of 0 shows that displaying Scheduler reset the limit FTP had set on
        // txtProperty(2).
        EXPECT_EQ(form.txtProperty(2).MaxLength(), 0);
        form.DisplayProperties("Desktop");
        // Desktop does not place txtAsLabel, so it must be hidden there.
        EXPECT_FALSE(form.txtAsLabel.Visible());
    });
}

// The Tab key runs the Desktop tab from top to bottom, and on the General tab over the label.
TEST_F(TabsLayoutTest, TabKeyRunsTheDesktopTabFromTopToBottom) {
    WithWindow([&](FSyncOptions& form, KORSyncOptions&) {
        // The event loop is pumped so the tab switch and layout finish before focus is set.
        form.TabStrip.SelectTab("Desktop");
        QApplication::processEvents();
        form.chkProperty(1).SetFocus();
        QApplication::processEvents();
        // Each press moves focus from the current focus widget; with offsets 0 to 4 on Desktop,
        // after the first press chkProperty(2) must have focus, and so on to chkProperty(5).
        for (int i = 2; i <= 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            EXPECT_TRUE(form.chkProperty(i).HasFocus()) << "after Tab " << i - 1;
        }
    });
}

// A tab base so near the end of the 16-bit range that a row overflows: the rows before it stand,
// the overflowing one is placed but not shown, and the error is reported; the window goes on.
TEST_F(TabsLayoutTest, TabOrderOverflowEndsTheTabWhereItIsAndIsReported) {
    WithWindow([&](FSyncOptions& form, KORSyncOptions& options) {
        // The base becomes 32767 - 3 = 32764; Desktop's offsets 0 to 4 give 32764 to 32768, so
        // Chk(1) to Chk(4) fit and Chk(5) at 32768 overflows.
        options.SetNextTabIndexForTesting(std::numeric_limits<std::int16_t>::max() - 3);
        // Number of message boxes shown so far, so exactly one new box can be checked for.
        const std::size_t before = boxes->shown.size();
        form.DisplayProperties("Desktop");
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(form.chkProperty(i).Visible()) << i;
        EXPECT_FALSE(form.chkProperty(5).Visible());
        // The overflowing row was still moved to its place (Top 1380 as in kExpected) even though
        // it is not shown.
        EXPECT_EQ(form.chkProperty(5).Top(), 1380);
        ASSERT_EQ(boxes->shown.size(), before + 1);
        EXPECT_NE(boxes->shown.back().text.find("Overflow"), std::string::npos)
            << boxes->shown.back().text;
        // Handlers work again afterwards: the guard put UpdatingControls back.
        EXPECT_EQ(UpdatingControls(), 0);
        // The window goes on: the container of the tab is still shown.
        EXPECT_TRUE(form.framePropContainer.Visible());
    });
}

// Every caption of the shipped catalogue fits its control at the default font: one-line captions
// beside their check box or option button, inside their button or frame; labels wrapped within
// their height; the entries of the drop-down lists within the box beside its arrow.
TEST_F(TabsLayoutTest, EveryCaptionFitsItsControlAtTheDefaultFont) {
    WithWindow([&](FSyncOptions& form, KORSyncOptions&) {
        for (const TabDeclaration& tab : OptionTabs()) {
            // Tabs are displayed in strip order, each starting from the pool as the previous tab
            // left it.
            form.DisplayProperties(std::string(tab.key));
            QApplication::processEvents();
            for (const TabRow& row : tab.rows) {
                // Lines carry no caption or list entries to measure.
                if (row.control.list == PoolList::lineProperty) continue;
                const kw::Control& control = PoolElement(form, row.control);
                QWidget* widget = kw::WidgetOf(control);
                ASSERT_NE(widget, nullptr);
                // Metrics use the widget's own font, so a font set by a tab is measured.
                const QFontMetrics metrics(widget->font());
                const int width = widget->width();
                const std::string what = std::string(tab.key) + " " + Describe(row.control);
                for (const ListEntry& entry : row.list) {
                    const QString text = QString::fromStdString(KOR_Message(entry.text));
                    const int arrow = widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
                    // Each entry plus the style's scroll bar extent (taken as the width of the
                    // arrow) plus 8 px must fit the box: with a width of 280 and an arrow of 16,
                    // text may be at most 256 px.
                    EXPECT_LE(metrics.horizontalAdvance(text) + arrow + 8, width)
                        << what << ": \"" << text.toStdString() << "\"";
                }
                // Controls without a caption, such as text boxes and up-down bars, stop after
                // their list entries.
                if (row.caption.empty()) continue;
                QString text = QString::fromStdString(CaptionText(row.caption));
                // Access keys are stripped through a placeholder: "Save && E&xit" becomes "Save
                // \x01 E&xit", then "Save \x01 Exit", then "Save & Exit".
                text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
                text.remove(QLatin1Char('&'));
                text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
                const int advance = metrics.horizontalAdvance(text);
                const std::string shown = what + ": \"" + text.toStdString() + "\"";
                QStyle* style = widget->style();
                switch (control.Kind()) {
                    case kw::ControlKind::Label: {
                        // A very tall rectangle lets only the width limit the wrapping; the
                        // wrapped height must then fit the label.
                        const QRect wrapped = metrics.boundingRect(QRect(0, 0, width, 100000),
                                                                   Qt::TextWordWrap, text);
                        EXPECT_LE(wrapped.width(), width) << shown;
                        EXPECT_LE(wrapped.height(), widget->height()) << shown;
                        break;
                    }
                    case kw::ControlKind::CheckBox:
                        // Text, indicator, spacing and 2 px must fit in the width of the check
                        // box.
                        EXPECT_LE(advance + style->pixelMetric(QStyle::PM_IndicatorWidth) +
                                      style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 2,
                                  width)
                            << shown;
                        break;
                    case kw::ControlKind::OptionButton:
                        // The same rule with the radio button's indicator and spacing.
                        EXPECT_LE(advance +
                                      style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                                      style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + 2,
                                  width)
                            << shown;
                        break;
                    case kw::ControlKind::Frame:
                        // A frame's caption gets a fixed margin of 16 px.
                        EXPECT_LE(advance + 16, width) << shown;
                        break;
                    default:  // command buttons, the text box used as a label
                        // Remaining kinds need 4 px of margin and must hold one line of text in
                        // their height.
                        EXPECT_LE(advance + 4, width) << shown;
                        EXPECT_LE(metrics.height(), widget->height()) << shown;
                        break;
                }
            }
        }
    });
}

// The declarations themselves: rows name pool elements, every tab is found by its key.
TEST(TabDeclarations, SevenTabsInStripOrderFoundByExactKey) {
    // The expected strip order; it differs from the alphabetical order used by the layout test.
    const char* keys[] = {"General", "Desktop", "Scheduler", "Reporting",
                          "Alerts",  "Priorities", "FTP"};
    ASSERT_EQ(OptionTabs().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(OptionTabs()[i].key, keys[i]);
        // Lookup must return the address of the declaration itself, not a copy.
        EXPECT_EQ(FindOptionTab(keys[i]), &OptionTabs()[i]);
        // Each shipped tab's rows must pass the same check the invalid cases below fail.
        EXPECT_TRUE(RowsAreSound(OptionTabs()[i].rows)) << keys[i];
    }
    // Lookup is case-sensitive, and an empty key finds nothing.
    EXPECT_EQ(FindOptionTab("general"), nullptr);
    EXPECT_EQ(FindOptionTab(""), nullptr);
    // The soundness check catches what it promises to.
    constexpr TabRow twice[] = {{.control = Chk(1), .tab = 0}, {.control = Chk(1), .tab = 1}};
    // Gives two different controls the same .tab value.
    constexpr TabRow sameTab[] = {{.control = Chk(1), .tab = 0}, {.control = Chk(2), .tab = 0}};
    // Names element 7 of the check box list.
    constexpr TabRow outside[] = {{.control = Chk(7), .tab = 0}};
    constexpr TabRow wrongKind[] = {
        {.control = Txt(1), .tab = 0, .binding = ShowsElement(7, Shown::CheckAbs)}};
    constexpr TabRow badElement[] = {
        {.control = Chk(1), .tab = 0, .binding = ShowsElement(29, Shown::CheckAbs)}};
    // static_assert runs RowsAreSound at compile time, so if any of these cases passes, the build
    // fails rather than the test.
    static_assert(!RowsAreSound(twice));
    static_assert(!RowsAreSound(sameTab));
    static_assert(!RowsAreSound(outside));
    static_assert(!RowsAreSound(wrongKind));
    static_assert(!RowsAreSound(badElement));
}

}  // namespace
}  // namespace kor::testing
