// Driving the QoS dialog in the tests as its users do: keys to the widget that has the focus,
// typing over a box's text, and mouse clicks through the window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <string>

#include "platform/winui/controls.h"
#include "platform/winui/qt_access.h"

namespace kor::testing {

inline QWidget* W(const kw::Control& control) {
    return kw::WidgetOf(control);
}

// Presses a key in the widget that has the focus.
inline void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
}

// Moves the focus into the box as the user does and types over its text (the box selects all of
// it on getting the focus, so Backspace removes the whole text; a box that kept the focus after a
// refusal is selected with Ctrl+A).
inline void TypeInto(kw::TextBox& box, const std::string& text) {
    if (W(box)->hasFocus()) {
        Key(Qt::Key_A, Qt::ControlModifier);  // still there after a refusal: select it all
    } else {
        box.SetFocus();
        ASSERT_TRUE(W(box)->hasFocus());
    }
    Key(Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
    ASSERT_EQ(box.Text(), text);
}

// Clicks the middle of a control through its window, as the user's mouse does, so that the
// validation of the control being left takes part.
inline void Click(const kw::Control& control) {
    QWidget* widget = W(control);
    QWidget* window = widget->window();
    ASSERT_NE(window->windowHandle(), nullptr);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window, widget->rect().center()));
}

}  // namespace kor::testing
