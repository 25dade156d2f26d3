// The vertical scroll bar, as the options window uses it: an up-down button two arrows high.
#include <QAbstractSlider>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <iterator>

#include "platform/winui/application.h"
#include "platform/winui/controls.h"
#include "platform/winui/internal.h"

namespace kw {

namespace {

// The vertical scroll bar as the original drew it when it is only two arrows high: the upper half
// is the up arrow (lowers the value), the lower half the down arrow (raises it).
class UpDownBar : public QAbstractSlider {
  public:
    explicit UpDownBar(QWidget* parent) : QAbstractSlider(parent) {
        setOrientation(Qt::Vertical);
        setRange(0, 32767);
        setSingleStep(1);
        setPageStep(1);
    }
    QSize sizeHint() const override { return {17, 34}; }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        for (int part = 0; part < 2; ++part) {
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = PartRect(part);
            option.state |= pressed_ == part ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
            QStyleOption arrow = option;
            const int inset = std::max(2, std::min(option.rect.width(), option.rect.height()) / 4);
            arrow.rect = option.rect.adjusted(inset, inset, -inset, -inset);
            style()->drawPrimitive(
                part == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow,
                &painter, this);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        pressed_ = event->position().y() < height() / 2.0 ? 0 : 1;
        const SliderAction action = pressed_ == 0 ? SliderSingleStepSub : SliderSingleStepAdd;
        update();
        triggerAction(action);
        // Holding the button repeats the step, as the original's arrows did.
        setRepeatAction(action, 400, 60);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        pressed_ = -1;
        setRepeatAction(SliderNoAction);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const auto* row =
            std::find_if(std::begin(kKeyActions), std::end(kKeyActions),
                         [event](const KeyAction& r) { return r.key == event->key(); });
        if (row == std::end(kKeyActions)) {
            event->ignore();
            return;
        }
        triggerAction(row->action);
        event->accept();
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

  private:
    struct KeyAction {
        int key;
        SliderAction action;
    };
    // The keys of the focused bar: the arrows step, the page keys page, Home and End go to the
    // ends.
    static constexpr KeyAction kKeyActions[] = {
        {Qt::Key_Up, SliderSingleStepSub},   {Qt::Key_Down, SliderSingleStepAdd},
        {Qt::Key_PageUp, SliderPageStepSub}, {Qt::Key_PageDown, SliderPageStepAdd},
        {Qt::Key_Home, SliderToMinimum},     {Qt::Key_End, SliderToMaximum},
    };

    QRect PartRect(int part) const {
        const int half = height() / 2;
        return part == 0 ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
    }
    int pressed_ = -1;
};

// A program change of the bar (value or range): a value that moves raises Change.
void ChangeBar(ScrollBar& scrollBar, void (QAbstractSlider::*setter)(int), int number) {
    ControlImpl& c = Access::Impl(scrollBar);
    auto* bar = detail::WidgetAs<QAbstractSlider>(c);
    const int before = bar->value();
    {
        ProgramChange change(c);
        (bar->*setter)(number);
    }
    if (bar->value() != before) detail::RaiseEvent(true, scrollBar.Change);
}

}  // namespace

ScrollBar::ScrollBar(Container& container, std::string name, int index)
    : Control(ControlKind::ScrollBar, container, std::move(name), index) {
    auto* bar = new UpDownBar(detail::ContainerWidget(container));
    detail::Attach(impl(), bar, 255, 1215);
    detail::ForwardSignal(impl(), bar, &QAbstractSlider::valueChanged, &ScrollBar::Change);
}

int ScrollBar::Value() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->value();
}

void ScrollBar::SetValue(int value) {
    ControlImpl& c = impl();
    auto* bar = detail::WidgetAs<QAbstractSlider>(c);
    if (value < bar->minimum() || value > bar->maximum()) InvalidValue(c);
    ChangeBar(*this, &QAbstractSlider::setValue, value);
}

int ScrollBar::Min() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->minimum();
}
int ScrollBar::Max() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->maximum();
}

// A new end of the range that leaves the value outside moves the value, and that raises Change.
void ScrollBar::SetMin(int min) {
    ChangeBar(*this, &QAbstractSlider::setMinimum, min);
}

void ScrollBar::SetMax(int max) {
    ChangeBar(*this, &QAbstractSlider::setMaximum, max);
}

int ScrollBar::SmallChange() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->singleStep();
}

void ScrollBar::SetSmallChange(int change) {
    if (change < 0) InvalidValue(impl());
    detail::WidgetAs<QAbstractSlider>(impl())->setSingleStep(change);
}

int ScrollBar::LargeChange() const {
    return detail::WidgetAs<QAbstractSlider>(impl())->pageStep();
}

void ScrollBar::SetLargeChange(int change) {
    if (change < 0) InvalidValue(impl());
    detail::WidgetAs<QAbstractSlider>(impl())->setPageStep(change);
}

void ScrollBar::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    const auto& d = static_cast<const ScrollBar&>(design);
    auto* bar = detail::WidgetAs<QAbstractSlider>(impl());
    ProgramChange change(impl());
    bar->setRange(d.Min(), d.Max());
    bar->setSingleStep(d.SmallChange());
    bar->setPageStep(d.LargeChange());
    bar->setValue(d.Value());
}

}  // namespace kw
