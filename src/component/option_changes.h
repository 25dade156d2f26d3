// Whether the options edited on the window differ from the stored ones: the comparison behind the
// Apply button. The fields are compared in one fixed order (kChangeOrder), the per-user elements as
// Variants (a Boolean true equals the number -1), the record's fields by value, and the two lists
// entry by entry.
//
// Promises:
//  - FirstChange stops at the first difference and names it; nothing differs when it gives null.
//  - PrioritiesChanged stamps the first changed definition (LastAlter, LastAlterUser) and only that
//    one; a different count is a change without any stamp. Stamps themselves are not compared.
//  - FtpProfilesChanged compares the profiles position by position on every stored field but Flags.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "component/option_record.h"
#include "platform/automation/variant.h"

namespace kor {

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

// One step of the order: its name and whether it differs.
struct ChangeCheck {
    std::string_view name;
    bool (*differs)(ChangeContext& context);
};

// The comparison order.
std::span<const ChangeCheck> ChangeOrder();

// The first check of the order that differs, or null when nothing differs.
const ChangeCheck* FirstChange(ChangeContext& context);

// The priority definitions differ (see the promises).
bool PrioritiesChanged(OptionRecord& edited, const OptionRecord& stored, kw::Date now,
                       const std::string& user);
// The FTP profiles differ.
bool FtpProfilesChanged(const OptionRecord& edited, const OptionRecord& stored);

}  // namespace kor
