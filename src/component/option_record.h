// The option record: every database-backed setting of the options editor and the two facts of the
// machine's start-up configuration, with the priority definitions and FTP profiles that the editor
// keeps in tables of their own, and the state the options object holds around them.
//
// Promises:
//  - Fields, their order and their types are those of the stored settings: 32-bit settings as
//    std::int32_t, 16-bit ones as std::int16_t, Booleans as std::int16_t holding -1 (true) or 0
//    (false), dates and time spans as automation dates, texts as UTF-8.
//  - A default-constructed record is all zeros and empty texts and lists; the defaults used when a
//    setting is missing belong to the reading (option_catalogue.h), not to the record.
//  - Priorities and FTP profiles are numbered from 1 by the editor: position p lives at index p - 1
//    of its vector. `PriorityCount` and `FtpProfileCount` are the numbers of entries the editor
//    uses; copies (CopyOptionRecord) keep exactly that many.
//  - Records compare field by field (operator==), so "did anything change" needs no hand-written
//    walk over the fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/variant.h"

namespace kor {

// 16-bit Boolean values as the product stores them.
inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

inline constexpr std::int16_t ToBoolean16(bool value) {
    return value ? kTrue : kFalse;
}

// Bit of OptionRecord::Flags kept in the control item "AlertOnMissed".
inline constexpr std::int32_t kAlertOnMissed = 0x10;

// One row of the table PriorityDefinitions; the column of each field has the field's name.
struct PriorityDefinition {
    std::int32_t PriorityID = 0;
    std::string PriorityName;
    std::int32_t TaskPriority = 0;
    kw::Date EventDelay;  // a time span shorter than one day
    std::int16_t MaxNetLoad = 0;
    std::int16_t UseQOS = kFalse;
    std::int32_t TokenRate = 0;
    std::int32_t TokenBucketSize = 0;
    std::int32_t PeakBandwidth = 0;
    std::int32_t Latency = 0;         // microseconds; -1 = not specified
    std::int32_t DelayVariation = 0;  // microseconds; -1 = not specified
    std::int32_t ServiceType = 0;
    std::int32_t MaxSduSize = 0;      // bytes; -1 = not specified
    std::int32_t MinPolicedSize = 0;  // bytes; -1 = not specified
    kw::Date LastAlter;
    std::string LastAlterUser;
    std::int32_t Flags = 0;

    bool operator==(const PriorityDefinition&) const = default;
};

// One row of the table FtpProfiles; the column of each field has the field's name.
struct FtpProfile {
    std::int32_t FtpProfileId = 0;
    std::string ProfileName;
    std::int32_t AccessMethod = 0;
    std::string ProxyName;
    std::int32_t LocalPort = 0;
    std::int32_t RemotePort = 0;
    std::int16_t Passive = kFalse;
    std::string UserIdDelimiter;
    std::string PortDelimiter;
    std::string ProxyBypass;
    std::int32_t Flags = 0;

    bool operator==(const FtpProfile&) const = default;
};

struct OptionRecord {
    std::int16_t SchedulerAtLogon = kFalse;  // the logon Run entry exists with a non-empty value
    std::int16_t ServiceInstalled = kFalse;  // the synchronisation service is installed
    std::int32_t MaxJobs = 0;
    std::int32_t RunMissedJobs = 0;     // 0 none, 1 all, 2 those missed by <= RunMissedJobsMax
    std::int32_t RunMissedJobsMax = 0;  // minutes
    std::int32_t JobLogLevel = 0;
    std::int32_t NTLogLevel = 0;
    std::int32_t PurgeLogInterval = 0;  // days; 0 = never purged
    std::int16_t OneHrDifferential = kFalse;
    std::int16_t HoldJobs = kFalse;
    std::string AlertName;
    std::int16_t AlertThreshold = 0;
    std::int32_t Flags = 0;  // kAlertOnMissed; no other bit is used
    std::vector<PriorityDefinition> Priorities;
    std::int32_t PriorityCount = 0;
    std::int32_t DefaultPriorityId = 0;  // 0 = none chosen
    std::vector<FtpProfile> FtpProfiles;
    std::int32_t FtpProfileCount = 0;
    std::int32_t FileSyncTrace = 0;  // 0 off, 1 on, 2 wrap trace
    std::int32_t SchedTrace = 0;     // 0 off, 1 on, 2 wrap trace

    bool operator==(const OptionRecord&) const = default;
};

// Copies every field; the lists keep exactly PriorityCount and FtpProfileCount entries (empty when
// the count is 0 or less). A count above the entries the source holds copies those entries and
// sets the count to match, so list and count never disagree in the copy.
void CopyOptionRecord(const OptionRecord& from, OptionRecord& to);

// What the options object owns of the settings: the stored and edited records, the edited copy of
// the per-user option array, the positions shown on the Priorities and FTP tabs (0 = none, the
// placeholder) and whether the flow fields of the current priority are shown as they are.
struct OptionsState {
    OptionRecord StoredOptions;
    OptionRecord EditedOptions;
    kw::Variant EditedSyncOptions;
    std::int16_t CurrentPriority = 0;
    std::int16_t CurrentFtpProfile = 0;
    std::int16_t QosApplied = kFalse;
};

}  // namespace kor
