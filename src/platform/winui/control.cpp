#include "platform/winui/control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>
#include <algorithm>

#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/internal.h"
#include "platform/winui/qt_access.h"

namespace kw {

using detail::Access;
using detail::ControlImpl;
using detail::FormImpl;

Container::Container() : site_(std::make_unique<detail::ContainerSite>()) {}
Container::~Container() = default;
Form& Container::ParentForm() const {
    return *site_->form;
}

namespace detail {

QWidget* ContainerWidget(const Container& container) {
    return Access::Site(container).widget;
}

bool IsFocusKind(ControlKind kind) {
    return kind != ControlKind::Label && kind != ControlKind::Frame && kind != ControlKind::Line;
}

QWidget* FocusWidget(const ControlImpl& control) {
    QWidget* widget = control.widget;
    if (widget != nullptr && widget->focusProxy() != nullptr) return widget->focusProxy();
    return widget;
}

namespace {

bool IsTextKind(ControlKind kind) {
    return kind == ControlKind::TextBox || kind == ControlKind::ComboBox ||
           kind == ControlKind::ListView;
}

bool IsCaptionKind(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::CheckBox ||
           kind == ControlKind::OptionButton || kind == ControlKind::CommandButton ||
           kind == ControlKind::Frame;
}

// Whether the caption has an access key (a single "&", not "&&").
bool HasAccessKey(const std::string& caption) {
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (i + 1 < caption.size() && caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return i + 1 < caption.size();
    }
    return false;
}

bool HasLetterOrDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isLetterOrNumber(); });
}

QString FallbackName(const ControlImpl& c) {
    if (!c.toolTip.empty()) return Q(c.toolTip);
    return Q(c.index >= 0 ? c.name + "(" + std::to_string(c.index) + ")" : c.name);
}

QString NameAt(const FormImpl& form, std::size_t position);

// The name a text box, combo box, scroll bar, list view or tab strip takes from what stands
// before it in tab order.
QString DescribedName(const FormImpl& form, std::size_t position) {
    const ControlImpl& c = Access::Impl(*form.tabOrder[position]);
    if (c.buddyLabel != nullptr) {
        const QString caption = StripAccessKey(Access::Impl(*c.buddyLabel).caption);
        if (!caption.isEmpty()) return caption;
    }
    for (std::size_t j = position; j-- > 0;) {
        const ControlImpl& p = Access::Impl(*form.tabOrder[j]);
        if (!p.visible || p.kind == ControlKind::Line) continue;
        if (p.kind == ControlKind::Label || p.kind == ControlKind::CheckBox ||
            p.kind == ControlKind::OptionButton || p.kind == ControlKind::Frame) {
            const QString caption = StripAccessKey(p.caption);
            if (!caption.isEmpty()) return caption;
        } else if (c.kind == ControlKind::ScrollBar &&
                   (p.kind == ControlKind::TextBox || p.kind == ControlKind::ComboBox)) {
            return NameAt(form, j);
        }
        break;
    }
    return FallbackName(c);
}

QString NameAt(const FormImpl& form, std::size_t position) {
    const ControlImpl& c = Access::Impl(*form.tabOrder[position]);
    if (!c.explicitAccessibleName.empty()) return Q(c.explicitAccessibleName);
    if (IsCaptionKind(c.kind)) {
        const QString caption = StripAccessKey(c.caption);
        if (!HasLetterOrDigit(caption) && !c.toolTip.empty()) return Q(c.toolTip);
        return caption.isEmpty() ? FallbackName(c) : caption;
    }
    // A line is decoration: nothing to read.
    if (c.kind == ControlKind::Line) return {};
    return DescribedName(form, position);
}

// A label's access key moves the focus to the next control after it in tab order.
void UpdateLabel(const FormImpl& form, std::size_t position) {
    ControlImpl& c = Access::Impl(*form.tabOrder[position]);
    auto* label = qobject_cast<QLabel*>(c.widget.data());
    if (label == nullptr) return;
    QWidget* buddy = nullptr;
    if (HasAccessKey(c.caption)) {
        for (std::size_t j = position + 1; j < form.tabOrder.size(); ++j) {
            const ControlImpl& next = Access::Impl(*form.tabOrder[j]);
            if (IsFocusKind(next.kind) && next.visible && next.widget) {
                buddy = next.widget;
                break;
            }
        }
    }
    const QString shown = buddy != nullptr ? Q(c.caption) : StripAccessKey(c.caption);
    if (shown != c.labelShown || buddy != c.labelBuddy.data() || label->text() != shown) {
        label->setBuddy(buddy);
        label->setText(shown);
        c.labelShown = shown;
        c.labelBuddy = buddy;
    }
}

bool OptionChecked(const ControlImpl& c) {
    auto* button = qobject_cast<QAbstractButton*>(c.widget.data());
    return button != nullptr && button->isChecked();
}

// Whether another option button of the same container is selected (Tab then stops only there).
bool GroupHasOtherChecked(const FormImpl& form, const ControlImpl& option) {
    for (Control* control : form.tabOrder) {
        const ControlImpl& c = Access::Impl(*control);
        if (&c == &option || c.kind != ControlKind::OptionButton || !c.widget) continue;
        if (c.widget->parentWidget() == option.widget->parentWidget() && OptionChecked(c)) {
            return true;
        }
    }
    return false;
}

int KeyCodeOf(const QKeyEvent* event) {
    const int key = event->key();
    const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
        switch (key) {
            case Qt::Key_Asterisk:
                return 106;
            case Qt::Key_Plus:
                return 107;
            case Qt::Key_Minus:
                return 109;
            case Qt::Key_Period:
                return 110;
            case Qt::Key_Slash:
                return 111;
            default:
                break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Print:
            return 44;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Help:
            return 47;
        case Qt::Key_Semicolon:
            return 186;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return 187;
        case Qt::Key_Comma:
            return 188;
        case Qt::Key_Minus:
            return 189;
        case Qt::Key_Period:
            return 190;
        case Qt::Key_Slash:
            return 191;
        default:
            return key < 256 ? key : 0;
    }
}

int ShiftOf(Qt::KeyboardModifiers modifiers) {
    int shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= shiftkey::Shift;
    if (modifiers & Qt::ControlModifier) shift |= shiftkey::Ctrl;
    if (modifiers & Qt::AltModifier) shift |= shiftkey::Alt;
    return shift;
}

// The Qt key that types a character (for a key event that KeyPress changed).
int QtKeyOfChar(char32_t ch) {
    switch (ch) {
        case 8:
            return Qt::Key_Backspace;
        case 9:
            return Qt::Key_Tab;
        case 13:
            return Qt::Key_Return;
        case 27:
            return Qt::Key_Escape;
        default:
            break;
    }
    if (ch >= 'a' && ch <= 'z') return static_cast<int>(ch - 'a' + 'A');
    if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
    return Qt::Key_unknown;
}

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
    if (group.size() < 2 || it == group.end()) return false;
    const auto position = static_cast<std::size_t>(it - group.begin());
    const std::size_t next =
        forward ? (position + 1) % group.size() : (position + group.size() - 1) % group.size();
    auto* target = static_cast<OptionButton*>(group[next]);
    if (!ValidateLeaving(form, target)) return true;
    FocusWidget(Access::Impl(*target))->setFocus(Qt::TabFocusReason);
    auto* button = qobject_cast<QAbstractButton*>(Access::Impl(*target).widget.data());
    if (button != nullptr && !button->isChecked()) button->click();
    return true;
}

void OnFocusIn(FormImpl& form, ControlImpl& c) {
    Control* control = c.owner;
    if (form.logicalFocus == control) return;
    if (form.quiet > 0) {
        form.logicalFocus = control;
        return;
    }
    Control* old = form.logicalFocus;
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

bool IsPropagatedKey(const QObject* receiver) {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    const QWidget* focus = QApplication::focusWidget();
    return widget != nullptr && focus != nullptr && focus != widget && widget->isAncestorOf(focus);
}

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
        case QEvent::MouseButtonDblClick: {
            Control* control = c->owner;
            RunUserEvent([control] {
                if (control->DblClick) control->DblClick();
            });
            return false;
        }
        case QEvent::MouseButtonRelease:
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

bool HandleKeyPress(FormImpl& form, ControlImpl* c, QObject* target, QKeyEvent* event) {
    if (c != nullptr && c->resending) return false;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool alt = (mods & Qt::AltModifier) != 0;
    Control* control = c != nullptr ? c->owner : nullptr;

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
    if (c != nullptr && c->kind == ControlKind::OptionButton && !ctrl && !alt &&
        (key == Qt::Key_Up || key == Qt::Key_Left || key == Qt::Key_Down || key == Qt::Key_Right)) {
        if (MoveInOptionGroup(form, *c, key == Qt::Key_Down || key == Qt::Key_Right)) return true;
    }

    const QString text = event->text();
    if (text.isEmpty()) return false;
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

void WatchWidget(ControlImpl& c, QWidget* widget) {
    widget->installEventFilter(c.filter);
    RegisterWidget(widget, c.owner);
}

void Attach(ControlImpl& c, QWidget* widget) {
    c.widget = widget;
    auto* filter = new ControlFilter(&c);
    filter->setParent(widget);  // goes with the widget
    c.filter = filter;
    WatchWidget(c, widget);
    widget->setObjectName(Q(c.index >= 0 ? c.name + "_" + std::to_string(c.index) : c.name));
    if (IsFocusKind(c.kind)) widget->setFocusPolicy(Qt::StrongFocus);
    ApplyGeometry(c);
    widget->setVisible(c.visible);
    RegisterInForm(Access::Impl(*c.form), c.owner);
}

void ApplyGeometry(ControlImpl& c) {
    QWidget* widget = c.widget;
    if (widget == nullptr) return;
    if (c.kind == ControlKind::Line) {
        ApplyLineGeometry(c);
        return;
    }
    const int width = std::max(0, TwipsToPixelsX(c.width));
    // A combo box's height follows its font.
    const int height = c.kind == ControlKind::ComboBox ? widget->sizeHint().height()
                                                       : std::max(0, TwipsToPixelsY(c.height));
    widget->setGeometry(TwipsToPixelsX(c.left), TwipsToPixelsY(c.top), width, height);
}

void ApplyColors(ControlImpl& c) {
    QWidget* widget = c.widget;
    if (widget == nullptr) return;
    QPalette palette = widget->palette();
    const QColor back = ResolveColor(c.backColor);
    const QColor fore = ResolveColor(c.foreColor);
    // Disabled controls keep the style's gray text.
    const auto setText = [&](QPalette::ColorRole role) {
        palette.setColor(QPalette::Active, role, fore);
        palette.setColor(QPalette::Inactive, role, fore);
    };
    if (IsTextKind(c.kind)) {
        palette.setColor(QPalette::Base, back);
        if (c.kind == ControlKind::ComboBox) palette.setColor(QPalette::Button, back);
        setText(QPalette::Text);
        setText(QPalette::ButtonText);
    } else {
        palette.setColor(QPalette::Window, back);
        palette.setColor(QPalette::Button, back);
        setText(QPalette::WindowText);
        setText(QPalette::ButtonText);
        widget->setAutoFillBackground(c.kind != ControlKind::Line &&
                                      c.kind != ControlKind::ScrollBar);
    }
    widget->setPalette(palette);
}

void ApplyFont(ControlImpl& c) {
    QWidget* widget = c.widget;
    if (widget == nullptr) return;
    QFont font = widget->font();
    if (!c.fontName.empty()) font.setFamilies({Q(c.fontName)});
    if (c.fontSize > 0) font.setPointSizeF(c.fontSize);
    font.setBold(c.fontBold);
    font.setItalic(c.fontItalic);
    widget->setFont(font);
    if (c.kind == ControlKind::ComboBox) ApplyGeometry(c);
}

void RegisterInForm(FormImpl& form, Control* control) {
    form.tabOrder.push_back(control);
    RefreshNames(form);
    ScheduleFocusChain(form);
}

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

void RefreshNames(FormImpl& form) {
    for (std::size_t i = 0; i < form.tabOrder.size(); ++i) {
        ControlImpl& c = Access::Impl(*form.tabOrder[i]);
        if (!c.widget) continue;
        const QString name = NameAt(form, i);
        if (c.widget->accessibleName() != name) c.widget->setAccessibleName(name);
        QWidget* focus = FocusWidget(c);
        if (focus != c.widget && focus != nullptr && focus->accessibleName() != name) {
            focus->setAccessibleName(name);
        }
        if (c.kind == ControlKind::Label) UpdateLabel(form, i);
    }
}

void ScheduleFocusChain(FormImpl& form) {
    if (form.chainDirty || !form.widget) return;
    form.chainDirty = true;
    QPointer<QWidget> window = form.widget;
    QTimer::singleShot(0, form.widget, [window] {
        if (Form* owner = FormOfWidget(window)) RebuildFocusChain(Access::Impl(*owner));
    });
}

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

bool ValidateLeaving(FormImpl& form, Control* target) {
    // A Validate handler that moves the focus itself is not validated again.
    if (form.validating) return true;
    Control* current = form.logicalFocus;
    if (current == nullptr || current == target) return true;
    if (target != nullptr && !Access::Impl(*target).causesValidation) return true;
    if (!current->Validate) return true;
    bool cancel = false;
    form.validating = true;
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

bool IsTabTarget(const FormImpl& form, const ControlImpl& c) {
    return IsFocusKind(c.kind) && c.tabStop && c.widget && form.widget &&
           c.widget->isVisibleTo(form.widget) && c.widget->isEnabled();
}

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
        const int i = (((start + (forward ? step : -step)) % count) + count) % count;
        Control* candidate = order[static_cast<std::size_t>(i)];
        const ControlImpl& c = Access::Impl(*candidate);
        if (!IsTabTarget(form, c)) continue;
        // In a group of option buttons the Tab key stops only at the selected one.
        if (c.kind == ControlKind::OptionButton && candidate != from && !OptionChecked(c) &&
            GroupHasOtherChecked(form, c)) {
            continue;
        }
        if (candidate == from) return;
        if (!ValidateLeaving(form, candidate)) return;
        FocusWidget(c)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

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

// ---- Control ----

Control::Control(ControlKind kind, Container& container, std::string name, int index)
    : impl_(std::make_unique<ControlImpl>()) {
    EnsureApplication();
    ControlImpl& c = *impl_;
    c.owner = this;
    c.kind = kind;
    c.container = &container;
    c.form = &container.ParentForm();
    c.name = std::move(name);
    c.index = index;
    c.hwnd = detail::NewHandle();
    detail::RegisterHandle(c.hwnd, this);
    const QFont font = QApplication::font();
    c.fontName = detail::S(font.family());
    c.fontSize = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    if (detail::IsTextKind(kind)) {
        c.backColor = syscolor::WindowBackground;
        c.foreColor = syscolor::WindowText;
    }
}

Control::~Control() {
    ControlImpl& c = *impl_;
    FormImpl* form = c.form != nullptr ? &Access::Impl(*c.form) : nullptr;
    // Removing a control raises no events: the focus that leaves it moves on quietly.
    if (form != nullptr) ++form->quiet;
    if (c.filter) c.filter->Detach();
    if (QWidget* widget = c.widget) {
        detail::UnregisterWidget(widget);
        for (QWidget* child : widget->findChildren<QWidget*>()) detail::UnregisterWidget(child);
        // The widget may be in the middle of delivering the event whose handler removes this
        // control: it goes once control returns to the event loop.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    if (form != nullptr) {
        detail::UnregisterFromForm(*form, this);
        --form->quiet;
    }
    detail::UnregisterHandle(c.hwnd);
}

ControlKind Control::Kind() const {
    return impl_->kind;
}
Hwnd Control::hWnd() const {
    return impl_->hwnd;
}
const std::string& Control::Name() const {
    return impl_->name;
}
int Control::Index() const {
    return impl_->index;
}
Form& Control::ParentForm() const {
    return *impl_->form;
}
Container& Control::GetContainer() const {
    return *impl_->container;
}

void Control::SetContainer(Container& container) {
    ControlImpl& c = *impl_;
    if (&container.ParentForm() != c.form ||
        static_cast<const void*>(&container) == static_cast<const void*>(this)) {
        Raise(winerr::InvalidProcedureCall, c.name, "Invalid container");
    }
    if (&container == c.container) return;
    c.container = &container;
    if (QWidget* widget = c.widget) {
        widget->setParent(detail::ContainerWidget(container));
        detail::ApplyGeometry(c);
        widget->setVisible(c.visible);  // changing the parent hides a widget
    }
    detail::ScheduleFocusChain(Access::Impl(*c.form));
}

double Control::Left() const {
    return impl_->left;
}
double Control::Top() const {
    return impl_->top;
}
double Control::Width() const {
    return impl_->width;
}
double Control::Height() const {
    const ControlImpl& c = *impl_;
    if (c.kind == ControlKind::ComboBox && c.widget) return PixelsToTwipsY(c.widget->height());
    return c.height;
}

void Control::SetLeft(double twips) {
    Move(twips, impl_->top, impl_->width, impl_->height);
}
void Control::SetTop(double twips) {
    Move(impl_->left, twips, impl_->width, impl_->height);
}
void Control::SetWidth(double twips) {
    Move(impl_->left, impl_->top, twips, impl_->height);
}
void Control::SetHeight(double twips) {
    Move(impl_->left, impl_->top, impl_->width, twips);
}
void Control::Move(double left, double top) {
    Move(left, top, impl_->width, impl_->height);
}

void Control::Move(double left, double top, double width, double height) {
    ControlImpl& c = *impl_;
    if (width < 0 || height < 0) {
        Raise(winerr::InvalidPropertyValue, c.name, "Invalid property value");
    }
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    detail::ApplyGeometry(c);
}

bool Control::Visible() const {
    return impl_->visible;
}

void Control::SetVisible(bool visible) {
    ControlImpl& c = *impl_;
    if (c.visible == visible) return;
    c.visible = visible;
    if (c.widget) c.widget->setVisible(visible);
    detail::RefreshNames(Access::Impl(*c.form));
}

bool Control::Enabled() const {
    return impl_->enabled;
}

void Control::SetEnabled(bool enabled) {
    ControlImpl& c = *impl_;
    c.enabled = enabled;
    if (c.widget) c.widget->setEnabled(enabled);
}

int Control::TabIndex() const {
    const auto& order = Access::Impl(*impl_->form).tabOrder;
    auto it = std::find(order.begin(), order.end(), this);
    return it == order.end() ? 0 : static_cast<int>(it - order.begin());
}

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

const std::string& Control::ToolTipText() const {
    return impl_->toolTip;
}

void Control::SetToolTipText(const std::string& text) {
    ControlImpl& c = *impl_;
    c.toolTip = text;
    if (c.widget) c.widget->setToolTip(detail::Q(text));
    detail::RefreshNames(Access::Impl(*c.form));
}

const std::string& Control::Tag() const {
    return impl_->tag;
}
void Control::SetTag(const std::string& tag) {
    impl_->tag = tag;
}
std::int32_t Control::HelpContextID() const {
    return impl_->helpContextId;
}
void Control::SetHelpContextID(std::int32_t id) {
    impl_->helpContextId = id;
}
std::int32_t Control::WhatsThisHelpID() const {
    return impl_->whatsThisHelpId;
}
void Control::SetWhatsThisHelpID(std::int32_t id) {
    impl_->whatsThisHelpId = id;
}

OleColor Control::BackColor() const {
    return impl_->backColor;
}

void Control::SetBackColor(OleColor color) {
    impl_->backColor = color;
    detail::ApplyColors(*impl_);
}

OleColor Control::ForeColor() const {
    return impl_->foreColor;
}

void Control::SetForeColor(OleColor color) {
    impl_->foreColor = color;
    detail::ApplyColors(*impl_);
}

const std::string& Control::FontName() const {
    return impl_->fontName;
}

void Control::SetFontName(const std::string& name) {
    impl_->fontName = name;
    detail::ApplyFont(*impl_);
}

double Control::FontSize() const {
    return impl_->fontSize;
}

void Control::SetFontSize(double points) {
    if (points <= 0) Raise(winerr::InvalidPropertyValue, impl_->name, "Invalid property value");
    impl_->fontSize = points;
    detail::ApplyFont(*impl_);
}

bool Control::FontBold() const {
    return impl_->fontBold;
}

void Control::SetFontBold(bool bold) {
    impl_->fontBold = bold;
    detail::ApplyFont(*impl_);
}

bool Control::FontItalic() const {
    return impl_->fontItalic;
}

void Control::SetFontItalic(bool italic) {
    impl_->fontItalic = italic;
    detail::ApplyFont(*impl_);
}

bool Control::CanFocus() const {
    const ControlImpl& c = *impl_;
    if (!detail::IsFocusKind(c.kind) || !c.widget) return false;
    QWidget* window = c.widget->window();
    return window->isVisible() && c.widget->isVisibleTo(window) && c.widget->isEnabled();
}

void Control::SetFocus() {
    ControlImpl& c = *impl_;
    if (!CanFocus()) {
        Raise(winerr::CantFocus, c.name, "Invalid procedure call or argument");
    }
    if (!detail::ValidateLeaving(Access::Impl(*c.form), this)) return;
    detail::FocusWidget(c)->setFocus(Qt::OtherFocusReason);
}

bool Control::HasFocus() const {
    return ParentForm().ActiveControl() == this;
}

void Control::ZOrder(int position) {
    QWidget* widget = impl_->widget;
    if (widget == nullptr) return;
    if (position == 0) {
        widget->raise();
    } else {
        widget->lower();
    }
}

void Control::SetBuddyLabel(Label* label) {
    impl_->buddyLabel = label;
    detail::RefreshNames(Access::Impl(*impl_->form));
}

void Control::SetAccessibleName(const std::string& name) {
    impl_->explicitAccessibleName = name;
    detail::RefreshNames(Access::Impl(*impl_->form));
}

std::string Control::AccessibleName() const {
    return impl_->widget ? detail::S(impl_->widget->accessibleName()) : std::string();
}

void Control::CopyFrom(const Control& design) {
    ControlImpl& c = *impl_;
    const ControlImpl& d = *design.impl_;
    if (c.kind != d.kind) Raise(err::TypeMismatch, c.name, "Type mismatch");
    c.tabStop = d.tabStop;
    SetTabStop(d.tabStop);
    c.causesValidation = d.causesValidation;
    c.tag = d.tag;
    c.helpContextId = d.helpContextId;
    c.whatsThisHelpId = d.whatsThisHelpId;
    SetEnabled(d.enabled);
    if (c.backColor != d.backColor || c.foreColor != d.foreColor) {
        c.backColor = d.backColor;
        c.foreColor = d.foreColor;
        detail::ApplyColors(c);
    }
    c.fontName = d.fontName;
    c.fontSize = d.fontSize;
    c.fontBold = d.fontBold;
    c.fontItalic = d.fontItalic;
    detail::ApplyFont(c);
    c.toolTip = d.toolTip;
    if (c.widget) c.widget->setToolTip(detail::Q(d.toolTip));
    Move(d.left, d.top, d.width, d.height);
}

QWidget* WidgetOf(const Control& control) {
    return Access::Impl(control).widget;
}

}  // namespace kw
