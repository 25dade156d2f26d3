// Broadcast messages between the product's programs, and the private message window that receives
// them: the Linux form of a hidden top-level window that gets the registered window messages a
// program broadcasts to every top-level window of the desktop.
//
// A broadcast travels as a signal on the D-Bus session bus that carries the message's registered
// name and its two parameters; every private message window of every program on the bus receives
// it and raises WndMessage with the number that its own process registered for that name.
//
// Promises:
//  - RegisterWindowMessage gives the same number for the same name (compared without regard to
//    case) for the life of the process, a new number from 0xC000 upwards for a new name, and 0
//    for an empty name, as the original platform did.
//  - Without a session bus (none named in the environment, or none answering) a window receives
//    nothing, BroadcastMessage returns false, and nothing is reported or printed.
//  - WndMessage runs on the thread of the window's event loop (the user-interface thread) while
//    events are being handled, never from inside another call of this layer. An exception that
//    the slot lets out is swallowed: a broadcast can never break the receiving program.
//  - After Close (or destruction) the window receives nothing more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kw {

// The number of a registered window message (0 for an empty name).
std::uint32_t RegisterWindowMessage(std::string_view name);

// Sends the registered message `name` with its parameters to every private message window on the
// session bus, this program's included. False when there is no session bus.
bool BroadcastMessage(std::string_view name, std::int64_t wParam = 0, std::int64_t lParam = 0);

// Whether a session bus answers (checked once per process).
bool SessionBusAvailable();

class PrivateMessageWindow {
  public:
    PrivateMessageWindow();
    ~PrivateMessageWindow();
    PrivateMessageWindow(const PrivateMessageWindow&) = delete;
    PrivateMessageWindow& operator=(const PrivateMessageWindow&) = delete;

    // The window's own handle (a positive number unique in the process).
    std::int32_t hWnd() const { return handle_; }
    // Whether the window is listening on a session bus.
    bool Listening() const;
    // Stops listening; the window stays an object without effect.
    void Close();

    // One received message: window handle, message number, wParam, lParam, the result to hand
    // back (by reference) and whether the default handling is to be skipped (by reference).
    std::function<void(std::int32_t hWnd, std::uint32_t message, std::int64_t wParam,
                       std::int64_t lParam, std::int64_t& retVal, bool& nodef)>
        WndMessage;

    struct Receiver;  // the bus listener (opaque)

  private:
    std::int32_t handle_;
    std::unique_ptr<Receiver> receiver_;
};

}  // namespace kw
