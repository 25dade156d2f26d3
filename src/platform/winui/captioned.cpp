// The parts that several standard controls share: the caption (labels, check boxes, option
// buttons, command buttons, frames) and the Alignment property (labels, text boxes, check boxes,
// option buttons), each kept once, with a table of what alignment means for each kind.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <iterator>

#include "platform/winui/controls.h"
#include "platform/winui/internal.h"

namespace kw {

namespace {

// Qt's alignment of align::Left, align::Right and align::Center.
constexpr Qt::AlignmentFlag kTextAlignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};

void AlignLabel(ControlImpl& c) {
    detail::WidgetAs<QLabel>(c)->setAlignment(kTextAlignments[c.alignment] | Qt::AlignTop);
}

void AlignText(ControlImpl& c) {
    detail::WidgetAs<QLineEdit>(c)->setAlignment(kTextAlignments[c.alignment] | Qt::AlignVCenter);
}

// A check box's or option button's box on the right of the caption is the right-to-left layout.
void AlignBox(ControlImpl& c) {
    detail::WidgetAs<QAbstractButton>(c)->setLayoutDirection(
        c.alignment == align::Right ? Qt::RightToLeft : Qt::LeftToRight);
}

struct AlignmentRow {
    ControlKind kind;
    int highest;  // the largest valid value
    void (*apply)(ControlImpl&);
};

constexpr AlignmentRow kAlignments[] = {
    {ControlKind::Label, align::Center, AlignLabel},
    {ControlKind::TextBox, align::Center, AlignText},
    {ControlKind::CheckBox, align::Right, AlignBox},
    {ControlKind::OptionButton, align::Right, AlignBox},
};

const AlignmentRow* AlignmentOf(ControlKind kind) {
    const auto* row = std::find_if(std::begin(kAlignments), std::end(kAlignments),
                                   [kind](const AlignmentRow& r) { return r.kind == kind; });
    return row == std::end(kAlignments) ? nullptr : row;
}

}  // namespace

namespace detail {

void ApplyAlignment(ControlImpl& c) {
    if (const AlignmentRow* row = AlignmentOf(c.kind)) row->apply(c);
}

}  // namespace detail

// ---- caption ----

CaptionedControl::CaptionedControl(ControlKind kind, Container& container, std::string name,
                                   int index)
    : Control(kind, container, std::move(name), index) {}

std::string CaptionedControl::Caption() const {
    return impl().caption;
}

void CaptionedControl::SetCaption(const std::string& caption) {
    ControlImpl& c = impl();
    c.caption = caption;
    // A label shows its caption through RefreshNames, which also gives it its access key.
    if (c.kind == ControlKind::Frame) {
        detail::WidgetAs<QGroupBox>(c)->setTitle(Q(caption));
    } else if (c.kind != ControlKind::Label) {
        detail::WidgetAs<QAbstractButton>(c)->setText(Q(caption));
    }
    detail::RefreshNames(Access::Impl(ParentForm()));
}

void CaptionedControl::CopyFrom(const Control& design) {
    Control::CopyFrom(design);
    SetCaption(static_cast<const CaptionedControl&>(design).Caption());
}

// ---- alignment ----

int AlignmentPart::Alignment() const {
    return Access::Impl(control_).alignment;
}

void AlignmentPart::SetAlignment(int alignment) {
    ControlImpl& c = Access::Impl(control_);
    const AlignmentRow* row = AlignmentOf(c.kind);
    if (row == nullptr || alignment < 0 || alignment > row->highest) detail::InvalidValue(c);
    c.alignment = alignment;
    row->apply(c);
}

}  // namespace kw
