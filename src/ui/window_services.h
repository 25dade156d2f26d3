// The window layer's side of the diagnostics and shared routines: the message-box service that
// shows KORMsgBox's boxes as real dialogs, the hooks that give a box the mouse pointer and the
// active form's help context, and the event pump that keeps windows alive during KOR_Wait.
//
// Promises:
//  - InstallWindowServices() installs all three. The message-box service is installed only when
//    none is installed yet (a host's own or a test's scripted responder stays), the process is not
//    unattended and a display (or a Qt platform) is available, so that a process without a screen
//    keeps sending its messages to the event log.
//  - The service shows the box modal to the owner window given by its handle, or to the active
//    window, and answers the button pressed.
#pragma once

#include <memory>

#include "diag/message_box.h"

namespace kor {

// The dialogs of the window layer as the diagnostics' message-box service.
class WindowMessageBoxService : public MessageBoxService {
  public:
    std::int32_t Show(const MessageBoxRequest& request) override;
};

// The hooks that give message boxes the mouse pointer and the active form.
MessageBoxHooks WindowMessageBoxHooks();

// Installs the message-box service (when boxes can be shown), the hooks and the event pump.
void InstallWindowServices();

}  // namespace kor
