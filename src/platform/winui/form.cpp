/*
 * Implements a top-level form that owns a FormWidget window. The window passes its close, hide,
 * resize, activation and key events back to the form's handlers. A ClickValidator on the native
 * window runs validation before a mouse press may move the focus. Unloading goes through DoUnload:
 * QueryUnload, then Unloaded, either of which may cancel. A shared alive flag lets callers notice
 * that a handler destroyed the form. ShowModal runs a nested QEventLoop stored in modalLoop, which
 * Hide, an unload, a program hide and the destructor all exit. Positions and sizes are converted
 * between pixels and twips.
 */
#include "platform/winui/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/internal.h"
#include "platform/winui/qt_access.h"

namespace kw {

using detail::Access;
using detail::FormImpl;

namespace {

// Runs QueryUnload and Unload; true when the form is unloaded.
bool DoUnload(FormImpl& f, int mode, bool byProgram) {
    // An already unloaded form reports success without raising any events.
    if (!f.loaded) return true;
    Form* form = f.owner;
    // A local copy of the flag outlives the Form if a handler deletes it; after that, f must not
    // be touched. Returning !*alive counts a destroyed form as unloaded and a cancel as failure.
    const std::shared_ptr<bool> alive = f.alive;
    bool cancel = false;
    detail::RaiseEvent(byProgram, form->QueryUnload, cancel, mode);
    if (!*alive || cancel) return !*alive;
    detail::RaiseEvent(byProgram, form->Unloaded, cancel);
    if (!*alive || cancel) return !*alive;
    // The logical focus is cleared before the hide. The focus-out that the hide causes then finds
    // no owner and raises no LostFocus.
    f.loaded = false;
    f.logicalFocus = nullptr;
    if (f.widget) f.widget->hide();
    // Covers a widget that was already hidden, whose hide would not exit the loop by itself.
    if (f.modalLoop != nullptr) f.modalLoop->exit();
    return true;
}

// Sees the mouse presses of the form's window before Qt moves the focus for them, so that a
// cancelled validation keeps the focus and drops the click.
class ClickValidator : public QObject {
  public:
    explicit ClickValidator(FormImpl* form, QObject* parent) : QObject(parent), form_(form) {}
    void Detach() { form_ = nullptr; }

  protected:
    // It is installed on the QWindow, so it sees presses before the widget does. Returning true
    // swallows both presses and double clicks when validation is cancelled, so Qt never moves the
    // focus.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (form_ != nullptr && (event->type() == QEvent::MouseButtonPress ||
                                 event->type() == QEvent::MouseButtonDblClick)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!detail::ValidateClick(*form_, mouse->position().toPoint())) return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    FormImpl* form_;
};

class FormWidget : public QWidget {
  public:
    // Closing only hides the window; it stays owned by the FormImpl.
    explicit FormWidget(FormImpl* form) : QWidget(nullptr, Qt::Window), form_(form) {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void Detach() {
        form_ = nullptr;
        if (clicks_ != nullptr) clicks_->Detach();
    }
    // Watches the native window's mouse presses (it exists once the form is first shown).
    void WatchClicks() {
        if (clicks_ != nullptr || form_ == nullptr) return;
        winId();
        if (QWindow* native = windowHandle()) {
            clicks_ = new ClickValidator(form_, this);
            native->installEventFilter(clicks_);
        }
    }

  protected:
    // The title bar's close button: the user unloads the form.
    void closeEvent(QCloseEvent* event) override {
        // After Detach the form is gone, so the close simply proceeds.
        if (form_ == nullptr) {
            event->accept();
            return;
        }
        if (DoUnload(*form_, unloadmode::FormControlMenu, false)) {
            event->accept();
        } else {
            event->ignore();
        }
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        // Only program hides end the modal loop; spontaneous hides from the window system do not.
        if (form_ != nullptr && !event->spontaneous() && form_->modalLoop != nullptr) {
            form_->modalLoop->exit();
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (form_ != nullptr) detail::RaiseEvent(false, form_->owner->Resize);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (form_ == nullptr || event->type() != QEvent::ActivationChange) return;
        detail::RaiseEvent(false,
                           isActiveWindow() ? form_->owner->Activate : form_->owner->Deactivate);
    }
    // Keys that reach the form itself (no control has the focus).
    void keyPressEvent(QKeyEvent* event) override {
        if (form_ != nullptr && !detail::IsPropagatedKey(this) &&
            detail::HandleKeyPress(*form_, nullptr, this, event)) {
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (form_ != nullptr && !detail::IsPropagatedKey(this) &&
            detail::HandleKeyRelease(*form_, nullptr, event)) {
            return;
        }
        QWidget::keyReleaseEvent(event);
    }

  private:
    FormImpl* form_;
    ClickValidator* clicks_ = nullptr;
};

// Raises InvalidProcedureCall once the window is gone, so every accessor built on it raises
// instead of touching a null widget.
FormWidget* WindowOf(const FormImpl& f) {
    auto* widget = dynamic_cast<FormWidget*>(f.widget.data());
    if (widget == nullptr) {
        Raise(winerr::InvalidProcedureCall, f.name, "The form no longer exists");
    }
    return widget;
}

// Example: a visible owner at x 100, 400 px wide, has a centre x of (100+499)/2 = 299. A window
// 200 px wide is moved so its left edge is at 200. With no owner, the primary screen's free area
// is used; an empty area leaves the window where it is.
void CenterWindow(QWidget* window, const QWidget* owner) {
    QRect area;
    if (owner != nullptr && owner->isVisible()) {
        area = owner->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty()) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

}  // namespace

// Registers the handle and the widget so lookups by either find this form. The container site
// points at the window so the form's controls are placed in it.
Form::Form(std::string name) : impl_(std::make_unique<FormImpl>()) {
    EnsureApplication();
    FormImpl& f = *impl_;
    f.owner = this;
    f.name = std::move(name);
    f.hwnd = detail::NewHandle();
    detail::RegisterFormHandle(f.hwnd, this);
    f.window.reset(new FormWidget(&f));
    f.widget = f.window.get();
    f.widget->setObjectName(detail::Q(f.name));
    detail::RegisterFormWidget(f.widget, this);
    detail::ContainerSite& site = Access::Site(*this);
    site.widget = f.widget;
    site.form = this;
}

// Marks alive false first, so any DoUnload or ShowModal still on the stack stops touching the
// FormImpl. It then exits the modal loop and detaches the widget so that late Qt events no longer
// reach the form.
Form::~Form() {
    FormImpl& f = *impl_;
    *f.alive = false;
    if (f.modalLoop != nullptr) f.modalLoop->exit();
    // Controls that outlive their form (they should not) lose it.
    for (Control* control : f.tabOrder) Access::Impl(*control).form = nullptr;
    detail::UnregisterHandle(f.hwnd);
    if (auto* window = dynamic_cast<FormWidget*>(f.widget.data())) {
        detail::UnregisterFormWidget(window);
        window->Detach();
        window->hide();
    }
}

Hwnd Form::hWnd() const {
    return impl_->hwnd;
}
const std::string& Form::Name() const {
    return impl_->name;
}

std::string Form::Caption() const {
    return detail::S(WindowOf(*impl_)->windowTitle());
}
void Form::SetCaption(const std::string& caption) {
    WindowOf(*impl_)->setWindowTitle(detail::Q(caption));
}

// An unreadable file leaves the icon and hasIcon unchanged.
bool Form::SetIconFile(const std::string& path) {
    QImageReader reader(detail::Q(path));
    const QImage image = reader.read();
    if (image.isNull()) return false;
    WindowOf(*impl_)->setWindowIcon(QIcon(QPixmap::fromImage(image)));
    impl_->hasIcon = true;
    return true;
}

void Form::SetAppIcon() {
    WindowOf(*impl_)->setWindowIcon(detail::AppIcon());
    impl_->hasIcon = true;
}

bool Form::HasIcon() const {
    return impl_->hasIcon;
}

// Left, Top, Width and Height come from frameGeometry, so they include the window frame.
// ScaleWidth and ScaleHeight use the client size.
double Form::Left() const {
    return PixelsToTwipsX(WindowOf(*impl_)->frameGeometry().x());
}
double Form::Top() const {
    return PixelsToTwipsY(WindowOf(*impl_)->frameGeometry().y());
}
double Form::Width() const {
    return PixelsToTwipsX(WindowOf(*impl_)->frameGeometry().width());
}
double Form::Height() const {
    return PixelsToTwipsY(WindowOf(*impl_)->frameGeometry().height());
}

void Form::Move(double left, double top) {
    WindowOf(*impl_)->move(TwipsToPixelsX(left), TwipsToPixelsY(top));
    impl_->positioned = true;
}

double Form::ScaleWidth() const {
    return PixelsToTwipsX(WindowOf(*impl_)->width());
}
double Form::ScaleHeight() const {
    return PixelsToTwipsY(WindowOf(*impl_)->height());
}

// A fixed-size form gets setFixedSize, so its minimum and maximum move with it; otherwise a plain
// resize is used.
void Form::SetClientSize(double widthTwips, double heightTwips) {
    if (widthTwips < 0 || heightTwips < 0) {
        Raise(winerr::InvalidPropertyValue, impl_->name, "Invalid property value");
    }
    FormWidget* window = WindowOf(*impl_);
    const QSize size(TwipsToPixelsX(widthTwips), TwipsToPixelsY(heightTwips));
    if (impl_->resizable) {
        window->resize(size);
    } else {
        window->setFixedSize(size);
    }
}

bool Form::Resizable() const {
    return impl_->resizable;
}

void Form::SetResizable(bool resizable) {
    FormWidget* window = WindowOf(*impl_);
    impl_->resizable = resizable;
    if (resizable) {
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // Freezes the current size as both minimum and maximum.
        window->setFixedSize(window->size());
    }
}

bool Form::Visible() const {
    return impl_->widget && impl_->widget->isVisible();
}
bool Form::Loaded() const {
    return impl_->loaded;
}
bool Form::Enabled() const {
    return WindowOf(*impl_)->isEnabled();
}
void Form::SetEnabled(bool enabled) {
    WindowOf(*impl_)->setEnabled(enabled);
}

// Marks the form loaded. An owner becomes the transient parent after both native handles are
// forced. Only on the first show is the form centred, unless Move was called, and its focus chain
// rebuilt at once rather than on the timer. Focus then goes to the first tab target if no widget
// has it yet.
void Form::Show(Form* owner) {
    FormImpl& f = *impl_;
    FormWidget* window = WindowOf(f);
    f.loaded = true;
    QWidget* ownerWindow = owner != nullptr ? owner->impl_->widget.data() : nullptr;
    if (ownerWindow != nullptr && ownerWindow != window) {
        window->winId();
        ownerWindow->winId();
        window->windowHandle()->setTransientParent(ownerWindow->windowHandle());
    }
    if (!window->isVisible()) {
        if (!f.positioned) CenterWindow(window, ownerWindow);
        detail::RebuildFocusChain(f);
        // The focus starts on the first control in tab order, as the original's did.
        if (window->focusWidget() == nullptr) detail::FocusNext(f, nullptr, true);
    }
    window->WatchClicks();
    window->show();
    // raise() is skipped on the offscreen platform.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
    window->activateWindow();
}

void Form::ShowModal(Form* owner) {
    FormImpl& f = *impl_;
    FormWidget* window = WindowOf(f);
    if (window->isVisible()) {
        Raise(winerr::AlreadyShown, f.name, "Form already displayed; can't show modally");
    }
    window->setWindowModality(Qt::ApplicationModal);
    Show(owner);
    const std::shared_ptr<bool> alive = f.alive;
    QPointer<QWidget> guard = window;
    QEventLoop loop;
    f.modalLoop = &loop;
    // The loop runs only if the form is still visible after Show.
    if (window->isVisible()) loop.exec(QEventLoop::DialogExec);
    // The FormImpl may be freed by now, so f is read only after the alive check.
    if (!*alive) return;  // the form went away while it was shown
    f.modalLoop = nullptr;
    if (guard) guard->setWindowModality(Qt::NonModal);
}

bool Form::IsModal() const {
    return impl_->modalLoop != nullptr;
}

void Form::Hide() {
    FormImpl& f = *impl_;
    if (f.widget) f.widget->hide();
    if (f.modalLoop != nullptr) f.modalLoop->exit();
}

bool Form::Unload() {
    return DoUnload(*impl_, unloadmode::FormCode, true);
}

bool Form::KeyPreview() const {
    return impl_->keyPreview;
}
void Form::SetKeyPreview(bool preview) {
    impl_->keyPreview = preview;
}
std::int32_t Form::HelpContextID() const {
    return impl_->helpContextId;
}
void Form::SetHelpContextID(std::int32_t id) {
    impl_->helpContextId = id;
}
int Form::MousePointer() const {
    return impl_->mousePointer;
}

void Form::SetMousePointer(int pointerNumber) {
    FormWidget* window = WindowOf(*impl_);
    impl_->mousePointer = pointerNumber;
    if (pointerNumber == pointer::Default) {
        window->unsetCursor();
    } else {
        window->setCursor(QCursor(detail::CursorOfPointer(pointerNumber)));
    }
}

// Qt's focus widget wins when it belongs to a control of this form; otherwise the logical focus is
// used.
Control* Form::ActiveControl() const {
    const FormImpl& f = *impl_;
    if (f.widget) {
        Control* control = detail::ControlOfWidget(f.widget->focusWidget());
        if (control != nullptr && Access::Impl(*control).form == this) return control;
    }
    return f.logicalFocus;
}

// Returns a copy, so later tab-order changes do not affect the caller's vector.
std::vector<Control*> Form::Controls() const {
    return impl_->tabOrder;
}
int Form::ControlCount() const {
    return static_cast<int>(impl_->tabOrder.size());
}

// Linear search in tab order; the default index -1 matches controls whose Index() is -1.
Control* Form::FindControl(const std::string& name, int index) const {
    for (Control* control : impl_->tabOrder) {
        if (control->Name() == name && control->Index() == index) return control;
    }
    return nullptr;
}

QWidget* WidgetOf(const Form& form) {
    return Access::Impl(form).widget;
}

}  // namespace kw
