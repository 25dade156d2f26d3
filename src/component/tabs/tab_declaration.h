// Tab declarations: each tab of the options window held as data, a constant table of rows, one row
// per pooled control the tab uses, walked by one routine (tab_layout.h) that lays the tab out and
// fills it, and by the editing, validating and saving code that takes values back out of the
// controls, compares edited with stored values and finds a control by its window handle.
//
// What a row promises:
//  - `control` names one element of one pooled control list (or the form's txtAsLabel). Laying
//    out the row places that element at `place` (twips, relative to framePropContainer, or to
//    frameProperty(1) when `inFrame`), gives it `caption` (a catalogue message or a literal; for a
//    text box its text), the tab order NextTabIndex + `tab` (16-bit signed; an overflow raises
//    Overflow (6) and ends the layout there), the what's-this help id `help` (0: none set), the
//    row's style, and makes it visible unless `hidden`. A drop-down list row gets no height and is
//    filled with the entries of `list` (catalogue texts with their item data) in order.
//  - For a line row, `place` holds its two end points: (left, top) to (width, height) read as
//    (x1, y1) to (x2, y2); a line takes no tab order and no help id.
//  - `binding` says which value the control shows and how it shows it: an element of the edited
//    option array (EditedSyncOptions), a field of the edited option record (EditedOptions), or a
//    column of the priority definition or FTP profile on show. The same binding reads and writes
//    that value in the edited and the stored copies (tab_binding.h), so showing, taking back and
//    comparing walk the same rows.
//  - Rows come in the order the tab lays them out; the order of the rows is the order of the
//    Parts' layout tables, and a tab's `tab` offsets are checked at compile time to be distinct.
//  - What a table cannot say (warnings, enabling rules, lists filled from the records) is a small
//    hook of the tab, run after the layout (`beforeValues`) or after the bound values are shown
//    (`afterValues`).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "component/option_record.h"
#include "locale/message_id.h"
#include "platform/winui/common_controls.h"

namespace kor {

class FSyncOptions;
struct OptionsState;

// ---- Pooled controls ---------------------------------------------------------------------------

// The control lists of the options window (and its single read-only text box).
enum class PoolList : std::uint8_t {
    lblProperty,
    txtProperty,
    comboProperty,
    frameProperty,
    radioProperty,
    chkProperty,
    vscrollProperty,
    cmdProperty,
    lineProperty,
    txtAsLabel,
};

// One element of a pool list (element is unused for txtAsLabel).
struct PoolControl {
    PoolList list = PoolList::lblProperty;
    std::int16_t element = 1;
    friend constexpr bool operator==(PoolControl, PoolControl) = default;
};

constexpr PoolControl Lbl(std::int16_t e) { return {PoolList::lblProperty, e}; }
constexpr PoolControl Txt(std::int16_t e) { return {PoolList::txtProperty, e}; }
constexpr PoolControl Combo(std::int16_t e) { return {PoolList::comboProperty, e}; }
constexpr PoolControl Frm(std::int16_t e) { return {PoolList::frameProperty, e}; }
constexpr PoolControl Radio(std::int16_t e) { return {PoolList::radioProperty, e}; }
constexpr PoolControl Chk(std::int16_t e) { return {PoolList::chkProperty, e}; }
constexpr PoolControl VScroll(std::int16_t e) { return {PoolList::vscrollProperty, e}; }
constexpr PoolControl Cmd(std::int16_t e) { return {PoolList::cmdProperty, e}; }
constexpr PoolControl LineAt(std::int16_t e) { return {PoolList::lineProperty, e}; }
inline constexpr PoolControl kTxtAsLabel{PoolList::txtAsLabel, 1};

// How many elements each list has once the options object has created them.
struct PoolSize {
    PoolList list;
    std::int16_t elements;
};
inline constexpr PoolSize kPoolSizes[] = {
    {PoolList::lblProperty, 8},     {PoolList::txtProperty, 7},   {PoolList::comboProperty, 2},
    {PoolList::frameProperty, 1},   {PoolList::radioProperty, 3}, {PoolList::chkProperty, 6},
    {PoolList::vscrollProperty, 3}, {PoolList::cmdProperty, 3},   {PoolList::lineProperty, 2},
};
constexpr std::int16_t PoolElements(PoolList list) {
    for (const PoolSize& size : kPoolSizes) {
        if (size.list == list) return size.elements;
    }
    return 1;
}
// Whether the element exists in the pool the options object creates.
constexpr bool InPool(PoolControl control) {
    return control.list == PoolList::txtAsLabel ||
           (control.element >= 1 && control.element <= PoolElements(control.list));
}

// ---- Captions, places, styles ------------------------------------------------------------------

// A caption or text: a catalogue message, a literal, or nothing.
struct Caption {
    std::int32_t message = 0;
    std::string_view literal;
    constexpr Caption() = default;
    constexpr Caption(Msg m) : message(m.id) {}
    constexpr Caption(const char* text) : literal(text) {}
    constexpr bool empty() const { return message == 0 && literal.empty(); }
};

// Twips. kNoHeight leaves the control's height alone (drop-down lists follow their font).
inline constexpr double kNoHeight = -1;
struct Place {
    double left = 0, top = 0, width = 0, height = 0;
};
// The two end points of a line, as a line row holds them.
constexpr Place LinePoints(double x1, double y1, double x2, double y2) {
    return {x1, y1, x2, y2};
}

// A row without tab order (lines).
inline constexpr std::int16_t kNoTab = -1;

// The up-down bars rest at this value after laying out.
inline constexpr int kUpDownRest = 50;

struct RowStyle {
    int alignment = -1;          // kw::align value; -1 leaves the reset value
    int maxLength = 0;           // text boxes: characters (0 = no limit)
    bool noTabStop = false;      // skipped by the Tab key (up-down bars, txtAsLabel)
    bool upDown = false;         // a scroll bar used as up-down button: value kUpDownRest
    Caption toolTip{};           // tooltip text
    std::string_view fontName{}; // command buttons: font face (empty: the reset font)
    bool fontBold = false;       // command buttons
    std::uint32_t lineColor = 0; // lines: colour (a system colour value)
    Caption accessibleName{};    // what names the control when no label stands before it
};

// One entry of a drop-down list filled from a table.
struct ListEntry {
    Msg text;
    std::int32_t data;
};

// ---- Bindings ----------------------------------------------------------------------------------

// Where a bound value lives.
enum class BindSource : std::uint8_t {
    None,        // the control shows no stored value
    SyncOption,  // element `element` of EditedSyncOptions (stored: SyncOptions())
    Option,      // a field of EditedOptions (stored: StoredOptions)
    Priority,    // a column of the priority definition on show (CurrentPriority)
    FtpProfile,  // a column of the FTP profile on show (CurrentFtpProfile)
};

// How the control shows the value.
enum class Shown : std::uint8_t {
    Nothing,          // not shown by the walker (a hook shows it, or it is no value at all)
    CheckAbs,         // check box: the absolute value (True, -1, shows checked)
    CheckPositive,    // check box: 1 when the value is 1 or more, else 0
    CheckNonZero,     // check box: 1 when the value is not 0, else 0
    CheckFlag,        // check box: 1 when bit `arg` of the value is set, else 0
    CheckIsDefault,   // check box: 1 when the priority on show is the default for new jobs
    Choice,           // option button: selected when the value equals `arg`
    Number,           // text box: the value in decimal
    Text,             // text box: the text as it stands
    HoursMinutes,     // text box: minutes as hours, the locale's time separator, two-digit minutes
    TimeOfDay,        // text box: a time of day in the user's time format
    Duration,         // text box: a span below one day as h:nn:ss
    Percent,          // text box: the value in decimal followed by "%"
    ListData,         // drop-down list: the entry whose item data equals the value is selected
    ListText,         // drop-down list: the entry whose text equals the value, ignoring case, is
                      // selected; entry 0 (the "none" entry) stands for an empty or unknown text
};

// A field of a record of type R, by member pointer (one of the four types the records use).
template <class R>
struct FieldRef {
    std::int16_t R::*i16 = nullptr;
    std::int32_t R::*i32 = nullptr;
    std::string R::*text = nullptr;
    kw::Date R::*date = nullptr;
    constexpr FieldRef() = default;
    constexpr FieldRef(std::int16_t R::*f) : i16(f) {}
    constexpr FieldRef(std::int32_t R::*f) : i32(f) {}
    constexpr FieldRef(std::string R::*f) : text(f) {}
    constexpr FieldRef(kw::Date R::*f) : date(f) {}
    constexpr bool set() const {
        return i16 != nullptr || i32 != nullptr || text != nullptr || date != nullptr;
    }
};

struct Binding {
    BindSource source = BindSource::None;
    Shown shown = Shown::Nothing;
    std::int32_t element = -1;  // SyncOption: the element of the option array
    std::int32_t arg = 0;       // Choice: the value selecting the button; CheckFlag: the bit
    FieldRef<OptionRecord> option;
    FieldRef<PriorityDefinition> priority;
    FieldRef<FtpProfile> ftp;
};

// Element `element` of the option array, shown as `shown`.
constexpr Binding ShowsElement(std::int32_t element, Shown shown) {
    Binding b;
    b.source = BindSource::SyncOption;
    b.shown = shown;
    b.element = element;
    return b;
}
// Which source and which field of a binding a record's fields go to.
template <class R>
struct BoundRecord;
template <>
struct BoundRecord<OptionRecord> {
    static constexpr BindSource source = BindSource::Option;
    static constexpr FieldRef<OptionRecord> Binding::*field = &Binding::option;
};
template <>
struct BoundRecord<PriorityDefinition> {
    static constexpr BindSource source = BindSource::Priority;
    static constexpr FieldRef<PriorityDefinition> Binding::*field = &Binding::priority;
};
template <>
struct BoundRecord<FtpProfile> {
    static constexpr BindSource source = BindSource::FtpProfile;
    static constexpr FieldRef<FtpProfile> Binding::*field = &Binding::ftp;
};

// A field of the option record, of a priority definition or of an FTP profile.
template <class R, class T>
constexpr Binding Shows(T R::*member, Shown shown, std::int32_t arg = 0) {
    Binding b;
    b.source = BoundRecord<R>::source;
    b.shown = shown;
    b.arg = arg;
    b.*BoundRecord<R>::field = FieldRef<R>(member);
    return b;
}

// ---- Rows and tabs -----------------------------------------------------------------------------

struct TabRow {
    PoolControl control;
    Caption caption{};
    Place place{};
    std::int16_t tab = kNoTab;
    std::int32_t help = 0;
    bool inFrame = false;
    bool hidden = false;
    Binding binding{};
    RowStyle style{};
    std::span<const ListEntry> list{};
};

// What a tab's hooks work on: the window, the options, the tab base, and the priority definition
// or FTP profile on show (nullptr: the defaults of a new one).
struct TabContext {
    FSyncOptions& form;
    OptionsState& options;
    std::int16_t nextTabIndex = 0;
    const PriorityDefinition* priority = nullptr;
    const FtpProfile* profile = nullptr;
};
using TabHook = void (*)(TabContext&);

// One tab of the options window.
struct TabDeclaration {
    std::string_view key;      // the tab strip's key, compared exactly
    Msg caption;               // the tab's caption
    kw::StandardImage image;   // the tab's image
    std::int32_t helpContext;  // the form's help context while the tab is on show
    std::span<const TabRow> rows;
    TabHook beforeValues = nullptr;  // after the layout and the help context
    TabHook afterValues = nullptr;   // after the bound values are shown
};

// ---- Compile-time checks of a table ------------------------------------------------------------

// Every row names an element the pool has; tab offsets are distinct and not negative (lines
// excepted); bindings name a field exactly when they have a source; option-array elements lie in
// 0..28; a drop-down list is the only kind with entries; a check or option binding sits on a check
// box or option button, a text binding on a text box, a list binding on a drop-down list.
constexpr bool RowsAreSound(std::span<const TabRow> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TabRow& row = rows[i];
        if (!InPool(row.control)) return false;
        const bool isLine = row.control.list == PoolList::lineProperty;
        if (isLine != (row.tab == kNoTab)) return false;
        if (!isLine && row.tab < 0) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (rows[j].control == row.control) return false;
            if (!isLine && rows[j].tab == row.tab) return false;
        }
        const Binding& b = row.binding;
        switch (b.source) {
            case BindSource::None:
                if (b.shown != Shown::Nothing) return false;
                break;
            case BindSource::SyncOption:
                if (b.element < 0 || b.element > 28) return false;
                break;
            case BindSource::Option:
                if (!b.option.set()) return false;
                break;
            case BindSource::Priority:
                if (!b.priority.set()) return false;
                break;
            case BindSource::FtpProfile:
                if (!b.ftp.set()) return false;
                break;
        }
        const PoolList list = row.control.list;
        switch (b.shown) {
            case Shown::CheckAbs:
            case Shown::CheckPositive:
            case Shown::CheckNonZero:
            case Shown::CheckFlag:
            case Shown::CheckIsDefault:
                if (list != PoolList::chkProperty) return false;
                break;
            case Shown::Choice:
                if (list != PoolList::radioProperty) return false;
                break;
            case Shown::Number:
            case Shown::Text:
            case Shown::HoursMinutes:
            case Shown::TimeOfDay:
            case Shown::Duration:
            case Shown::Percent:
                if (list != PoolList::txtProperty) return false;
                break;
            case Shown::ListData:
            case Shown::ListText:
                if (list != PoolList::comboProperty) return false;
                break;
            case Shown::Nothing:
                break;
        }
        if (!row.list.empty() && list != PoolList::comboProperty) return false;
        if (list == PoolList::comboProperty && row.place.height != kNoHeight) return false;
    }
    return true;
}

// ---- The seven tabs ----------------------------------------------------------------------------

// In the order of the tab strip: General, Desktop, Scheduler, Reporting, Alerts, Priorities, FTP.
std::span<const TabDeclaration> OptionTabs();
// The tab with this key (exact), or nullptr.
const TabDeclaration* FindOptionTab(std::string_view key);

}  // namespace kor
