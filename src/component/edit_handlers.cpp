/*
 * Reacts at once to clicks, up-down bar changes and key presses on the options window's tabs by
 * finding the control whose window handle matches a row in one of two constant tables.
 * kClickReactions maps a tab and control to a handler, and kStepFields pairs each up-down text box
 * with its bar and step kind. Every handler first gets the property form through Form, then edits
 * the form's controls or the OptionsState held by KORSyncOptions, and redisplays through
 * KORSyncOptions. Stepping goes through StepValue, which hands the box's text and selection to
 * StepText and writes the result and the bar's rest position back. Handlers taking hWnd by
 * reference may point it at another control, so the check that follows looks at that one.
 */
#include "component/edit_handlers.h"

#include "component/alert_tool.h"
#include "component/option_catalogue.h"
#include "component/priority_qos.h"
#include "component/sync_options.h"
#include "component/tabs/entry_list.h"
#include "component/tabs/option_tabs.h"
#include "component/tabs/tab_binding.h"
#include "component/tabs/tab_layout.h"
#include "common/named_statements.h"
#include "diag/message_box.h"
#include "diag/text_util.h"
#include "platform/automation/error.h"
#include "locale/catalogue.h"
#include "platform/automation/variant_array.h"
#include "platform/system/locale_facts.h"
#include "shell/computer_list.h"
#include "shell/kor_browse.h"
#include "ui/fsync_options.h"

namespace kor {

namespace {

// ASCII code of Tab, the one key a locked or disabled up-down field lets through.
constexpr int kTabKey = 9;
// Position of "ConfirmDelete" in the per-user option array, as in slot 8 of SyncOptionSlots.
constexpr std::int32_t kConfirmDeleteElement = 8;

// ReactToValueChange finds a row through its bar's handle and ReactToKeyPress through its text
// box's handle; the kind chooses how StepText steps the text.
constexpr StepFieldRow kStepFields[] = {
    {"Reporting", Txt(1), VScroll(1), StepKind::Number},
    {"Scheduler", Txt(1), VScroll(1), StepKind::HoursMinutes},
    {"Scheduler", Txt(2), VScroll(2), StepKind::Number},
    {"Scheduler", Txt(3), VScroll(3), StepKind::TimeOfDay},
    {"Priorities", Txt(2), VScroll(1), StepKind::HoursMinutesSeconds},
    {"FTP", Txt(3), VScroll(1), StepKind::Number},
    {"FTP", Txt(4), VScroll(2), StepKind::Number},
};

// A guard that is set while its routine runs; a call meanwhile does nothing.
class ReentryGuard {
  public:
    // entered_ is taken before busy_ is set, so only the outermost guard sees the flag clear. A
    // call made while that routine still runs finds busy true, so entered() is false and it
    // returns at once.
    explicit ReentryGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    // Only the guard that set the flag clears it, so an inner guard leaving does not free the flag
    // while the outer call still runs.
    ~ReentryGuard() {
        if (entered_) busy_ = false;
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
    bool entered() const { return entered_; }

  private:
    bool& busy_;
    bool entered_;
};

// Each handler starts here, so a reaction with no property form raises error 91 with source
// "SyncOptions" and never touches a null form.
FSyncOptions& Form(KORSyncOptions& options) {
    FSyncOptions* form = options.PropertyForm();
    if (form == nullptr) kw::Raise(91, "SyncOptions");
    return *form;
}

// The question is asked only when the edited per-user options are an array whose element 8 reads
// true. Options that are not yet an array mean no question.
bool ConfirmDelete(KORSyncOptions& options) {
    const kw::Variant& edited = options.Options().EditedSyncOptions;
    return edited.isArray() && edited.array()[kConfirmDeleteElement].toBool();
}

// The box `box` enables `dependents` exactly when ticked.
void EnableWhenTicked(FSyncOptions& form, int box, PoolControl text, PoolControl label) {
    // Unticking disables the text box and its label but leaves the text as it is.
    const bool ticked = form.chkProperty(box).Value() == kw::check::Checked;
    PoolElement(form, text).SetEnabled(ticked);
    PoolElement(form, label).SetEnabled(ticked);
}

// ---- Reporting ----

void PurgeClicked(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    FSyncOptions& form = Form(options);
    // Box 5 governs text box 1 and label 2. When it is ticked, focus moves to the text, but only
    // after CanFocus agrees.
    EnableWhenTicked(form, 5, Txt(1), Lbl(2));
    if (form.chkProperty(5).Value() == kw::check::Checked && form.txtProperty(1).CanFocus()) {
        form.txtProperty(1).SetFocus();
    }
}

void RuntimesClicked(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    options.ShowRuntimeInfo();
}

// ---- Alerts ----

void AlertToolClicked(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    FSyncOptions& form = Form(options);
    RunAlertTool(AlertToolPath(), &form);
    // Alerts defined meanwhile in the tool appear in the list.
    AlertNames() = GetAlertNames();
    TabContext context = options.Context();
    BuildTab(context, AlertsTab());
}

// ---- Scheduler ----

void LimitJobsClicked(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    FSyncOptions& form = Form(options);
    // Ticking fills in 3 as a starting count and moves focus there. Unticking only disables the
    // box, so its last number stays.
    EnableWhenTicked(form, 1, Txt(2), Lbl(2));
    if (form.chkProperty(1).Value() == kw::check::Checked) {
        form.txtProperty(2).SetText("3");
        if (form.txtProperty(2).CanFocus()) form.txtProperty(2).SetFocus();
    }
}

void MissedJobsClicked(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    FSyncOptions& form = Form(options);
    // One handler serves all three radio buttons. Only the third enables the count box and its
    // bar, so choosing the first or second disables them.
    const bool limited = form.radioProperty(3).Value();
    form.txtProperty(1).SetEnabled(limited);
    form.vscrollProperty(1).SetEnabled(limited);
}

// ---- Priorities ----

void PriorityChosen(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    FSyncOptions& form = Form(options);
    OptionsState& state = options.Options();
    // CurrentPriority is the 1-based position of the chosen entry. When CurrentPriorityOf finds no
    // definition, id 0 is displayed and QosApplied becomes false.
    state.CurrentPriority = ChosenEntry(form.comboProperty(1));
    const PriorityDefinition* chosen = CurrentPriorityOf(state);
    std::int32_t id = chosen != nullptr ? chosen->PriorityID : 0;
    options.DisplayPriority(id);
    state.QosApplied = ToBoolean16(chosen != nullptr);
}

void DeletePriorityClicked(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    FSyncOptions& form = Form(options);
    OptionsState& state = options.Options();
    OptionRecord& edited = state.EditedOptions;
    // The entry for a new definition has nothing to delete.
    if (CurrentPriorityOf(state) == nullptr) return;
    // At least one definition must remain. With one left, the delete is refused and focus goes
    // back to the combo.
    if (edited.PriorityCount <= 1) {
        KORMsgBox(KOR_Message(439), mb::OkOnly);
        if (form.comboProperty(1).CanFocus()) form.comboProperty(1).SetFocus();
        return;
    }
    // With ConfirmDelete on, any answer but Yes cancels. With it off, deleting goes ahead without
    // a question.
    if (ConfirmDelete(options) &&
        KORMsgBox(KOR_Message(442), mb::YesNo | mb::Question, KOR_Message(468), {}, 0, 0,
                  answer::No) != answer::Yes) {
        return;
    }
    // Definition n sits at begin() + n - 1. The default check below reads it before erase
    // invalidates the iterator.
    const auto deleted = edited.Priorities.begin() + (state.CurrentPriority - 1);
    // A default that names no definition any more is no default: the user chooses another
    // before leaving the tab or saving.
    if (deleted->PriorityID == edited.DefaultPriorityId) edited.DefaultPriorityId = 0;
    edited.Priorities.erase(deleted);
    edited.PriorityCount -= 1;
    // The definition that moved up into the position is shown (the last one when the last was
    // deleted).
    if (state.CurrentPriority > edited.PriorityCount) {
        state.CurrentPriority = static_cast<std::int16_t>(edited.PriorityCount);
    }
    options.DisplayPrioritiesTab();
}

void QosClicked(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    FSyncOptions& form = Form(options);
    EditCurrentPriorityQOS(options.Options(), &form);
}

// ---- FTP ----

void FtpProfileChosen(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    FSyncOptions& form = Form(options);
    OptionsState& state = options.Options();
    // When CurrentFtpProfileOf finds no profile for the chosen position, the tab is displayed with
    // id 0.
    state.CurrentFtpProfile = ChosenEntry(form.comboProperty(1));
    const FtpProfile* chosen = CurrentFtpProfileOf(state);
    std::int32_t id = chosen != nullptr ? chosen->FtpProfileId : 0;
    options.DisplayFtpProfile(id);
}

void AccessMethodChosen(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    kw::ComboBox& methods = Form(options).comboProperty(2);
    const int index = methods.ListIndex();
    // ListIndex is negative when nothing is chosen; that case enables the fields for method 0.
    std::int32_t method = index < 0 ? 0 : methods.ItemData(index);
    options.EnableFtpFields(method);
}

void DeleteFtpProfileClicked(KORSyncOptions& options, kw::Hwnd& /*hWnd*/) {
    OptionsState& state = options.Options();
    OptionRecord& edited = state.EditedOptions;
    // Without a profile on show there is nothing to delete.
    if (CurrentFtpProfileOf(state) == nullptr) return;
    if (ConfirmDelete(options) &&
        KORMsgBox(KOR_Message(477), mb::YesNo | mb::Question, KOR_Message(478), {}, 0, 0,
                  answer::No) != answer::Yes) {
        return;
    }
    // With several profiles, the one at the 1-based position is erased and the position is clamped
    // as for priorities. Deleting the last of 3 shows number 2.
    if (edited.FtpProfileCount > 1) {
        edited.FtpProfiles.erase(edited.FtpProfiles.begin() + (state.CurrentFtpProfile - 1));
        edited.FtpProfileCount -= 1;
        if (state.CurrentFtpProfile > edited.FtpProfileCount) {
            state.CurrentFtpProfile = static_cast<std::int16_t>(edited.FtpProfileCount);
        }
    } else {
        // The only profile: the tab offers a new one.
        edited.FtpProfiles.clear();
        edited.FtpProfileCount = 0;
        // Position 0 leaves CurrentFtpProfileOf with nothing to find, so a second Delete returns
        // early.
        state.CurrentFtpProfile = 0;
    }
    options.DisplayFtpTab();
}

void BrowseProxyClicked(KORSyncOptions& options, kw::Hwnd& hWnd) {
    FSyncOptions& form = Form(options);
    // Without network browsing, a message is shown and the proxy text stays unchanged.
    if (!NetworkBrowsingAvailable()) {
        KORMsgBox(KOR_Message(814), mb::Information, KOR_Message(1054));
        return;
    }
    const std::string computer = KOR_BrowseComputer(&form, KOR_Message(472));
    // An empty name leaves the proxy text as it was.
    if (computer.empty()) return;
    form.txtProperty(2).SetText(computer);
    // The quiet check takes the new name at once.
    hWnd = form.txtProperty(2).hWnd();
}

// ReactToClick scans in order; only the first row whose tab and control handle both match reacts.
constexpr ClickReaction kClickReactions[] = {
    {"Reporting", Chk(5), &PurgeClicked},
    {"Reporting", Cmd(1), &RuntimesClicked},
    {"Alerts", Cmd(1), &AlertToolClicked},
    {"Scheduler", Chk(1), &LimitJobsClicked},
    {"Scheduler", Radio(1), &MissedJobsClicked},
    {"Scheduler", Radio(2), &MissedJobsClicked},
    {"Scheduler", Radio(3), &MissedJobsClicked},
    {"Priorities", Combo(1), &PriorityChosen},
    {"Priorities", Cmd(1), &DeletePriorityClicked},
    {"Priorities", Cmd(2), &QosClicked},
    {"FTP", Combo(1), &FtpProfileChosen},
    {"FTP", Combo(2), &AccessMethodChosen},
    {"FTP", Cmd(1), &DeleteFtpProfileClicked},
    {"FTP", Cmd(2), &BrowseProxyClicked},
};

// A handle of 0 never matches, so a control whose handle is 0 is never taken for the one named.
bool Is(FSyncOptions& form, PoolControl control, kw::Hwnd hWnd) {
    return hWnd != 0 && PoolElement(form, control).hWnd() == hWnd;
}

}  // namespace

std::span<const StepFieldRow> StepFields() {
    return kStepFields;
}

std::span<const ClickReaction> ClickReactions() {
    return kClickReactions;
}

void StepValue(kw::TextBox& box, kw::ScrollBar* bar, StepKind kind, std::string_view format,
               std::int32_t lowerLimit, int direction) {
    // One flag covers every StepValue call. A nested call made while a step sets the text or the
    // bar returns without stepping.
    static bool busy = false;
    ReentryGuard guard(busy);
    if (!guard.entered()) return;
    // The selection counts as whole when its length reaches the text's code-point count. Example:
    // "12" fully selected has SelLength 2 and count 2, and the step then starts from position 0.
    const bool whole = box.SelLength() > 0 && box.SelLength() >= static_cast<int>(
                                                                      CodePointCount(box.Text()));
    StepField field{box.Text(), box.SelStart(), box.SelLength()};
    if (whole) field.selStart = 0;
    // With a bar, ScrollDirection turns the bar's value into the direction and the argument is
    // ignored.
    if (bar != nullptr) direction = ScrollDirection(bar->Value());
    const StepField stepped = StepText(field, kind, format, lowerLimit, direction, kw::UserLocale());
    // The text is written only when StepText changed it, but the selection is always set from the
    // result.
    if (stepped.changed) box.SetText(stepped.text);
    box.SetSelStart(stepped.selStart);
    box.SetSelLength(stepped.selLength);
    // The bar goes back to kScrollRest after each step so the next click moves it off rest again.
    // It is set only when it has moved.
    if (bar != nullptr && bar->Value() != kScrollRest) bar->SetValue(kScrollRest);
}

void StepKey(StepKind kind, kw::TextBox& box, int& keyAscii, kw::ScrollBar* /*bar*/,
             std::int32_t lowerLimit) {
    // Setting keyAscii to 0 swallows the key; Tab is let through so focus can still leave the
    // field.
    if (box.Locked() || !box.Enabled()) {
        if (keyAscii != kTabKey) keyAscii = 0;
        return;
    }
    // Plus and minus are swallowed so they never reach the text, and they step without a bar.
    // Every other key passes through.
    if (keyAscii == '+' || keyAscii == '-') {
        const int direction = keyAscii == '+' ? +1 : -1;
        keyAscii = 0;
        StepValue(box, nullptr, kind, {}, lowerLimit, direction);
    }
}

namespace {

// Each duration kind passes its own static flag, so the two kinds guard separately, and
// StepValue's own guard applies underneath. The lower limit is 0.
void StepKeyDuration(bool& busy, StepKind kind, std::string_view format, kw::TextBox& box,
                     int& keyAscii) {
    ReentryGuard guard(busy);
    if (!guard.entered()) return;
    if (keyAscii == '+' || keyAscii == '-') {
        const int direction = keyAscii == '+' ? +1 : -1;
        keyAscii = 0;
        StepValue(box, nullptr, kind, format, 0, direction);
    }
}

}  // namespace

void StepKeyHoursMinutes(kw::TextBox& box, int& keyAscii, kw::ScrollBar* /*bar*/) {
    static bool busy = false;
    StepKeyDuration(busy, StepKind::HoursMinutes, "h:nn", box, keyAscii);
}

void StepKeyHoursMinutesSeconds(kw::TextBox& box, int& keyAscii, kw::ScrollBar* /*bar*/) {
    static bool busy = false;
    StepKeyDuration(busy, StepKind::HoursMinutesSeconds, "h:nn:ss", box, keyAscii);
}

// Only the first matching reaction runs; a click on a control with no row does nothing.
void ReactToClick(KORSyncOptions& options, std::string_view tab, kw::Hwnd& hWnd) {
    FSyncOptions& form = Form(options);
    for (const ClickReaction& reaction : kClickReactions) {
        if (reaction.tab == tab && Is(form, reaction.control, hWnd)) {
            reaction.react(options, hWnd);
            return;
        }
    }
}

void ReactToValueChange(KORSyncOptions& options, std::string_view tab, kw::Hwnd& hWnd) {
    FSyncOptions& form = Form(options);
    for (const StepFieldRow& field : kStepFields) {
        if (field.tab != tab || !Is(form, field.bar, hWnd)) continue;
        kw::TextBox& box = form.txtProperty(field.text.element);
        // The bar's position gives the direction; the default format and lower limit 0 are used.
        StepValue(box, &form.vscrollProperty(field.bar.element), field.kind);
        // hWnd now names the text box, so the quiet validation that follows checks the box, not
        // the bar.
        hWnd = box.hWnd();
        return;
    }
}

void ReactToKeyPress(KORSyncOptions& options, std::string_view tab, kw::Hwnd hWnd,
                     int& keyAscii) {
    FSyncOptions& form = Form(options);
    for (const StepFieldRow& field : kStepFields) {
        if (field.tab != tab || !Is(form, field.text, hWnd)) continue;
        kw::TextBox& box = form.txtProperty(field.text.element);
        kw::ScrollBar& bar = form.vscrollProperty(field.bar.element);
        // The two duration kinds get their fixed formats "h:nn" and "h:nn:ss" through their own
        // key routines. Every other kind goes through StepKey without a bar and with lower limit
        // 0.
        switch (field.kind) {
            case StepKind::HoursMinutes:
                StepKeyHoursMinutes(box, keyAscii, &bar);
                break;
            case StepKind::HoursMinutesSeconds:
                StepKeyHoursMinutesSeconds(box, keyAscii, &bar);
                break;
            default:
                StepKey(field.kind, box, keyAscii);
                break;
        }
        return;
    }
}

}  // namespace kor
