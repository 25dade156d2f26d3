// Message boxes of the component. Every box goes through KORMsgBox, which hands it to the installed
// message-box service (the window layer's dialog; in tests a scripted responder), or, when the
// process runs unattended or no service can show it, writes the text to the event log and returns
// the caller's default answer.
//
// Styles and answers keep the original platform's numbers (constants below), so tables of the
// component that store them read the same.
//
// Promises:
//  - In unattended mode no service is called: the text goes to the event log as an error (critical
//    style), a warning (exclamation style) or an information event (any other style).
//  - Otherwise the mouse pointer is reset to the default for the box and restored after it; a help
//    context given for the box becomes the active form's help context while it is shown; the owner
//    defaults to the active form and the title to the host's title. These go through hooks that the
//    window layer fills in (without them they are skipped).
//  - KORMsgBox never raises: a service that throws counts as "no box shown" (default answer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kor {

// A window handle as the window layer hands it out (0 = none).
using WindowHandle = std::intptr_t;

// Styles: buttons, icon and default button, added together.
namespace mb {
inline constexpr std::int32_t OkOnly = 0;
inline constexpr std::int32_t OkCancel = 1;
inline constexpr std::int32_t AbortRetryIgnore = 2;
inline constexpr std::int32_t YesNoCancel = 3;
inline constexpr std::int32_t YesNo = 4;
inline constexpr std::int32_t RetryCancel = 5;
inline constexpr std::int32_t Critical = 16;
inline constexpr std::int32_t Question = 32;
inline constexpr std::int32_t Exclamation = 48;
inline constexpr std::int32_t Information = 64;
inline constexpr std::int32_t DefaultButton1 = 0;
inline constexpr std::int32_t DefaultButton2 = 256;
inline constexpr std::int32_t DefaultButton3 = 512;
inline constexpr std::int32_t DefaultButton4 = 768;
inline constexpr std::int32_t ButtonMask = 0x7;
inline constexpr std::int32_t IconMask = 0x70;
inline constexpr std::int32_t DefaultButtonMask = 0xF00;
}  // namespace mb

// Answers: the button the user pressed.
namespace answer {
inline constexpr std::int32_t Ok = 1;
inline constexpr std::int32_t Cancel = 2;
inline constexpr std::int32_t Abort = 3;
inline constexpr std::int32_t Retry = 4;
inline constexpr std::int32_t Ignore = 5;
inline constexpr std::int32_t Yes = 6;
inline constexpr std::int32_t No = 7;
}  // namespace answer

struct MessageBoxRequest {
    std::string text;
    std::int32_t style = mb::OkOnly;
    std::string title;
    std::string helpFile;
    std::int32_t helpContext = 0;
    WindowHandle owner = 0;
    std::int32_t defaultAnswer = 0;
};

// Shows one box and returns the answer (one of the answer:: numbers).
class MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    virtual std::int32_t Show(const MessageBoxRequest& request) = 0;
};

// Installs the service (nullptr removes it); returns the one installed before.
std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service);
std::shared_ptr<MessageBoxService> CurrentMessageBoxService();

// What a box needs from the window layer. Every member may be empty.
struct MessageBoxHooks {
    std::function<std::int32_t()> mousePointer;           // the current pointer
    std::function<void(std::int32_t)> setMousePointer;    // 0 = the default pointer
    std::function<WindowHandle()> activeForm;             // 0 when there is none
    std::function<std::int32_t()> activeFormHelpContext;  // of the active form
    std::function<void(std::int32_t)> setActiveFormHelpContext;
};
void SetMessageBoxHooks(MessageBoxHooks hooks);

// Unattended mode: no message box ever appears; texts go to the event log instead. A process starts
// unattended when the environment variable KEELWISE_UNATTENDED is set (to anything but "", "0",
// "false" or "no").
bool Unattended();
void SetUnattended(bool unattended);

// Shows a message box (see the promises above) and returns the answer; in unattended mode, or when
// no box can be shown, returns defaultAnswer.
std::int32_t KORMsgBox(std::string_view text, std::int32_t style = mb::OkOnly,
                       std::string_view title = {}, std::string_view helpFile = {},
                       std::int32_t helpContext = 0, WindowHandle owner = 0,
                       std::int32_t defaultAnswer = 0);

// The event type (1 error, 2 warning, 4 information) a box of this style becomes in the event log.
std::int16_t EventTypeOfStyle(std::int32_t style);

}  // namespace kor
