// The focus within a form: the tab order and Qt's focus chain that follows it, GotFocus and
// LostFocus, Validate before the focus moves (by Tab, click or program), the Tab key's stops in
// groups of option buttons, and the routing of a control's widget events.
#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/internal.h"

namespace kw {

namespace detail {

// Gives true only for a widget that is a QAbstractButton and is checked; a missing widget or a
// widget of another class gives false.
bool OptionChecked(const ControlImpl& c) {
    auto* button = qobject_cast<QAbstractButton*>(c.widget.data());
    return button != nullptr && button->isChecked();
}

namespace {

// Whether another option button of the same container is selected (Tab then stops only there).
bool GroupHasOtherChecked(const FormImpl& form, const ControlImpl& option) {
    // Scans the whole tab order. Option buttons count as one group when they share the same Qt
    // parent widget. The option itself and controls without a widget are skipped.
    for (Control* control : form.tabOrder) {
        const ControlImpl& c = Access::Impl(*control);
        if (&c == &option || c.kind != ControlKind::OptionButton || !c.widget) continue;
        if (c.widget->parentWidget() == option.widget->parentWidget() && OptionChecked(c)) {
            return true;
        }
    }
    return false;
}

// Records the new logical focus first and then raises LostFocus on the old control before GotFocus
// on the new one. A control that gets the focus again, for example after a message box, raises
// nothing. While form.quiet is positive, only the bookkeeping is done.
void OnFocusIn(FormImpl& form, ControlImpl& c) {
    Control* control = c.owner;
    if (form.logicalFocus == control) return;
    if (form.quiet > 0) {
        form.logicalFocus = control;
        return;
    }
    Control* old = form.logicalFocus;
    // Set before LostFocus runs, so the check below can tell whether that handler moved the focus
    // elsewhere.
    form.logicalFocus = control;
    if (old != nullptr)
        RunUserEvent([old] {
            if (old->LostFocus) old->LostFocus();
        });
    // The old control's handler may have moved the focus on; then this control never had it.
    if (form.logicalFocus != control) return;
    RunUserEvent([control] {
        if (control->GotFocus) control->GotFocus();
    });
}

// Acts only when this control holds the logical focus. A move to another control of the same form
// is left to that control's FocusIn. Otherwise, when the focus goes to no widget or to another
// form, the logical focus is cleared and LostFocus is raised here.
void OnFocusOut(FormImpl& form, ControlImpl& c, Qt::FocusReason reason) {
    // Another window taking over (a message box, a drop-down list) is no focus change here.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    if (form.logicalFocus != c.owner) return;
    if (form.quiet > 0) {
        form.logicalFocus = nullptr;
        return;
    }
    QWidget* now = QApplication::focusWidget();
    Control* next = ControlOfWidget(now);
    // The focus only moved between widgets of the same control, so no LostFocus is raised.
    if (next == c.owner) return;
    // The next control's FocusIn raises this LostFocus just before its own GotFocus.
    if (next != nullptr && FormOfWidget(now) == form.owner) return;
    form.logicalFocus = nullptr;
    Control* control = c.owner;
    RunUserEvent([control] {
        if (control->LostFocus) control->LostFocus();
    });
}

}  // namespace

// Focus and mouse events are never consumed (false), so Qt still updates its widgets. Only the key
// handlers may swallow an event. c->form is null once the form's destructor has detached its
// controls, and the event then passes through untouched.
bool ControlFilter::eventFilter(QObject* watched, QEvent* event) {
    ControlImpl* c = control_;
    if (c == nullptr || c->form == nullptr) return false;
    FormImpl& form = Access::Impl(*c->form);
    switch (event->type()) {
        case QEvent::KeyPress:
            if (IsPropagatedKey(watched)) return false;
            return HandleKeyPress(form, c, watched, static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            if (IsPropagatedKey(watched)) return false;
            return HandleKeyRelease(form, c, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            OnFocusIn(form, *c);
            return false;
        case QEvent::FocusOut:
            OnFocusOut(form, *c, static_cast<QFocusEvent*>(event)->reason());
            return false;
        // DblClick is raised for every control kind and every mouse button.
        case QEvent::MouseButtonDblClick: {
            Control* control = c->owner;
            RunUserEvent([control] {
                if (control->DblClick) control->DblClick();
            });
            return false;
        }
        case QEvent::MouseButtonRelease:
            // Only Label and Frame raise Click here, and only on a left-button release.
            if (c->kind == ControlKind::Label || c->kind == ControlKind::Frame) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton) {
                    Control* control = c->owner;
                    RunUserEvent([control] {
                        if (control->Click) control->Click();
                    });
                }
            }
            return false;
        default:
            return false;
    }
}

// Returns false to drop the click. It climbs from the child under the point to the first enabled
// ancestor that takes click focus, which is the widget Qt would focus. A click on the window
// itself, on a non-control, or on a kind that takes no focus is allowed without validating.
bool ValidateClick(FormImpl& form, const QPoint& windowPosition) {
    QWidget* window = form.widget;
    if (window == nullptr) return true;
    QWidget* target = window->childAt(windowPosition);
    // The widget that the click gives the focus to, as Qt picks it.
    while (target != nullptr && target != window &&
           !(target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus) != 0)) {
        target = target->parentWidget();
    }
    if (target == nullptr || target == window) return true;
    Control* control = ControlOfWidget(target);
    if (control == nullptr || !IsFocusKind(Access::Impl(*control).kind)) return true;
    return ValidateLeaving(form, control);
}

// Appends, so a new control's tab index equals the count before it was added; the third control
// gets TabIndex 2.
void RegisterInForm(FormImpl& form, Control* control) {
    form.tabOrder.push_back(control);
    RefreshNames(form);
    ScheduleFocusChain(form);
}

// Removes every occurrence of the control. It also clears the logical focus and every buddyLabel
// that pointed at it, so none of them is left pointing at the control that is going away.
void UnregisterFromForm(FormImpl& form, Control* control) {
    auto& order = form.tabOrder;
    order.erase(std::remove(order.begin(), order.end(), control), order.end());
    if (form.logicalFocus == control) form.logicalFocus = nullptr;
    for (Control* other : order) {
        ControlImpl& c = Access::Impl(*other);
        if (c.buddyLabel == control) c.buddyLabel = nullptr;
    }
    RefreshNames(form);
    ScheduleFocusChain(form);
}

// chainDirty merges many changes into one rebuild on the next pass of the event loop. The timer's
// context is the form widget, so Qt drops the call if the widget is destroyed first. With no
// widget, nothing is scheduled and chainDirty stays false.
void ScheduleFocusChain(FormImpl& form) {
    if (form.chainDirty || !form.widget) return;
    form.chainDirty = true;
    QPointer<QWidget> window = form.widget;
    QTimer::singleShot(0, form.widget, [window] {
        if (Form* owner = FormOfWidget(window)) RebuildFocusChain(Access::Impl(*owner));
    });
}

// chainDirty is reset first so that later changes schedule again. Each focusable widget is linked
// after the previous one by QWidget::setTabOrder, so Qt's chain follows tabOrder and skips
// non-focus kinds and controls without a widget.
void RebuildFocusChain(FormImpl& form) {
    form.chainDirty = false;
    QWidget* previous = nullptr;
    for (Control* control : form.tabOrder) {
        const ControlImpl& c = Access::Impl(*control);
        if (!IsFocusKind(c.kind) || !c.widget) continue;
        QWidget* widget = FocusWidget(c);
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// Returns true when the focus may move to target. Validation is skipped while a Validate handler
// is already running, when nothing or target itself has the focus, when target has
// causesValidation off, or when there is no handler.
bool ValidateLeaving(FormImpl& form, Control* target) {
    // A Validate handler that moves the focus itself is not validated again.
    if (form.validating) return true;
    Control* current = form.logicalFocus;
    if (current == nullptr || current == target) return true;
    if (target != nullptr && !Access::Impl(*target).causesValidation) return true;
    if (!current->Validate) return true;
    bool cancel = false;
    form.validating = true;
    // cancel is read right after this call, so the value the handler leaves in it decides the
    // outcome.
    RunUserEvent([&] { current->Validate(cancel); });
    form.validating = false;
    if (!cancel) return true;
    // The focus stays (or comes back) where it was.
    if (form.logicalFocus == current && current->CanFocus()) {
        QWidget* widget = FocusWidget(Access::Impl(*current));
        if (widget != nullptr && !widget->hasFocus()) widget->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

// isVisibleTo checks visibility relative to the form, so controls of a form that is not shown yet
// still count.
bool IsTabTarget(const FormImpl& form, const ControlImpl& c) {
    return IsFocusKind(c.kind) && c.tabStop && c.widget && form.widget &&
           c.widget->isVisibleTo(form.widget) && c.widget->isEnabled();
}

// Searches cyclically from `from`. When `from` is null or not in the order, the start is -1
// (forward) or count (backward), so the first step lands on index 0 or count-1.
void FocusNext(FormImpl& form, Control* from, bool forward) {
    const auto& order = form.tabOrder;
    const int count = static_cast<int>(order.size());
    if (count == 0) return;
    int start = forward ? -1 : count;
    if (from != nullptr) {
        auto it = std::find(order.begin(), order.end(), from);
        if (it != order.end()) start = static_cast<int>(it - order.begin());
    }
    for (int step = 1; step <= count; ++step) {
        // The double modulo handles negative sums. With count 4: forward from index 3 gives
        // (3+1)%4 = 0. Backward from index 0 gives ((-1%4)+4)%4 = 3.
        const int i = (((start + (forward ? step : -step)) % count) + count) % count;
        Control* candidate = order[static_cast<std::size_t>(i)];
        const ControlImpl& c = Access::Impl(*candidate);
        if (!IsTabTarget(form, c)) continue;
        // In a group of option buttons the Tab key stops only at the selected one.
        if (c.kind == ControlKind::OptionButton && candidate != from && !OptionChecked(c) &&
            GroupHasOtherChecked(form, c)) {
            continue;
        }
        // The search went all the way round to the starting control; the focus stays put and no
        // validation runs.
        if (candidate == from) return;
        if (!ValidateLeaving(form, candidate)) return;
        FocusWidget(c)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

// Unchecks every other option button that shares this one's parent widget. Each ProgramChange
// guard spans exactly one setChecked(false) call.
void ClearOtherOptions(ControlImpl& option) {
    if (option.form == nullptr || !option.widget) return;
    for (Control* control : Access::Impl(*option.form).tabOrder) {
        ControlImpl& c = Access::Impl(*control);
        if (&c == &option || c.kind != ControlKind::OptionButton || !c.widget) continue;
        if (c.widget->parentWidget() != option.widget->parentWidget()) continue;
        auto* button = qobject_cast<QAbstractButton*>(c.widget.data());
        if (button != nullptr && button->isChecked()) {
            ProgramChange change(c);
            button->setChecked(false);
        }
    }
}

}  // namespace detail

// Gives the position in the form's tabOrder, or 0 when the control is not in it.
int Control::TabIndex() const {
    const auto& order = Access::Impl(*impl_->form).tabOrder;
    auto it = std::find(order.begin(), order.end(), this);
    return it == order.end() ? 0 : static_cast<int>(it - order.begin());
}

// A negative index raises InvalidPropertyValue. A large index clamps to the end: with 3 controls,
// SetTabIndex(10) removes this one, leaving 2, and inserts it at min(10, 2) = 2, the last place.
void Control::SetTabIndex(int index) {
    ControlImpl& c = *impl_;
    if (index < 0) Raise(winerr::InvalidPropertyValue, c.name, "Invalid property value");
    FormImpl& form = Access::Impl(*c.form);
    auto& order = form.tabOrder;
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    const auto position = std::min(static_cast<std::size_t>(index), order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(position), this);
    detail::RefreshNames(form);
    detail::ScheduleFocusChain(form);
}

bool Control::TabStop() const {
    return impl_->tabStop;
}

// StrongFocus lets both Tab and clicks focus the widget. ClickFocus makes Qt's own Tab navigation
// pass it by while clicks still focus it. Kinds that take no focus only record the flag.
void Control::SetTabStop(bool stop) {
    ControlImpl& c = *impl_;
    c.tabStop = stop;
    if (c.widget && detail::IsFocusKind(c.kind)) {
        c.widget->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool Control::CausesValidation() const {
    return impl_->causesValidation;
}
void Control::SetCausesValidation(bool causes) {
    impl_->causesValidation = causes;
}

// Unlike IsTabTarget, this ignores tabStop but requires the window itself to be shown.
bool Control::CanFocus() const {
    const ControlImpl& c = *impl_;
    if (!detail::IsFocusKind(c.kind) || !c.widget) return false;
    QWidget* window = c.widget->window();
    return window->isVisible() && c.widget->isVisibleTo(window) && c.widget->isEnabled();
}

// Raises CantFocus when the control cannot take the focus. When validation of the current control
// is cancelled, it returns without moving the focus.
void Control::SetFocus() {
    ControlImpl& c = *impl_;
    if (!CanFocus()) {
        Raise(winerr::CantFocus, c.name, "Invalid procedure call or argument");
    }
    if (!detail::ValidateLeaving(Access::Impl(*c.form), this)) return;
    detail::FocusWidget(c)->setFocus(Qt::OtherFocusReason);
}

// Goes through ActiveControl, which prefers Qt's focus widget and falls back to the logical focus.
bool Control::HasFocus() const {
    return ParentForm().ActiveControl() == this;
}

}  // namespace kw
