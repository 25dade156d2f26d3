// Job-log events (module MKORSyncCommon): what happens in the product is recorded in the job-log
// table that all the product's programs write and show. LogJobEvent adds the context (user,
// computer, routine chain, path, the last recorded error), keeps the process's text of recent
// events, writes the event to the trace, and writes the row through the named procedure
// "InsertLog". ReportRoutineError is the common report of a routine's error: the unexpected-error
// box, then a class-90 job-log event.
//
// Promises:
//  - LogJobEvent never raises. An event the database cannot take (no database, a failing insert)
//    goes to the event log (KOR_EventLogWrite) with its text and the reason, unless an earlier
//    one already went there while the job log has taken nothing since: a job log out of reach
//    then leaves one event in the event log, not one per event. Those held back are counted, and
//    the count goes to the event log once the job log takes an event again.
//  - A call made while two are in progress returns at once (recursion guard).
//  - Without an open shared database object it connects from the product's stored connection
//    settings (OpenProductDatabase) and keeps that object as the shared one.
//  - For classes below 21 without KeepError the last-error record is cleared; for 21 and above it
//    is left as the caller had it, so that the caller can still raise the error it reported.
//  - Texts and paths longer than a column are split over their two columns (255 characters
//    each, counted in code points); what passes both is cut.
//  - Single-threaded; all state is per process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"

namespace kor {

// Event classes with a prefix in the recent events text.
inline constexpr std::int32_t kJobClassTrace = 6;
inline constexpr std::int32_t kJobClassInfo = 10;
inline constexpr std::int32_t kJobClassSummary = 20;
inline constexpr std::int32_t kJobClassException = 30;
inline constexpr std::int32_t kJobClassWarning = 50;
inline constexpr std::int32_t kJobClassErrors = 70;  // and above: errors
inline constexpr std::int32_t kJobClassRoutineError = 90;

// The job a process works for; all 0 in a process that runs no job.
struct JobContext {
    std::int32_t execId = 0;
    std::int32_t scheduleId = 0;
    std::int32_t jobStep = 0;
    std::int32_t relationId = 0;
};
void SetJobContext(const JobContext& context);
const JobContext& CurrentJobContext();

void LogJobEvent(std::int32_t EventClass, std::int32_t EventSubClass, std::string_view text,
                 std::string_view path = {}, std::int32_t flag = 1, bool Force = false,
                 const kw::Variant& value = kw::Variant(),
                 const kw::Variant& AgentName = kw::Variant(std::string()), bool KeepError = false,
                 const kw::Variant& BytesCopied = kw::Variant(0.0),
                 const kw::Variant& Duration = kw::Variant(kw::Date{}));

// The common routine-error report. attach: fold the platform's current error into the record
// first. result (when given) receives the number of the reported error.
void ReportRoutineError(std::string_view text = {}, std::int32_t style = 16, bool quiet = false,
                        bool attach = true, const kw::Variant& value = kw::Variant(std::string()),
                        std::int32_t* result = nullptr);

// Process-wide state of the job log, readable for the owner (and tests).
std::int32_t JobEventSequence();
std::int32_t HighestEventClass();
const std::string& RecentEventsText();
std::int32_t JobLogMaxWarnErrors();
std::int32_t JobLogMaxSevereErrors();
void SetMaxErrorLimits(std::int32_t maxWarnErrors, std::int32_t maxSevereErrors);
// Tests: forget the state (sequence, highest class, recent text, limits, job context).
void ResetJobLogForTesting();

// The program names of the product's scheduler processes, which always log through a database
// object of their own.
bool IsSchedulerProcess(std::string_view programName);

}  // namespace kor
