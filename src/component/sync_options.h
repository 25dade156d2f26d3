// KORSyncOptions: the options object, the component's one public class. A host creates it and calls
// Initialize with its database connection, the help file, a flags word and its own form; the
// object reads the options, shows them on the modal options window (FSyncOptions) and, when the
// window closes, tells the host's form whether anything was stored and hands it the option array.
//
// Promises:
//  - Initialize runs its steps in order and never lets an error out: a failing step is reported
//    (routine-error report) and the next step still runs. It returns when the window is closed.
//  - The host's form is called late-bound, once per Initialize, with its method
//    "SyncOpts_PropertyFormClosed"(ValueChanged, option array), on every way the window closes.
//    A missing form, or one without that method, is skipped without any error.
//  - The first tab shown is always "General", and the tab strip holds the seven tabs in their
//    fixed order with their catalogue captions and images.
//  - ValueChanged starts false, becomes true only when a save succeeds completely, and stays true
//    for later Initialize calls of the same object.
//  - Each tab is laid out and filled from its declaration (component/tabs/) every time it is
//    shown, from the edited copies of the options. ValidProperties takes the values of the tab on
//    show back out of its controls and checks them (tab_validation.h); PropertyChanged enables
//    Apply exactly when the tab is invalid or an edited value differs from the stored one
//    (option_changes.h); the edit handlers react to clicks, changes and keys (edit_handlers.h).
//  - A broadcast "KOR_MapiUserUpdateMsg" (the alert tool changed the alerts) drops the alert names
//    read so far, and rebuilds the Alerts tab when it is on show, so it shows the current names.
//  - Destroying the object while its window is open unloads the window first, without the close
//    question (nothing is stored); the host is told once, and an Initialize waiting for that
//    window returns without touching the object again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "component/option_record.h"
#include "component/tabs/option_tabs.h"
#include "component/tabs/tab_declaration.h"
#include "locale/message_id.h"
#include "platform/automation/dispatch.h"
#include "platform/winui/common_controls.h"
#include "ui/fsync_options.h"

namespace kw {
class PrivateMessageWindow;
}

namespace kor {

class KORSyncOptions;

// The seven tabs and the pool sizes are declared in component/tabs/ (OptionTabs(), kPoolSizes).

// The name of the broadcast that tells the editor the alerts have changed.
inline constexpr std::string_view kAlertsChangedMessage = "KOR_MapiUserUpdateMsg";

// The names of the defined alerts, loaded on demand; empty (no value) until then or after the
// alert tool announced a change.
std::optional<std::vector<std::string>>& AlertNames();

// Loads the component's message catalogue once per process (program name "Vantrel3").
void LoadComponentMessages();

class KORSyncOptions : public PropertyFormClient {
  public:
    KORSyncOptions();
    ~KORSyncOptions() override;
    KORSyncOptions(const KORSyncOptions&) = delete;
    KORSyncOptions& operator=(const KORSyncOptions&) = delete;

    // Shows the options window and returns when it is closed (see the promises above).
    // `DatabaseConnection` carries the host's connection (kw::ado::ConnectionVariant);
    // `ParentForm` is the host's form object, or Empty / Missing / Nothing.
    void Initialize(const kw::Variant& DatabaseConnection, const std::string& HelpFile,
                    std::int32_t Flags, const kw::Variant& ParentForm);

    // Shows the runtime versions dialog (the product's files and the loaded runtime), owned by
    // the options window while it is open; returns when the dialog is closed.
    void ShowRuntimeInfo();

    // PropertyFormClient.
    void DisplayProperties(const std::string& PropGroup) override;
    bool ValidProperties(kw::Hwnd& hWnd, bool Quiet) override;
    void PropertyChanged(kw::Hwnd hWnd) override;
    bool SaveChanges() override;
    void PropertyClick(kw::Hwnd hWnd) override;
    void PropertyValueChange(kw::Hwnd hWnd) override;
    void PropertyKeyPress(kw::Hwnd hWnd, int& keyAscii) override;
    bool ConfirmCancel() const override;
    void PropertyFormClosed() override;
    void ReportRoutineError() override;

    // The named steps of the Priorities and FTP tabs, for the edit handlers: rebuild the list of
    // the tab, show one entry (id 0: the defaults of a new one), enable the proxy fields.
    void DisplayPrioritiesTab();
    void DisplayPriority(std::int32_t& PriorityID);
    void DisplayFtpTab();
    void DisplayFtpProfile(std::int32_t& ProfileID);
    void EnableFtpFields(std::int32_t& AccessMethod);
    // A context for the tabs' routines on the open window (raises 91 when no window is open).
    TabContext Context();

    // The private message window's event.
    void PrivWnd_WndMessage(std::int32_t hWnd, std::uint32_t message, std::int64_t wParam,
                            std::int64_t lParam, std::int64_t& retVal, bool& nodef);

    // The window while it is open (null otherwise).
    FSyncOptions* PropertyForm() const { return propertyForm_.get(); }
    std::int16_t ValueChanged() const { return valueChanged_; }
    std::int16_t NextTabIndex() const { return nextTabIndex_; }
    // Tests only: a tab base near the end of the 16-bit range shows the overflow rule.
    void SetNextTabIndexForTesting(std::int16_t index) { nextTabIndex_ = index; }
    OptionsState& Options() { return options_; }
    const kw::PrivateMessageWindow* PrivWnd() const { return privWnd_.get(); }

    // Replaces the tabs' checks in ValidProperties (for the window frame's own tests):
    // called with the control handle and the quiet flag, answers whether the tab is valid.
    using Validator = std::function<bool(kw::Hwnd& hWnd, bool quiet)>;
    void SetValidator(Validator validator) { validator_ = std::move(validator); }

  private:
    // The common frame of the edit handlers: nothing while the program changes the controls;
    // else the reaction for the control on the tab on show (with the handlers switched off),
    // then the quiet check behind Apply for the control (the reaction may name another).
    void HandleEdit(kw::Hwnd hWnd,
                    const std::function<void(const std::string& tab, kw::Hwnd& hWnd)>& react);
    void CreateWindow();
    void AddTabs();
    void LoadPool();

    std::unique_ptr<FSyncOptions> propertyForm_;
    // A window whose close hook has run; it goes once its modal loop has returned.
    std::unique_ptr<FSyncOptions> closedForm_;
    std::shared_ptr<kw::Dispatch> parentForm_;
    OptionsState options_;
    std::int16_t valueChanged_ = 0;
    std::int16_t nextTabIndex_ = 0;
    std::unique_ptr<kw::PrivateMessageWindow> privWnd_;
    Validator validator_;
    // False once the destructor runs: an Initialize still waiting for its window returns without
    // touching the object; and the window it unloads asks nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// KORSyncOptions as an automation object: the late-bound interface hosts call ("Initialize").
class KORSyncOptionsObject : public kw::DispatchObject {
  public:
    KORSyncOptionsObject();
    ~KORSyncOptionsObject() override;
    std::string ClassName() const override { return "KORSyncOptions"; }
    KORSyncOptions& Object() { return *object_; }

  private:
    std::unique_ptr<KORSyncOptions> object_;
};

}  // namespace kor
