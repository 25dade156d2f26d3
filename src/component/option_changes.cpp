#include "component/option_changes.h"

#include <cmath>

#include "component/option_catalogue.h"
#include "component/save_changes.h"
#include "component/time_text.h"
#include "locale/locale_settings.h"
#include "platform/automation/error.h"
#include "platform/automation/variant_array.h"

namespace kor {

namespace {

// Element `index` of an option array; Empty when the array or element is missing.
kw::Variant ElementOf(const kw::Variant& options, std::int32_t index) {
    if (!options.isArray()) return {};
    const kw::VariantArray& array = options.array();
    if (index < array.lbound() || index > array.ubound()) return {};
    return array[index];
}

constexpr double kSecondsPerDay = 86400.0;

template <std::int32_t Index>
bool ElementDiffers(ChangeContext& c, const ChangeCheck&) {
    return !SameElementValue(Index, ElementOf(c.editedSyncOptions, Index),
                             ElementOf(c.storedSyncOptions, Index));
}

template <auto Member>
bool FieldDiffers(ChangeContext& c, const ChangeCheck&) {
    return c.edited.*Member != c.stored.*Member;
}

// A control item, compared as the save writes it.
bool ItemDiffers(ChangeContext& c, const ChangeCheck& check) {
    for (const SavedItem& item : SavedItems()) {
        if (item.fieldName == check.savedField) return SaveWritesItem(item, c.edited, c.stored);
    }
    kw::Raise(kw::err::InvalidProcedureCall, "SyncOptions.PropertyChanged",
              "No saved item " + std::string(check.savedField));
}

bool PrioritiesDiffer(ChangeContext& c, const ChangeCheck&) {
    return PrioritiesChanged(c.edited, c.stored, c.now, c.user);
}

bool FtpProfilesDiffer(ChangeContext& c, const ChangeCheck&) {
    return FtpProfilesChanged(c.edited, c.stored);
}

constexpr ChangeCheck Item(std::string_view name, std::string_view savedField) {
    return {name, &ItemDiffers, savedField};
}

constexpr ChangeCheck kChangeOrder[] = {
    {"SmallButtons", &ElementDiffers<11>},
    {"SmallTreeIcons", &ElementDiffers<12>},
    {"AppIcons", &ElementDiffers<20>},
    {"ConfirmDelete", &ElementDiffers<8>},
    {"PreviewPrompt", &ElementDiffers<25>},
    {"UNCPaths", &ElementDiffers<7>},
    {"SchedulerAtLogon", &FieldDiffers<&OptionRecord::SchedulerAtLogon>},
    {"ServiceInstalled", &FieldDiffers<&OptionRecord::ServiceInstalled>},
    Item("OneHrDifferential", "OneHrDifferential"),
    {"BeepAfterSync", &ElementDiffers<24>},
    {"ShowProgress", &ElementDiffers<21>},
    Item("PurgeLogInterval", "PurgeLogInterval"),
    Item("JobLogLevel", "JobLogLevel"),
    Item("NTLogLevel", "NTLogLevel"),
    {"DebugLog", &ElementDiffers<0>},
    Item("FileSyncTrace", "FileSyncTrace"),
    Item("SchedTrace", "SchedTrace"),
    Item("AlertName", "AlertName"),
    Item("AlertThreshold", "AlertThreshold"),
    // The whole flag word; the save writes its one bit, "AlertOnMissed".
    Item("Flags", "AlertOnMissed"),
    Item("MaxJobs", "MaxJobs"),
    Item("RunMissedJobs", "RunMissedJobs"),
    Item("RunMissedJobsMax", "RunMissedJobsMax"),
    Item("HoldJobs", "HoldJobs"),
    {"DefaultTime", &ElementDiffers<19>},
    Item("DefaultPriorityId", "DefaultPriorityId"),
    {"Priorities", &PrioritiesDiffer},
    {"FtpProfiles", &FtpProfilesDiffer},
};

// A 16-bit flag holds true when it is not 0 (-1 as written, 1 as some tools write it).
bool SameFlag(std::int16_t a, std::int16_t b) {
    return (a != 0) == (b != 0);
}

// Whether the limited missed-jobs mode is written as "do not run" (see the header).
bool EmptyLimitTurnsOff(const OptionRecord& edited) {
    return edited.RunMissedJobs == 2 && edited.RunMissedJobsMax <= 0;
}

// The value the save writes for the field.
kw::Variant WrittenValue(const OptionField& field, const OptionRecord& edited) {
    if (EmptyLimitTurnsOff(edited) &&
        (field.name == "RunMissedJobs" || field.name == "RunMissedJobsMax")) {
        return kw::Variant(std::int32_t{0});
    }
    return field.get(edited);
}

bool SameFieldValue(const OptionField& field, const kw::Variant& a, const kw::Variant& b) {
    switch (field.type) {
        case FieldType::String:
            // Texts compare exactly, case included.
            return a.toString() == b.toString();
        case FieldType::Boolean:
        case FieldType::FlagBit:
            return a.toBool() == b.toBool();
        default:
            return kw::Equal(a, b);
    }
}

// The time of day a save writes for a value of "DefaultTime": its text in the user's time format,
// read back. A format without seconds writes none, so a time typed with seconds is the time
// shown without them.
kw::Date WrittenTimeOfDay(const kw::Variant& element) {
    const kw::Date time = DefaultTimeOfDay(element);
    if (const std::optional<kw::Date> written = ReadTimeOfDay(KOR_TimeText(time))) return *written;
    return time;
}

// The kind of value an element of the option array holds, by the catalogue's declaration.
kw::VarType DeclaredType(const SyncOptionSlot& slot) {
    return slot.afterReset.type != kw::VarType::Empty ? slot.afterReset.type : slot.initial.type;
}

bool SamePriority(const PriorityDefinition& a, const PriorityDefinition& b) {
    return a.PriorityName == b.PriorityName && a.PriorityID == b.PriorityID &&
           a.TaskPriority == b.TaskPriority && SameSeconds(a.EventDelay, b.EventDelay) &&
           a.MaxNetLoad == b.MaxNetLoad && a.Flags == b.Flags && SameFlag(a.UseQOS, b.UseQOS) &&
           a.TokenRate == b.TokenRate && a.TokenBucketSize == b.TokenBucketSize &&
           a.PeakBandwidth == b.PeakBandwidth && a.Latency == b.Latency &&
           a.DelayVariation == b.DelayVariation && a.ServiceType == b.ServiceType &&
           a.MaxSduSize == b.MaxSduSize && a.MinPolicedSize == b.MinPolicedSize;
}

bool SameProfile(const FtpProfile& a, const FtpProfile& b) {
    return a.FtpProfileId == b.FtpProfileId && a.ProfileName == b.ProfileName &&
           a.AccessMethod == b.AccessMethod && a.LocalPort == b.LocalPort &&
           SameFlag(a.Passive, b.Passive) && a.PortDelimiter == b.PortDelimiter &&
           a.ProxyBypass == b.ProxyBypass && a.ProxyName == b.ProxyName &&
           a.RemotePort == b.RemotePort && a.UserIdDelimiter == b.UserIdDelimiter;
}

}  // namespace

std::span<const ChangeCheck> ChangeOrder() {
    return kChangeOrder;
}

const ChangeCheck* FirstChange(ChangeContext& context) {
    for (const ChangeCheck& check : kChangeOrder) {
        if (check.differs(context, check)) return &check;
    }
    return nullptr;
}

bool SaveWritesItem(const SavedItem& item, const OptionRecord& edited, const OptionRecord& stored) {
    // Whether an item is written at all is asked of the choices as the user left them, so that a
    // limit of 0 that turns the limited mode off is written as well.
    if (item.applies != nullptr && !item.applies(edited)) return false;
    if (item.differs != nullptr) return item.differs(edited, stored);
    const OptionField* field = FindOptionField(item.fieldName);
    if (field == nullptr) {
        kw::Raise(kw::err::InvalidProcedureCall, "SyncOptions.SaveChanges",
                  "No option field " + std::string(item.fieldName));
    }
    return !SameFieldValue(*field, WrittenValue(*field, edited), field->get(stored));
}

void TurnOffEmptyMissedJobsLimit(OptionRecord& edited) {
    if (!EmptyLimitTurnsOff(edited)) return;
    edited.RunMissedJobs = 0;
    edited.RunMissedJobsMax = 0;
}

bool SameElementValue(std::int32_t index, const kw::Variant& a, const kw::Variant& b) {
    // Two Empty (or Null) elements are equal here: nothing was edited.
    if ((a.isEmpty() || a.isNull()) && a.type() == b.type()) return true;
    try {
        if (index == kDefaultTimeElement) {
            return SameSeconds(WrittenTimeOfDay(a), WrittenTimeOfDay(b));
        }
        const SyncOptionSlot& slot = SyncOptionSlotAt(index);
        switch (DeclaredType(slot)) {
            case kw::VarType::Boolean:
                return a.toBool() == b.toBool();
            case kw::VarType::String:
                return a.type() == b.type() && a.toString() == b.toString();
            default:
                return a.toDouble() == b.toDouble();
        }
    } catch (const kw::AutomationError&) {
        // A value with no conversion (a text where a number belongs) is the same only as itself.
        return a.type() == b.type() && kw::Equal(a, b);
    }
}

bool SameSeconds(kw::Date a, kw::Date b) {
    if (!std::isfinite(a.value) || !std::isfinite(b.value)) return a.value == b.value;
    return std::llround(a.value * kSecondsPerDay) == std::llround(b.value * kSecondsPerDay);
}

bool PrioritiesChanged(OptionRecord& edited, const OptionRecord& stored, kw::Date now,
                       const std::string& user) {
    if (edited.PriorityCount != stored.PriorityCount) return true;
    const std::size_t count = std::min(edited.Priorities.size(), stored.Priorities.size());
    for (std::size_t i = 0; i < count; ++i) {
        PriorityDefinition& entry = edited.Priorities[i];
        if (SamePriority(entry, stored.Priorities[i])) continue;
        entry.LastAlter = now;
        entry.LastAlterUser = user;
        return true;
    }
    return edited.Priorities.size() != stored.Priorities.size();
}

bool FtpProfilesChanged(const OptionRecord& edited, const OptionRecord& stored) {
    if (edited.FtpProfileCount != stored.FtpProfileCount) return true;
    const std::size_t count = std::min(edited.FtpProfiles.size(), stored.FtpProfiles.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!SameProfile(edited.FtpProfiles[i], stored.FtpProfiles[i])) return true;
    }
    return edited.FtpProfiles.size() != stored.FtpProfiles.size();
}

}  // namespace kor
