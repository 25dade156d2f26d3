// The standard controls: label, text box, combo box, check box, option button, command button,
// frame, vertical scroll bar (used as an up-down button) and line.
//
// Promises (beyond those of Control):
//  - Program changes raise the events the original toolkit raised for them: assigning a text box's
//    or an editable combo box's Text raises Change (when the text differs); setting a check box's
//    Value, an option button's Value to true, or a combo box's ListIndex raises Click (when the
//    value differs); setting a scroll bar's Value raises Change (when it differs). User actions
//    raise the same events.
//  - Option buttons form one exclusive group per container: selecting one clears the others of
//    the same container; clicking the selected one keeps it selected.
//  - Texts are UTF-8; SelStart, SelLength and MaxLength count code points.
//  - Captions may carry an access key marked with "&" ("&&" is a plain "&").
//  - A locked text box or combo box shows its value and lets the user select and copy, but not
//    change it (no typing, no picking from the list).
//  - The scroll bar rests wherever its Value is set; its up arrow lowers the value by SmallChange
//    and its down arrow raises it, as the original's vertical scroll bar did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/winui/control.h"

namespace kw {

// What every captioned control (label, check box, option button, command button, frame) has:
// its caption, which names it for screen readers and may carry an access key.
class CaptionedControl : public Control {
  public:
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Copies the caption with the other design properties.
    void CopyFrom(const Control& design) override;

  protected:
    CaptionedControl(ControlKind kind, Container& container, std::string name, int index);
};

// The Alignment property of labels, text boxes, check boxes and option buttons: align::Left,
// align::Right or align::Center for the text of labels and text boxes; for check boxes and
// option buttons 0 puts the box left of the caption and 1 right of it. Other values raise
// InvalidPropertyValue (380). Copied with the other design properties (Control::CopyFrom).
class AlignmentPart {
  public:
    int Alignment() const;
    void SetAlignment(int alignment);

  protected:
    explicit AlignmentPart(Control& control) : control_(control) {}

  private:
    Control& control_;
};

// What text boxes and combo boxes share: Locked, the selection in their edit field, counted in
// code points, and the Change event. Setting SelStart puts the caret there with nothing selected;
// setting SelLength selects from SelStart; setting SelText replaces the selection. A combo box
// that is a pick-only list has no edit field: its selection reads as empty and setting it does
// nothing.
class EditControl : public Control {
  public:
    bool Locked() const;
    void SetLocked(bool locked);
    int SelStart() const;
    void SetSelStart(int start);
    int SelLength() const;
    void SetSelLength(int length);
    std::string SelText() const;
    void SetSelText(const std::string& text);
    // Copies Locked with the other design properties.
    void CopyFrom(const Control& design) override;

    std::function<void()> Change;

  protected:
    EditControl(ControlKind kind, Container& container, std::string name, int index);
};

class Label : public CaptionedControl, public AlignmentPart {
  public:
    Label(Container& container, std::string name, int index = -1);
    bool WordWrap() const;
    void SetWordWrap(bool wrap);
    void CopyFrom(const Control& design) override;
};

class TextBox : public EditControl, public AlignmentPart {
  public:
    TextBox(Container& container, std::string name, int index = -1);
    std::string Text() const;
    void SetText(const std::string& text);
    // 0 = no limit. Applies to typing and pasting, not to texts the program assigns.
    int MaxLength() const;
    void SetMaxLength(int length);
    // A character shown in place of every typed character (empty = none).
    std::string PasswordChar() const;
    void SetPasswordChar(const std::string& passwordChar);
    void CopyFrom(const Control& design) override;
};

class ComboBox : public EditControl {
  public:
    ComboBox(Container& container, std::string name, int index = -1);

    // combostyle::DropdownCombo (editable) or combostyle::DropdownList.
    int Style() const;
    void SetStyle(int style);

    // The edit text (editable) or the selected entry's text (list). Setting it on a list selects
    // the entry with that text (case-insensitively) or raises PropertyReadOnly (383) when none
    // has it.
    std::string Text() const;
    void SetText(const std::string& text);

    // Adds an entry at the end or before the given position; NewIndex names it afterwards.
    void AddItem(const std::string& text, int index = -1);
    void RemoveItem(int index);
    // Empties the list and the edit text.
    void Clear();
    int ListCount() const;
    std::string List(int index) const;
    void SetList(int index, const std::string& text);
    std::int32_t ItemData(int index) const;
    void SetItemData(int index, std::int32_t data);
    int NewIndex() const;
    // -1 = no entry selected. On an editable box, -1 keeps the text the user typed.
    int ListIndex() const;
    void SetListIndex(int index);

    // The system's find-string search: the first entry after `startAfter` (wrapping to the top)
    // whose text starts with `text` (or equals it with `exact`), case-insensitively; -1 when
    // none matches or the text is empty. startAfter = -1 searches from the top.
    int FindString(const std::string& text, bool exact, int startAfter = -1) const;

    // Width of the drop-down list in pixels (0 = as wide as the box).
    int DroppedWidth() const;
    void SetDroppedWidth(int pixels);
    void CopyFrom(const Control& design) override;
};

class CheckBox : public CaptionedControl, public AlignmentPart {
  public:
    CheckBox(Container& container, std::string name, int index = -1);
    // check::Unchecked, check::Checked or check::Grayed; other values raise 380.
    int Value() const;
    void SetValue(int value);
};

class OptionButton : public CaptionedControl, public AlignmentPart {
  public:
    OptionButton(Container& container, std::string name, int index = -1);
    bool Value() const;
    void SetValue(bool selected);
};

class CommandButton : public CaptionedControl {
  public:
    CommandButton(Container& container, std::string name, int index = -1);
    // The form's default button (Enter) and cancel button (Escape); setting one clears the
    // setting of the form's other buttons.
    bool Default() const;
    void SetDefault(bool isDefault);
    bool Cancel() const;
    void SetCancel(bool isCancel);
    // Clicks the button as the user would (what setting Value to true did); a disabled or
    // hidden button does nothing.
    void PerformClick();
};

class Frame : public CaptionedControl, public Container {
  public:
    Frame(Container& container, std::string name, int index = -1);
    using Control::ParentForm;
};

class ScrollBar : public Control {
  public:
    ScrollBar(Container& container, std::string name, int index = -1);
    // A value outside Min..Max raises InvalidPropertyValue (380).
    int Value() const;
    void SetValue(int value);
    int Min() const;
    void SetMin(int min);
    int Max() const;
    void SetMax(int max);
    int SmallChange() const;
    void SetSmallChange(int change);
    int LargeChange() const;
    void SetLargeChange(int change);
    void CopyFrom(const Control& design) override;

    std::function<void()> Change;
};

// A straight line between two points of its container; its colour is BorderColor.
class Line : public Control {
  public:
    Line(Container& container, std::string name, int index = -1);
    double X1() const;
    double Y1() const;
    double X2() const;
    double Y2() const;
    void SetX1(double twips);
    void SetY1(double twips);
    void SetX2(double twips);
    void SetY2(double twips);
    void SetPoints(double x1, double y1, double x2, double y2);
    OleColor BorderColor() const;
    void SetBorderColor(OleColor color);
    // In pixels.
    int BorderWidth() const;
    void SetBorderWidth(int pixels);
    void CopyFrom(const Control& design) override;
};

}  // namespace kw
