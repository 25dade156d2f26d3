// Keys: Tab and Shift+Tab move the focus, Ctrl+Tab selects the next tab, Enter and Escape click
// the default and cancel buttons, arrows move within a group of option buttons; every other key
// raises KeyDown/KeyPress/KeyUp (the form's first with KeyPreview), whose handlers may swallow
// or change it.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <vector>

#include "platform/winui/internal.h"

namespace kw::detail {

namespace {

// Searches in tab order, so with several default (or cancel) buttons the first in tab order wins;
// a hidden or disabled one is still returned, and the callers check Visible and Enabled
// themselves.
CommandButton* FindFormButton(const FormImpl& form, bool wantDefault) {
    for (Control* control : form.tabOrder) {
        const ControlImpl& c = Access::Impl(*control);
        if (c.kind != ControlKind::CommandButton) continue;
        if (wantDefault ? c.isDefault : c.isCancel) return static_cast<CommandButton*>(control);
    }
    return nullptr;
}

// Arrow keys move the selection within a group of option buttons, as the original did.
bool MoveInOptionGroup(FormImpl& form, ControlImpl& option, bool forward) {
    // The group is the option buttons that share the pressed button's parent widget and are
    // visible and enabled, kept in tab order, so arrows skip hidden or disabled buttons.
    std::vector<Control*> group;
    for (Control* control : form.tabOrder) {
        const ControlImpl& c = Access::Impl(*control);
        if (c.kind == ControlKind::OptionButton && c.widget &&
            c.widget->parentWidget() == option.widget->parentWidget() &&
            c.widget->isVisibleTo(form.widget) && c.widget->isEnabled()) {
            group.push_back(control);
        }
    }
    auto it = std::find(group.begin(), group.end(), option.owner);
    // A lone button, or one left out of the group because it is hidden or disabled, leaves the
    // arrow key to the widget's own handling.
    if (group.size() < 2 || it == group.end()) return false;
    const auto position = static_cast<std::size_t>(it - group.begin());
    // Wraps around: with three buttons, position 2 forward gives 0, and position 0 backward gives
    // (0 + 3 - 1) % 3 = 2.
    const std::size_t next =
        forward ? (position + 1) % group.size() : (position + group.size() - 1) % group.size();
    auto* target = static_cast<OptionButton*>(group[next]);
    // A cancelled Validate still swallows the key, so the focus and the selection stay where they
    // were.
    if (!ValidateLeaving(form, target)) return true;
    FocusWidget(Access::Impl(*target))->setFocus(Qt::TabFocusReason);
    auto* button = qobject_cast<QAbstractButton*>(Access::Impl(*target).widget.data());
    // Clicking rather than setting the state lets the button's own signals raise its events; a
    // target that is already checked is not clicked again.
    if (button != nullptr && !button->isChecked()) button->click();
    return true;
}

}  // namespace

// True only when the receiver is a strict ancestor of the focus widget, such as a container seeing
// a key that its focused child passed on.
bool IsPropagatedKey(const QObject* receiver) {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    const QWidget* focus = QApplication::focusWidget();
    return widget != nullptr && focus != nullptr && focus != widget && widget->isAncestorOf(focus);
}

bool HandleKeyPress(FormImpl& form, ControlImpl* c, QObject* target, QKeyEvent* event) {
    // The replacement event sent further down comes back through here; returning false lets the
    // widget type it without raising the events a second time.
    if (c != nullptr && c->resending) return false;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool alt = (mods & Qt::AltModifier) != 0;
    Control* control = c != nullptr ? c->owner : nullptr;

    // Shift+Tab arrives as Backtab, so forward means plain Tab without Shift; Ctrl+Tab falls
    // through to the key events when the form has no usable tab strip, and Alt+Tab never moves the
    // focus.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool forward = key == Qt::Key_Tab && (mods & Qt::ShiftModifier) == 0;
        if (ctrl) {
            if (CycleTabStrip(form, forward)) return true;
        } else if (!alt) {
            FocusNext(form, control, forward);
            return true;
        }
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ctrl && !alt) {
        // A focused command button takes Enter itself; otherwise the form's default button is
        // clicked, and only when it is visible and enabled.
        CommandButton* button = (c != nullptr && c->kind == ControlKind::CommandButton)
                                    ? static_cast<CommandButton*>(control)
                                    : FindFormButton(form, true);
        if (button != nullptr && button->Visible() && button->Enabled()) {
            RunUserEvent([button] { button->PerformClick(); });
            return true;
        }
    }
    if (key == Qt::Key_Escape && !ctrl && !alt) {
        CommandButton* button = FindFormButton(form, false);
        if (button != nullptr && button->Visible() && button->Enabled()) {
            RunUserEvent([button] { button->PerformClick(); });
            return true;
        }
    }

    // keyCode is handed to each handler as a variable and read back afterwards: when it is 0 the
    // key is swallowed, and the form's preview runs first, so it can keep the key from the
    // control.
    int keyCode = KeyCodeOf(event);
    const int shift = ShiftOf(mods);
    Form* formObject = form.owner;
    if (form.keyPreview && formObject->KeyDown) {
        RunUserEvent([&] { formObject->KeyDown(keyCode, shift); });
        if (keyCode == 0) return true;
    }
    if (control != nullptr && control->KeyDown) {
        RunUserEvent([&] { control->KeyDown(keyCode, shift); });
        if (keyCode == 0) return true;
    }
    // Arrow keys move within the option group only after KeyDown, so a handler that zeroes the
    // code keeps the selection in place.
    if (c != nullptr && c->kind == ControlKind::OptionButton && !ctrl && !alt &&
        (key == Qt::Key_Up || key == Qt::Key_Left || key == Qt::Key_Down || key == Qt::Key_Right)) {
        if (MoveInOptionGroup(form, *c, key == Qt::Key_Down || key == Qt::Key_Right)) return true;
    }

    const QString text = event->text();
    // Keys that type nothing, such as arrows or function keys, end here after KeyDown and raise no
    // KeyPress.
    if (text.isEmpty()) return false;
    // Only the first code point counts, so a character outside the basic plane arrives as one
    // value.
    const char32_t typed = text.toUcs4().value(0);
    if (typed == 127) return false;  // Delete types nothing
    int keyAscii = static_cast<int>(typed);
    if (form.keyPreview && formObject->KeyPress) {
        RunUserEvent([&] { formObject->KeyPress(keyAscii); });
        if (keyAscii == 0) return true;
    }
    if (control != nullptr && control->KeyPress) {
        RunUserEvent([&] { control->KeyPress(keyAscii); });
        if (keyAscii == 0) return true;
    }
    // When a handler changed keyAscii, for example 'a' to 'A', an event with Qt key A, text "A"
    // and the original modifiers goes to the same target, and the original key is swallowed.
    if (keyAscii != static_cast<int>(typed) && c != nullptr && target != nullptr) {
        // The handler changed the character: type the new one instead.
        const auto changed = static_cast<char32_t>(keyAscii);
        QKeyEvent replacement(QEvent::KeyPress, QtKeyOfChar(changed), mods,
                              QString::fromUcs4(&changed, 1), event->isAutoRepeat());
        c->resending = true;
        QCoreApplication::sendEvent(target, &replacement);
        c->resending = false;
        return true;
    }
    return false;
}

bool HandleKeyRelease(FormImpl& form, ControlImpl* c, QKeyEvent* event) {
    // A release has no KeyPress stage; the form's preview comes before the control, and a code of
    // 0 after either handler swallows the key, as with KeyDown.
    if (c != nullptr && c->resending) return false;
    int keyCode = KeyCodeOf(event);
    const int shift = ShiftOf(event->modifiers());
    Form* formObject = form.owner;
    if (form.keyPreview && formObject->KeyUp) {
        RunUserEvent([&] { formObject->KeyUp(keyCode, shift); });
        if (keyCode == 0) return true;
    }
    Control* control = c != nullptr ? c->owner : nullptr;
    if (control != nullptr && control->KeyUp) {
        RunUserEvent([&] { control->KeyUp(keyCode, shift); });
        if (keyCode == 0) return true;
    }
    return false;
}

}  // namespace kw::detail
