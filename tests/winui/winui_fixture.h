// Shared set-up of the window-layer tests: the application on the offscreen platform, showing and
// activating forms, and finding a message box that is up.
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "platform/automation/error.h"
#include "platform/winui/application.h"
#include "platform/winui/form.h"
#include "platform/winui/qt_access.h"

namespace winui_test {

class WinUiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Run directly (outside ctest), the tests still use the offscreen platform.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        kw::EnsureApplication();
    }

    // Shows the form modelessly and waits until its window is the active one.
    static void ShowActive(kw::Form& form) {
        form.Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(kw::WidgetOf(form)));
    }

    static QWidget* W(const kw::Control& control) { return kw::WidgetOf(control); }

    // The widget that has the focus now (where QTest sends keys).
    static QWidget* Focused() { return QApplication::focusWidget(); }

    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_NE(Focused(), nullptr);
        QTest::keyClick(Focused(), key, modifiers);
    }

    // Clicks a point of a widget the way the user's mouse does: through the window, so that
    // everything that sees the click before the widget (focus, validation) takes part.
    static void Click(QWidget* widget, QPoint at = QPoint(-1, -1)) {
        if (at == QPoint(-1, -1)) at = widget->rect().center();
        QWidget* window = widget->window();
        ASSERT_NE(window->windowHandle(), nullptr);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
    }
    static void Click(const kw::Control& control) { Click(W(control)); }

    // Clicks a check box or option button on its box (its caption may be empty).
    static void ClickBox(const kw::Control& control) {
        Click(W(control), QPoint(6, W(control)->height() / 2));
    }

    // Types text that QTest's key names do not cover (any Unicode), one key event per character.
    static void TypeText(QWidget* widget, const QString& text) {
        for (const char32_t ch : text.toUcs4()) {
            const QString one = QString::fromUcs4(&ch, 1);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
            QApplication::sendEvent(widget, &press);
            QApplication::sendEvent(widget, &release);
        }
    }

    static std::string AccessibleName(const kw::Control& control) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(W(control));
        return face != nullptr ? face->text(QAccessible::Name).toStdString() : std::string();
    }
};

// Runs `act` on the first message box that comes up (checked every few milliseconds).
inline void WhenMessageBoxUp(std::function<void(QMessageBox&)> act) {
    auto* timer = new QTimer(qApp);  // removes itself once it has acted
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*box);
    });
    timer->start();
}

// The number of the error that `fn` raises; 0 when it raises none.
inline std::int32_t RaisedNumber(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const kw::AutomationError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace winui_test
