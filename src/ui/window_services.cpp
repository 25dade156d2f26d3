/*
 * Connects the diagnostics' message boxes, mouse-pointer hooks and KOR_Wait's event pump to the
 * window toolkit. Each hook looks up kw::Screen() when it is called, so it follows whichever form
 * is active at that moment.
 */
#include "ui/window_services.h"

#include "base/routines.h"
#include "platform/winui/application.h"
#include "platform/winui/form.h"
#include "platform/winui/message_box.h"

namespace kor {

std::int32_t WindowMessageBoxService::Show(const MessageBoxRequest& request) {
    // Makes sure the application object exists before a box is shown, even in a process that has
    // opened no window yet.
    kw::EnsureApplication();
    return kw::ShowMessageBox(request.text, request.style, request.title,
                              static_cast<kw::Hwnd>(request.owner));
}

MessageBoxHooks WindowMessageBoxHooks() {
    MessageBoxHooks hooks;
    hooks.mousePointer = [] { return static_cast<std::int32_t>(kw::Screen().MousePointer()); };
    hooks.setMousePointer = [](std::int32_t pointer) { kw::Screen().SetMousePointer(pointer); };
    hooks.activeForm = []() -> WindowHandle {
        kw::Form* form = kw::Screen().ActiveForm();
        // With no active form, the hook reports window handle 0.
        return form != nullptr ? form->hWnd() : 0;
    };
    hooks.activeFormHelpContext = []() -> std::int32_t {
        kw::Form* form = kw::Screen().ActiveForm();
        return form != nullptr ? form->HelpContextID() : 0;
    };
    hooks.setActiveFormHelpContext = [](std::int32_t context) {
        // Setting a help context while no form is active does nothing.
        if (kw::Form* form = kw::Screen().ActiveForm()) form->SetHelpContextID(context);
    };
    return hooks;
}

void InstallWindowServices() {
    if (CurrentMessageBoxService() == nullptr && !Unattended() && kw::DisplayAvailable()) {
        SetMessageBoxService(std::make_shared<WindowMessageBoxService>());
    }
    // The hooks and the pump are installed on every call, unlike the service, so a second call
    // replaces them.
    SetMessageBoxHooks(WindowMessageBoxHooks());
    KOR_SetEventPump(EventPump{
        [] { kw::ProcessPendingEvents(); },
        [](std::chrono::milliseconds timeout) { kw::WaitForEvents(timeout); },
    });
}

}  // namespace kor
