// The controls that show and group but take no input: the label, the frame and the line.
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/winui/application.h"
#include "platform/winui/controls.h"
#include "platform/winui/internal.h"

namespace kw {

namespace {

// Draws the line from `from` to `to` (its own coordinates); clicks go through it.
class LineWidget : public QWidget {
  public:
    // The two end points, in the widget's own pixel coordinates; ApplyLineGeometry sets them.
    QPoint from;
    QPoint to;
    OleColor color = syscolor::WindowText;
    int penWidth = 1;

    explicit LineWidget(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through to whatever lies under the line.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setPen(QPen(detail::ResolveColor(color), penWidth));
        painter.drawLine(from, to);
    }
};

}  // namespace

namespace detail {

// Does nothing unless the control's widget is a LineWidget. It converts the twip end points to
// pixels and sizes the widget to their bounding box, widened by the pen width on every side.
// Example: (10,20) to (50,20) with width 1 gives pad 1, geometry (9,19) 43×3, from (1,1) and to
// (41,1).
void ApplyLineGeometry(ControlImpl& c) {
    auto* line = dynamic_cast<LineWidget*>(c.widget.data());
    if (line == nullptr) return;
    const int x1 = TwipsToPixelsX(c.x1);
    const int y1 = TwipsToPixelsY(c.y1);
    const int x2 = TwipsToPixelsX(c.x2);
    const int y2 = TwipsToPixelsY(c.y2);
    // At least 1 pixel of padding, so a horizontal or vertical line still gets a widget with room
    // for the pen.
    const int pad = std::max(1, c.borderWidth);
    const int left = std::min(x1, x2) - pad;
    const int top = std::min(y1, y2) - pad;
    const int right = std::max(x1, x2) + pad;
    const int bottom = std::max(y1, y2) + pad;
    // The +1 is there because right and bottom are inclusive pixel positions.
    line->setGeometry(left, top, right - left + 1, bottom - top + 1);
    line->from = QPoint(x1 - left, y1 - top);
    line->to = QPoint(x2 - left, y2 - top);
    line->color = c.borderColor;
    line->penWidth = std::max(1, c.borderWidth);
    line->update();
}

}  // namespace detail

// ---- Label ----

Label::Label(Container& container, std::string name, int index)
    : CaptionedControl(ControlKind::Label, container, std::move(name), index),
      AlignmentPart(static_cast<Control&>(*this)) {
    auto* label = new QLabel(detail::ContainerWidget(container));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detail::Attach(impl(), label, 1215, 255);
}

bool Label::WordWrap() const {
    return impl().wordWrap;
}

void Label::SetWordWrap(bool wrap) {
    // Kept in the impl so that WordWrap reads the flag without going to the widget.
    impl().wordWrap = wrap;
    detail::WidgetAs<QLabel>(impl())->setWordWrap(wrap);
}

void Label::CopyFrom(const Control& design) {
    CaptionedControl::CopyFrom(design);
    SetWordWrap(static_cast<const Label&>(design).WordWrap());
}

// ---- Frame ----

Frame::Frame(Container& container, std::string name, int index)
    : CaptionedControl(ControlKind::Frame, container, std::move(name), index) {
    auto* box = new QGroupBox(detail::ContainerWidget(container));
    // A Frame is also a Container: its site points at the group box and the enclosing form, so
    // controls placed in the frame go inside the box.
    detail::ContainerSite& site = Access::Site(static_cast<const Container&>(*this));
    site.widget = box;
    site.form = &container.ParentForm();
    detail::Attach(impl(), box, 1815, 1215);
}

// ---- Line ----

Line::Line(Container& container, std::string name, int index)
    : Control(ControlKind::Line, container, std::move(name), index) {
    impl().x2 = 1215;
    detail::Attach(impl(), new LineWidget(detail::ContainerWidget(container)));
}

double Line::X1() const {
    return impl().x1;
}
double Line::Y1() const {
    return impl().y1;
}
double Line::X2() const {
    return impl().x2;
}
double Line::Y2() const {
    return impl().y2;
}
void Line::SetX1(double twips) {
    SetPoints(twips, impl().y1, impl().x2, impl().y2);
}
void Line::SetY1(double twips) {
    SetPoints(impl().x1, twips, impl().x2, impl().y2);
}
void Line::SetX2(double twips) {
    SetPoints(impl().x1, impl().y1, twips, impl().y2);
}
void Line::SetY2(double twips) {
    SetPoints(impl().x1, impl().y1, impl().x2, twips);
}

// Besides the end points, SetPoints keeps left, top, width and height as the bounding box, so the
// generic geometry values agree. For example, (100,500) to (300,200) gives left 100, top 200,
// width 200 and height 300.
void Line::SetPoints(double x1, double y1, double x2, double y2) {
    ControlImpl& c = impl();
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.left = std::min(x1, x2);
    c.top = std::min(y1, y2);
    c.width = std::abs(x2 - x1);
    c.height = std::abs(y2 - y1);
    detail::ApplyLineGeometry(c);
}

OleColor Line::BorderColor() const {
    return impl().borderColor;
}

void Line::SetBorderColor(OleColor color) {
    impl().borderColor = color;
    detail::ApplyLineGeometry(impl());
}

int Line::BorderWidth() const {
    return impl().borderWidth;
}

void Line::SetBorderWidth(int pixels) {
    // Widths below 1 pixel go to InvalidValue.
    if (pixels < 1) InvalidValue(impl());
    impl().borderWidth = pixels;
    detail::ApplyLineGeometry(impl());
}

void Line::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    const auto& d = static_cast<const Line&>(design);
    // Color and width are copied first and the points last, so the final ApplyLineGeometry draws
    // with all copied values.
    SetBorderColor(d.BorderColor());
    SetBorderWidth(d.BorderWidth());
    SetPoints(d.X1(), d.Y1(), d.X2(), d.Y2());
}

}  // namespace kw
