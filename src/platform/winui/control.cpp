// The control base: construction and removal, position in twips, visibility, colours, font,
// tool tip, tag and help ids, and the copy of a designed element's properties.
#include "platform/winui/control.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <algorithm>

#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/internal.h"
#include "platform/winui/qt_access.h"

namespace kw {

// ParentForm dereferences the site's form pointer with no check, so it is valid only once that
// pointer has been set.
Container::Container() : site_(std::make_unique<detail::ContainerSite>()) {}
Container::~Container() = default;
Form& Container::ParentForm() const {
    return *site_->form;
}

namespace detail {

// SetContainer uses this widget as the new Qt parent when a control moves into this container.
QWidget* ContainerWidget(const Container& container) {
    return Access::Site(container).widget;
}

// Labels, frames and lines never take focus; every other kind counts as focusable, and Attach
// gives those widgets StrongFocus.
bool IsFocusKind(ControlKind kind) {
    return kind != ControlKind::Label && kind != ControlKind::Frame && kind != ControlKind::Line;
}

// When the widget forwards its focus to a proxy, the proxy is returned, since that is the widget
// that actually holds focus; a control with no widget yields nullptr.
QWidget* FocusWidget(const ControlImpl& control) {
    QWidget* widget = control.widget;
    if (widget != nullptr && widget->focusProxy() != nullptr) return widget->focusProxy();
    return widget;
}

// Text kinds start with the window background and window text colours, and ApplyColors paints
// their Base and Text roles rather than Window and WindowText.
bool IsTextKind(ControlKind kind) {
    return kind == ControlKind::TextBox || kind == ControlKind::ComboBox ||
           kind == ControlKind::ListView;
}

// Each of these helpers raises with the control's name as the source, keeping the number and
// message of each case in one place.
void WidgetGone(const ControlImpl& control) {
    Raise(winerr::InvalidProcedureCall, control.name, "The control no longer exists");
}

void InvalidValue(const ControlImpl& control) {
    Raise(winerr::InvalidPropertyValue, control.name, "Invalid property value");
}

void InvalidArrayIndex(const ControlImpl& control) {
    Raise(381, control.name, "Invalid property array index");
}

void IndexOutOfBounds(const ControlImpl& control) {
    Raise(35600, control.name, "Index out of bounds");
}

void ElementNotFound(const ControlImpl& control) {
    Raise(35601, control.name, "Element not found");
}

void KeyNotUnique(const ControlImpl& control) {
    Raise(35602, control.name, "Key is not unique in collection");
}

// The control's filter must already exist, as Attach ensures by creating it first.
void WatchWidget(ControlImpl& c, QWidget* widget) {
    widget->installEventFilter(c.filter);
    RegisterWidget(widget, c.owner);
}

// The steps run in order: the filter is parented to the widget so Qt deletes it with the widget,
// and it must exist before WatchWidget installs it. A control in an array is named name_index, so
// "cmd" at index 2 becomes "cmd_2". Geometry and visibility come from the stored values, so a
// position set before the widget existed still takes effect. Registering in the form comes last.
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

// The size is stored before Attach so that ApplyGeometry inside it uses this size rather than the
// earlier stored one.
void Attach(ControlImpl& c, QWidget* widget, double width, double height) {
    c.width = width;
    c.height = height;
    Attach(c, widget);
}

// Twips are stored and pixels are applied. Width and height are clamped at 0, so a negative pixel
// size never reaches Qt. A combo box ignores its stored height and takes its size hint. Lines use
// their own geometry routine.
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

// Only the Active and Inactive groups receive the fore colour. Non-text kinds turn on autofill so
// that the Window colour is actually painted, except lines and scroll bars. A combo box also
// colours Button, because its field is drawn with that role.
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

// Starts from the widget's current font: an empty name keeps the family and a size of 0 or less
// keeps the size. A combo box is re-laid out because its height follows the font.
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

}  // namespace detail

// ---- Control ----

Control::Control(ControlKind kind, Container& container, std::string name, int index)
    : impl_(std::make_unique<ControlImpl>()) {
    // The application must exist before QApplication::font is read below.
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
    // pointSizeF is not positive when the default font is sized in pixels, so 9 points is used
    // then.
    c.fontSize = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    if (detail::IsTextKind(kind)) {
        c.backColor = syscolor::WindowBackground;
        c.foreColor = syscolor::WindowText;
    }
}

// The quiet counter rises before and falls after the removal, so the pair stays balanced. The
// filter is detached first so that events during teardown no longer reach this control, and the
// widget and all its descendants are unregistered so that no lookup finds the dying control.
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
        // Unparenting removes the widget from its container at once, while the deletion itself
        // waits for the event loop.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    if (form != nullptr) {
        detail::UnregisterFromForm(*form, this);
        --form->quiet;
    }
    // The handle is released last, after every other registration is gone.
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

// The new container must belong to the same form and must not be this control itself; the
// addresses are compared as void* because a control may also be a container. A call with the
// current container changes nothing. The focus chain is rebuilt because the tab order follows the
// parents.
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
// A combo box reports its real widget height, because ApplyGeometry sizes it from its size hint
// and not from the stored height.
double Control::Height() const {
    const ControlImpl& c = *impl_;
    if (c.kind == ControlKind::ComboBox && c.widget) return PixelsToTwipsY(c.widget->height());
    return c.height;
}

// Every setter goes through Move, so a negative width or height is rejected the same way whichever
// property is set.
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

// The check runs before anything is stored, so a rejected call leaves the old position untouched.
// Left and top may be negative.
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

// Setting the same value returns early; only a real change refreshes the form's names, which a
// tool tip change also does.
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

// A size of 0 or less raises and keeps the old size.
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

// Position 0 brings the widget to the front; any other value sends it to the back. Without a
// widget nothing happens.
void Control::ZOrder(int position) {
    QWidget* widget = impl_->widget;
    if (widget == nullptr) return;
    if (position == 0) {
        widget->raise();
    } else {
        widget->lower();
    }
}

// Kinds must match, otherwise TypeMismatch is raised before anything is copied. Colours are
// reapplied only when they differ, while the font is always reapplied. Move runs last, so a combo
// box is placed after its font is set. Name, index, visibility and container are not copied.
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
    c.alignment = d.alignment;
    detail::ApplyAlignment(c);
    Move(d.left, d.top, d.width, d.height);
}

// Returns nullptr until Attach has given the control a widget.
QWidget* WidgetOf(const Control& control) {
    return Access::Impl(control).widget;
}

}  // namespace kw
