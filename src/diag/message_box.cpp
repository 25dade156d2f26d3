#include "diag/message_box.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "diag/event_log.h"
#include "diag/host_info.h"
#include "diag/routine_stack.h"
#include "diag/trace_log.h"

namespace kor {

namespace {

// A process starts unattended when its environment says so (KEELWISE_UNATTENDED set to anything but
// empty, "0", "false" or "no"): services and scripted runs of a host program show no windows.
bool UnattendedFromEnvironment() {
    const char* value = std::getenv("KEELWISE_UNATTENDED");
    if (value == nullptr) return false;
    const std::string text(value);
    return !(text.empty() || text == "0" || text == "false" || text == "no");
}

struct MessageBoxState {
    std::shared_ptr<MessageBoxService> service;
    MessageBoxHooks hooks;
    bool unattended = UnattendedFromEnvironment();
};

MessageBoxState& State() {
    static MessageBoxState state;
    return state;
}

// Restores the mouse pointer and the active form's help context however the box ends.
class BoxScope {
  public:
    BoxScope(const MessageBoxHooks& hooks, std::int32_t helpContext) : hooks_(hooks) {
        if (hooks_.mousePointer && hooks_.setMousePointer) {
            pointer_ = hooks_.mousePointer();
            hooks_.setMousePointer(0);
            restorePointer_ = true;
        }
        if (helpContext != 0 && hooks_.activeFormHelpContext && hooks_.setActiveFormHelpContext) {
            helpContext_ = hooks_.activeFormHelpContext();
            hooks_.setActiveFormHelpContext(helpContext);
            restoreHelp_ = true;
        }
    }
    ~BoxScope() {
        try {
            if (restoreHelp_) hooks_.setActiveFormHelpContext(helpContext_);
            if (restorePointer_) hooks_.setMousePointer(pointer_);
        } catch (...) {
        }
    }
    BoxScope(const BoxScope&) = delete;
    BoxScope& operator=(const BoxScope&) = delete;

  private:
    const MessageBoxHooks& hooks_;
    std::int32_t pointer_ = 0;
    std::int32_t helpContext_ = 0;
    bool restorePointer_ = false;
    bool restoreHelp_ = false;
};

}  // namespace

std::shared_ptr<MessageBoxService> SetMessageBoxService(
    std::shared_ptr<MessageBoxService> service) {
    return std::exchange(State().service, std::move(service));
}

std::shared_ptr<MessageBoxService> CurrentMessageBoxService() {
    return State().service;
}

void SetMessageBoxHooks(MessageBoxHooks hooks) {
    State().hooks = std::move(hooks);
}

bool Unattended() {
    return State().unattended;
}
void SetUnattended(bool unattended) {
    State().unattended = unattended;
}

std::int16_t EventTypeOfStyle(std::int32_t style) {
    switch (style & mb::IconMask) {
        case mb::Critical:
            return kEventError;
        case mb::Exclamation:
            return kEventWarning;
        default:
            return kEventInformation;
    }
}

std::int32_t KORMsgBox(std::string_view text, std::int32_t style, std::string_view title,
                       std::string_view helpFile, std::int32_t helpContext, WindowHandle owner,
                       std::int32_t defaultAnswer) {
    try {
        RoutineGuard routine("MKORError.KORMsgBox");
        MessageBoxState& s = State();
        std::shared_ptr<MessageBoxService> service = s.service;
        if (s.unattended || !service) {
            // No one can answer: the text goes where an administrator will find it.
            KOR_TraceFlush();
            KOR_EventLogWrite(text, EventTypeOfStyle(style), 0);
            return defaultAnswer;
        }
        MessageBoxRequest request;
        request.text = std::string(text);
        request.style = style;
        request.title = title.empty() ? Host().title : std::string(title);
        request.helpFile = std::string(helpFile);
        request.helpContext = helpContext;
        request.owner = owner;
        request.defaultAnswer = defaultAnswer;
        const MessageBoxHooks hooks = s.hooks;  // a copy: a box may install other hooks
        BoxScope scope(hooks, helpContext);
        if (request.owner == 0 && hooks.activeForm) request.owner = hooks.activeForm();
        KOR_TraceWrite("MsgBox: " + request.text, false, true);
        KOR_TraceFlush();  // a box may wait for a long time, or for ever
        return service->Show(request);
    } catch (...) {
        return defaultAnswer;
    }
}

}  // namespace kor
