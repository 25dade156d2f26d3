// Sample options for the tests that read, show, edit and save them: the option record of a fresh
// installation (every control item at its default), a priority definition whose every field is
// set, each flow field to a value that differs from its default and from the other flow fields (so
// a value shown in or taken from the wrong field is caught), and an FTP profile with every field
// set.
#pragma once

#include <cstdint>
#include <string>

#include "component/option_record.h"
#include "platform/automation/date_time.h"

namespace kor::testing {

// What reading a database without control items gives: each item's default, no lists, no
// start-up facts.
inline OptionRecord FreshInstallationOptions() {
    OptionRecord r;
    r.MaxJobs = 7;
    r.RunMissedJobs = 0;
    r.RunMissedJobsMax = 30;
    r.JobLogLevel = 10;
    r.NTLogLevel = 70;
    r.PurgeLogInterval = 14;
    r.OneHrDifferential = kTrue;
    r.HoldJobs = kFalse;
    r.AlertThreshold = 50;
    r.DefaultPriorityId = 2;
    return r;
}

inline PriorityDefinition SamplePriority(std::int32_t id, const std::string& name) {
    PriorityDefinition d;
    d.PriorityID = id;
    d.PriorityName = name;
    d.TaskPriority = 16384;
    d.EventDelay = kw::Date{30.0 / 86400.0};
    d.MaxNetLoad = 60;
    d.UseQOS = kTrue;
    d.TokenRate = 1000;
    d.TokenBucketSize = 2000;
    d.PeakBandwidth = 3000;
    d.Latency = 4000;
    d.DelayVariation = 5000;
    d.ServiceType = 3;
    d.MaxSduSize = 6000;
    d.MinPolicedSize = 7000;
    d.LastAlter = kw::DateSerial(2024, 3, 1);
    d.LastAlterUser = "ann";
    d.Flags = 4;
    return d;
}

inline FtpProfile SampleProfile(std::int32_t id, const std::string& name) {
    return {id, name, 2, "proxy.example", 1021, 21, kTrue, "@", ":", "*.local", 8};
}

}  // namespace kor::testing
