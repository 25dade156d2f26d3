/*
 * Creates and keeps the single QApplication and builds shared window-layer services on it. These
 * services pump events, convert between twips and pixels using the primary screen's logical DPI,
 * and set the Screen object's mouse pointer through Qt's override-cursor stack. They also cover
 * the clipboard, colour resolution and conversions between UTF-8, UTF-16 and code points.
 * Registries map numeric handles and Qt widgets to controls and forms. Most public entry points
 * call EnsureApplication first, so Qt exists before any QGuiApplication static is used. Exceptions
 * from user event code go through RunUserEvent to a replaceable handler.
 */
#include "platform/winui/application.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <thread>
#include <unordered_map>

#include "platform/automation/error.h"
#include "platform/winui/internal.h"
#include "platform/winui/qt_access.h"

namespace kw {

namespace {

// Empty until SetUnhandledEventErrorHandler sets it. While empty, RunUserEvent falls back to
// DefaultUnhandled.
std::function<void(std::exception_ptr)>& UnhandledHandler() {
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

// Rethrows to recover a message when there is one, writes it to stderr and swallows the error.
void DefaultUnhandled(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::cerr << "keelwise: unhandled error in a window event: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "keelwise: unhandled error in a window event\n";
    }
}

// Falls back to 96 when there is no screen or the screen reports zero or less. The Y version works
// the same way.
double LogicalDpiX() {
    EnsureApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

double LogicalDpiY() {
    EnsureApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

// Nearest whole number, halves to even (the default rounding mode).
int RoundHalfEven(double value) {
    // Uses the current floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

// The cursor of each mouse pointer number; any other number shows the arrow.
struct PointerCursor {
    int pointer;
    Qt::CursorShape shape;
};
// CursorOfPointer searches this table linearly.
constexpr PointerCursor kPointerCursors[] = {
    {pointer::Cross, Qt::CrossCursor},         {pointer::IBeam, Qt::IBeamCursor},
    {pointer::SizeAll, Qt::SizeAllCursor},     {pointer::SizeNESW, Qt::SizeBDiagCursor},
    {pointer::SizeNS, Qt::SizeVerCursor},      {pointer::SizeNWSE, Qt::SizeFDiagCursor},
    {pointer::SizeWE, Qt::SizeHorCursor},      {pointer::UpArrow, Qt::UpArrowCursor},
    {pointer::Hourglass, Qt::WaitCursor},      {pointer::NoDrop, Qt::ForbiddenCursor},
    {pointer::ArrowHourglass, Qt::BusyCursor}, {pointer::ArrowQuestion, Qt::WhatsThisCursor},
};

// The system colours' palette colours, by the colour's index (its low byte).
struct SystemColor {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
// Entry n serves index n, so the order of rows matters. An index past the last row gets the Window
// colour in ResolveColor.
constexpr SystemColor kSystemColors[] = {
    {QPalette::Current, QPalette::Mid},               // scroll bars
    {QPalette::Current, QPalette::Window},            // desktop
    {QPalette::Current, QPalette::Highlight},         // active title bar
    {QPalette::Inactive, QPalette::Highlight},        // inactive title bar
    {QPalette::Current, QPalette::Window},            // menu bar
    {QPalette::Current, QPalette::Base},              // window background
    {QPalette::Current, QPalette::Shadow},            // window frame
    {QPalette::Current, QPalette::WindowText},        // menu text
    {QPalette::Current, QPalette::Text},              // window text
    {QPalette::Current, QPalette::HighlightedText},   // title bar text
    {QPalette::Current, QPalette::Window},            // active border
    {QPalette::Inactive, QPalette::Window},           // inactive border
    {QPalette::Current, QPalette::Dark},              // application workspace
    {QPalette::Current, QPalette::Highlight},         // highlight
    {QPalette::Current, QPalette::HighlightedText},   // highlight text
    {QPalette::Current, QPalette::Button},            // button face
    {QPalette::Current, QPalette::Dark},              // button shadow
    {QPalette::Disabled, QPalette::Text},             // gray text
    {QPalette::Current, QPalette::ButtonText},        // button text
    {QPalette::Inactive, QPalette::HighlightedText},  // inactive caption text
    {QPalette::Current, QPalette::Light},             // button highlight
    {QPalette::Current, QPalette::Shadow},            // 3D dark shadow
    {QPalette::Current, QPalette::Midlight},          // 3D light
    {QPalette::Current, QPalette::ToolTipText},       // info text
    {QPalette::Current, QPalette::ToolTipBase},       // info background
};

// The override cursor this layer pushed for the Screen's pointer, if any.
struct PointerState {
    // pushed records whether this layer has one cursor on Qt's override stack, so it pushes at
    // most one and restores only its own.
    int pointer = pointer::Default;
    bool pushed = false;
};
PointerState& Pointer() {
    static PointerState state;
    return state;
}

}  // namespace

Qt::CursorShape detail::CursorOfPointer(int pointerNumber) {
    const auto* row = std::find_if(
        std::begin(kPointerCursors), std::end(kPointerCursors),
        [pointerNumber](const PointerCursor& r) { return r.pointer == pointerNumber; });
    return row == std::end(kPointerCursors) ? Qt::ArrowCursor : row->shape;
}

// Any one of these variables being non-empty counts as a display. Nothing tries to connect here.
bool DisplayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// When the host made a QCoreApplication that is not a QApplication, this raises, because widgets
// need a QApplication.
void EnsureApplication() {
    if (QCoreApplication* core = QCoreApplication::instance()) {
        if (qobject_cast<QApplication*>(core) == nullptr) {
            Raise(winerr::InvalidProcedureCall, "kw_winui",
                  "The host's application object cannot hold windows");
        }
        return;
    }
    if (!DisplayAvailable()) {
        Raise(winerr::InvalidProcedureCall, "kw_winui",
              "No display is available: set DISPLAY or WAYLAND_DISPLAY, or "
              "QT_QPA_PLATFORM=offscreen");
    }
    // The application object lives until the process ends and is deliberately never destroyed:
    // destroying it among the static destructors at exit crashes inside Qt's platform plugin,
    // whose own state is gone by then. The arguments must outlive it.
    static int argc = 1;
    static char programName[] = "keelwise";
    static char* argv[] = {programName, nullptr};
    // A static local is created once, even under concurrent first calls.
    static QApplication* const application = new QApplication(argc, argv);
    (void)application;
    // Our modal loops are nested event loops; closing the last window must not end them.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Keelwise");
}

// With maxMs <= 0, everything pending is processed. Otherwise Qt stops processing after about
// maxMs milliseconds.
void ProcessPendingEvents(int maxMs) {
    if (QCoreApplication::instance() == nullptr) return;
    if (maxMs <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
    }
}

// Without an application, this just sleeps the whole timeout.
void WaitForEvents(std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) {
        ProcessPendingEvents(0);
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(timeout);
        return;
    }
    // The timer wakes the wait when no other event comes first.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(static_cast<int>(timeout.count()));
    // Returns after the first batch of events is handled. That can be any event, so the call may
    // end well before the timeout.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A twip is 1/1440 inch, so 96 DPI gives 15 twips per pixel and 120 DPI gives 12.
double TwipsPerPixelX() {
    return 1440.0 / LogicalDpiX();
}
double TwipsPerPixelY() {
    return 1440.0 / LogicalDpiY();
}
int TwipsToPixelsX(double twips) {
    // At 96 DPI, 1000 twips becomes 1000 / 15 = 66.67, which rounds to 67 pixels.
    return RoundHalfEven(twips / TwipsPerPixelX());
}
int TwipsToPixelsY(double twips) {
    return RoundHalfEven(twips / TwipsPerPixelY());
}
// Not rounded: at 96 DPI, 67 pixels gives 1005 twips.
double PixelsToTwipsX(int pixels) {
    return pixels * TwipsPerPixelX();
}
double PixelsToTwipsY(int pixels) {
    return pixels * TwipsPerPixelY();
}

int ScreenObject::MousePointer() const {
    return Pointer().pointer;
}

// Default pops this layer's cursor only if it pushed one. Any other number replaces the top
// cursor, or pushes one on first use. MousePointer reports the stored number even when it maps to
// the arrow.
void ScreenObject::SetMousePointer(int pointerNumber) {
    EnsureApplication();
    PointerState& state = Pointer();
    if (pointerNumber == pointer::Default) {
        if (state.pushed) QGuiApplication::restoreOverrideCursor();
        state.pushed = false;
    } else if (state.pushed) {
        QGuiApplication::changeOverrideCursor(QCursor(detail::CursorOfPointer(pointerNumber)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(detail::CursorOfPointer(pointerNumber)));
        state.pushed = true;
    }
    state.pointer = pointerNumber;
}

Form* ScreenObject::ActiveForm() const {
    if (QCoreApplication::instance() == nullptr) return nullptr;
    // nullptr when no window is active or the active window is not a registered form.
    return detail::FormOfWidget(QApplication::activeWindow());
}

Control* ScreenObject::ActiveControl() const {
    Form* form = ActiveForm();
    return form ? form->ActiveControl() : nullptr;
}

double ScreenObject::Width() const {
    EnsureApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Converts the primary screen's width in device-independent pixels to twips. Gives 0 without a
    // screen.
    return screen ? PixelsToTwipsX(screen->geometry().width()) : 0;
}

double ScreenObject::Height() const {
    EnsureApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? PixelsToTwipsY(screen->geometry().height()) : 0;
}

ScreenObject& Screen() {
    static ScreenObject screen;
    return screen;
}

void ClipboardSetText(const std::string& text) {
    EnsureApplication();
    QGuiApplication::clipboard()->setText(detail::Q(text));
}

std::string ClipboardGetText() {
    EnsureApplication();
    return detail::S(QGuiApplication::clipboard()->text());
}

void ClipboardClear() {
    EnsureApplication();
    QGuiApplication::clipboard()->clear();
}

void SetApplicationIcon() {
    EnsureApplication();
    QApplication::setWindowIcon(detail::AppIcon());
}

void SetUnhandledEventErrorHandler(std::function<void(std::exception_ptr)> handler) {
    UnhandledHandler() = std::move(handler);
}

namespace detail {

QString Q(const std::string& text) {
    // Passing the size keeps embedded NULs and avoids a strlen.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string S(const QString& text) {
    return text.toStdString();
}

// Gives the code-point count of the whole string.
int CodePoints(const QString& text) {
    return CodePointOffset(text, static_cast<int>(text.size()));
}

// A surrogate pair is one code point but two UTF-16 units, and an unpaired surrogate counts as
// one. For "a😀b", 2 code points gives offset 3. The count stops at the end of the text.
int Utf16Offset(const QString& text, int codePoints) {
    int offset = 0;
    const int size = static_cast<int>(text.size());
    for (int i = 0; i < codePoints && offset < size; ++i) {
        offset += (text.at(offset).isHighSurrogate() && offset + 1 < size &&
                   text.at(offset + 1).isLowSurrogate())
                      ? 2
                      : 1;
    }
    return offset;
}

// This is the inverse: the low half of a pair is not counted. For "a😀b", offset 3 gives 2, and
// offset 2 (inside the pair) also gives 2. Offsets past the end are clamped to the size.
int CodePointOffset(const QString& text, int utf16Offset) {
    int count = 0;
    const int end = std::min(utf16Offset, static_cast<int>(text.size()));
    for (int i = 0; i < end; ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ++count;
    }
    return count;
}

// "&&" becomes a literal "&", and any single "&", trailing ones included, is dropped. So "&Save &&
// Exit" gives "Save & Exit".
QString StripAccessKey(const std::string& caption) {
    const QString text = Q(caption);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text.at(i);
    }
    return out;
}

QColor ResolveColor(OleColor color) {
    if (!IsSystemColor(color)) {
        // Red comes from the low byte, then green, then blue: 0x0000FF gives pure red.
        return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                      static_cast<int>((color >> 16) & 0xFF));
    }
    const QPalette palette = QApplication::palette();
    const std::size_t index = color & 0xFF;
    if (index >= std::size(kSystemColors)) return palette.color(QPalette::Window);
    return palette.color(kSystemColors[index].group, kSystemColors[index].role);
}

QIcon AppIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/keelwise/icons/appicon.png"));
    return icon;
}

namespace {

// Handles are looked up by number and widgets by pointer. next holds the last handle given out.
struct Registries {
    Hwnd next = 0x10000;
    std::unordered_map<Hwnd, Control*> controls;
    std::unordered_map<Hwnd, Form*> forms;
    QHash<const QWidget*, Control*> controlWidgets;
    QHash<const QWidget*, Form*> formWidgets;
};

Registries& Reg() {
    static Registries registries;
    return registries;
}

}  // namespace

// The first handle returned is 0x10002, because next grows before it is returned.
Hwnd NewHandle() {
    // Even numbers from 0x10000, never reused: a stale handle finds nothing.
    Reg().next += 2;
    return Reg().next;
}

// Inserting the same widget again replaces its control.
void RegisterWidget(QWidget* widget, Control* control) {
    Reg().controlWidgets.insert(widget, control);
}
void UnregisterWidget(QWidget* widget) {
    Reg().controlWidgets.remove(widget);
}

// Walks up the parents, so a child widget inside a composite control maps to that control. The
// walk stops at the top-level window.
Control* ControlOfWidget(const QWidget* widget) {
    const auto& map = Reg().controlWidgets;
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        auto it = map.constFind(w);
        if (it != map.constEnd()) return it.value();
        if (w->isWindow()) break;
    }
    return nullptr;
}

void RegisterHandle(Hwnd handle, Control* control) {
    // A handle registered again is overwritten.
    Reg().controls[handle] = control;
}
void RegisterFormHandle(Hwnd handle, Form* form) {
    Reg().forms[handle] = form;
}
// Erases the handle from both maps, since controls and forms share one handle space.
void UnregisterHandle(Hwnd handle) {
    Reg().controls.erase(handle);
    Reg().forms.erase(handle);
}

Form* FormOfWidget(const QWidget* widget) {
    if (widget == nullptr) return nullptr;
    // Looks up the widget's top-level window, so any widget inside a form maps to that form.
    auto it = Reg().formWidgets.constFind(widget->window());
    return it == Reg().formWidgets.constEnd() ? nullptr : it.value();
}

void RegisterFormWidget(QWidget* widget, Form* form) {
    Reg().formWidgets.insert(widget, form);
}
void UnregisterFormWidget(QWidget* widget) {
    Reg().formWidgets.remove(widget);
}

// Catches every exception, so none escapes into Qt's event dispatch.
void RunUserEvent(const std::function<void()>& slot) {
    try {
        slot();
    } catch (...) {
        auto& handler = UnhandledHandler();
        if (handler) {
            handler(std::current_exception());
        } else {
            DefaultUnhandled(std::current_exception());
        }
    }
}

}  // namespace detail

// nullptr for an unknown or unregistered handle.
Control* ControlFromHandle(Hwnd handle) {
    auto it = detail::Reg().controls.find(handle);
    return it == detail::Reg().controls.end() ? nullptr : it->second;
}

Form* FormFromHandle(Hwnd handle) {
    auto it = detail::Reg().forms.find(handle);
    return it == detail::Reg().forms.end() ? nullptr : it->second;
}

}  // namespace kw
