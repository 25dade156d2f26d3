// The window layer's process-wide services: the Qt application object, event processing for
// waits, twips conversion, the Screen object (mouse pointer, active form and control), the
// clipboard and the application icon.
//
// Promises:
//  - EnsureApplication() leaves a Qt widget application in place: it uses the host's when there
//    is one and creates one otherwise (the platform plugin follows QT_QPA_PLATFORM). Every
//    control and form calls it, so code above never has to.
//  - Twips: 1440 per inch, converted with the primary screen's logical DPI (96 DPI gives 15
//    twips per pixel); pixel results are rounded to the nearest whole pixel, halves to even.
//  - ProcessPendingEvents and WaitForEvents never block longer than asked.
//  - Screen().SetMousePointer(pointer::Hourglass) shows the wait cursor over every window until
//    it is set back to pointer::Default.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "platform/winui/types.h"

namespace kw {

class Form;
class Control;

// Makes sure a Qt application object exists. A non-widget application object of the host raises
// InvalidProcedureCall (5): widgets cannot live in it.
void EnsureApplication();
// Whether windows can be shown: a platform was chosen with QT_QPA_PLATFORM, or a display
// (X11 or Wayland) is named in the environment.
bool DisplayAvailable();

// Handles the events already queued, for at most maxMs milliseconds.
void ProcessPendingEvents(int maxMs = 0);
// Blocks until an event arrives or the time has passed, and handles what came.
void WaitForEvents(std::chrono::milliseconds timeout);

// Twips per pixel of the primary screen.
double TwipsPerPixelX();
double TwipsPerPixelY();
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
double PixelsToTwipsX(int pixels);
double PixelsToTwipsY(int pixels);

class ScreenObject {
  public:
    int MousePointer() const;
    void SetMousePointer(int pointer);
    // The form whose window is active (nullptr when none of ours is).
    Form* ActiveForm() const;
    // The active form's active control.
    Control* ActiveControl() const;
    double TwipsPerPixelX() const { return kw::TwipsPerPixelX(); }
    double TwipsPerPixelY() const { return kw::TwipsPerPixelY(); }
    // Size of the primary screen in twips.
    double Width() const;
    double Height() const;
};
ScreenObject& Screen();

// The clipboard's text.
void ClipboardSetText(const std::string& text);
std::string ClipboardGetText();
void ClipboardClear();

// Gives the application the application icon (what task switchers show for its windows).
void SetApplicationIcon();

// Receives an exception thrown by an event slot during a user action (where nobody else could
// catch it). The default writes it to standard error.
void SetUnhandledEventErrorHandler(std::function<void(std::exception_ptr)> handler);

}  // namespace kw
