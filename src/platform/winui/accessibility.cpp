// Accessible names: what a screen reader reads for each control (its caption, or the caption of
// what stands before it in tab order), the access keys of labels, and what assistive technology
// sees of option buttons and combo boxes.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <utility>

#include "platform/winui/internal.h"

namespace kw {

namespace detail {

namespace {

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

// A widget's interface with one action of its own in front of Qt's, offered while the widget is
// enabled.
class OneActionAccessible : public QAccessibleWidget {
  public:
    OneActionAccessible(QWidget* widget, QAccessible::Role role, QString action)
        : QAccessibleWidget(widget, role), action_(std::move(action)) {}
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) names.prepend(action_);
        return names;
    }
    void doAction(const QString& action) override {
        if (action == action_) {
            if (widget()->isEnabled()) Act();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  protected:
    virtual void Act() = 0;

  private:
    QString action_;
};

// What assistive technology sees of an option button: the group's exclusivity is the wrapper's
// (the widget is not auto-exclusive, so that the program can clear a chosen button), which makes
// Qt's own interface call it a check box. It is a radio button, checkable, checked while chosen,
// and pressing it chooses it.
class RadioAccessible : public OneActionAccessible {
  public:
    explicit RadioAccessible(QAbstractButton* button)
        : OneActionAccessible(button, QAccessible::RadioButton, pressAction()) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }

  protected:
    void Act() override { Button()->click(); }

  private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

// What assistive technology sees of a combo box: named by what a user reads for it (its
// accessible name: the label before it), where Qt's own interface on Linux would name it by the
// entry it shows. The entry shown is its value; its list is its child; pressing it opens the list.
class ComboAccessible : public OneActionAccessible {
  public:
    explicit ComboAccessible(QComboBox* combo)
        : OneActionAccessible(combo, QAccessible::ComboBox, showMenuAction()) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Combo()->view() != nullptr && Combo()->view()->isVisible();
        s.editable = Combo()->isEditable();
        return s;
    }
    int childCount() const override { return Combo()->view() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index != 0 || Combo()->view() == nullptr) return nullptr;
        return QAccessible::queryAccessibleInterface(Combo()->view());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == Combo()->view() ? 0 : -1;
    }

  protected:
    void Act() override { Combo()->showPopup(); }

  private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

}  // namespace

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

void RegisterOptionAccessible(QAbstractButton* button) {
    QAccessible::registerAccessibleInterface(new RadioAccessible(button));
}

void RegisterComboAccessible(QComboBox* combo) {
    QAccessible::registerAccessibleInterface(new ComboAccessible(combo));
}

}  // namespace detail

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

}  // namespace kw
