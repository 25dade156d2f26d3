// The buttons: check box, option button (one exclusive group per container) and command button.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <iterator>

#include "platform/winui/application.h"
#include "platform/winui/controls.h"
#include "platform/winui/internal.h"

namespace kw {

namespace {

// Qt's check state of check::Unchecked, check::Checked and check::Grayed.
constexpr Qt::CheckState kCheckStates[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};

// A check box whose click goes from checked to clear and from clear or grayed to checked.
class CheckWidget : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    void nextCheckState() override {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

// An option button that a click selects but never clears (the group's exclusivity is kept by
// the wrapper, per container).
class RadioWidget : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    void nextCheckState() override {
        if (!isChecked()) setChecked(true);
    }
};

// What assistive technology sees of an option button: the group's exclusivity is the wrapper's
// (the widget is not auto-exclusive, so that the program can clear a chosen button), which makes
}  // namespace

// ---- CheckBox ----

CheckBox::CheckBox(Container& container, std::string name, int index)
    : CaptionedControl(ControlKind::CheckBox, container, std::move(name), index),
      AlignmentPart(static_cast<Control&>(*this)) {
    auto* box = new CheckWidget(detail::ContainerWidget(container));
    box->setTristate(true);
    detail::Attach(impl(), box, 1215, 255);
    detail::ForwardSignal(impl(), box, &QAbstractButton::clicked, &Control::Click);
}

int CheckBox::Value() const {
    const Qt::CheckState state = detail::WidgetAs<QCheckBox>(impl())->checkState();
    const auto* it = std::find(std::begin(kCheckStates), std::end(kCheckStates), state);
    return it == std::end(kCheckStates) ? check::Unchecked
                                        : static_cast<int>(it - std::begin(kCheckStates));
}

void CheckBox::SetValue(int value) {
    ControlImpl& c = impl();
    if (value < check::Unchecked || value > check::Grayed) InvalidValue(c);
    if (value == Value()) return;
    {
        ProgramChange change(c);
        detail::WidgetAs<QCheckBox>(c)->setCheckState(kCheckStates[value]);
    }
    detail::RaiseEvent(true, Click);
}

// ---- OptionButton ----

OptionButton::OptionButton(Container& container, std::string name, int index)
    : CaptionedControl(ControlKind::OptionButton, container, std::move(name), index),
      AlignmentPart(static_cast<Control&>(*this)) {
    auto* button = new RadioWidget(detail::ContainerWidget(container));
    button->setAutoExclusive(false);
    // Registered for the widget, so that assistive technology finds it before Qt's own choice.
    detail::RegisterOptionAccessible(button);
    detail::Attach(impl(), button, 1215, 255);
    detail::ForwardSignal(impl(), button, &QAbstractButton::clicked, &Control::Click,
                          &detail::ClearOtherOptions);
}

bool OptionButton::Value() const {
    return detail::WidgetAs<QRadioButton>(impl())->isChecked();
}

void OptionButton::SetValue(bool selected) {
    ControlImpl& c = impl();
    auto* button = detail::WidgetAs<QRadioButton>(c);
    if (button->isChecked() == selected) return;
    {
        ProgramChange change(c);
        button->setChecked(selected);
    }
    if (!selected) return;  // clearing an option button raises nothing
    detail::ClearOtherOptions(c);
    detail::RaiseEvent(true, Click);
}

// ---- CommandButton ----

CommandButton::CommandButton(Container& container, std::string name, int index)
    : CaptionedControl(ControlKind::CommandButton, container, std::move(name), index) {
    auto* button = new QPushButton(detail::ContainerWidget(container));
    button->setAutoDefault(false);
    detail::Attach(impl(), button, 1215, 375);
    detail::ForwardSignal(impl(), button, &QAbstractButton::clicked, &Control::Click);
}

bool CommandButton::Default() const {
    return impl().isDefault;
}

void CommandButton::SetDefault(bool isDefault) {
    if (isDefault) {
        for (Control* control : Access::Impl(ParentForm()).tabOrder) {
            ControlImpl& other = Access::Impl(*control);
            if (control == this || other.kind != ControlKind::CommandButton) continue;
            other.isDefault = false;
            if (auto* button = dynamic_cast<QPushButton*>(other.widget.data())) {
                button->setDefault(false);
            }
        }
    }
    impl().isDefault = isDefault;
    detail::WidgetAs<QPushButton>(impl())->setDefault(isDefault);
}

bool CommandButton::Cancel() const {
    return impl().isCancel;
}

void CommandButton::SetCancel(bool isCancel) {
    if (isCancel) {
        for (Control* control : Access::Impl(ParentForm()).tabOrder) {
            if (control != this) Access::Impl(*control).isCancel = false;
        }
    }
    impl().isCancel = isCancel;
}

void CommandButton::PerformClick() {
    const ControlImpl& c = impl();
    if (!c.widget || !c.widget->isVisibleTo(c.widget->window()) || !c.widget->isEnabled()) return;
    detail::RaiseEvent(true, Click);
}

}  // namespace kw
