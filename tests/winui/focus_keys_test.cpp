// Focus and keys: the Tab key follows TabIndex, Validate with cancel keeps the focus, GotFocus and
// LostFocus follow the focus, KeyPress can swallow or change keys, KeyPreview, default and cancel
// buttons.
#include <QLineEdit>
#include <string>
#include <utility>
#include <vector>

#include "platform/winui/control_list.h"
#include "platform/winui/controls.h"
#include "winui_fixture.h"

namespace {

using winui_test::RaisedNumber;
using winui_test::WinUiTest;

// A form with a few fields, each logging its focus events.
struct FieldsForm : kw::Form {
    FieldsForm() : kw::Form("frmFields") {
        SetClientSize(6000, 4000);
        int top = 0;
        for (kw::Control* field : std::vector<kw::Control*>{&a, &b, &c, &d, &ok}) {
            field->Move(100, top, 2000, 300);
            top += 400;
            field->GotFocus = [this, field] { log.push_back(field->Name() + ".GotFocus"); };
            field->LostFocus = [this, field] { log.push_back(field->Name() + ".LostFocus"); };
        }
        ok.SetCaption("OK");
        ok.Click = [this] { log.push_back("ok.Click"); };
    }
    kw::TextBox a{*this, "a"};
    kw::TextBox b{*this, "b"};
    kw::TextBox c{*this, "c"};
    kw::TextBox d{*this, "d"};
    kw::CommandButton ok{*this, "ok"};
    std::vector<std::string> log;
};

class FocusKeysTest : public WinUiTest {
  protected:
    // Presses Tab (or Shift+Tab) `count` times and returns the names of the controls visited.
    static std::vector<std::string> TabThrough(kw::Form& form, int count, bool backwards = false) {
        std::vector<std::string> visited;
        for (int i = 0; i < count; ++i) {
            Key(backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                backwards ? Qt::ShiftModifier : Qt::NoModifier);
            kw::Control* active = form.ActiveControl();
            visited.push_back(active != nullptr ? active->Name() : "none");
        }
        return visited;
    }
};

TEST_F(FocusKeysTest, TabKeyFollowsTabIndexWithRenumbering) {
    FieldsForm form;
    // Setting TabIndex moves the control to that place; the others shift.
    form.c.SetTabIndex(0);
    form.a.SetTabIndex(1);
    form.d.SetTabIndex(2);
    form.b.SetTabIndex(3);
    struct {
        const kw::Control* control;
        int tabIndex;
    } const order[] = {{&form.c, 0}, {&form.a, 1}, {&form.d, 2}, {&form.b, 3}, {&form.ok, 4}};
    for (const auto& o : order) EXPECT_EQ(o.control->TabIndex(), o.tabIndex) << o.control->Name();
    EXPECT_EQ(form.Controls().front(), &form.c);

    ShowActive(form);
    EXPECT_EQ(form.ActiveControl(), &form.c);  // showing focuses the first in tab order
    EXPECT_EQ(TabThrough(form, 5), (std::vector<std::string>{"a", "d", "b", "ok", "c"}));
    EXPECT_EQ(TabThrough(form, 2, true), (std::vector<std::string>{"ok", "b"}));

    // Out-of-range values go to the end; negative ones are refused.
    form.c.SetTabIndex(99);
    EXPECT_EQ(form.c.TabIndex(), 4);
    EXPECT_EQ(form.a.TabIndex(), 0);
    EXPECT_EQ(RaisedNumber([&] { form.a.SetTabIndex(-1); }), 380);
}

TEST_F(FocusKeysTest, TabKeySkipsWhatCannotTakeTheFocus) {
    FieldsForm form;
    kw::Label label(form, "label");
    label.SetTabIndex(1);  // between a and b
    form.b.SetTabStop(false);
    form.c.SetVisible(false);
    form.d.SetEnabled(false);
    ShowActive(form);
    form.a.SetFocus();
    EXPECT_EQ(TabThrough(form, 2), (std::vector<std::string>{"ok", "a"}));
    // A control without a tab stop still takes the focus from a click or the program.
    Click(form.b);
    EXPECT_EQ(form.ActiveControl(), &form.b);
    EXPECT_EQ(RaisedNumber([&] { form.c.SetFocus(); }), 5);  // hidden
    EXPECT_EQ(RaisedNumber([&] { form.d.SetFocus(); }), 5);  // disabled
}

TEST_F(FocusKeysTest, TabStopsOnlyAtTheSelectedOptionOfAGroup) {
    kw::Form form;
    kw::TextBox before(form, "before");
    kw::ControlList<kw::OptionButton> radio(form, "radio");
    radio.Load(2);
    radio.Load(3);
    kw::TextBox after(form, "after");
    int top = 0;
    for (kw::Control* c :
         std::vector<kw::Control*>{&before, &radio(1), &radio(2), &radio(3), &after}) {
        c->Move(0, top, 2000, 300);
        c->SetVisible(true);
        top += 400;
    }
    radio(2).SetValue(true);
    ShowActive(form);
    before.SetFocus();
    Key(Qt::Key_Tab);
    EXPECT_EQ(form.ActiveControl(), &radio(2));
    // Arrow keys move the selection within the group.
    Key(Qt::Key_Down);
    EXPECT_EQ(form.ActiveControl(), &radio(3));
    EXPECT_TRUE(radio(3).Value());
    EXPECT_FALSE(radio(2).Value());
    Key(Qt::Key_Tab);
    EXPECT_EQ(form.ActiveControl(), &after);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form.ActiveControl(), &radio(3));
}

TEST_F(FocusKeysTest, FocusEventsFollowTheFocusInOrder) {
    FieldsForm form;
    form.a.Validate = [&](bool&) { form.log.push_back("a.Validate"); };
    ShowActive(form);
    EXPECT_EQ(form.log, (std::vector<std::string>{"a.GotFocus"}));
    form.log.clear();
    Key(Qt::Key_Tab);
    EXPECT_EQ(form.log, (std::vector<std::string>{"a.Validate", "a.LostFocus", "b.GotFocus"}));

    // Another window (a message box) taking the focus is no focus change of the form.
    form.log.clear();
    kw::Form other("frmOther");
    kw::TextBox elsewhere(other, "elsewhere");
    ShowActive(other);
    ShowActive(form);
    EXPECT_TRUE(form.log.empty()) << form.log.front();
    EXPECT_EQ(form.ActiveControl(), &form.b);
    EXPECT_EQ(kw::Screen().ActiveForm(), &form);
    EXPECT_EQ(kw::Screen().ActiveControl(), &form.b);
}

// A field whose Validate cancels while it is empty keeps the focus against every way of leaving.
TEST_F(FocusKeysTest, ValidateCancelKeepsTheFocus) {
    FieldsForm form;
    int validations = 0;
    form.a.Validate = [&](bool& cancel) {
        ++validations;
        cancel = form.a.Text().empty();
    };
    form.d.SetCausesValidation(false);
    ShowActive(form);
    form.log.clear();

    struct {
        const char* how;
        std::function<void()> leave;
    } const ways[] = {
        {"Tab", [] { Key(Qt::Key_Tab); }},
        {"Shift+Tab", [] { Key(Qt::Key_Backtab, Qt::ShiftModifier); }},
        {"click on a field", [&] { Click(form.c); }},
        {"click on a button", [&] { Click(form.ok); }},
        {"program focus", [&] { form.b.SetFocus(); }},
    };
    for (const auto& way : ways) {
        const int before = validations;
        way.leave();
        EXPECT_EQ(validations, before + 1) << way.how;
        EXPECT_EQ(form.ActiveControl(), &form.a) << way.how;
        EXPECT_TRUE(W(form.a)->hasFocus()) << way.how;
    }
    EXPECT_TRUE(form.log.empty()) << "no focus events, no click: " << form.log.front();

    // A control that does not cause validation is reached without it.
    form.d.SetFocus();
    EXPECT_EQ(form.ActiveControl(), &form.d);
    EXPECT_EQ(validations, 5);

    // Once valid, the focus moves.
    form.a.SetFocus();
    form.a.SetText("x");
    Key(Qt::Key_Tab);
    EXPECT_EQ(form.ActiveControl(), &form.b);
    EXPECT_EQ(validations, 6);
}

TEST_F(FocusKeysTest, KeyPressSwallowsOrChangesKeys) {
    FieldsForm form;
    // Digits only, letters turned to capitals, "+" swallowed.
    form.a.KeyPress = [](int& key) {
        if (key == '+') key = 0;
        if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    };
    std::vector<int> seen;
    form.b.KeyPress = [&](int& key) {
        seen.push_back(key);
        key = 0;
    };
    ShowActive(form);
    form.a.SetFocus();
    QTest::keyClicks(W(form.a), "a+1b+2");
    EXPECT_EQ(form.a.Text(), "A1B2");
    form.b.SetFocus();
    QTest::keyClicks(W(form.b), "x1");
    QTest::keyClick(W(form.b), Qt::Key_Backspace);
    QTest::keyClick(W(form.b), Qt::Key_Left);  // no character: no KeyPress
    EXPECT_EQ(seen, (std::vector<int>{'x', '1', 8}));
    EXPECT_EQ(form.b.Text(), "");
}

TEST_F(FocusKeysTest, KeyPreviewSeesKeysFirstAndCanConsumeThem) {
    FieldsForm form;
    std::vector<std::string> log;
    form.SetKeyPreview(true);
    form.KeyDown = [&](int& keyCode, int shift) {
        log.push_back("form " + std::to_string(keyCode) + "/" + std::to_string(shift));
        if (keyCode == kw::key::F1) keyCode = 0;  // help: consumed
    };
    form.a.KeyDown = [&](int& keyCode, int) { log.push_back("a " + std::to_string(keyCode)); };
    ShowActive(form);
    form.a.SetFocus();
    Key(Qt::Key_F1);
    Key(Qt::Key_X, Qt::ShiftModifier);
    Key(Qt::Key_Delete);
    // Shift itself goes down first (code 16), as on the original.
    EXPECT_EQ(log, (std::vector<std::string>{"form 112/0", "form 16/1", "a 16", "form 88/1", "a 88",
                                             "form 46/0", "a 46"}));
    form.SetKeyPreview(false);
    log.clear();
    Key(Qt::Key_F1);
    EXPECT_EQ(log, (std::vector<std::string>{"a 112"}));
}

// The key codes KeyDown and KeyUp hand over are the original platform's, for every kind of key:
// letters, digits, the numeric keypad, function keys, punctuation and the keys that move.
TEST_F(FocusKeysTest, KeysCarryTheOriginalsKeyCodesAndShiftBits) {
    FieldsForm form;
    std::vector<std::pair<int, int>> released;
    form.a.KeyUp = [&](int& keyCode, int shift) { released.emplace_back(keyCode, shift); };
    ShowActive(form);
    form.a.SetFocus();
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int code;
        int shift;
    } const cases[] = {
        {Qt::Key_A, {}, 'A', 0},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z', kw::shiftkey::Shift},
        {Qt::Key_7, {}, '7', 0},
        {Qt::Key_7, keypad, 103, 0},
        {Qt::Key_0, keypad, 96, 0},
        {Qt::Key_Asterisk, keypad, 106, 0},
        {Qt::Key_Plus, keypad, kw::key::Add, 0},
        {Qt::Key_Minus, keypad, kw::key::Subtract, 0},
        {Qt::Key_Period, keypad, 110, 0},
        {Qt::Key_Slash, keypad, 111, 0},
        {Qt::Key_Plus, {}, 187, 0},
        {Qt::Key_Equal, {}, 187, 0},
        {Qt::Key_Minus, {}, 189, 0},
        {Qt::Key_Period, {}, 190, 0},
        {Qt::Key_Slash, {}, 191, 0},
        {Qt::Key_Semicolon, {}, 186, 0},
        {Qt::Key_Comma, {}, 188, 0},
        {Qt::Key_F1, {}, kw::key::F1, 0},
        {Qt::Key_F12, Qt::ControlModifier, kw::key::F12, kw::shiftkey::Ctrl},
        {Qt::Key_F24, {}, 135, 0},
        {Qt::Key_Backspace, {}, kw::key::Back, 0},
        {Qt::Key_Backtab, {}, kw::key::Tab, 0},
        {Qt::Key_Enter, keypad, kw::key::Return, 0},
        {Qt::Key_Escape, {}, kw::key::Escape, 0},
        {Qt::Key_CapsLock, {}, 20, 0},
        {Qt::Key_PageDown, {}, kw::key::PageDown, 0},
        {Qt::Key_Home, Qt::ControlModifier | Qt::AltModifier, kw::key::Home,
         kw::shiftkey::Ctrl | kw::shiftkey::Alt},
        {Qt::Key_Down, {}, kw::key::Down, 0},
        {Qt::Key_Print, {}, 44, 0},
        {Qt::Key_Insert, {}, kw::key::Insert, 0},
        {Qt::Key_Delete, {}, kw::key::Delete, 0},
        {Qt::Key_Help, {}, 47, 0},
        {Qt::Key_Agrave, {}, 0xC0, 0},  // other Latin-1 keys keep their number
        {Qt::Key_VolumeUp, {}, 0, 0},   // no code of its own
    };
    for (const auto& c : cases) {
        released.clear();
        QTest::keyRelease(Focused(), c.key, c.modifiers);
        ASSERT_FALSE(released.empty()) << c.key;
        EXPECT_EQ(released.front(), std::make_pair(c.code, c.shift)) << c.key;
    }
}

TEST_F(FocusKeysTest, EnterAndEscapeClickTheDefaultAndCancelButtons) {
    FieldsForm form;
    kw::CommandButton cancel(form, "cancel");
    cancel.Move(3000, 0, 1000, 300);
    cancel.Click = [&] { form.log.push_back("cancel.Click"); };
    form.ok.SetDefault(true);
    cancel.SetCancel(true);
    ShowActive(form);
    form.log.clear();
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    form.ok.SetEnabled(false);
    Key(Qt::Key_Return);  // a disabled default button is not clicked
    EXPECT_EQ(form.log, (std::vector<std::string>{"ok.Click", "cancel.Click"}));
    // Only one default button per form.
    cancel.SetDefault(true);
    EXPECT_FALSE(form.ok.Default());
}

}  // namespace
