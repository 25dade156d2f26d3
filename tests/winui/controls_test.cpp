// Controls: twips, colours, handles, control lists, events raised by program changes and by the
// user, option-button groups, combo boxes, the up-down scroll bar, accessible names, the tab
// strip and the list view.
// Kept in one file: every case uses the one fixture with a real offscreen form, and the cases read
// as one tour of the standard controls.
#include "platform/winui/controls.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <map>
#include <string>
#include <vector>

#include "platform/winui/common_controls.h"
#include "platform/winui/control_list.h"
#include "winui_fixture.h"

namespace {

using winui_test::RaisedNumber;
using winui_test::WinUiTest;

// Adds one helper to the shared fixture. Every case builds its own kw::Form, so the controls of
// one case are gone before the next case starts.
class ControlsTest : public WinUiTest {
  protected:
    // Makes the combo box a pick-only list of "one" and "two".
    static void MakePickList(kw::ComboBox& list) {
        // The style is set before the items are added, so both entries go into a pick-only list.
        // The cases that use this helper step through it with arrow keys rather than typing.
        list.SetStyle(kw::combostyle::DropdownList);
        list.AddItem("one");
        list.AddItem("two");
    }
};

// At 96 DPI one pixel is 1440 / 96 = 15 twips. Every pixel figure below follows from dividing by
// 15.
TEST_F(ControlsTest, TwipsFollowTheScreensLogicalDpi) {
    // The offscreen platform reports 96 DPI: 15 twips per pixel.
    EXPECT_DOUBLE_EQ(kw::TwipsPerPixelX(), 15.0);
    // Both axes use the same factor, so the single table below can check X and Y together.
    EXPECT_DOUBLE_EQ(kw::TwipsPerPixelY(), 15.0);
    // Each pixel value is twips / 15, rounded half to even. For example, 396 / 15 = 26.4 gives 26,
    // 22.5 / 15 = 1.5 gives 2, 37.5 / 15 = 2.5 gives 2, and 52.5 / 15 = 3.5 gives 4. Negatives
    // divide the same way: -90 gives -6.
    struct {
        double twips;
        int pixels;
    } const cases[] = {
        {0, 0},      {15, 1},   {90, 6},   {396, 26}, {1440, 96},
        {5850, 390}, {22.5, 2}, {37.5, 2}, {52.5, 4}, {-90, -6},  // halves go to the even pixel
    };
    // Streaming the twips value names the failing row, since the table gives no other label.
    for (const auto& c : cases) {
        EXPECT_EQ(kw::TwipsToPixelsX(c.twips), c.pixels) << c.twips;
        EXPECT_EQ(kw::TwipsToPixelsY(c.twips), c.pixels) << c.twips;
    }
    // The reverse conversion only multiplies: 26 × 15 = 390. A round trip from 396 therefore comes
    // back as 390, not 396.
    EXPECT_DOUBLE_EQ(kw::PixelsToTwipsX(26), 390.0);
}

// Twip positions are kept as given, while the widget gets the rounded pixels relative to its
// parent container.
TEST_F(ControlsTest, PositionsAreTwipsRelativeToTheContainer) {
    kw::Form form;
    kw::Frame frame(form, "frameProperty");
    // In pixels the frame is 150 / 15 = 10 and 825 / 15 = 55, with a size of 5655 / 15 = 377 by
    // 3480 / 15 = 232.
    frame.Move(150, 825, 5655, 3480);
    kw::CheckBox box(frame, "chkProperty");
    // In pixels the box is 90 → 6 and 396 → 26.4 → 26, with a size of 3360 → 224 by 315 → 21.
    box.Move(90, 396, 3360, 315);

    // The getters return the stored twips, so Top stays 396 rather than the 390 that 26 pixels
    // would give back.
    EXPECT_EQ(box.Left(), 90);  // read back as set, not rounded to pixels
    EXPECT_EQ(box.Top(), 396);
    EXPECT_EQ(W(box)->geometry(), QRect(6, 26, 224, 21));
    EXPECT_EQ(W(box)->parentWidget(), W(frame));
    EXPECT_EQ(W(frame)->geometry(), QRect(10, 55, 377, 232));
    // Mapping to the form adds the frame's own offset: 6 + 10 = 16 and 26 + 55 = 81.
    EXPECT_EQ(W(box)->mapTo(kw::WidgetOf(form), QPoint(0, 0)), QPoint(16, 81));

    // Moving into another container keeps the numbers, now relative to the new one.
    box.SetContainer(form);
    // After SetContainer the parent is the form's widget, but the same 6,26 pixel geometry is
    // applied relative to it. The box therefore moves on screen from 16,81 to 6,26.
    EXPECT_EQ(W(box)->parentWidget(), kw::WidgetOf(form));
    EXPECT_EQ(W(box)->geometry(), QRect(6, 26, 224, 21));
    // Reparenting a QWidget hides it, so this checks that the container change shows the box
    // again.
    EXPECT_TRUE(W(box)->isVisibleTo(kw::WidgetOf(form)));

    // A negative width is refused with InvalidPropertyValue even though the height of 10 is valid.
    EXPECT_EQ(RaisedNumber([&] { box.Move(0, 0, -1, 10); }), kw::winerr::InvalidPropertyValue);
}

// The defaults differ by kind: a text box starts on the window background colour and a label on
// the button face colour.
TEST_F(ControlsTest, SystemAndPlainColours) {
    kw::Form form;
    kw::TextBox text(form, "txt");
    kw::Label label(form, "lbl");
    EXPECT_EQ(text.BackColor(), kw::syscolor::WindowBackground);
    EXPECT_EQ(label.BackColor(), kw::syscolor::ButtonFace);

    // A copy of the application palette, taken before any change, gives the colours that the
    // system-colour constants must resolve to.
    const QPalette app = QApplication::palette();
    text.SetBackColor(kw::syscolor::ButtonFace);
    // BackColor returns the system-colour constant itself, not the RGB value it resolves to.
    EXPECT_EQ(text.BackColor(), 0x8000000Fu);
    // A system colour is resolved through the application palette. ButtonFace becomes the
    // palette's Button colour, placed in the edit's Base role.
    EXPECT_EQ(W(text)->palette().color(QPalette::Base), app.color(QPalette::Button));
    text.SetBackColor(kw::syscolor::WindowBackground);
    // Setting the window background constant again restores the palette's own Base colour.
    EXPECT_EQ(W(text)->palette().color(QPalette::Base), app.color(QPalette::Base));

    // kw::RGB puts red in the lowest byte. So RGB(255, 128, 0) gives 0xFF, then 0x80 for green,
    // then 0x00 for blue, which is 0x000080FF.
    label.SetBackColor(kw::RGB(255, 128, 0));
    EXPECT_EQ(label.BackColor(), 0x000080FFu);  // 0x00BBGGRR
    // A label's background is painted from the Window role, so that is where the plain colour
    // lands.
    EXPECT_EQ(W(label)->palette().color(QPalette::Window), QColor(255, 128, 0));
    label.SetForeColor(kw::syscolor::ButtonShadow);
    // ButtonShadow resolves to the palette's Dark colour and is checked in the Active colour group
    // of WindowText.
    EXPECT_EQ(W(label)->palette().color(QPalette::Active, QPalette::WindowText),
              app.color(QPalette::Dark));
}

// Line end points become a widget rectangle, and font properties reach the widget font.
TEST_F(ControlsTest, LinesAndFonts) {
    kw::Form form;
    kw::Line line(form, "lineProperty");
    // In pixels the line runs from 6,52 to 5510 / 15 = 367.3 → 367 at 780 / 15 = 52.
    line.SetPoints(90, 780, 5510, 780);
    line.SetBorderColor(kw::syscolor::ButtonHighlight);
    EXPECT_EQ(line.X2(), 5510);
    // The border colour, like BackColor, reads back as the system-colour constant.
    EXPECT_EQ(line.BorderColor(), 0x80000014u);
    // The widget spans the line (6 to 367 pixels across, at 52 down) with room for the pen.
    const QRect area = W(line)->geometry();
    // Only the bounds are checked (≤ and ≥), because the widget may be wider than the line by the
    // pen's margin.
    EXPECT_LE(area.left(), 6);
    EXPECT_GE(area.right(), 367);
    // The point 100,52 is in form pixels, since geometry() is given in parent coordinates.
    EXPECT_TRUE(area.contains(QPoint(100, 52)));
    // The line's widget lets mouse events through to whatever lies under its rectangle.
    EXPECT_TRUE(W(line)->testAttribute(Qt::WA_TransparentForMouseEvents));

    kw::CommandButton button(form, "cmdProperty");
    // FontName returns the name that was set, separate from the family the widget's font resolves
    // to.
    button.SetFontName("MS Sans Serif");  // no such font here: the name still reads back
    button.SetFontBold(true);
    button.SetFontSize(10);
    EXPECT_EQ(button.FontName(), "MS Sans Serif");
    EXPECT_TRUE(W(button)->font().bold());
    // Point size 10 reaches the widget font as exactly 10.0.
    EXPECT_DOUBLE_EQ(W(button)->font().pointSizeF(), 10.0);
    button.SetFontBold(false);
    // Clearing bold also reaches the widget, so the flag is applied both ways.
    EXPECT_FALSE(W(button)->font().bold());
    // A size of zero is refused with 380, the same number that SetListIndex and SetSelStart raise
    // for out-of-range values below.
    EXPECT_EQ(RaisedNumber([&] { button.SetFontSize(0); }), 380);
}

// Every control gets its own positive handle, and the handle maps back to the control only while
// that control exists.
TEST_F(ControlsTest, HandlesAreUniqueAndFindTheirControl) {
    kw::Form form;
    std::vector<std::unique_ptr<kw::TextBox>> boxes;
    std::map<kw::Hwnd, kw::Control*> seen;
    for (int i = 0; i < 5; ++i) {
        // All five boxes share the name "txt" and differ only by the index passed as the third
        // argument.
        boxes.push_back(std::make_unique<kw::TextBox>(form, "txt", i));
        const kw::Hwnd handle = boxes.back()->hWnd();
        EXPECT_GT(handle, 0);
        // emplace returns false in .second when the key is already present, so a repeated handle
        // fails this check.
        EXPECT_TRUE(seen.emplace(handle, boxes.back().get()).second) << "handle reused";
        // Control handles and the form handle come from one numbering, so they must differ too.
        EXPECT_NE(handle, form.hWnd());
    }
    for (const auto& [handle, control] : seen) EXPECT_EQ(kw::ControlFromHandle(handle), control);
    EXPECT_EQ(kw::FormFromHandle(form.hWnd()), &form);
    // The form's handle is known to FormFromHandle but not to ControlFromHandle: the two lookups
    // are separate.
    EXPECT_EQ(kw::ControlFromHandle(form.hWnd()), nullptr);

    const kw::Hwnd gone = boxes.front()->hWnd();
    // Erasing the unique_ptr destroys the first box. Its handle must then stop resolving.
    boxes.erase(boxes.begin());
    EXPECT_EQ(kw::ControlFromHandle(gone), nullptr);
    // Zero is never a valid handle; every handle above was checked to be greater than 0.
    EXPECT_EQ(kw::ControlFromHandle(0), nullptr);
}

// A control list numbers its elements from the designed element 1 and creates the others with
// Load.
TEST_F(ControlsTest, ControlListLoadsUnloadsAndAddressesByIndex) {
    kw::Form form;
    kw::Frame container(form, "framePropContainer");
    // Building the list creates element 1, which the following lines set up as the design that
    // every loaded element copies.
    kw::ControlList<kw::CheckBox> chkProperty(container, "chkProperty");
    chkProperty(1).SetCaption("chkProperty");
    chkProperty(1).Move(90, 90, 3360, 315);
    chkProperty(1).SetFontBold(true);
    chkProperty(1).SetHelpContextID(2201);
    EXPECT_EQ(chkProperty.Count(), 1);

    // Loading 2 to 6 leaves the indices contiguous, so LBound is 1 and UBound is 6.
    for (int i = 2; i <= 6; ++i) chkProperty.Load(i);
    EXPECT_EQ(chkProperty.Count(), 6);
    EXPECT_EQ(chkProperty.LBound(), 1);
    EXPECT_EQ(chkProperty.UBound(), 6);

    // A loaded element copies the designed one, hidden, in the same container, last in tab order.
    kw::CheckBox& fourth = chkProperty(4);
    // Each loaded element knows its own index.
    EXPECT_EQ(fourth.Index(), 4);
    EXPECT_EQ(fourth.Caption(), "chkProperty");
    EXPECT_EQ(fourth.Width(), 3360);
    EXPECT_TRUE(fourth.FontBold());
    EXPECT_EQ(fourth.HelpContextID(), 2201);
    // Loaded elements start hidden even though the designed element is visible.
    EXPECT_FALSE(fourth.Visible());
    EXPECT_TRUE(chkProperty(1).Visible());
    // The element sits in the frame, not the form; the frame is compared through its Container
    // base.
    EXPECT_EQ(&fourth.GetContainer(), static_cast<kw::Container*>(&container));
    // The tab index counts across the whole form, taking in the frame and all six check boxes. The
    // last loaded element is therefore at ControlCount() - 1.
    EXPECT_EQ(chkProperty(6).TabIndex(), form.ControlCount() - 1);
    // Each loaded element gets its own handle.
    EXPECT_NE(chkProperty(2).hWnd(), chkProperty(3).hWnd());

    // Four misuses, each with its own raised number: loading an index that exists, unloading the
    // designed element 1, and unloading or reading an index that was never loaded.
    struct {
        std::function<void()> act;
        std::int32_t error;
    } const errors[] = {
        {[&] { chkProperty.Load(3); }, 360},
        {[&] { chkProperty.Unload(1); }, 362},
        {[&] { chkProperty.Unload(9); }, 340},
        {[&] { chkProperty(7); }, 340},
    };
    // Each call runs on its own. The Count of 5 after one unload below shows that none of these
    // failed calls added or removed an element.
    for (const auto& e : errors) EXPECT_EQ(RaisedNumber(e.act), e.error);

    const kw::Hwnd third = chkProperty(3).hWnd();
    // Unloading destroys element 3 and unregisters its handle, leaving a gap between 2 and 4.
    chkProperty.Unload(3);
    EXPECT_FALSE(chkProperty.Exists(3));
    EXPECT_EQ(chkProperty.Count(), 5);
    EXPECT_EQ(kw::ControlFromHandle(third), nullptr);
    EXPECT_EQ(RaisedNumber([&] { chkProperty(3); }), 340);
    // A gap may be filled again by loading the same index.
    chkProperty.Load(3);  // the index can be loaded again
    EXPECT_EQ(chkProperty(3).Index(), 3);
}

// A loaded element takes the designed element's caption, alignment and lock, whatever its kind,
// and its widget shows them.
TEST_F(ControlsTest, LoadedElementsCopyCaptionsAlignmentsAndLocks) {
    // Every designed element is fully set up before any Load, so each copy must take the final
    // state of the properties.
    kw::Form form;
    kw::ControlList<kw::Label> lbl(form, "lbl");
    lbl(1).SetCaption("&Name:");
    lbl(1).SetAlignment(kw::align::Right);
    lbl(1).SetWordWrap(false);
    kw::ControlList<kw::TextBox> txt(form, "txt");
    txt(1).SetAlignment(kw::align::Center);
    txt(1).SetLocked(true);
    txt(1).SetMaxLength(3);
    // The password character is copied too; it shows on the loaded edit as QLineEdit::Password
    // echo mode.
    txt(1).SetPasswordChar("*");
    kw::ControlList<kw::ComboBox> cbo(form, "cbo");
    cbo(1).SetStyle(kw::combostyle::DropdownList);
    cbo(1).SetLocked(true);
    kw::ControlList<kw::CheckBox> chk(form, "chk");
    chk(1).SetCaption("&Check");
    chk(1).SetAlignment(kw::align::Right);
    kw::ControlList<kw::OptionButton> opt(form, "opt");
    opt(1).SetCaption("C&hoose");
    opt(1).SetAlignment(kw::align::Right);
    kw::ControlList<kw::CommandButton> cmd(form, "cmd");
    cmd(1).SetCaption("&Apply");
    kw::ControlList<kw::Frame> fra(form, "fra");
    fra(1).SetCaption("Group");
    // The loads all come after the set-up, one per kind, so each list copies a complete design.
    lbl.Load(2);
    txt.Load(2);
    cbo.Load(2);
    chk.Load(2);
    opt.Load(2);
    cmd.Load(2);
    fra.Load(2);

    EXPECT_EQ(lbl(2).Caption(), "&Name:");
    EXPECT_EQ(lbl(2).Alignment(), kw::align::Right);
    EXPECT_FALSE(lbl(2).WordWrap());
    // qobject_cast checks the widget's concrete Qt class. ASSERT stops the case before a null
    // pointer could be dereferenced.
    const auto* label = qobject_cast<QLabel*>(W(lbl(2)));
    ASSERT_NE(label, nullptr);
    // Alignment flags are tested with & because the widget's alignment may also carry vertical
    // flags.
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    EXPECT_FALSE(label->wordWrap());

    EXPECT_EQ(txt(2).Alignment(), kw::align::Center);
    EXPECT_TRUE(txt(2).Locked());
    EXPECT_EQ(txt(2).MaxLength(), 3);
    const auto* edit = qobject_cast<QLineEdit*>(W(txt(2)));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

    EXPECT_EQ(cbo(2).Style(), kw::combostyle::DropdownList);
    EXPECT_TRUE(cbo(2).Locked());
    // The DropdownList style shows as a QComboBox that is not editable.
    EXPECT_FALSE(qobject_cast<QComboBox*>(W(cbo(2)))->isEditable());

    EXPECT_EQ(chk(2).Caption(), "&Check");
    EXPECT_EQ(chk(2).Alignment(), kw::align::Right);
    EXPECT_EQ(qobject_cast<QCheckBox*>(W(chk(2)))->text(), "&Check");
    // Right alignment of a check box or option button shows as a right-to-left layout, which puts
    // the box on the right of its caption.
    EXPECT_EQ(W(chk(2))->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(opt(2).Caption(), "C&hoose");
    EXPECT_EQ(qobject_cast<QRadioButton*>(W(opt(2)))->text(), "C&hoose");
    EXPECT_EQ(W(opt(2))->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(cmd(2).Caption(), "&Apply");
    EXPECT_EQ(qobject_cast<QPushButton*>(W(cmd(2)))->text(), "&Apply");
    EXPECT_EQ(fra(2).Caption(), "Group");
    // A frame's caption becomes the QGroupBox title.
    EXPECT_EQ(qobject_cast<QGroupBox*>(W(fra(2)))->title(), "Group");

    // Each kind takes only its own alignments; a refused value changes nothing.
    struct {
        const char* what;
        std::function<void()> act;
    } const refused[] = {
        {"label centre + 1", [&] { lbl(1).SetAlignment(kw::align::Center + 1); }},
        {"text box below left", [&] { txt(1).SetAlignment(-1); }},
        {"check box centre", [&] { chk(1).SetAlignment(kw::align::Center); }},
        {"option button centre", [&] { opt(1).SetAlignment(kw::align::Center); }},
    };
    // Every refusal must raise InvalidPropertyValue. The checks after the loop confirm that the
    // element-1 values set earlier are unchanged.
    for (const auto& r : refused) {
        EXPECT_EQ(RaisedNumber(r.act), kw::winerr::InvalidPropertyValue) << r.what;
    }
    EXPECT_EQ(lbl(1).Alignment(), kw::align::Right);
    EXPECT_EQ(txt(1).Alignment(), kw::align::Center);
    EXPECT_EQ(chk(1).Alignment(), kw::align::Right);
}

// Handlers on the list receive the element's index, whether the element was loaded before or after
// they were assigned.
TEST_F(ControlsTest, ControlListEventsCarryTheIndexOfLaterElementsToo) {
    kw::Form form;
    kw::ControlList<kw::TextBox> txtProperty(form, "txtProperty");
    // Element 2 is loaded before the handlers are set and element 3 after, so both cases are
    // covered.
    txtProperty.Load(2);
    std::vector<std::pair<std::string, int>> log;
    // Slots assigned after loading serve every element.
    txtProperty.Change = [&](int i) { log.emplace_back("Change", i); };
    txtProperty.Click = [&](int i) { log.emplace_back("Click", i); };
    txtProperty.Load(3);
    // The log follows the order of the SetText calls (3, 1, 2), not index order. No Click appears
    // because setting the text raises only Change.
    txtProperty(3).SetText("a");
    txtProperty(1).SetText("b");
    txtProperty(2).SetText("c");
    const std::vector<std::pair<std::string, int>> expected = {
        {"Change", 3}, {"Change", 1}, {"Change", 2}};
    EXPECT_EQ(log, expected);
}

// Every program change the original toolkit raised an event for, and the ones it did not.
TEST_F(ControlsTest, ProgramChangesRaiseTheOriginalsEvents) {
    // Each program change is made in turn, and the events it raised are compared with the expected
    // set.
    kw::Form form;
    kw::TextBox text(form, "txt");
    kw::CheckBox check(form, "chk");
    kw::OptionButton option1(form, "opt1");
    kw::OptionButton option2(form, "opt2");
    kw::ComboBox combo(form, "cbo");
    kw::ComboBox list(form, "lst");
    // The pick-only list makes SetText("TWO") pick the entry "two" despite the different case,
    // which raises Click rather than Change.
    list.SetStyle(kw::combostyle::DropdownList);
    kw::ScrollBar bar(form, "vsb");
    kw::TabStrip tabs(form, "tabs");
    for (kw::ComboBox* box : {&combo, &list}) {
        box->AddItem("one");
        box->AddItem("two");
    }
    tabs.AddTab("General", "General");
    tabs.AddTab("Desktop", "Desktop");

    std::map<std::string, int> counts;
    // count returns a closure that holds counts by reference and the name by value. The argument
    // is a temporary, so the name must be copied.
    auto count = [&](const std::string& name) { return [&counts, name] { ++counts[name]; }; };
    text.Change = count("text.Change");
    text.Click = count("text.Click");
    check.Click = count("check.Click");
    option1.Click = count("option1.Click");
    option2.Click = count("option2.Click");
    combo.Click = count("combo.Click");
    combo.Change = count("combo.Change");
    list.Click = count("list.Click");
    list.Change = count("list.Change");
    bar.Change = count("bar.Change");
    tabs.Click = count("tabs.Click");

    struct Case {
        const char* what;
        std::function<void()> act;
        std::map<std::string, int> raised;
    };
    // The cases share state and run in order. "text set to the same" relies on the "abc" from the
    // case before it, and "check ticked again" relies on the tick before it.
    const Case cases[] = {
        {"text set", [&] { text.SetText("abc"); }, {{"text.Change", 1}}},
        {"text set to the same", [&] { text.SetText("abc"); }, {}},
        {"text selection replaced",
         [&] {
             // On "abc", start 1 with length 1 selects "b"; replacing it with "X" gives the "aXc"
             // checked after the loop.
             text.SetSelStart(1);
             text.SetSelLength(1);
             text.SetSelText("X");
         },
         {{"text.Change", 1}}},
        {"check ticked", [&] { check.SetValue(kw::check::Checked); }, {{"check.Click", 1}}},
        {"check ticked again", [&] { check.SetValue(kw::check::Checked); }, {}},
        {"check grayed", [&] { check.SetValue(kw::check::Grayed); }, {{"check.Click", 1}}},
        {"option selected", [&] { option1.SetValue(true); }, {{"option1.Click", 1}}},
        {"other option selected", [&] { option2.SetValue(true); }, {{"option2.Click", 1}}},
        {"option cleared", [&] { option2.SetValue(false); }, {}},
        {"combo index", [&] { combo.SetListIndex(1); }, {{"combo.Click", 1}}},
        {"combo index unchanged", [&] { combo.SetListIndex(1); }, {}},
        {"combo text", [&] { combo.SetText("typed"); }, {{"combo.Change", 1}}},
        {"list text picks an entry", [&] { list.SetText("TWO"); }, {{"list.Click", 1}}},
        {"list index none", [&] { list.SetListIndex(-1); }, {{"list.Click", 1}}},
        {"items added", [&] { combo.AddItem("three"); }, {}},
        {"scroll value", [&] { bar.SetValue(50); }, {{"bar.Change", 1}}},
        {"scroll value unchanged", [&] { bar.SetValue(50); }, {}},
        {"tab selected", [&] { tabs.SelectTab("Desktop"); }, {{"tabs.Click", 1}}},
        {"tab selected again", [&] { tabs.SelectTab(2); }, {}},
    };
    // counts is cleared before each case, so each map holds only that case's events, and an empty
    // expected map means no handler ran. Selecting option2 raises only option2's Click, although
    // it also clears option1.
    for (const Case& c : cases) {
        counts.clear();
        c.act();
        EXPECT_EQ(counts, c.raised) << c.what;
    }
    // The final state shows the cases' combined effect. The list's "none" case left index -1 and
    // empty text.
    EXPECT_EQ(text.Text(), "aXc");
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.Text(), "");
}

// Real keys and clicks must raise the same Change and Click events as the program changes above.
TEST_F(ControlsTest, UserActionsRaiseTheSameEvents) {
    kw::Form form;
    kw::TextBox text(form, "txt");
    kw::CheckBox check(form, "chk");
    kw::ComboBox list(form, "lst");
    MakePickList(list);
    list.Move(0, 1000, 2000, 0);
    check.Move(0, 500, 2000, 300);
    int changes = 0, checkClicks = 0, listClicks = 0;
    text.Change = [&] { ++changes; };
    check.Click = [&] { ++checkClicks; };
    list.Click = [&] { ++listClicks; };
    ShowActive(form);

    text.SetFocus();
    QTest::keyClicks(W(text), "abc");
    // Each typed character is one Change, so "abc" gives 3.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(text.Text(), "abc");

    // Two clicks go from Unchecked to Checked and back, and each raises Click, giving 2.
    ClickBox(check);
    EXPECT_EQ(check.Value(), kw::check::Checked);
    ClickBox(check);
    EXPECT_EQ(check.Value(), kw::check::Unchecked);
    EXPECT_EQ(checkClicks, 2);

    list.SetFocus();
    // The list starts with no selection (adding items selects none). The first Down picks index 0
    // and the second index 1, each raising Click.
    QTest::keyClick(W(list), Qt::Key_Down);
    QTest::keyClick(W(list), Qt::Key_Down);
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(listClicks, 2);
}

// Option buttons clear each other only within the same container: a and b on the form, c and d in
// the frame.
TEST_F(ControlsTest, OptionButtonsAreExclusivePerContainer) {
    kw::Form form;
    kw::OptionButton a(form, "a"), b(form, "b");
    kw::Frame frame(form, "frame");
    frame.Move(0, 1000, 3000, 1500);
    // c and d sit in the frame, so they form a group separate from a and b.
    kw::OptionButton c(frame, "c"), d(frame, "d");
    a.Move(0, 0, 1500, 300);
    b.Move(0, 400, 1500, 300);
    c.Move(100, 200, 1500, 300);
    d.Move(100, 600, 1500, 300);
    int clicksOfA = 0;
    a.Click = [&] { ++clicksOfA; };
    ShowActive(form);

    // The vector lists the Values in the order a, b, c, d.
    auto state = [&] { return std::vector<bool>{a.Value(), b.Value(), c.Value(), d.Value()}; };
    ClickBox(a);
    EXPECT_EQ(state(), (std::vector<bool>{true, false, false, false}));
    ClickBox(c);
    // Clicking c in the frame leaves a selected, because a is in the other container.
    EXPECT_EQ(state(), (std::vector<bool>{true, false, true, false}));
    b.SetValue(true);
    // Setting b from the program clears a in the same container.
    EXPECT_EQ(state(), (std::vector<bool>{false, true, true, false}));
    ClickBox(d);
    EXPECT_EQ(state(), (std::vector<bool>{false, true, false, true}));
    // Clicking the selected button keeps it selected.
    ClickBox(d);
    EXPECT_EQ(state(), (std::vector<bool>{false, true, false, true}));
    // Clearing all is possible from the program (what a reset of the tab does).
    b.SetValue(false);
    d.SetValue(false);
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false}));
    // Only the one user click counts. b.SetValue(true) cleared a without raising a's Click.
    EXPECT_EQ(clicksOfA, 1);
}

// Items are numbered from 0, with the item data kept beside each entry.
TEST_F(ControlsTest, ComboBoxItemsItemDataAndListIndex) {
    kw::Form form;
    kw::ComboBox combo(form, "comboProperty");
    combo.SetStyle(kw::combostyle::DropdownList);
    const std::pair<const char*, int> levels[] = {{"Critical", 90}, {"Errors", 70}, {"All", 10}};
    for (const auto& [text, level] : levels) {
        combo.AddItem(text);
        // NewIndex is the position of the item just added, so each level is attached to its own
        // entry.
        combo.SetItemData(combo.NewIndex(), level);
    }
    // Adding to a list selects nothing.
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(combo.ListCount(), 3);
    EXPECT_EQ(combo.ItemData(1), 70);
    EXPECT_EQ(combo.List(2), "All");
    // Reading past the end with List returns an empty string instead of raising.
    EXPECT_EQ(combo.List(7), "");

    // Inserting at 2 gives Critical, Errors, Warnings, All, which moves All and its data 10 to
    // position 3.
    combo.AddItem("Warnings", 2);
    EXPECT_EQ(combo.NewIndex(), 2);
    combo.SetItemData(combo.NewIndex(), 50);
    EXPECT_EQ(combo.ItemData(3), 10);

    combo.SetListIndex(2);
    EXPECT_EQ(combo.Text(), "Warnings");
    // After inserting at 0 the order is Everything, Critical, Errors, Warnings, All. Warnings,
    // with data 50, is now at 3.
    combo.AddItem("Everything", 0);  // inserting before the selection moves it along
    EXPECT_EQ(combo.ListIndex(), 3);
    EXPECT_EQ(combo.ItemData(combo.ListIndex()), 50);
    // Removing the selected entry leaves the index at -1.
    combo.RemoveItem(3);  // removing the selected entry leaves none selected
    EXPECT_EQ(combo.ListIndex(), -1);

    // In these misuses -1 means "none" and is allowed, but -2 and 9 are out of range; ItemData and
    // RemoveItem also take 9 past the end. A text matching no entry is refused in a pick-only
    // list. Each misuse raises its own number.
    struct {
        std::function<void()> act;
        std::int32_t error;
    } const errors[] = {
        {[&] { combo.SetListIndex(9); }, 380}, {[&] { combo.SetListIndex(-2); }, 380},
        {[&] { combo.ItemData(9); }, 381},     {[&] { combo.SetText("no such entry"); }, 383},
        {[&] { combo.RemoveItem(9); }, 5},
    };
    for (const auto& e : errors) EXPECT_EQ(RaisedNumber(e.act), e.error);

    // Clear empties the list and resets the selection to none.
    combo.Clear();
    EXPECT_EQ(combo.ListCount(), 0);
    EXPECT_EQ(combo.ListIndex(), -1);
}

TEST_F(ControlsTest, ComboBoxFindStringSearchesAfterTheStartAndWraps) {
    kw::Form form;
    kw::ComboBox combo(form, "cbo");
    for (const char* text : {"Alpha", "alpine", "Beta", "alp", "Ärger"}) combo.AddItem(text);
    // The entries are 0 Alpha, 1 alpine, 2 Beta, 3 alp and 4 Ärger. startAfter -1 searches from
    // the first entry.
    struct {
        const char* text;
        bool exact;
        int startAfter;
        int expected;
    } const cases[] = {
        {"al", false, -1, 0}, {"al", false, 0, 1},         {"al", false, 1, 3},
        {"al", false, 3, 0},  {"ALP", true, -1, 3},        {"alp", true, 3, 3},
        {"b", false, 2, 2},   {"zz", false, -1, -1},       {"", false, -1, -1},
        {"är", false, -1, 4}, {"alphabet", false, -1, -1},
    };
    // Tracing "al": after -1 it finds 0; after 0 it finds 1; after 1 it skips Beta and finds 3;
    // after 3 it fails on Ärger and wraps to 0. Exact "ALP" matches alp whatever the case. "alp"
    // after 3 and "b" after 2 wrap back round to their own start. The empty text finds nothing,
    // "är" finds Ärger, and "alphabet" is longer than any entry.
    for (const auto& c : cases) {
        EXPECT_EQ(combo.FindString(c.text, c.exact, c.startAfter), c.expected)
            << c.text << " after " << c.startAfter;
    }
}

// Setting the selection to none from inside Change must not wipe the text the user is typing.
TEST_F(ControlsTest, EditableComboKeepsTypedTextWhenTheSelectionBecomesNone) {
    kw::Form form;
    kw::ComboBox combo(form, "cbo");
    combo.AddItem("Daily");
    combo.AddItem("Weekly");
    std::vector<std::string> changes;
    // Each Change records the text before the handler may reset the selection.
    combo.Change = [&] {
        changes.push_back(combo.Text());
        // What the options window does: no entry starts with the text -> selection none.
        if (combo.FindString(combo.Text(), false) < 0) combo.SetListIndex(-1);
    };
    ShowActive(form);
    // Weekly is selected and all of it is marked, so the first typed key replaces it.
    combo.SetListIndex(1);
    combo.SetFocus();
    W(combo)->findChild<QLineEdit*>()->selectAll();
    // Focused() is the inner line edit. "M" replaces Weekly and matches no entry, so the handler
    // sets -1. The text must still read "M" for "o" to make "Mo".
    QTest::keyClicks(Focused(), "Mo");
    EXPECT_EQ(changes, (std::vector<std::string>{"M", "Mo"}));
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(combo.Text(), "Mo");
}

// Locked controls refuse the user's changes but accept the program's.
TEST_F(ControlsTest, LockedFieldsShowButDoNotChange) {
    kw::Form form;
    kw::TextBox text(form, "txt");
    kw::ComboBox list(form, "lst");
    MakePickList(list);
    // The entry is picked before locking, giving a known index that the keys must not move.
    list.SetListIndex(0);
    text.SetText("fixed");
    text.SetLocked(true);
    list.SetLocked(true);
    ShowActive(form);
    text.SetFocus();
    QTest::keyClicks(W(text), "xy");
    EXPECT_EQ(text.Text(), "fixed");
    list.SetFocus();
    // Both the Down key and a typed "t", which would pick "two", are ignored, so the index stays
    // 0.
    QTest::keyClick(W(list), Qt::Key_Down);
    QTest::keyClicks(W(list), "t");
    EXPECT_EQ(list.ListIndex(), 0);
    // The program still changes them.
    text.SetText("changed");
    EXPECT_EQ(text.Text(), "changed");
}

// Text positions and the length limit count code points, not UTF-16 units.
TEST_F(ControlsTest, MaxLengthAndSelectionCountCodePoints) {
    kw::Form form;
    kw::TextBox text(form, "txt");
    text.SetMaxLength(4);
    ShowActive(form);
    text.SetFocus();
    // The limit of 4 cuts "äö😀xyz" to "äö😀x"; the emoji takes two units in a QString but counts as
    // one.
    TypeText(W(text), QStringLiteral("äö😀xyz"));
    EXPECT_EQ(text.Text(), "äö😀x");
    // Start 2 with length 1 selects exactly the emoji, not half of it.
    text.SetSelStart(2);
    text.SetSelLength(1);
    EXPECT_EQ(text.SelText(), "😀");
    EXPECT_EQ(text.SelStart(), 2);
    EXPECT_EQ(text.SelLength(), 1);
    // 99 is clamped to the text's length of 4 code points.
    text.SetSelStart(99);  // beyond the end: the caret goes to the end
    EXPECT_EQ(text.SelStart(), 4);
    EXPECT_EQ(RaisedNumber([&] { text.SetSelStart(-1); }), 380);
    // A longer text from the program is kept whole and can be shortened by the user.
    text.SetText("abcdefg");
    EXPECT_EQ(text.Text(), "abcdefg");
    // The caret is placed at the end (7), so Backspace removes the "g".
    text.SetSelStart(7);
    QTest::keyClick(W(text), Qt::Key_Backspace);
    EXPECT_EQ(text.Text(), "abcdef");
}

// The scroll bar used as an up-down button rests at 50; its up arrow lowers the value, its down
// arrow raises it. The handler sets it back to 50, as the options window does.
TEST_F(ControlsTest, ScrollBarArrowsStepInTheOriginalsDirection) {
    kw::Form form;
    kw::ScrollBar bar(form, "vscrollProperty");
    // 228 / 15 = 15.2 → 15 and 315 / 15 = 21 pixels.
    bar.Move(990, 2220, 228, 315);
    bar.SetValue(50);
    std::vector<int> steps;
    // Without the early return, the reset to 50 would raise Change again and record a step of 0.
    bar.Change = [&] {
        if (bar.Value() == 50) return;
        steps.push_back(bar.Value() - 50);
        bar.SetValue(50);
    };
    ShowActive(form);
    QWidget* widget = W(bar);
    // The size must be exactly 15 by 21 for the click points to land: y 3 is in the top arrow and
    // y 18 in the bottom arrow.
    ASSERT_EQ(widget->size(), QSize(15, 21));
    Click(widget, QPoint(7, 3));   // up arrow
    Click(widget, QPoint(7, 18));  // down arrow
    Click(widget, QPoint(7, 18));
    bar.SetFocus();
    // The arrow keys move the same way as the arrow buttons: Up gives -1 and Down gives +1,
    // completing -1, +1, +1, -1, +1.
    QTest::keyClick(widget, Qt::Key_Up);
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(steps, (std::vector<int>{-1, +1, +1, -1, +1}));
    EXPECT_EQ(bar.Value(), 50);

    // 40000 is outside the accepted range and is refused with 380.
    EXPECT_EQ(RaisedNumber([&] { bar.SetValue(40000); }), 380);
    // SmallChange sets the size of an arrow step, so the up arrow now records -5.
    bar.SetSmallChange(5);
    Click(widget, QPoint(7, 3));
    EXPECT_EQ(steps.back(), -5);
}

// When a control has no caption of its own, its accessible name comes from a describing control
// before it in tab order.
TEST_F(ControlsTest, AccessibleNamesComeFromCaptionsAndDescribingLabels) {
    kw::Form form;
    kw::Label lblLevel(form, "lblLevel");
    // The "&" marking the access key is dropped from the name.
    lblLevel.SetCaption("Keelwise Log reporting &level:");
    kw::ComboBox cboLevel(form, "cboLevel");
    kw::CheckBox chkLimit(form, "chkLimit");
    chkLimit.SetCaption("&Limit concurrent jobs");
    kw::TextBox txtJobs(form, "txtJobs");
    kw::ScrollBar vsbJobs(form, "vsbJobs");
    kw::CommandButton cmdBrowse(form, "cmdBrowse");
    cmdBrowse.SetCaption("...");
    cmdBrowse.SetToolTipText("Browse for the proxy computer");
    // The third argument is the index, and the fallback name shows it as "txtProperty(3)".
    // cmdBrowse comes just before this box, yet a command button does not describe it.
    kw::TextBox txtLonely(form, "txtProperty", 3);
    kw::Label lblOther(form, "lblOther");
    // "&&" is shown and named as a single "&".
    lblOther.SetCaption("Rock && roll");
    kw::TextBox txtBuddy(form, "txtBuddy");
    // An explicit buddy label names the box regardless of tab order.
    txtBuddy.SetBuddyLabel(&lblLevel);

    struct {
        const kw::Control* control;
        const char* name;
    } const cases[] = {
        {&lblLevel, "Keelwise Log reporting level:"},
        {&cboLevel, "Keelwise Log reporting level:"},  // the label before it in tab order
        {&chkLimit, "Limit concurrent jobs"},
        {&txtJobs, "Limit concurrent jobs"},
        {&vsbJobs, "Limit concurrent jobs"},  // an up-down bar is named after its text box
        {&cmdBrowse, "Browse for the proxy computer"},
        {&txtLonely, "txtProperty(3)"},  // nothing describes it
        {&lblOther, "Rock & roll"},
        {&txtBuddy, "Keelwise Log reporting level:"},
    };
    // Streaming the expected name labels a failing row.
    for (const auto& c : cases) EXPECT_EQ(AccessibleName(*c.control), c.name) << c.name;

    // The names follow the tab order and what is shown.
    txtJobs.SetTabIndex(0);
    EXPECT_EQ(AccessibleName(txtJobs), "txtJobs");
    // With txtJobs moved to the front and chkLimit hidden, the nearest visible describing control
    // before vsbJobs is lblLevel.
    chkLimit.SetVisible(false);
    EXPECT_EQ(AccessibleName(vsbJobs), "Keelwise Log reporting level:");
    // The label's access key goes to the control after it.
    EXPECT_EQ(qobject_cast<QLabel*>(W(lblLevel))->buddy(), W(cboLevel));
}

// What assistive technology reads of option buttons, combo boxes and lines: an option button is a
// radio button with its checked state, pressed through its action; a combo box is named by the
// label before it, with the entry shown as its value; a line is decoration with nothing to read.
TEST_F(ControlsTest, OptionButtonsAreRadioButtonsAndComboBoxesAreNamedByTheirLabel) {
    // The accessibility interfaces of the widgets are read directly, as assistive tools would see
    // them.
    kw::Form form;
    kw::OptionButton first(form, "optFirst");
    first.SetCaption("&First");
    kw::OptionButton second(form, "optSecond");
    second.SetCaption("Second");
    kw::Label caption(form, "lblLevel");
    caption.SetCaption("Level:");
    kw::ComboBox level(form, "cboLevel");
    level.AddItem("Errors");
    level.AddItem("Warnings");
    // Warnings is picked so that it shows as the combo box's accessible Value.
    level.SetListIndex(1);
    kw::Line rule(form, "linRule");
    // first starts selected so that pressing second can show first being cleared.
    first.SetValue(true);
    level.SetEnabled(false);
    ShowActive(form);

    QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(W(second));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->role(), QAccessible::RadioButton);
    EXPECT_EQ(radio->text(QAccessible::Name).toStdString(), "Second");
    EXPECT_TRUE(radio->state().checkable);
    EXPECT_FALSE(radio->state().checked);
    bool clicked = false;
    second.Click = [&] { clicked = true; };
    ASSERT_NE(radio->actionInterface(), nullptr);
    // The press action takes the same path as a click: it raises Click, sets Value and clears the
    // other button in the group.
    radio->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(second.Value());
    EXPECT_FALSE(first.Value());
    EXPECT_TRUE(radio->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(W(first))->state().checked);

    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(W(level));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name).toStdString(), "Level:");
    EXPECT_EQ(combo->text(QAccessible::Value).toStdString(), "Warnings");
    // Disabling through SetEnabled shows as the disabled accessible state.
    EXPECT_TRUE(combo->state().disabled);
    EXPECT_EQ(combo->childCount(), 1);

    // A line has an empty accessible name.
    EXPECT_EQ(AccessibleName(rule), "");
}

// Tabs are numbered from 1 and addressed by key or position; each tab's image comes from the image
// list by key.
TEST_F(ControlsTest, TabStripTabsKeysImagesAndClicks) {
    kw::Form form;
    kw::ImageList images;
    images.AddAppIcon("General");
    images.AddStandard("Desktop", kw::StandardImage::Desktop);
    // A missing file makes AddFile return false and adds no key, as Keys() confirms.
    EXPECT_FALSE(images.AddFile("Missing", "/nonexistent/icon.png"));
    EXPECT_EQ(images.Keys(), (std::vector<std::string>{"General", "Desktop"}));
    kw::TabStrip tabs(form, "TabStrip");
    tabs.Move(90, 90, 5850, 4320);
    tabs.SetImageList(&images);
    // AddTab returns the tab's 1-based position.
    EXPECT_EQ(tabs.AddTab("General", "General", "General"), 1);
    EXPECT_EQ(tabs.AddTab("Desktop", "Desktop", "Desktop"), 2);
    // The image key "Missing" is not in the list. The tab is still added, just without an icon.
    EXPECT_EQ(tabs.AddTab("FTP", "FTP", "Missing"), 3);
    // A repeated tab key raises 35602, the same number the list view raises for a repeated item
    // key.
    EXPECT_EQ(RaisedNumber([&] { tabs.AddTab("FTP", "again"); }), 35602);
    EXPECT_EQ(tabs.TabPosition("Desktop"), 2);
    EXPECT_EQ(tabs.TabKey(3), "FTP");
    // The first tab added is selected.
    EXPECT_EQ(tabs.SelectedKey(), "General");

    auto* bar = W(tabs)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // QTabBar counts from 0, so tab 1, "General", is at bar index 0.
    EXPECT_FALSE(bar->tabIcon(0).isNull());
    EXPECT_FALSE(bar->tabIcon(1).isNull());
    EXPECT_TRUE(bar->tabIcon(2).isNull());

    std::vector<std::string> clicks;
    tabs.Click = [&] { clicks.push_back(tabs.SelectedKey()); };
    ShowActive(form);
    // Bar index 1 is Desktop. The second click on the tab already selected raises no Click.
    Click(bar, bar->tabRect(1).center());
    Click(bar, bar->tabRect(1).center());  // already selected
    tabs.SetFocus();
    // Ctrl+Tab moves to FTP, and the next Ctrl+Tab wraps to General. SelectedKey has already
    // changed when Click runs.
    QTest::keyClick(Focused(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(Focused(), Qt::Key_Tab, Qt::ControlModifier);  // wraps to the first
    EXPECT_EQ(clicks, (std::vector<std::string>{"Desktop", "FTP", "General"}));
    // An unknown key raises 35601, and position 4 past the three tabs raises 35600.
    EXPECT_EQ(RaisedNumber([&] { tabs.SelectTab("Nowhere"); }), 35601);
    EXPECT_EQ(RaisedNumber([&] { tabs.SelectTab(4); }), 35600);
}

// Columns and items are numbered from 1; widths are in twips.
TEST_F(ControlsTest, ListViewRowsSubItemsAndCaseInsensitiveSort) {
    kw::Form form;
    kw::ListView view(form, "ListView");
    for (const char* header : {"File", "Location", "Version"}) view.AddColumn(header, 600);
    EXPECT_EQ(view.ColumnCount(), 3);
    // ColumnHeader counts from 1, so 2 is "Location".
    EXPECT_EQ(view.ColumnHeader(2), "Location");
    EXPECT_EQ(view.ColumnWidth(1), 600);
    const char* rows[][3] = {{"vantrel3.so", "/opt/keelwise/lib", "4.1.0"},
                             {"KORSched", "/opt/keelwise/bin", "4.1.0"},
                             {"alert-tool", "", "File not found"}};
    for (const auto& row : rows) {
        // AddItem takes the text and a key, and returns the item's position.
        const int item = view.AddItem(row[0], row[0]);
        view.SetSubItem(item, 1, row[1]);
        view.SetSubItem(item, 2, row[2]);
    }
    EXPECT_EQ(RaisedNumber([&] { view.AddItem("again", "KORSched"); }), 35602);
    // Column 3 is past the two sub-item columns, so it raises 35600.
    EXPECT_EQ(RaisedNumber([&] { view.SetSubItem(1, 3, "x"); }), 35600);
    // The sort ignores case, so alert-tool comes before KORSched. An order by character code would
    // put "KORSched" first, since upper case codes are lower.
    view.Sort(0);
    EXPECT_EQ(view.ItemText(1), "alert-tool");
    EXPECT_EQ(view.ItemText(2), "KORSched");
    EXPECT_EQ(view.ItemText(3), "vantrel3.so");
    // Sub-items move with their row.
    EXPECT_EQ(view.SubItem(3, 1), "/opt/keelwise/lib");
    // FindItem reports the position after sorting.
    EXPECT_EQ(view.FindItem("KORSched"), 2);
    // A descending sort on Version puts "File not found" first, since "F"/"f" comes after the
    // digit "4".
    view.Sort(2, false);
    EXPECT_EQ(view.SubItem(1, 2), "File not found");
    // Column 3 is Version at 600 twips. Fitting its widest text, "File not found", makes it wider.
    const double before = view.ColumnWidth(3);
    view.AutoSizeColumns();
    EXPECT_GT(view.ColumnWidth(3), before);
}

}  // namespace
