// Forms: the top-level windows that hold controls.
//
// A form is shown modelessly or modally. Showing it modally runs a nested event loop that returns
// when the form is hidden or unloaded. Unloading (by the program or by the user closing the
// window) first asks QueryUnload(cancel, unloadMode) and then Unload(cancel); either may cancel.
//
// Promises:
//  - ShowModal returns only after Hide or a completed unload; a form already shown modelessly
//    cannot be shown modally (AlreadyShown, 400).
//  - Closing the window from its title bar runs QueryUnload with unloadmode::FormControlMenu; a
//    cancelled close leaves the window open. Unload() runs it with unloadmode::FormCode.
//  - With KeyPreview set, the form's KeyDown/KeyPress/KeyUp see every key before the control that
//    has the focus; setting the code to 0 swallows the key.
//  - Enter clicks the form's default button and Escape its cancel button (when they are visible
//    and enabled); Enter on a focused command button clicks that button.
//  - ActiveControl is the control that has (or last had) the focus in this form.
//  - Width/Height are the outer size; ScaleWidth/ScaleHeight the client area, in twips.
//  - Unloading hides the window and keeps the controls; a form can be shown again. The form's
//    controls must go before the form does (members of a class derived from Form do).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winui/control.h"

namespace kw {

namespace detail {
struct FormImpl;
}

class Form : public Container {
  public:
    explicit Form(std::string name = "Form");
    ~Form() override;

    Hwnd hWnd() const;
    const std::string& Name() const;

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // Window icon from an image file; false when the file cannot be read.
    bool SetIconFile(const std::string& path);
    // The application's own icon.
    void SetAppIcon();
    bool HasIcon() const;

    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void Move(double left, double top);
    double ScaleWidth() const;
    double ScaleHeight() const;
    // Sets the client area (what the controls are laid out in).
    void SetClientSize(double widthTwips, double heightTwips);
    // Whether the user may resize the window (a fixed dialog when false; the default).
    bool Resizable() const;
    void SetResizable(bool resizable);

    bool Visible() const;
    bool Loaded() const;
    bool Enabled() const;
    // A disabled form takes no input (its modal loop keeps running).
    void SetEnabled(bool enabled);

    // Shows the form without waiting. With an owner, the form stays above it.
    void Show(Form* owner = nullptr);
    // Shows the form modally and returns when it is hidden or unloaded.
    void ShowModal(Form* owner = nullptr);
    bool IsModal() const;
    void Hide();
    // Asks QueryUnload (FormCode) and Unload; returns false when either cancelled.
    bool Unload();

    bool KeyPreview() const;
    void SetKeyPreview(bool preview);
    std::int32_t HelpContextID() const;
    void SetHelpContextID(std::int32_t id);
    int MousePointer() const;
    void SetMousePointer(int pointer);

    // The control that has the focus in this form (nullptr when none).
    Control* ActiveControl() const;
    // Every control of the form, in tab order.
    std::vector<Control*> Controls() const;
    int ControlCount() const;
    // The first control with this name (and index, for list elements), nullptr when none.
    Control* FindControl(const std::string& name, int index = -1) const;

    // Events.
    std::function<void()> Activate;
    std::function<void()> Deactivate;
    std::function<void()> Resize;
    std::function<void(bool& cancel, int unloadMode)> QueryUnload;
    std::function<void(bool& cancel)> Unloaded;
    std::function<void(int& keyCode, int shift)> KeyDown;
    std::function<void(int& keyCode, int shift)> KeyUp;
    std::function<void(int& keyAscii)> KeyPress;

  private:
    friend struct detail::Access;
    std::unique_ptr<detail::FormImpl> impl_;
};

}  // namespace kw
