// FSyncOptions: the modal options window. A tab strip with the seven tabs, OK, Cancel and Apply,
// and one pool of general-purpose controls (indexed control lists inside framePropContainer) that
// every tab reuses: selecting a tab resets and hides the whole pool, and the options object's tab
// builder captions, places, fills and shows what that tab needs.
//
// The window holds no option logic. It forwards every event of a pool control, with the control's
// window handle, to the options object (PropertyFormClient), and enforces validation when the
// focus moves between pool controls, when the user switches tabs and when the window closes.
//
// Promises:
//  - Layout in twips as designed: client area 6015 x 4965, TabStrip (90, 90, 5850, 4320),
//    framePropContainer (150, 825, 5655, 3480), OK / Cancel / Apply at top 4530, 1100 x 345.
//  - Every way of closing (OK, Cancel, the title bar's close button, Unload by the program) runs
//    the close query first and, once the window is unloaded, calls the options object's close hook
//    exactly once.
//  - The close query asks (Yes / No / Cancel) only when the per-user "ConfirmCancel" is on and
//    Apply is enabled after a quiet validation; Yes saves and stays open when saving fails;
//    Cancel keeps the window open; No closes without storing.
//  - A tab click on the tab on show does nothing; a click on another tab first validates the tab
//    on show and, when it is invalid, selects it again, so the user stays on the tab with the
//    error.
//  - F1 anywhere in the window shows the help topic of the window's help context (the tab's) and
//    is consumed.
//  - Event handlers do nothing while UpdatingControls() is set (program-made changes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/dispatch.h"
#include "platform/winui/common_controls.h"
#include "platform/winui/control_list.h"
#include "platform/winui/controls.h"
#include "platform/winui/form.h"

namespace kor {

// True while the program itself fills or changes the options window's controls; the event
// handlers of the window and of the options object ignore events meanwhile. Process-wide, 16-bit
// boolean (-1 / 0).
std::int16_t& UpdatingControls();

// Sets UpdatingControls while it lives and puts back the value it found on every way out (an
// error in a tab builder cannot leave the handlers switched off).
class UpdatingControlsGuard {
  public:
    UpdatingControlsGuard() : previous_(UpdatingControls()) { UpdatingControls() = -1; }
    ~UpdatingControlsGuard() { UpdatingControls() = previous_; }
    UpdatingControlsGuard(const UpdatingControlsGuard&) = delete;
    UpdatingControlsGuard& operator=(const UpdatingControlsGuard&) = delete;

  private:
    std::int16_t previous_;
};

// What the options window calls on the options object.
class PropertyFormClient {
  public:
    virtual ~PropertyFormClient() = default;
    // Builds the tab `propGroup` from the reset pool.
    virtual void DisplayProperties(const std::string& propGroup) = 0;
    // Takes and checks the values of the tab on show (hWnd 0: the whole tab; may be set to 0).
    virtual bool ValidProperties(kw::Hwnd& hWnd, bool quiet) = 0;
    // Validates quietly and sets whether Apply is enabled.
    virtual void PropertyChanged(kw::Hwnd hWnd) = 0;
    // Stores the changes; true when nothing is left to save.
    virtual bool SaveChanges() = 0;
    // The edit handlers.
    virtual void PropertyClick(kw::Hwnd hWnd) = 0;
    virtual void PropertyValueChange(kw::Hwnd hWnd) = 0;
    virtual void PropertyKeyPress(kw::Hwnd hWnd, int& keyAscii) = 0;
    // The per-user "ConfirmCancel" (element 9 of the option array).
    virtual bool ConfirmCancel() const = 0;
    // The close hook: the window has been unloaded.
    virtual void PropertyFormClosed() = 0;
    // Reports the run-time error just caught (the platform's current error) as a routine error.
    virtual void ReportRoutineError() = 0;
};

class FSyncOptions : public kw::Form {
  public:
    FSyncOptions();
    ~FSyncOptions() override;

    // Keeps the options object and the host's form (either may be null).
    void Initialize(PropertyFormClient* callingClass, std::shared_ptr<kw::Dispatch> parentForm);

    // Resets the pool and lets the options object build the tab `propGroup`.
    void DisplayProperties(const std::string& propGroup);

    // Validation when the focus moves to the pool control `hWnd` (0: a control outside the pool).
    bool ValidateFocusChange(kw::Hwnd hWnd);

    // The key of the tab whose controls are shown now.
    std::string LastPropGroup;
    kw::Hwnd LastFocusHwnd() const { return lastFocusHwnd_; }
    PropertyFormClient* CallingClass() const { return callingClass_; }
    // The host's form given to Initialize.
    const std::shared_ptr<kw::Dispatch>& HostForm() const { return parentForm_; }

    // The images of the tabs, by tab key.
    kw::ImageList imgTabStrip;
    kw::TabStrip TabStrip;
    kw::Frame framePropContainer;
    kw::CommandButton cmdOK;
    kw::CommandButton cmdCancel;
    kw::CommandButton cmdApply;

    // The pool.
    kw::TextBox txtAsLabel;
    kw::ControlList<kw::Label> lblProperty;
    kw::ControlList<kw::TextBox> txtProperty;
    kw::ControlList<kw::ComboBox> comboProperty;
    kw::ControlList<kw::Frame> frameProperty;
    kw::ControlList<kw::OptionButton> radioProperty;
    kw::ControlList<kw::CheckBox> chkProperty;
    kw::ControlList<kw::ScrollBar> vscrollProperty;
    kw::ControlList<kw::CommandButton> cmdProperty;
    kw::ControlList<kw::Line> lineProperty;

  private:
    void Load();
    void WireEvents();
    void ResetPool();
    void ShowReadOnlyLook();
    void TabStripClick();
    void CloseQuery(bool& cancel);
    void ComboChange(int index);
    void FormKeyDown(int& keyCode);
    void ReportError();

    PropertyFormClient* callingClass_ = nullptr;
    std::shared_ptr<kw::Dispatch> parentForm_;
    kw::Hwnd lastFocusHwnd_ = 0;
    bool inComboChange_ = false;
    bool inKeyDown_ = false;
};

}  // namespace kor
