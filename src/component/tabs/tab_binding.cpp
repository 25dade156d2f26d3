/*
 * Resolves a row's binding to the value it names, in the edited copy (EditedOptions,
 * EditedSyncOptions) or in the stored copy (StoredOptions, the process's SyncOptions()). Priority
 * and FTP columns go through the entry on show, picked by the 1-based CurrentPriority or
 * CurrentFtpProfile position. EditedValue, StoredValue and SetEditedValue each branch on
 * binding.source, then read or write one member pointer of the FieldRef. BoundValueChanged puts
 * EditedValue and StoredValue side by side.
 */
#include "component/tabs/tab_binding.h"

#include <utility>

#include "component/sync_options_array.h"
#include "locale/catalogue.h"
#include "platform/automation/error.h"

namespace kor {

namespace {

// The runtime's "Invalid procedure call or argument".
constexpr std::int32_t kInvalidProcedureCall = 5;

// Seconds as a fraction of a day (the unit of automation dates).
constexpr double kSecondsPerDay = 86400.0;

// Position 0 is the placeholder and gives nullptr. A position must lie within both the record's
// count and the vector's size. For example, count 3 with a two-element vector and position 3 gives
// nullptr, not a read past the end.
template <class Entry>
const Entry* EntryAt(const std::vector<Entry>& entries, std::int32_t count, std::int16_t position) {
    if (position < 1 || position > count || position > static_cast<std::int32_t>(entries.size())) {
        return nullptr;
    }
    return &entries[static_cast<std::size_t>(position - 1)];
}

// A non-array Variant gives nullptr. Bounds are the array's own lbound..ubound, so with lbound 1,
// element 0 gives nullptr.
const kw::Variant* ArrayElement(const kw::Variant& array, std::int32_t element) {
    if (!array.isArray()) return nullptr;
    const kw::VariantArray& values = array.array();
    if (element < values.lbound() || element > values.ubound()) return nullptr;
    return &values[element];
}

}  // namespace

const PriorityDefinition* CurrentPriorityOf(const OptionsState& state) {
    const OptionRecord& r = state.EditedOptions;
    return EntryAt(r.Priorities, r.PriorityCount, state.CurrentPriority);
}
const FtpProfile* CurrentFtpProfileOf(const OptionsState& state) {
    const OptionRecord& r = state.EditedOptions;
    return EntryAt(r.FtpProfiles, r.FtpProfileCount, state.CurrentFtpProfile);
}
// The non-const overloads reuse the const lookup. The const_cast only returns a pointer into a
// state the caller passed as non-const.
PriorityDefinition* CurrentPriorityOf(OptionsState& state) {
    return const_cast<PriorityDefinition*>(CurrentPriorityOf(std::as_const(state)));
}
FtpProfile* CurrentFtpProfileOf(OptionsState& state) {
    return const_cast<FtpProfile*>(CurrentFtpProfileOf(std::as_const(state)));
}

PriorityDefinition NewPriorityDefinition() {
    PriorityDefinition definition;
    definition.PriorityName = KOR_Message(1677);
    definition.TaskPriority = 32;  // the normal priority class
    // Automation dates count in days, so 30 seconds is 30/86400, about 0.000347 of a day.
    definition.EventDelay = kw::Date{30 / kSecondsPerDay};
    definition.MaxNetLoad = 75;
    return definition;
}

FtpProfile NewFtpProfile() {
    FtpProfile profile;
    profile.ProfileName = KOR_Message(1684);
    profile.AccessMethod = 0;
    profile.ProxyName = "127.0.0.1";
    profile.LocalPort = 21;
    profile.RemotePort = 21;
    profile.UserIdDelimiter = "@";
    profile.PortDelimiter = ":";
    profile.ProxyBypass = KOR_Message(1705);
    profile.Passive = kFalse;
    return profile;
}

// Each FieldRef constructor sets exactly one pointer, and the checks run in the order i16, i32,
// text, date. A default FieldRef has none set and gives Empty.
template <class R>
kw::Variant FieldValue(const FieldRef<R>& field, const R& record) {
    if (field.i16 != nullptr) return kw::Variant(record.*field.i16);
    if (field.i32 != nullptr) return kw::Variant(record.*field.i32);
    if (field.text != nullptr) return kw::Variant(record.*field.text);
    if (field.date != nullptr) return kw::Variant(record.*field.date);
    return {};
}

// When no pointer is set, nothing is written and nothing is raised.
template <class R>
void SetFieldValue(const FieldRef<R>& field, R& record, const kw::Variant& value) {
    // Each conversion raises before anything is written.
    if (field.i16 != nullptr) {
        record.*field.i16 = value.toInteger();
    } else if (field.i32 != nullptr) {
        record.*field.i32 = value.toLong();
    } else if (field.text != nullptr) {
        record.*field.text = value.toString();
    } else if (field.date != nullptr) {
        record.*field.date = value.toDate();
    }
}

// The templates are defined only in this file, so each record type the bindings use needs an
// explicit instantiation here to link from other files.
template kw::Variant FieldValue(const FieldRef<OptionRecord>&, const OptionRecord&);
template kw::Variant FieldValue(const FieldRef<PriorityDefinition>&, const PriorityDefinition&);
template kw::Variant FieldValue(const FieldRef<FtpProfile>&, const FtpProfile&);
template void SetFieldValue(const FieldRef<OptionRecord>&, OptionRecord&, const kw::Variant&);
template void SetFieldValue(const FieldRef<PriorityDefinition>&, PriorityDefinition&,
                            const kw::Variant&);
template void SetFieldValue(const FieldRef<FtpProfile>&, FtpProfile&, const kw::Variant&);

// An option-array element outside the array's bounds, or a priority or FTP column with no entry on
// show, gives Empty rather than raising.
kw::Variant EditedValue(const Binding& binding, const OptionsState& state) {
    switch (binding.source) {
        case BindSource::SyncOption: {
            const kw::Variant* element = ArrayElement(state.EditedSyncOptions, binding.element);
            return element != nullptr ? *element : kw::Variant();
        }
        case BindSource::Option:
            return FieldValue(binding.option, state.EditedOptions);
        case BindSource::Priority: {
            const PriorityDefinition* definition = CurrentPriorityOf(state);
            return definition != nullptr ? FieldValue(binding.priority, *definition)
                                         : kw::Variant();
        }
        case BindSource::FtpProfile: {
            const FtpProfile* profile = CurrentFtpProfileOf(state);
            return profile != nullptr ? FieldValue(binding.ftp, *profile) : kw::Variant();
        }
        case BindSource::None:
            break;
    }
    return {};
}

namespace {

// The field of the stored entry with the edited entry's id; Empty for a new entry (id 0), one not
// stored yet, or none on show.
template <class Entry>
kw::Variant StoredEntryValue(const FieldRef<Entry>& field, const Entry* edited,
                             const std::vector<Entry>& stored, std::int32_t Entry::*id) {
    // Id 0 marks an entry that was never stored, so there is no stored counterpart to look up. An
    // id that no stored entry carries also falls through to Empty.
    if (edited == nullptr || edited->*id == 0) return {};
    for (const Entry& entry : stored) {
        if (entry.*id == edited->*id) return FieldValue(field, entry);
    }
    return {};
}

}  // namespace

// The option-array case reads the process-wide SyncOptions(), not EditedSyncOptions, so edits to
// the array compare against what was last read or stored.
kw::Variant StoredValue(const Binding& binding, const OptionsState& state) {
    switch (binding.source) {
        case BindSource::SyncOption: {
            const kw::Variant* element = ArrayElement(SyncOptions(), binding.element);
            return element != nullptr ? *element : kw::Variant();
        }
        case BindSource::Option:
            return FieldValue(binding.option, state.StoredOptions);
        case BindSource::Priority:
            return StoredEntryValue(binding.priority, CurrentPriorityOf(state),
                                    state.StoredOptions.Priorities, &PriorityDefinition::PriorityID);
        case BindSource::FtpProfile:
            return StoredEntryValue(binding.ftp, CurrentFtpProfileOf(state),
                                    state.StoredOptions.FtpProfiles, &FtpProfile::FtpProfileId);
        case BindSource::None:
            break;
    }
    return {};
}

void SetEditedValue(const Binding& binding, OptionsState& state, const kw::Variant& value) {
    switch (binding.source) {
        case BindSource::SyncOption: {
            // The bounds check comes before the write, so a bad element raises error 5 and leaves
            // the array untouched.
            if (ArrayElement(state.EditedSyncOptions, binding.element) == nullptr) {
                kw::Raise(kInvalidProcedureCall, "SyncOptions");
            }
            state.EditedSyncOptions.array()[binding.element] = value;
            return;
        }
        case BindSource::Option:
            SetFieldValue(binding.option, state.EditedOptions, value);
            return;
        case BindSource::Priority: {
            PriorityDefinition* definition = CurrentPriorityOf(state);
            // Each branch raises before SetFieldValue runs, so without an entry on show no field
            // is written.
            if (definition == nullptr) kw::Raise(kInvalidProcedureCall, "SyncOptions");
            SetFieldValue(binding.priority, *definition, value);
            return;
        }
        case BindSource::FtpProfile: {
            FtpProfile* profile = CurrentFtpProfileOf(state);
            if (profile == nullptr) kw::Raise(kInvalidProcedureCall, "SyncOptions");
            SetFieldValue(binding.ftp, *profile, value);
            return;
        }
        case BindSource::None:
            return;
    }
}

// The types are compared first. An Empty edited value against a stored Integer 0 counts as
// changed, and so does Integer 5 against Long 5, even where the Variants' == might call them
// equal.
bool BoundValueChanged(const Binding& binding, const OptionsState& state) {
    if (binding.source == BindSource::None) return false;
    const kw::Variant edited = EditedValue(binding, state);
    const kw::Variant stored = StoredValue(binding, state);
    return edited.type() != stored.type() || !(edited == stored);
}

}  // namespace kor
