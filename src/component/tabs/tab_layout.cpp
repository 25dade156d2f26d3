/*
 * Lays out one tab of the options form from its row declarations, then fills its controls with the
 * values the rows are bound to. BuildTab drives the order: each row is placed and styled on the
 * pooled control it names, text boxes and lists are then named for assistive technology, and the
 * tab's hooks run before and after the bound values are shown. PoolElement turns a row's
 * PoolControl into the form's control, and every step goes through it. FindRow and FindRowByHandle
 * let editing code map a control back to its declaring row.
 */
#include "component/tabs/tab_layout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "component/tabs/tab_binding.h"
#include "component/time_text.h"
#include "locale/catalogue.h"
#include "locale/locale_settings.h"
#include "platform/automation/error.h"
#include "ui/fsync_options.h"

namespace kor {

namespace {

int CheckOf(bool on) {
    return on ? kw::check::Checked : kw::check::Unchecked;
}

// The value a bound row shows: from the edited copies, or for a priority or FTP column from the
// entry the context names (the defaults of a new entry when it names none).
kw::Variant ShownValue(const TabContext& context, const Binding& binding) {
    // Priority and FTP columns read the entry named in the context; every other source reads the
    // edited option copies.
    switch (binding.source) {
        case BindSource::Priority:
            return context.priority != nullptr
                       ? FieldValue(binding.priority, *context.priority)
                       : FieldValue(binding.priority, NewPriorityDefinition());
        case BindSource::FtpProfile:
            return context.profile != nullptr ? FieldValue(binding.ftp, *context.profile)
                                              : FieldValue(binding.ftp, NewFtpProfile());
        default:
            return EditedValue(binding, context.options);
    }
}

// A text box gets the text as its contents; kinds not listed here (lists, scroll bars, lines) are
// left unchanged.
void SetCaptionOf(kw::Control& control, const std::string& text) {
    switch (control.Kind()) {
        case kw::ControlKind::Label:
            static_cast<kw::Label&>(control).SetCaption(text);
            break;
        case kw::ControlKind::CheckBox:
            static_cast<kw::CheckBox&>(control).SetCaption(text);
            break;
        case kw::ControlKind::OptionButton:
            static_cast<kw::OptionButton&>(control).SetCaption(text);
            break;
        case kw::ControlKind::CommandButton:
            static_cast<kw::CommandButton&>(control).SetCaption(text);
            break;
        case kw::ControlKind::Frame:
            static_cast<kw::Frame&>(control).SetCaption(text);
            break;
        case kw::ControlKind::TextBox:
            static_cast<kw::TextBox&>(control).SetText(text);
            break;
        default:
            break;
    }
}

void ApplyStyle(kw::Control& control, const RowStyle& style) {
    // A negative alignment means the row sets none, and a maxLength of 0 leaves the box's own
    // limit.
    if (style.alignment >= 0 && control.Kind() == kw::ControlKind::TextBox) {
        static_cast<kw::TextBox&>(control).SetAlignment(style.alignment);
    }
    if (style.maxLength > 0 && control.Kind() == kw::ControlKind::TextBox) {
        static_cast<kw::TextBox&>(control).SetMaxLength(style.maxLength);
    }
    if (style.noTabStop) control.SetTabStop(false);
    // A scroll bar used as an up-down is put at kUpDownRest; other control kinds ignore the flag.
    if (style.upDown && control.Kind() == kw::ControlKind::ScrollBar) {
        static_cast<kw::ScrollBar&>(control).SetValue(kUpDownRest);
    }
    if (!style.toolTip.empty()) control.SetToolTipText(CaptionText(style.toolTip));
    if (!style.fontName.empty()) control.SetFontName(std::string(style.fontName));
    if (style.fontBold) control.SetFontBold(true);
}

void LayOutRow(TabContext& context, const TabRow& row) {
    FSyncOptions& form = context.form;
    kw::Control& control = PoolElement(form, row.control);
    // Rows marked inFrame are placed inside the form's frame element 1.
    if (row.inFrame) control.SetContainer(form.frameProperty(1));
    // A line takes its four place values as points and only colour and visibility; it gets no
    // caption, style, tab index or help id.
    if (row.control.list == PoolList::lineProperty) {
        auto& line = static_cast<kw::Line&>(control);
        line.SetPoints(row.place.left, row.place.top, row.place.width, row.place.height);
        if (row.style.lineColor != 0) line.SetBorderColor(row.style.lineColor);
        if (!row.hidden) line.SetVisible(true);
        return;
    }
    // With kNoHeight the control keeps its own height; only position and width change.
    if (row.place.height == kNoHeight) {
        control.Move(row.place.left, row.place.top);
        control.SetWidth(row.place.width);
    } else {
        control.Move(row.place.left, row.place.top, row.place.width, row.place.height);
    }
    if (!row.caption.empty()) SetCaptionOf(control, CaptionText(row.caption));
    // The list is cleared and refilled each time, so laying out again never duplicates entries.
    // Each item's data goes to NewIndex, which ListData later matches.
    if (!row.list.empty()) {
        auto& combo = static_cast<kw::ComboBox&>(control);
        combo.Clear();
        for (const ListEntry& entry : row.list) {
            combo.AddItem(KOR_Message(entry.text));
            combo.SetItemData(combo.NewIndex(), entry.data);
        }
    }
    ApplyStyle(control, row.style);
    // Tab order: the tab base plus the row's offset, in 16-bit signed arithmetic.
    const int index = static_cast<int>(context.nextTabIndex) + row.tab;
    // Example: a base of 32760 plus an offset of 10 gives 32770, above 32767. This raises Overflow
    // before SetTabIndex, and rows already laid out stay as they are.
    if (index > std::numeric_limits<std::int16_t>::max() ||
        index < std::numeric_limits<std::int16_t>::min()) {
        kw::Raise(kw::err::Overflow, "SyncOptions");
    }
    control.SetTabIndex(index);
    if (row.help != 0) control.SetWhatsThisHelpID(row.help);
    // Visibility is only ever turned on here; a hidden row keeps whatever state the control had.
    if (!row.hidden) control.SetVisible(true);
}

// Only a visible label with a caption counts when looking for the text before a control.
bool IsLabelRow(const TabRow& row) {
    return row.control.list == PoolList::lblProperty && !row.hidden && !row.caption.empty();
}

// Names text boxes and lists by what a sighted user reads before them (see the header).
void NameForAssistiveTechnology(TabContext& context, std::span<const TabRow> rows) {
    // Rows with kNoTab take no part; stable_sort keeps declaration order among rows with equal
    // offsets.
    std::vector<const TabRow*> order;
    for (const TabRow& row : rows) {
        if (row.tab != kNoTab) order.push_back(&row);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const TabRow* a, const TabRow* b) { return a->tab < b->tab; });
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TabRow& row = *order[i];
        kw::Control& control = PoolElement(context.form, row.control);
        // An explicit accessible name applies to any control kind and ends the search.
        if (!row.style.accessibleName.empty()) {
            control.SetAccessibleName(CaptionText(row.style.accessibleName));
            continue;
        }
        const PoolList list = row.control.list;
        // Past this point only text boxes, lists and txtAsLabel are named.
        if (list != PoolList::txtProperty && list != PoolList::comboProperty &&
            list != PoolList::txtAsLabel) {
            continue;
        }
        if (!row.caption.empty()) {
            control.SetAccessibleName(CaptionText(row.caption));
            continue;
        }
        // The labels just before the control, nearest last; of them, the lines of its caption
        // are those that share its help id (a heading above them does not), else the nearest.
        std::vector<const TabRow*> before;
        // Walks back from the control over consecutive label rows, inserting at the front so the
        // nearest label ends up last. Example: heading (help 0), lineA (7), lineB (7), box (7)
        // gives before = [heading, lineA, lineB] and labels = [lineA, lineB].
        for (std::size_t j = i; j-- > 0 && IsLabelRow(*order[j]);) before.insert(before.begin(), order[j]);
        std::vector<const TabRow*> labels;
        for (const TabRow* label : before) {
            if (row.help != 0 && label->help == row.help) labels.push_back(label);
        }
        // With no help-id match (for instance a box with help 0), only the nearest label is used.
        if (labels.empty() && !before.empty()) labels.push_back(before.back());
        // One label becomes the buddy; several are joined with spaces in order, so the example
        // above names the box "lineA lineB".
        if (labels.size() == 1) {
            control.SetBuddyLabel(
                &static_cast<kw::Label&>(PoolElement(context.form, labels.front()->control)));
        } else if (labels.size() > 1) {
            std::string name;
            for (const TabRow* label : labels) {
                if (!name.empty()) name += ' ';
                name += CaptionText(label->caption);
            }
            control.SetAccessibleName(name);
        }
    }
}

}  // namespace

// The element index goes to the form's list unchecked.
kw::Control& PoolElement(FSyncOptions& form, PoolControl control) {
    const int e = control.element;
    switch (control.list) {
        case PoolList::lblProperty:
            return form.lblProperty(e);
        case PoolList::txtProperty:
            return form.txtProperty(e);
        case PoolList::comboProperty:
            return form.comboProperty(e);
        case PoolList::frameProperty:
            return form.frameProperty(e);
        case PoolList::radioProperty:
            return form.radioProperty(e);
        case PoolList::chkProperty:
            return form.chkProperty(e);
        case PoolList::vscrollProperty:
            return form.vscrollProperty(e);
        case PoolList::cmdProperty:
            return form.cmdProperty(e);
        case PoolList::lineProperty:
            return form.lineProperty(e);
        case PoolList::txtAsLabel:
            return form.txtAsLabel;
    }
    // Reached only for a value outside the enumeration.
    return form.txtAsLabel;
}

// Message 0 means the caption carries a literal instead.
std::string CaptionText(const Caption& caption) {
    if (caption.message != 0) return KOR_Message(caption.message);
    return std::string(caption.literal);
}

void LayOutRows(TabContext& context, std::span<const TabRow> rows) {
    for (const TabRow& row : rows) LayOutRow(context, row);
    // Naming runs only after every row of the span is laid out, so buddy labels already hold their
    // captions.
    NameForAssistiveTechnology(context, rows);
}

void ShowBoundValue(TabContext& context, const TabRow& row) {
    const Binding& binding = row.binding;
    // Unbound rows return before the control is even looked up.
    if (binding.shown == Shown::Nothing) return;
    kw::Control& control = PoolElement(context.form, row.control);
    const kw::Variant value = ShownValue(context, binding);
    switch (binding.shown) {
        case Shown::CheckAbs:
            // The stored number is shown by magnitude: -1 and 1 give the same box value.
            static_cast<kw::CheckBox&>(control).SetValue(std::abs(value.toLong()));
            break;
        case Shown::CheckPositive:
            // 1 or more checks the box; 0 and negatives leave it unchecked.
            static_cast<kw::CheckBox&>(control).SetValue(CheckOf(value.toLong() >= 1));
            break;
        case Shown::CheckNonZero:
            static_cast<kw::CheckBox&>(control).SetValue(CheckOf(value.toLong() != 0));
            break;
        case Shown::CheckFlag:
            // arg is a bit mask. Example: a value of 6 with arg 4 checks the box; with arg 1 it
            // stays unchecked.
            static_cast<kw::CheckBox&>(control).SetValue(CheckOf((value.toLong() & binding.arg) != 0));
            break;
        case Shown::CheckIsDefault:
            // Ignores the bound value: the box is checked only when a priority is named and its id
            // is the edited default. A new entry is never the default.
            static_cast<kw::CheckBox&>(control).SetValue(
                CheckOf(context.priority != nullptr &&
                        context.priority->PriorityID == context.options.EditedOptions.DefaultPriorityId));
            break;
        case Shown::Choice:
            // The matching button is set on; a non-matching one is never set off here.
            if (value.toLong() == binding.arg) static_cast<kw::OptionButton&>(control).SetValue(true);
            break;
        case Shown::Number:
            static_cast<kw::TextBox&>(control).SetText(std::to_string(value.toLong()));
            break;
        case Shown::Text:
            static_cast<kw::TextBox&>(control).SetText(value.toString());
            break;
        case Shown::HoursMinutes:
            // Example: 90 minutes shows as 1, the separator, then 30.
            static_cast<kw::TextBox&>(control).SetText(MinutesToText(value.toLong()));
            break;
        case Shown::TimeOfDay:
            // A stored text is the time of day it was written for, in whatever locale.
            static_cast<kw::TextBox&>(control).SetText(KOR_TimeText(DefaultTimeOfDay(value)));
            break;
        case Shown::Duration:
            static_cast<kw::TextBox&>(control).SetText(KOR_DurationText(value.toDate()));
            break;
        case Shown::Percent:
            // Example: 15 shows as "15%".
            static_cast<kw::TextBox&>(control).SetText(std::to_string(value.toLong()) + "%");
            break;
        case Shown::ListData: {
            auto& combo = static_cast<kw::ComboBox&>(control);
            const std::int32_t data = value.toLong();
            int found = -1;
            // The first item whose data matches wins; later duplicates are never chosen.
            for (int i = 0; i < combo.ListCount() && found < 0; ++i) {
                if (combo.ItemData(i) == data) found = i;
            }
            combo.SetListIndex(found);
            // A value none of the entries stands for leaves the box empty, not showing the
            // entry chosen before: what the box shows is what is kept.
            if (found < 0) combo.SetText({});
            break;
        }
        case Shown::ListText: {
            auto& combo = static_cast<kw::ComboBox&>(control);
            const std::string text = value.toString();
            int found = text.empty() ? -1 : combo.FindString(text, true, 0);
            // An empty or unmatched text falls back to the first entry; an empty list is left at
            // -1.
            if (found < 0 && combo.ListCount() > 0) found = 0;
            combo.SetListIndex(found);
            break;
        }
        case Shown::Nothing:
            break;
    }
}

void ShowValues(TabContext& context, std::span<const TabRow> rows, std::optional<BindSource> only) {
    for (const TabRow& row : rows) {
        // With `only` set, rows bound to any other source are skipped untouched.
        if (only && row.binding.source != *only) continue;
        ShowBoundValue(context, row);
    }
}

void BuildTab(TabContext& context, const TabDeclaration& tab) {
    LayOutRows(context, tab.rows);
    context.form.SetHelpContextID(tab.helpContext);
    // The hooks see controls already laid out: beforeValues runs before any bound value is shown,
    // afterValues after all of them.
    if (tab.beforeValues != nullptr) tab.beforeValues(context);
    ShowValues(context, tab.rows);
    if (tab.afterValues != nullptr) tab.afterValues(context);
}

const TabRow* FindRowByHandle(const TabDeclaration& tab, FSyncOptions& form, kw::Hwnd hWnd) {
    // Handle 0 never matches, so no row is returned for it.
    if (hWnd == 0) return nullptr;
    for (const TabRow& row : tab.rows) {
        // Every row's control is resolved in turn; the first row whose handle matches is returned.
        if (PoolElement(form, row.control).hWnd() == hWnd) return &row;
    }
    return nullptr;
}

const TabRow* FindRow(const TabDeclaration& tab, PoolControl control) {
    for (const TabRow& row : tab.rows) {
        // The first row naming the control is returned, even if a later row names it too.
        if (row.control == control) return &row;
    }
    return nullptr;
}

}  // namespace kor
