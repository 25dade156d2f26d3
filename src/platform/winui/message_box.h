// Message boxes with the original platform's styles and answers.
//
// Style = buttons + icon + default button: buttons 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore,
// 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel; icons 16 critical, 32 question, 48 exclamation,
// 64 information; default button 0 first, 256 second, 512 third, 768 fourth. Answers: 1 OK,
// 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
//
// Promises:
//  - The box is modal to the owner form (or to the active window when no owner is given) and the
//    call returns the answer of the button pressed.
//  - Escape (or closing the box) answers Cancel when the box has Cancel, OK for an OK-only box;
//    a Yes/No box answers No and an Abort/Retry/Ignore box Abort when it is closed without a
//    button. The text is shown as plain text; an empty title shows the application's name.
//  - While a box is up the mouse pointer is the arrow, whatever the Screen's pointer is.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winui/types.h"

namespace kw {

class Form;

std::int32_t ShowMessageBox(const std::string& text, std::int32_t style = 0,
                            const std::string& title = {}, Form* owner = nullptr);
// The same with the owner given by its handle (0 or an unknown handle = no owner).
std::int32_t ShowMessageBox(const std::string& text, std::int32_t style, const std::string& title,
                            Hwnd owner);

}  // namespace kw
