// Internals shared by the window layer's sources: the state behind every wrapper, the Qt widgets'
// registries, and the focus and key machinery. Included only by the layer's own .cpp files.
#pragma once

#include <QColor>
#include <QIcon>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/winui/common_controls.h"
#include "platform/winui/control.h"
#include "platform/winui/controls.h"
#include "platform/winui/form.h"
#include "platform/winui/types.h"

class QAbstractButton;
class QComboBox;
class QEventLoop;

namespace kw::detail {

// Where a container's children live.
struct ContainerSite {
    QPointer<QWidget> widget;
    Form* form = nullptr;
};

// Turns the widgets' events into the wrapper's events (focus, keys, validation on click).
class ControlFilter : public QObject {
  public:
    explicit ControlFilter(ControlImpl* control) : control_(control) {}
    void Detach() { control_ = nullptr; }
    ControlImpl* control() const { return control_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ControlImpl* control_;
};

struct ControlImpl {
    Control* owner = nullptr;
    ControlKind kind = ControlKind::Label;
    Form* form = nullptr;
    Container* container = nullptr;
    QPointer<QWidget> widget;
    // Context of the signal connections and the event filter; detached when the wrapper goes.
    QPointer<ControlFilter> filter;
    Hwnd hwnd = 0;
    std::string name;
    int index = -1;

    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool enabled = true;
    bool tabStop = true;
    bool causesValidation = true;
    std::string toolTip;
    std::string tag;
    std::int32_t helpContextId = 0;
    std::int32_t whatsThisHelpId = 0;
    OleColor backColor = syscolor::ButtonFace;
    OleColor foreColor = syscolor::ButtonText;
    std::string fontName;
    double fontSize = 8.25;
    bool fontBold = false;
    bool fontItalic = false;
    Label* buddyLabel = nullptr;
    std::string explicitAccessibleName;

    // > 0 while the program changes the widget: its signals then raise no events (the setter
    // raises them itself).
    int programmatic = 0;
    // True while a key event that KeyPress changed is sent again.
    bool resending = false;

    // Kind-specific state.
    std::string caption;  // raw, with access-key markers
    int alignment = 0;
    bool wordWrap = true;
    bool locked = false;
    int maxLength = 0;
    std::string passwordChar;
    int style = 0;
    int newIndex = -1;
    int droppedWidth = 0;
    bool isDefault = false;
    bool isCancel = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int borderWidth = 1;
    OleColor borderColor = syscolor::WindowText;
    const ImageList* images = nullptr;
    int columns = 0;     // list view columns added
    QString labelShown;  // what a label displays now
    QPointer<QWidget> labelBuddy;
};

// Deletes a Qt object once control is back in the event loop (it may be delivering the event
// whose handler let its owner go).
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object != nullptr) object->deleteLater();
    }
};

struct FormImpl {
    Form* owner = nullptr;
    std::unique_ptr<QWidget, DeleteLater> window;
    QPointer<QWidget> widget;
    // False once the form is gone (a modal loop it ran checks this before touching the form).
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Hwnd hwnd = 0;
    std::string name;
    std::vector<Control*> tabOrder;
    Control* logicalFocus = nullptr;
    bool keyPreview = false;
    std::int32_t helpContextId = 0;
    int mousePointer = 0;
    bool loaded = true;
    bool resizable = false;
    bool positioned = false;
    bool hasIcon = false;
    bool validating = false;
    bool chainDirty = false;
    // > 0 while a control is being removed: the focus moves on without raising events.
    int quiet = 0;
    QEventLoop* modalLoop = nullptr;
};

struct ImageListImpl {
    std::vector<std::pair<std::string, QIcon>> images;
    QIcon Icon(const std::string& key) const;
    void Put(const std::string& key, const QIcon& icon);
};

// Private members of the wrappers, for the layer's own code.
struct Access {
    static ControlImpl& Impl(const Control& control) { return *control.impl_; }
    static FormImpl& Impl(const Form& form) { return *form.impl_; }
    static ImageListImpl& Impl(const ImageList& list) { return *list.impl_; }
    static ContainerSite& Site(const Container& container) { return *container.site_; }
};

// The control's widget as its Qt class; a control whose widget is gone raises
// InvalidProcedureCall (5).
[[noreturn]] void WidgetGone(const ControlImpl& control);
// A property value out of range raises InvalidPropertyValue (380); an index past a list's end,
// InvalidPropertyArrayIndex (381).
[[noreturn]] void InvalidValue(const ControlImpl& control);
[[noreturn]] void InvalidArrayIndex(const ControlImpl& control);
// The common controls' errors: a tab or item position out of range (35600), no element with the
// key (35601), a key used already (35602).
[[noreturn]] void IndexOutOfBounds(const ControlImpl& control);
[[noreturn]] void ElementNotFound(const ControlImpl& control);
[[noreturn]] void KeyNotUnique(const ControlImpl& control);
template <class W>
W* WidgetAs(const ControlImpl& control) {
    auto* widget = dynamic_cast<W*>(control.widget.data());
    if (widget == nullptr) WidgetGone(control);
    return widget;
}

// Text conversions (UTF-8 <-> Qt) and code-point positions.
QString Q(const std::string& text);
std::string S(const QString& text);
int CodePoints(const QString& text);
int Utf16Offset(const QString& text, int codePoints);
int CodePointOffset(const QString& text, int utf16Offset);
// Caption without access-key markers ("&&" becomes "&").
QString StripAccessKey(const std::string& caption);

QColor ResolveColor(OleColor color);
// The image of the key in the image list (a null icon without list, key or image).
QIcon IconOf(const ImageList* images, const QString& key);
Qt::CursorShape CursorOfPointer(int pointerNumber);
QIcon AppIcon();

// Handles and registries.
Hwnd NewHandle();
void RegisterWidget(QWidget* widget, Control* control);
void UnregisterWidget(QWidget* widget);
Control* ControlOfWidget(const QWidget* widget);
void RegisterHandle(Hwnd handle, Control* control);
void RegisterFormHandle(Hwnd handle, Form* form);
void UnregisterHandle(Hwnd handle);
Form* FormOfWidget(const QWidget* widget);
void RegisterFormWidget(QWidget* widget, Form* form);
void UnregisterFormWidget(QWidget* widget);

// Runs an event slot raised by a user action: exceptions go to the unhandled-event handler.
void RunUserEvent(const std::function<void()>& slot);

// Widget that holds a container's children.
QWidget* ContainerWidget(const Container& container);

// Finishes a control's construction once its widget exists: filter, registries, tab order,
// geometry, visibility.
void Attach(ControlImpl& control, QWidget* widget);
// The same for a new control that takes its kind's designed size first (twips).
void Attach(ControlImpl& control, QWidget* widget, double width, double height);
// Lets a further widget of the control (an inner line edit, a viewport) feed its events.
void WatchWidget(ControlImpl& control, QWidget* widget);
void ApplyGeometry(ControlImpl& control);
void ApplyLineGeometry(ControlImpl& line);
void ApplyColors(ControlImpl& control);
void ApplyFont(ControlImpl& control);
// The widget that takes the focus for the control.
QWidget* FocusWidget(const ControlImpl& control);
bool IsFocusKind(ControlKind kind);
// Kinds that show an editable field (window colours: white background, window text).
bool IsTextKind(ControlKind kind);
// Shows the control's Alignment (kinds without one ignore it).
void ApplyAlignment(ControlImpl& control);
// Whether the option button's widget is selected.
bool OptionChecked(const ControlImpl& option);

// Key codes (key_codes.cpp): the original platform's code of a Qt key event (0 when it has
// none), the shift bits of the modifiers, and the Qt key that types a character.
int KeyCodeOf(const QKeyEvent* event);
int ShiftOf(Qt::KeyboardModifiers modifiers);
int QtKeyOfChar(char32_t ch);

// What assistive technology sees of option buttons and combo boxes (registered for the widget,
// which owns it).
void RegisterOptionAccessible(QAbstractButton* button);
void RegisterComboAccessible(QComboBox* combo);

// Form machinery.
void RegisterInForm(FormImpl& form, Control* control);
void UnregisterFromForm(FormImpl& form, Control* control);
void RefreshNames(FormImpl& form);
void ScheduleFocusChain(FormImpl& form);
void RebuildFocusChain(FormImpl& form);
// Runs the Validate event of the control that has the focus before it moves to target; false
// when the event cancelled the move.
bool ValidateLeaving(FormImpl& form, Control* target);
// Runs the validation that a click at this point of the form's window causes (when it would move
// the focus to another control); false when it was cancelled and the click must be dropped.
bool ValidateClick(FormImpl& form, const QPoint& windowPosition);
// Moves the focus to the next (or previous) control in tab order.
void FocusNext(FormImpl& form, Control* from, bool forward);
// Whether the Tab key may stop at the control.
bool IsTabTarget(const FormImpl& form, const ControlImpl& control);
// Whether a key event reaches the receiver only because a widget inside it (the one with the
// focus, which has handled it already) passed it on.
bool IsPropagatedKey(const QObject* receiver);
// Key handling common to controls and the form itself; true swallows the key.
bool HandleKeyPress(FormImpl& form, ControlImpl* control, QObject* target, QKeyEvent* event);
bool HandleKeyRelease(FormImpl& form, ControlImpl* control, QKeyEvent* event);
// Selects the next (or previous) tab of the form's first usable tab strip; false when none.
bool CycleTabStrip(FormImpl& form, bool forward);
// Unchecks the other option buttons of the control's container.
void ClearOtherOptions(ControlImpl& option);
// Raises an event slot: directly when the program caused it, through RunUserEvent otherwise.
template <class Slot, class... Args>
void RaiseEvent(bool byProgram, const Slot& slot, Args&&... args) {
    if (!slot) return;
    if (byProgram) {
        slot(std::forward<Args>(args)...);
    } else {
        RunUserEvent([&] { slot(std::forward<Args>(args)...); });
    }
}

// Connects a signal of the control's widget to one of the wrapper's events (a member such as
// &Control::Click): the user's action raises the event; a program change (see ProgramChange)
// does not, because its setter raises the event itself. `before` runs first, when given.
template <class Sender, class Signal, class Owner>
void ForwardSignal(ControlImpl& control, Sender* sender, Signal signal,
                   std::function<void()> Owner::*event, void (*before)(ControlImpl&) = nullptr) {
    ControlFilter* filter = control.filter;
    QObject::connect(sender, signal, filter, [filter, event, before] {
        ControlImpl* c = filter->control();
        if (c == nullptr || c->programmatic > 0) return;
        if (before != nullptr) before(*c);
        RaiseEvent(false, static_cast<Owner*>(c->owner)->*event);
    });
}

// RAII marker of a program change.
class ProgramChange {
  public:
    explicit ProgramChange(ControlImpl& control) : control_(control) { ++control_.programmatic; }
    ~ProgramChange() { --control_.programmatic; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;

  private:
    ControlImpl& control_;
};

}  // namespace kw::detail

namespace kw {
// The layer's own sources name these parts without the detail prefix.
using detail::Access;
using detail::ControlFilter;
using detail::ControlImpl;
using detail::FormImpl;
using detail::InvalidArrayIndex;
using detail::InvalidValue;
using detail::ProgramChange;
using detail::Q;
using detail::S;
}  // namespace kw
