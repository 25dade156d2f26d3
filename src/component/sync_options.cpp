#include "component/sync_options.h"

#include <limits>
#include <utility>

#include "base/routines.h"
#include "component/edit_handlers.h"
#include "component/option_catalogue.h"
#include "component/option_catalogue_read.h"
#include "component/option_changes.h"
#include "component/registry_repair.h"
#include "component/sync_options_array.h"
#include "component/tab_validation.h"
#include "component/tabs/tab_layout.h"
#include "db/ado_utility.h"
#include "diag/report_and_continue.h"
#include "diag/routine_stack.h"
#include "fileinfo/runtime_files.h"
#include "fileinfo/runtime_versions.h"
#include "locale/catalogue.h"
#include "locale/locale_settings.h"
#include "platform/ado/connection_object.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/broadcast/private_window.h"
#include "ui/window_routines.h"
#include "ui/window_services.h"

namespace kor {

namespace {

// The runtime's "Object variable or With block variable not set".
constexpr std::int32_t kObjectNotSet = 91;
// Element 9 of the option array: ask before closing with unsaved changes.
constexpr std::int32_t kConfirmCancelElement = 9;
// The host form's method that hears of the close.
constexpr std::string_view kHostCallback = "SyncOpts_PropertyFormClosed";

// Loads elements 2 .. the list's size of one control list.
template <class List>
void LoadElements(List& list, PoolList which) {
    const int elements = PoolElements(which);
    for (int index = 2; index <= elements; ++index) {
        if (!list.Exists(index)) list.Load(index);
    }
}

FSyncOptions& RequireForm(FSyncOptions* form) {
    if (form == nullptr) kw::Raise(kObjectNotSet, "SyncOptions");
    return *form;
}

}  // namespace

std::optional<std::vector<std::string>>& AlertNames() {
    static std::optional<std::vector<std::string>> names;
    return names;
}

void LoadComponentMessages() {
    if (MessagesLoaded()) return;
    CatalogProgramName() = std::string(kComponentProgramName);
    KOR_LoadMessages();
}

// ---- Construction and destruction ----

KORSyncOptions::KORSyncOptions() {
    LoadComponentMessages();
    privWnd_ = std::make_unique<kw::PrivateMessageWindow>();
    privWnd_->WndMessage = [this](std::int32_t hWnd, std::uint32_t message, std::int64_t wParam,
                                  std::int64_t lParam, std::int64_t& retVal, bool& nodef) {
        PrivWnd_WndMessage(hWnd, message, wParam, lParam, retVal, nodef);
    };
}

KORSyncOptions::~KORSyncOptions() {
    *alive_ = false;
    if (privWnd_) {
        privWnd_->Close();
        privWnd_.reset();
    }
    if (propertyForm_) {
        // The host let go of the object while its window was open.
        try {
            propertyForm_->Unload();
        } catch (...) {
        }
        propertyForm_.reset();
    }
    closedForm_.reset();
}

// ---- Initialize ----

void KORSyncOptions::Initialize(const kw::Variant& DatabaseConnection, const std::string& HelpFile,
                                std::int32_t /*Flags: accepted and not used*/,
                                const kw::Variant& ParentForm) {
    // Routine names stay available for error reports even without a trace.
    KOR_EnableRoutineStack();
    RoutineGuard routine("SyncOptions.Initialize");
    ResumeNext next([this] { ReportRoutineError(); });

    next([&] { InstallWindowServices(); });
    next([&] { SetSharedDatabase(std::make_shared<KORAdoUtility>()); });
    next([&] { SharedDatabase()->SetADOConnection(kw::ado::ConnectionOf(DatabaseConnection)); });
    next([&] {
        parentForm_.reset();
        if (ParentForm.isEmpty() || ParentForm.isMissing()) return;
        // Anything but an object (or Nothing) is not a form.
        parentForm_ = ParentForm.toObject();
    });
    next([&] { ComponentHelpFile() = HelpFile; });
    next([&] { KOR_LocaleInit(); });
    next([&] { RepairServerRegistrations(); });
    next([&] { CreateWindow(); });
    next([&] { UpdatingControls() = -1; });
    next([&] { AddTabs(); });
    next([&] {
        const int index = RequireForm(propertyForm_.get()).framePropContainer.TabIndex() + 1;
        if (index > std::numeric_limits<std::int16_t>::max()) kw::Raise(kw::err::Overflow);
        nextTabIndex_ = static_cast<std::int16_t>(index);
    });
    next([&] { LoadPool(); });
    next([&] {
        const std::shared_ptr<KORAdoUtility>& database = SharedDatabase();
        if (database == nullptr) kw::Raise(kObjectNotSet, "SyncOptions");
        ReadProperties(options_, *database, true);
        options_.QosApplied = kTrue;
    });
    next([&] {
        FSyncOptions& form = RequireForm(propertyForm_.get());
        form.LastPropGroup = "General";
        // The tab strip's click finds the key equal to LastPropGroup and does nothing.
        form.TabStrip.SelectTab(1);
    });
    next([&] { UpdatingControls() = 0; });
    next([&] {
        FSyncOptions& form = RequireForm(propertyForm_.get());
        form.DisplayProperties(form.TabStrip.SelectedKey());
    });
    const std::shared_ptr<bool> alive = alive_;
    next([&] { RequireForm(propertyForm_.get()).ShowModal(); });
    // The host may have let go of the object while the window was open.
    if (!*alive) return;
    // The window's close hook has run (or the window never opened): let it go.
    closedForm_.reset();
}

void KORSyncOptions::CreateWindow() {
    closedForm_.reset();
    propertyForm_ = std::make_unique<FSyncOptions>();
    propertyForm_->Initialize(this, parentForm_);
}

void KORSyncOptions::AddTabs() {
    FSyncOptions& form = RequireForm(propertyForm_.get());
    form.TabStrip.ClearTabs();
    for (const TabDeclaration& tab : OptionTabs()) {
        const std::string key(tab.key);
        if (!form.imgTabStrip.Exists(key)) form.imgTabStrip.AddStandard(key, tab.image);
        form.TabStrip.AddTab(key, KOR_Message(tab.caption), key);
    }
}

void KORSyncOptions::LoadPool() {
    FSyncOptions& form = RequireForm(propertyForm_.get());
    ForEachPoolList(form, [](auto& list, PoolList which) { LoadElements(list, which); });
}

// ---- The window's calls ----

void KORSyncOptions::DisplayProperties(const std::string& PropGroup) {
    RoutineGuard routine("SyncOptions.DisplayProperties");
    ResumeNext next([this] { ReportRoutineError(); });
    next([&] { RequireForm(propertyForm_.get()).txtAsLabel.SetVisible(false); });
    next([&] {
        const TabDeclaration* tab = FindOptionTab(PropGroup);
        if (tab == nullptr) return;
        TabContext context = Context();
        BuildTab(context, *tab);
    });
}

TabContext KORSyncOptions::Context() {
    return TabContext{RequireForm(propertyForm_.get()), options_, nextTabIndex_};
}

void KORSyncOptions::DisplayPrioritiesTab() {
    TabContext context = Context();
    BuildTab(context, PrioritiesTab());
}

void KORSyncOptions::DisplayPriority(std::int32_t& PriorityID) {
    TabContext context = Context();
    kor::DisplayPriority(context, PriorityID);
}

void KORSyncOptions::DisplayFtpTab() {
    TabContext context = Context();
    BuildTab(context, FtpTab());
}

void KORSyncOptions::DisplayFtpProfile(std::int32_t& ProfileID) {
    TabContext context = Context();
    kor::DisplayFtpProfile(context, ProfileID);
}

void KORSyncOptions::EnableFtpFields(std::int32_t& AccessMethod) {
    TabContext context = Context();
    kor::EnableFtpFields(context, AccessMethod);
}

bool KORSyncOptions::ValidProperties(kw::Hwnd& hWnd, bool Quiet) {
    RoutineGuard routine("SyncOptions.ValidProperties");
    if (UpdatingControls() != 0) return false;
    bool valid = false;
    RunReported(
        [&] {
            // A validator set for the window's own tests stands in for the tabs' checks.
            if (validator_) {
                valid = validator_(hWnd, Quiet);
                return;
            }
            TabContext context = Context();
            valid = ValidateTab(context, context.form.LastPropGroup, hWnd, Quiet);
        },
        [this] { ReportRoutineError(); });
    return valid;
}

void KORSyncOptions::PropertyChanged(kw::Hwnd hWnd) {
    if (UpdatingControls() != 0) return;
    RoutineGuard routine("SyncOptions.PropertyChanged");
    const bool valid = ValidProperties(hWnd, true);
    FSyncOptions* form = propertyForm_.get();
    if (form == nullptr) return;
    // An invalid tab enables Apply, so that pressing it shows the messages.
    form->cmdApply.SetEnabled(!valid);
    if (!valid) return;
    RunReported(
        [&] {
            ChangeContext context{options_.EditedOptions, options_.StoredOptions,
                                  options_.EditedSyncOptions, SyncOptions(), kw::Now(),
                                  KOR_UserName()};
            if (FirstChange(context) != nullptr) form->cmdApply.SetEnabled(true);
        },
        [this] { ReportRoutineError(); });
}

// SaveChanges (OK and Apply) lives with the rest of the saving, in save_changes.cpp.

void KORSyncOptions::HandleEdit(kw::Hwnd hWnd,
                                const std::function<void(const std::string&, kw::Hwnd&)>& react) {
    if (UpdatingControls() != 0) return;
    {
        // What the reaction changes in the controls raises no handler of its own.
        UpdatingControlsGuard updating;
        RunReported([&] { react(RequireForm(propertyForm_.get()).LastPropGroup, hWnd); },
                    [this] { ReportRoutineError(); });
    }
    PropertyChanged(hWnd);
}

void KORSyncOptions::PropertyClick(kw::Hwnd hWnd) {
    HandleEdit(hWnd, [this](const std::string& tab, kw::Hwnd& control) {
        ReactToClick(*this, tab, control);
    });
}

void KORSyncOptions::PropertyValueChange(kw::Hwnd hWnd) {
    HandleEdit(hWnd, [this](const std::string& tab, kw::Hwnd& control) {
        ReactToValueChange(*this, tab, control);
    });
}

void KORSyncOptions::PropertyKeyPress(kw::Hwnd hWnd, int& keyAscii) {
    HandleEdit(hWnd, [this, &keyAscii](const std::string& tab, kw::Hwnd& control) {
        ReactToKeyPress(*this, tab, control, keyAscii);
    });
}

bool KORSyncOptions::ConfirmCancel() const {
    // An object going away closes its window without asking.
    if (!*alive_) return false;
    try {
        const kw::Variant& options = SyncOptions();
        return options.isArray() && options.array()[kConfirmCancelElement].toBool();
    } catch (const std::exception&) {
        return false;
    }
}

void KORSyncOptions::PropertyFormClosed() {
    // The window is inside its own unload: it goes once its modal loop has returned.
    if (propertyForm_) closedForm_ = std::move(propertyForm_);
    std::shared_ptr<kw::Dispatch> host = std::move(parentForm_);
    parentForm_.reset();
    if (host == nullptr) return;
    try {
        std::vector<kw::Variant> args{kw::Variant(valueChanged_ != 0), SyncOptions()};
        host->Invoke(kHostCallback, args);
    } catch (...) {
        // A host form without the method, or one that fails in it, is none of the editor's
        // business.
    }
}

void KORSyncOptions::ReportRoutineError() {
    ReportOptionsRoutineError();
}

// ---- Broadcasts ----

void KORSyncOptions::PrivWnd_WndMessage(std::int32_t /*hWnd*/, std::uint32_t message,
                                        std::int64_t /*wParam*/, std::int64_t /*lParam*/,
                                        std::int64_t& /*retVal*/, bool& /*nodef*/) {
    try {
        static const std::uint32_t alertsChanged = kw::RegisterWindowMessage(kAlertsChangedMessage);
        if (message != alertsChanged) return;
        // The names are read again when a tab next needs them.
        AlertNames().reset();
        FSyncOptions* form = propertyForm_.get();
        if (form != nullptr && form->LastPropGroup == "Alerts" && UpdatingControls() == 0) {
            form->DisplayProperties(form->LastPropGroup);
        }
    } catch (...) {
    }
}

// ---- The automation object ----

void KORSyncOptions::ShowRuntimeInfo() {
    RoutineGuard routine("SyncOptions.ShowRuntimeInfo");
    kor::ShowRuntimeInfo(propertyForm_.get());
}

KORSyncOptionsObject::KORSyncOptionsObject() : object_(std::make_unique<KORSyncOptions>()) {
    RegisterMethod("Initialize", [this](std::vector<kw::Variant>& args) {
        kw::RequireArgumentCount(args, 3, 4);
        const kw::Variant parent = args.size() > 3 ? args[3] : kw::Variant::Missing();
        object_->Initialize(args[0], args[1].toString(), args[2].toLong(), parent);
        return kw::Variant();
    });
    RegisterMethod("ShowRuntimeInfo", [this](std::vector<kw::Variant>& args) {
        kw::RequireArgumentCount(args, 0, 0);
        object_->ShowRuntimeInfo();
        return kw::Variant();
    });
    // The text the runtime versions dialog's Copy would place on the clipboard, for hosts that
    // print it instead of showing the dialog.
    RegisterMethod("RuntimeInfoText", [](std::vector<kw::Variant>& args) {
        kw::RequireArgumentCount(args, 0, 0);
        return kw::Variant(RuntimeInfoText());
    });
}

KORSyncOptionsObject::~KORSyncOptionsObject() = default;

}  // namespace kor
