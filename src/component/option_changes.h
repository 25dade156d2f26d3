// Whether the options edited on the window differ from the stored ones in anything a save would
// write: the one comparison behind the Apply button, the close question (which asks exactly when
// Apply is enabled) and the save itself (which writes exactly the items found changed here), so
// the three cannot disagree.
//
// Promises:
//  - Values are compared as values of their kind, never as their texts or their Variant types: a
//    number as a number, a Boolean or 16-bit flag as true or false, a time of day and a time span
//    as whole seconds (the resolution at which they are shown and stored), a text exactly, case
//    included. So a time of day kept in the registry as text equals the same time taken back from
//    the tab as a date.
//  - Only what a save writes counts. A control item counts when and as the save writes it: the
//    limit for missed jobs only in the limited mode, and a limited mode with a limit of 0 or less
//    as "do not run missed jobs" with the limit 0 (SaveWritesItem, TurnOffEmptyMissedJobsLimit).
//    A per-user element counts as the registry keeps it (SameElementValue).
//  - FirstChange walks the fixed order (ChangeOrder) and stops at the first difference, naming it;
//    nothing differs when it gives null.
//  - PrioritiesChanged stamps the first changed definition (LastAlter, LastAlterUser) and only
//    that one; a different count is a change without any stamp. Stamps themselves are not compared.
//  - FtpProfilesChanged compares the profiles position by position on every stored field but Flags.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "component/option_record.h"
#include "platform/automation/variant.h"

namespace kor {

struct SavedItem;

// What is compared: the edited record (its priority stamps may be set), the stored record, the
// edited and stored per-user option arrays, and the stamp for a changed priority.
struct ChangeContext {
    OptionRecord& edited;
    const OptionRecord& stored;
    const kw::Variant& editedSyncOptions;
    const kw::Variant& storedSyncOptions;
    kw::Date now;
    std::string user;
};

// One step of the order: its name, whether it differs, and for a control item the field of the
// saved item it compares (SavedItem::fieldName).
struct ChangeCheck {
    std::string_view name;
    bool (*differs)(ChangeContext& context, const ChangeCheck& check);
    std::string_view savedField{};
};

// The comparison order.
std::span<const ChangeCheck> ChangeOrder();

// The first check of the order that differs, or null when nothing differs.
const ChangeCheck* FirstChange(ChangeContext& context);

// Whether a save writes the control item: it applies to the edited record as the user left it,
// and the value it writes (see TurnOffEmptyMissedJobsLimit) differs from the stored one.
bool SaveWritesItem(const SavedItem& item, const OptionRecord& edited, const OptionRecord& stored);

// The missed-jobs choice as a save writes it: the limited mode with a limit of 0 or less becomes
// "do not run missed jobs" with the limit 0.
void TurnOffEmptyMissedJobsLimit(OptionRecord& edited);

// Whether two values of element `index` of the per-user option array hold the same setting: the
// time of day "DefaultTime" to the second as the save writes it (in the user's time format, so
// without seconds where that format has none), a Boolean element as true or false, a number element
// as a number, a text element exactly. Values that do not convert compare as Variants of the same
// type.
bool SameElementValue(std::int32_t index, const kw::Variant& a, const kw::Variant& b);

// Two times of day or time spans are the same to the second.
bool SameSeconds(kw::Date a, kw::Date b);

// The priority definitions differ (see the promises).
bool PrioritiesChanged(OptionRecord& edited, const OptionRecord& stored, kw::Date now,
                       const std::string& user);
// The FTP profiles differ.
bool FtpProfilesChanged(const OptionRecord& edited, const OptionRecord& stored);

}  // namespace kor
