// The Qt widgets behind the wrappers, for the window layer's tests (which drive the real widgets
// with QTest) and for code inside this folder. The component never includes this header.
#pragma once

#include <QWidget>

#include "platform/winui/control.h"
#include "platform/winui/form.h"

namespace kw {

// The control's main widget (nullptr once it is gone).
QWidget* WidgetOf(const Control& control);
// The form's top-level window.
QWidget* WidgetOf(const Form& form);

}  // namespace kw
