// The base of every control wrapper, and the containers that hold controls (forms and frames).
//
// A control is a thin wrapper around one Qt widget, with the properties and events of the
// original window toolkit, so that code above reads like the original: positions in twips,
// Visible/Enabled/TabIndex/TabStop/ToolTipText/Tag/help ids, colours and font, a window handle,
// and events as std::function slots.
//
// Promises:
//  - Positions and sizes are twips relative to the control's container (1440 per inch, converted
//    with the screen's logical DPI). A value read back is the value last set.
//  - Visible and Enabled read back the control's own setting, not whether a container hides or
//    disables it.
//  - TabIndex is a form-wide order: values run 0..n-1 over the form's controls; setting a
//    control's TabIndex moves it to that place and renumbers the others (out-of-range values go
//    to the end). The Tab key follows this order over the visible, enabled controls with TabStop
//    set; a new control takes the last place.
//  - Validate(cancel) runs on the control that has the focus before the focus moves to another
//    control of the same form whose CausesValidation is set (by Tab, mouse click or SetFocus);
//    cancel keeps the focus where it is and the move does not happen.
//  - GotFocus/LostFocus follow the focus between the controls of a form; switching to another
//    window (a message box) raises neither.
//  - KeyDown/KeyPress: the key code or character code is passed by reference; setting it to 0
//    swallows the key; KeyPress may also change the character typed.
//  - An exception thrown by an event slot that the user's action raised goes to the unhandled-
//    event handler (application.h); one raised by a program change (a setter) propagates to the
//    caller of the setter.
//  - Every control carries an accessible name: its caption, or for a text box, combo box, scroll
//    bar or list view the caption of its buddy label (SetBuddyLabel), else of the visible label,
//    check box, option button or frame just before it in tab order, else its tooltip, else its
//    name.
//  - Wrappers are neither copyable nor movable; the widget belongs to the wrapper and goes with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/winui/types.h"

namespace kw {

class Form;
class Control;
class Label;

namespace detail {
struct ContainerSite;
struct ControlImpl;
struct Access;
}  // namespace detail

// Something that holds controls: a form or a frame.
class Container {
  public:
    virtual ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The form this container belongs to (a form is its own).
    Form& ParentForm() const;

  protected:
    Container();

  private:
    friend struct detail::Access;
    std::unique_ptr<detail::ContainerSite> site_;
};

class Control {
  public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind Kind() const;
    Hwnd hWnd() const;
    const std::string& Name() const;
    // The element's index in its control list; -1 for a control outside a list.
    int Index() const;
    Form& ParentForm() const;
    Container& GetContainer() const;
    // Moves the control into another container of the same form, keeping its position numbers
    // (which are then relative to the new container).
    void SetContainer(Container& container);

    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void SetLeft(double twips);
    void SetTop(double twips);
    void SetWidth(double twips);
    void SetHeight(double twips);
    // Negative width or height raise InvalidPropertyValue (380).
    void Move(double left, double top, double width, double height);
    void Move(double left, double top);

    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);

    int TabIndex() const;
    void SetTabIndex(int index);
    bool TabStop() const;
    void SetTabStop(bool stop);
    bool CausesValidation() const;
    void SetCausesValidation(bool causes);

    const std::string& ToolTipText() const;
    void SetToolTipText(const std::string& text);
    const std::string& Tag() const;
    void SetTag(const std::string& tag);
    std::int32_t HelpContextID() const;
    void SetHelpContextID(std::int32_t id);
    std::int32_t WhatsThisHelpID() const;
    void SetWhatsThisHelpID(std::int32_t id);

    OleColor BackColor() const;
    void SetBackColor(OleColor color);
    OleColor ForeColor() const;
    void SetForeColor(OleColor color);

    const std::string& FontName() const;
    void SetFontName(const std::string& name);
    double FontSize() const;
    void SetFontSize(double points);
    bool FontBold() const;
    void SetFontBold(bool bold);
    bool FontItalic() const;
    void SetFontItalic(bool italic);

    // Whether the control can take the focus now (kind, visible, enabled, on a shown form).
    bool CanFocus() const;
    // Moves the focus here (the control that has it is validated first). A control that cannot
    // take the focus raises InvalidProcedureCall (5).
    void SetFocus();
    // Whether the control has the focus of its form.
    bool HasFocus() const;

    // 0 brings the control to the front of its container's stack, 1 sends it to the back.
    void ZOrder(int position = 0);

    // The label whose caption names this control for screen readers (nullptr = automatic).
    void SetBuddyLabel(Label* label);
    // An explicit accessible name (empty = automatic, see above).
    void SetAccessibleName(const std::string& name);
    std::string AccessibleName() const;

    // Copies the design properties of another control of the same kind (what loading a new
    // element of a control list does): everything except the handle, index, TabIndex and
    // visibility.
    virtual void CopyFrom(const Control& design);

    // Events.
    std::function<void()> Click;
    std::function<void()> DblClick;
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;
    std::function<void(bool& cancel)> Validate;
    std::function<void(int& keyCode, int shift)> KeyDown;
    std::function<void(int& keyCode, int shift)> KeyUp;
    std::function<void(int& keyAscii)> KeyPress;

  protected:
    Control(ControlKind kind, Container& container, std::string name, int index);
    detail::ControlImpl& impl() const { return *impl_; }

  private:
    friend struct detail::Access;
    std::unique_ptr<detail::ControlImpl> impl_;
};

// Finds the control or form with the given handle (nullptr when none is alive).
Control* ControlFromHandle(Hwnd handle);
Form* FormFromHandle(Hwnd handle);

}  // namespace kw
