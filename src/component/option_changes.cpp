#include "component/option_changes.h"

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

template <std::int32_t Index>
bool ElementDiffers(ChangeContext& c) {
    const kw::Variant edited = ElementOf(c.editedSyncOptions, Index);
    const kw::Variant stored = ElementOf(c.storedSyncOptions, Index);
    // Two Empty (or Null) elements are equal here: nothing was edited.
    if ((edited.isEmpty() || edited.isNull()) && edited.type() == stored.type()) return false;
    return !kw::Equal(edited, stored);
}

template <auto Member>
bool FieldDiffers(ChangeContext& c) {
    return c.edited.*Member != c.stored.*Member;
}

bool PrioritiesDiffer(ChangeContext& c) {
    return PrioritiesChanged(c.edited, c.stored, c.now, c.user);
}

bool FtpProfilesDiffer(ChangeContext& c) {
    return FtpProfilesChanged(c.edited, c.stored);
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
    {"OneHrDifferential", &FieldDiffers<&OptionRecord::OneHrDifferential>},
    {"BeepAfterSync", &ElementDiffers<24>},
    {"ShowProgress", &ElementDiffers<21>},
    {"PurgeLogInterval", &FieldDiffers<&OptionRecord::PurgeLogInterval>},
    {"JobLogLevel", &FieldDiffers<&OptionRecord::JobLogLevel>},
    {"NTLogLevel", &FieldDiffers<&OptionRecord::NTLogLevel>},
    {"DebugLog", &ElementDiffers<0>},
    {"FileSyncTrace", &FieldDiffers<&OptionRecord::FileSyncTrace>},
    {"SchedTrace", &FieldDiffers<&OptionRecord::SchedTrace>},
    {"AlertName", &FieldDiffers<&OptionRecord::AlertName>},
    {"AlertThreshold", &FieldDiffers<&OptionRecord::AlertThreshold>},
    {"Flags", &FieldDiffers<&OptionRecord::Flags>},
    {"MaxJobs", &FieldDiffers<&OptionRecord::MaxJobs>},
    {"RunMissedJobs", &FieldDiffers<&OptionRecord::RunMissedJobs>},
    {"RunMissedJobsMax", &FieldDiffers<&OptionRecord::RunMissedJobsMax>},
    {"HoldJobs", &FieldDiffers<&OptionRecord::HoldJobs>},
    {"DefaultTime", &ElementDiffers<19>},
    {"DefaultPriorityId", &FieldDiffers<&OptionRecord::DefaultPriorityId>},
    {"Priorities", &PrioritiesDiffer},
    {"FtpProfiles", &FtpProfilesDiffer},
};

bool SamePriority(const PriorityDefinition& a, const PriorityDefinition& b) {
    return a.PriorityName == b.PriorityName && a.PriorityID == b.PriorityID &&
           a.TaskPriority == b.TaskPriority && a.EventDelay == b.EventDelay &&
           a.MaxNetLoad == b.MaxNetLoad && a.Flags == b.Flags && a.UseQOS == b.UseQOS &&
           a.TokenRate == b.TokenRate && a.TokenBucketSize == b.TokenBucketSize &&
           a.PeakBandwidth == b.PeakBandwidth && a.Latency == b.Latency &&
           a.DelayVariation == b.DelayVariation && a.ServiceType == b.ServiceType &&
           a.MaxSduSize == b.MaxSduSize && a.MinPolicedSize == b.MinPolicedSize;
}

bool SameProfile(const FtpProfile& a, const FtpProfile& b) {
    return a.FtpProfileId == b.FtpProfileId && a.ProfileName == b.ProfileName &&
           a.AccessMethod == b.AccessMethod && a.LocalPort == b.LocalPort &&
           a.Passive == b.Passive && a.PortDelimiter == b.PortDelimiter &&
           a.ProxyBypass == b.ProxyBypass && a.ProxyName == b.ProxyName &&
           a.RemotePort == b.RemotePort && a.UserIdDelimiter == b.UserIdDelimiter;
}

}  // namespace

std::span<const ChangeCheck> ChangeOrder() {
    return kChangeOrder;
}

const ChangeCheck* FirstChange(ChangeContext& context) {
    for (const ChangeCheck& check : kChangeOrder) {
        if (check.differs(context)) return &check;
    }
    return nullptr;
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
