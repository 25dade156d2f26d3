/*
 * Takes the values of the tab on show back out of the options window's controls into the edited
 * option copies, and checks them. ValidateTab finds the tab's procedure by its key and runs it
 * with a Validation, which bundles the tab context, the caller's control handle and the quiet
 * flag. A handle of 0 addresses every control. Any other handle makes only the fields tied to that
 * control be taken again. The rules return Checked values: a refusal answers false and is shown
 * only when not quiet. The Priorities and FTP procedures can append a new entry when a name is
 * typed over the placeholder, and they then widen the run to the whole tab.
 */
#include "component/tab_validation.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/routines.h"
#include "component/option_catalogue.h"
#include "component/tabs/entry_list.h"
#include "component/tabs/option_tabs.h"
#include "component/tabs/tab_binding.h"
#include "component/tabs/tab_layout.h"
#include "component/validation_rules.h"
#include "db/ado_utility.h"
#include "diag/message_box.h"
#include "diag/text_util.h"
#include "locale/catalogue.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/automation/variant_array.h"
#include "ui/fsync_options.h"

namespace kor {

namespace {

// Elements of the option array the Desktop and Reporting tabs take by hand.
constexpr std::int32_t kAlertsPlaceholder = 171;

// One run of a tab's procedure.
struct Validation {
    TabContext& context;
    // A reference to the caller's handle: setting it to 0 makes the rest of this run treat every
    // control as addressed, and the caller sees the 0 afterwards.
    kw::Hwnd& hWnd;
    // When true, nothing is shown: no message box and no text written back. A refusal still
    // answers false, which the quiet check behind Apply relies on.
    bool quiet;

    FSyncOptions& form() const { return context.form; }
    OptionRecord& edited() const { return context.options.EditedOptions; }

    // Handle 0 addresses every control; otherwise only the pool control with that handle is
    // addressed. For example, the handle of txtProperty(1) makes Addressed(Txt(1)) true and
    // Addressed(Chk(5)) false.
    bool Addressed(PoolControl control) const {
        return hWnd == 0 || hWnd == PoolElement(context.form, control).hWnd();
    }
    bool Ticked(int element) const {
        return form().chkProperty(element).Value() == kw::check::Checked;
    }
    std::string Text(int element) const { return form().txtProperty(element).Text(); }

    // Shows a text a rule wrote back, unless quiet; the edit handlers do not hear of it.
    void ShowBack(int element, const std::optional<std::string>& text) const {
        if (quiet || !text) return;
        // The guard marks the change as made by the program, so the edit handlers do not react to
        // the text being replaced.
        UpdatingControlsGuard updating;
        form().txtProperty(element).SetText(*text);
    }

    // Reports a refusal (unless quiet) and answers false.
    bool Refuse(const Refusal& refusal) const {
        if (quiet) return false;
        KORMsgBox(refusal.Text(), mb::OkOnly, refusal.Title());
        // Focus moves only when the refusal names a control and that control reports it can take
        // focus.
        if (refusal.focus) {
            kw::Control& control = PoolElement(context.form, *refusal.focus);
            if (control.CanFocus()) control.SetFocus();
        }
        return false;
    }
};

// The boxes of the tab that show a Boolean as it stands (-1 ticked, 0 clear) give it back.
void TakeTickedBoxes(Validation& v, const TabDeclaration& tab) {
    for (const TabRow& row : tab.rows) {
        // Only check boxes bound with Shown::CheckAbs are taken here; any other box of the tab is
        // left to the tab's own procedure.
        if (row.control.list != PoolList::chkProperty || row.binding.shown != Shown::CheckAbs) {
            continue;
        }
        SetEditedValue(row.binding, v.context.options, kw::Variant(v.Ticked(row.control.element)));
    }
}

// Selects the entry of a drop-down list whose text equals the list's text (ignoring case), and
// gives its item data; -1 as index when none has it.
struct ListPick {
    int index = -1;
    std::int32_t data = 0;
};
ListPick PickListEntry(kw::ComboBox& list) {
    ListPick pick;
    // The second argument asks for a whole-text match ignoring case. A text that matches no entry
    // leaves index -1 and data 0.
    pick.index = list.FindString(list.Text(), true);
    if (pick.index < 0) return pick;
    // The entry is selected only when it is not selected already, and under the guard, so the edit
    // handlers are not triggered again.
    if (list.ListIndex() != pick.index) {
        UpdatingControlsGuard updating;
        list.SetListIndex(pick.index);
    }
    pick.data = list.ItemData(pick.index);
    return pick;
}

template <class T>
bool Taken(Validation& v, const Checked<T>& checked, int shownElement = 0) {
    // A failed check answers false whether quiet or not. On success the rule's rewritten text goes
    // back into txtProperty(shownElement), and 0 means no text box.
    if (!checked.ok()) return v.Refuse(*checked.refusal);
    if (shownElement != 0) v.ShowBack(shownElement, checked.shown);
    return true;
}

kw::VariantArray& EditedArray(Validation& v) {
    // Assumes EditedSyncOptions already holds an array; the procedures write single elements into
    // it.
    return v.context.options.EditedSyncOptions.array();
}

// ---- The tabs ----

bool ValidateDesktop(Validation& v) {
    TakeTickedBoxes(v, DesktopTab());
    return true;
}

bool ValidateGeneral(Validation& v) {
    TakeTickedBoxes(v, GeneralTab());
    // The conflict is judged on both boxes' states and on which of them the user just addressed.
    if (auto conflict = SchedulerStartConflict(v.Ticked(1), v.Ticked(2), v.Addressed(Chk(1)),
                                               v.Addressed(Chk(2)))) {
        return v.Refuse(*conflict);
    }
    return true;
}

bool ValidateReporting(Validation& v) {
    OptionRecord& options = v.edited();
    const bool wrap = v.Ticked(4);
    // The three trace levels are taken on every run whatever hWnd names, each combining its own
    // box with the wrap box 4.
    EditedArray(v)[kDebugLogElement] =
        kw::Variant(static_cast<std::int16_t>(TraceLevel(v.Ticked(1), wrap)));
    options.FileSyncTrace = TraceLevel(v.Ticked(2), wrap);
    options.SchedTrace = TraceLevel(v.Ticked(3), wrap);

    if (v.Addressed(Combo(1))) {
        const ListPick pick = PickListEntry(v.form().comboProperty(1));
        // An index of -1 (typed text matching no entry) goes to LevelChoice, which may refuse it;
        // Combo(1) is the control named for focus.
        const Checked<std::int32_t> level = LevelChoice(pick.index, pick.data, Msg{1671}, Combo(1));
        if (!Taken(v, level)) return false;
        options.JobLogLevel = level.value;
    }
    if (v.Addressed(Combo(2))) {
        const ListPick pick = PickListEntry(v.form().comboProperty(2));
        const Checked<std::int32_t> level = LevelChoice(pick.index, pick.data, Msg{1672}, Combo(2));
        if (!Taken(v, level)) return false;
        options.NTLogLevel = level.value;
    }
    // A cleared box 5 sets the interval to 0 whatever its text holds. With the box ticked, the
    // days are read again only when the text or the box itself is addressed.
    if (!v.Ticked(5)) {
        options.PurgeLogInterval = 0;
    } else if (v.Addressed(Txt(1)) || v.Addressed(Chk(5))) {
        // Ticking the box again purges after the days its text shows.
        const Checked<std::int32_t> days = PurgeDays(v.Text(1));
        if (!Taken(v, days, 1)) return false;
        options.PurgeLogInterval = days.value;
    }
    return true;
}

bool ValidateAlerts(Validation& v) {
    OptionRecord& options = v.edited();
    kw::ComboBox& names = v.form().comboProperty(1);
    options.AlertName.clear();
    // AlertName stays empty when nothing is selected or when the selected text equals the message
    // numbered kAlertsPlaceholder.
    if (names.ListIndex() >= 0 && names.Text() != KOR_Message(kAlertsPlaceholder)) {
        options.AlertName = names.Text();
    }
    kw::ComboBox& thresholds = v.form().comboProperty(2);
    if (thresholds.ListIndex() >= 0) {
        options.AlertThreshold = kw::Variant(thresholds.ItemData(thresholds.ListIndex())).toInteger();
    }
    // Only the kAlertOnMissed bit changes; every other bit of Flags keeps its value.
    options.Flags = v.Ticked(1) ? (options.Flags | kAlertOnMissed) : (options.Flags & ~kAlertOnMissed);
    return true;
}

bool ValidateScheduler(Validation& v) {
    OptionRecord& options = v.edited();
    FSyncOptions& form = v.form();
    // Radio buttons 1 to 3 give RunMissedJobs 0, 1 and 2. With none set, the old value stays.
    if (form.radioProperty(1).Value()) {
        options.RunMissedJobs = 0;
    } else if (form.radioProperty(2).Value()) {
        options.RunMissedJobs = 1;
    } else if (form.radioProperty(3).Value()) {
        options.RunMissedJobs = 2;
    }
    TakeTickedBoxes(v, SchedulerTab());  // HoldJobs

    // The limit text is checked only under mode 2, so a bad limit under another mode passes.
    if (options.RunMissedJobs == 2 && v.Addressed(Txt(1))) {
        const Checked<std::int32_t> limit = MissedJobsLimit(v.Text(1));
        if (!Taken(v, limit, 1)) return false;
        options.RunMissedJobsMax = limit.value;
    }
    if (v.Addressed(Txt(3))) {
        const Checked<kw::Date> time = DefaultTimeValue(v.Text(3));
        if (!Taken(v, time, 3)) return false;
        EditedArray(v)[kDefaultTimeElement] = kw::Variant(time.value);
    }
    // MaxJobs depends on both box 1 and text 2, so addressing either one checks it again.
    if (v.Addressed(Chk(1)) || v.Addressed(Txt(2))) {
        const Checked<std::int32_t> jobs = MaxJobsValue(v.Text(2), v.Ticked(1));
        if (!Taken(v, jobs, 2)) return false;
        options.MaxJobs = jobs.value;
    }
    return true;
}

// A new entry typed over the placeholder takes the next free position and a fresh id.
std::int32_t NextId(std::string_view item) {
    // Without a shared database this raises error 91. Otherwise it increments the named counter,
    // so an id is used up during validation, before any save.
    const std::shared_ptr<KORAdoUtility>& database = SharedDatabase();
    if (database == nullptr) kw::Raise(91, "SyncOptions");
    return database->AdoControlNumIncrement(item, 1);
}

// A definition or profile typed over the placeholder: appended after the `count` entries the
// editor holds with what the tab shows for a new one (`created`), and named in the list by an
// entry of its own, chosen now, so that the placeholder stays free to start another. Answers its
// position (1-based).
template <typename Entry>
std::int16_t AppendEntry(std::vector<Entry>& entries, std::int32_t& count, Entry created,
                         kw::ComboBox& list, const std::string& name) {
    // Resizing to `count` first drops any stored entries beyond it. For example, with count 3 and
    // five entries held, two are dropped, the new one lands at position 4, and count becomes 4.
    entries.resize(static_cast<std::size_t>(count));
    entries.push_back(std::move(created));
    count += 1;
    UpdatingControlsGuard updating;
    list.AddItem(name);
    // The item data holds the new 1-based position, so the list entry names the appended entry.
    list.SetItemData(list.NewIndex(), count);
    list.SetListIndex(list.NewIndex());
    return static_cast<std::int16_t>(count);
}

// The position the list (comboProperty(1)) names becomes `current`; a text typed over the
// placeholder (message `placeholder`) appends the entry `create` makes, and `current` names it.
// Everything the tab shows for the new entry is then taken (hWnd 0), whatever the user changed
// before typing the name.
template <typename Entry, typename Create>
void ChooseEntry(Validation& v, std::int16_t& current, std::vector<Entry>& entries,
                 std::int32_t& count, std::int32_t placeholder, Create create) {
    kw::ComboBox& list = v.form().comboProperty(1);
    current = ChosenEntry(list);
    // An entry is appended only when no entry is chosen (0) and the name text differs from the
    // placeholder message.
    if (current == 0 && v.Text(1) != KOR_Message(placeholder)) {
        current = AppendEntry(entries, count, create(), list, v.Text(1));
        // Widening to every control gives the new entry all the values the tab shows, not only the
        // name just typed.
        v.hWnd = 0;
    }
}

// The list entry of the entry on show names it as its name field does now.
void ShowNameInList(kw::ComboBox& list, const std::string& name) {
    const int index = list.ListIndex();
    // Index 0 is never renamed, and nothing changes when the list already shows the name.
    if (index < 1 || list.List(index) == name) return;
    UpdatingControlsGuard updating;
    list.SetList(index, name);
}

bool ValidatePriorities(Validation& v) {
    OptionsState& state = v.context.options;
    OptionRecord& options = state.EditedOptions;
    FSyncOptions& form = v.form();
    kw::ComboBox& list = form.comboProperty(1);

    // The new definition gets a fresh PriorityID, the current time and user as its last
    // alteration, and flags 0.
    ChooseEntry(v, state.CurrentPriority, options.Priorities, options.PriorityCount, 1677, [] {
        PriorityDefinition created = NewPriorityDefinition();
        created.PriorityID = NextId("PriorityID");
        created.LastAlter = kw::Now();
        created.LastAlterUser = KOR_UserName();
        created.Flags = 0;
        return created;
    });

    if (PriorityDefinition* priority = CurrentPriorityOf(state)) {
        // When the list's text differs from the name field, the whole tab is taken for this entry.
        if (v.Addressed(Combo(1)) && list.Text() != v.Text(1)) v.hWnd = 0;
        if (v.Addressed(Txt(1))) {
            priority->PriorityName = v.Text(1);
            ShowNameInList(list, priority->PriorityName);
        }
        kw::ComboBox& classes = form.comboProperty(2);
        if (v.Addressed(Combo(2)) && classes.ListIndex() >= 0) {
            priority->TaskPriority = classes.ItemData(classes.ListIndex());
        }
        if (v.Addressed(Txt(2))) {
            const Checked<kw::Date> delay = EventDelayValue(v.Text(2));
            if (!Taken(v, delay)) return false;
            priority->EventDelay = delay.value;
        }
        if (v.Addressed(Chk(3))) {
            // The new default is decided from the box state, the current default and this
            // definition's id.
            options.DefaultPriorityId =
                DefaultPriorityAfter(v.Ticked(3), options.DefaultPriorityId, priority->PriorityID);
        }
        if (v.Addressed(Txt(3))) {
            const Checked<std::int16_t> load = NetworkLoad(v.Text(3));
            if (!Taken(v, load)) return false;
            priority->MaxNetLoad = load.value;
        }
    }

    // This runs on every call whatever hWnd names, with the tab strip's selected key. The message
    // box shows even when quiet.
    if (auto noDefault =
            PrioritiesWithoutDefault(options.DefaultPriorityId, form.TabStrip.SelectedKey())) {
        // The user is leaving the tab: whether quiet or not, say why and stay.
        KORMsgBox(noDefault->Text(), mb::OkOnly, noDefault->Title());
        // Every tab whose key is "Priorities" is selected in turn, so the user is taken back to
        // that tab.
        for (int i = 1; i <= form.TabStrip.TabCount(); ++i) {
            if (form.TabStrip.TabKey(i) == "Priorities") form.TabStrip.SelectTab(i);
        }
        return false;
    }
    return true;
}

bool ValidateFtp(Validation& v) {
    OptionsState& state = v.context.options;
    OptionRecord& options = state.EditedOptions;
    FSyncOptions& form = v.form();
    kw::ComboBox& list = form.comboProperty(1);

    ChooseEntry(v, state.CurrentFtpProfile, options.FtpProfiles, options.FtpProfileCount, 1684, [] {
        FtpProfile created = NewFtpProfile();
        created.FtpProfileId = NextId("FTPProfileID");
        created.Flags = 0;
        return created;
    });
    FtpProfile* profile = CurrentFtpProfileOf(state);
    // With no current profile the tab counts as valid and nothing more is taken.
    if (profile == nullptr) return true;

    if (v.Addressed(Combo(1))) {
        // As on Priorities, a list text differing from the name widens the run. The proxy fields
        // are then enabled for the profile's access method, under the guard.
        if (list.Text() != v.Text(1)) v.hWnd = 0;
        UpdatingControlsGuard updating;
        EnableFtpFields(v.context, profile->AccessMethod);
    }
    if (v.Addressed(Txt(1))) {
        // Names and proxy texts are stored without surrounding blanks, and the list shows the
        // trimmed name.
        profile->ProfileName = TrimBlanks(v.Text(1));
        ShowNameInList(list, profile->ProfileName);
    }
    kw::ComboBox& methods = form.comboProperty(2);
    if (v.Addressed(Combo(2)) && methods.ListIndex() >= 0) {
        profile->AccessMethod = methods.ItemData(methods.ListIndex());
        UpdatingControlsGuard updating;
        EnableFtpFields(v.context, profile->AccessMethod);
    }
    if (v.Addressed(Txt(2))) profile->ProxyName = TrimBlanks(v.Text(2));
    if (v.Addressed(Txt(3))) {
        const Checked<std::int32_t> port = PortValue(v.Text(3), Txt(3));
        if (!Taken(v, port)) return false;
        profile->LocalPort = port.value;
    }
    if (v.Addressed(Txt(4))) {
        const Checked<std::int32_t> port = PortValue(v.Text(4), Txt(4));
        if (!Taken(v, port)) return false;
        profile->RemotePort = port.value;
    }
    if (v.Addressed(Txt(5))) {
        const Checked<std::string> delimiter = DelimiterValue(v.Text(5), Txt(5));
        if (!Taken(v, delimiter)) return false;
        profile->UserIdDelimiter = delimiter.value;
    }
    if (v.Addressed(Txt(6))) {
        const Checked<std::string> delimiter = DelimiterValue(v.Text(6), Txt(6));
        if (!Taken(v, delimiter)) return false;
        profile->PortDelimiter = delimiter.value;
    }
    // Passive is stored as a 16-bit Boolean, so -1 when ticked and 0 when clear.
    if (v.Addressed(Chk(1))) profile->Passive = ToBoolean16(v.Ticked(1));
    if (v.Addressed(Txt(7))) profile->ProxyBypass = TrimBlanks(v.Text(7));
    return true;
}

struct TabCheck {
    std::string_view key;
    bool (*check)(Validation&);
};

// Keys are compared exactly with the tab key passed to ValidateTab, so case counts.
constexpr TabCheck kTabChecks[] = {
    {"Desktop", &ValidateDesktop},       {"General", &ValidateGeneral},
    {"Reporting", &ValidateReporting},   {"Alerts", &ValidateAlerts},
    {"Scheduler", &ValidateScheduler},   {"Priorities", &ValidatePriorities},
    {"FTP", &ValidateFtp},
};

}  // namespace

bool ValidateTab(TabContext& context, std::string_view key, kw::Hwnd& hWnd, bool quiet) {
    // The first matching key runs its procedure. An unknown key answers true and leaves everything
    // untouched.
    for (const TabCheck& tab : kTabChecks) {
        if (tab.key != key) continue;
        Validation validation{context, hWnd, quiet};
        return tab.check(validation);
    }
    return true;
}

}  // namespace kor
