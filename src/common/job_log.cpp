/*
 * Implements the job log on one process-wide JobLogState reached through State(). LogJobEvent runs
 * in numbered steps: it settles the class, snapshots the last-error record and builds the path and
 * text. It then gets a database object through DatabaseForEvents and inserts a row through
 * ExecuteDBProc, restores the snapshot and writes the trace. Last it extends the recent-events
 * text and, if the row was not written, falls back to the event log with throttling.
 * ReportRoutineError folds the platform error into the record, shows the report and then calls
 * LogJobEvent as class 90.
 */
#include "common/job_log.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/routines.h"
#include "common/named_statements.h"
#include "db/ado_utility.h"
#include "db/product_database.h"
#include "diag/error_record.h"
#include "diag/event_log.h"
#include "diag/host_info.h"
#include "diag/message_box.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "diag/trace_log.h"
#include "locale/catalogue.h"
#include "platform/ado/connection.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

// Width of each text column. It is also the length asked of the routine chain and the tail of the
// source kept in the row.
constexpr std::size_t kColumnWidth = 255;
constexpr std::size_t kUserIdWidth = 254;
// Checked before appending, so the text can grow past this. From then on only error classes (70
// and above) are still added.
constexpr std::size_t kRecentEventsLimit = 30000;
// The open failure after which the stored connection string is added to the reason.
constexpr std::int32_t kErrFileCannotOpen = 3051;
constexpr std::string_view kFurtherEventsHeldBack =
    "Further events that the job log cannot take are not written to the event log until it "
    "takes events again.";

// Depth counts the LogJobEvent calls in progress. Sequence numbers the rows attempted,
// highestClass is the highest class seen so far, and recentEventsChars caches the code-point count
// of recentEvents.
struct JobLogState {
    std::int16_t depth = 0;
    std::int32_t sequence = 0;
    std::int32_t highestClass = 0;
    std::string recentEvents;
    std::size_t recentEventsChars = 0;
    // Zero means not yet set; the first LogJobEvent replaces it with 500 (warnings) and 50
    // (severe).
    std::int32_t maxWarnErrors = 0;
    std::int32_t maxSevereErrors = 0;
    JobContext job;
    // Set once an event that the job log could not take has gone to the event log: further such
    // events only count in heldBack, so that a job log that stays out of reach does not flood
    // the event log. Cleared when the job log takes an event again.
    bool eventLogNoted = false;
    std::int32_t heldBack = 0;
};

// Created at first use; ResetJobLogForTesting replaces the whole object, including depth and the
// event-log throttle.
JobLogState& State() {
    static JobLogState state;
    return state;
}

// The prefix of a class in the recent events text; nullptr for the error classes.
const char* PrefixOf(std::int32_t eventClass) {
    switch (eventClass) {
        case kJobClassTrace:
            return "Trace: ";
        case kJobClassInfo:
            return "Info: ";
        case kJobClassSummary:
            return "Summary: ";
        case kJobClassException:
            return "Exception: ";
        case kJobClassWarning:
            return "Warning: ";
        default:
            return nullptr;
    }
}

// Programs of the product (and of its sibling product) that schedule jobs.
constexpr std::string_view kSchedulerPrograms[] = {"KORSCHED", "P KOR SYNC SCHEDULER", "VRYSCHED",
                                                   "P VRY SYNC SCHEDULER"};

std::string Upper(std::string_view text) {
    std::string out(text);
    // Converts byte by byte, going through unsigned char because passing a negative char to
    // toupper is undefined.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && Upper(text.substr(0, start.size())) == Upper(start);
}

// Text split over two columns: the first 255 characters and (at most 255 of) the rest.
std::pair<std::string, std::string> SplitColumns(std::string_view text) {
    const std::size_t n = CodePointCount(text);
    if (n <= kColumnWidth) return {std::string(text), std::string()};
    std::string first = FirstCodePoints(text, kColumnWidth);
    std::string rest(text.substr(first.size()));
    if (n - kColumnWidth > kColumnWidth) rest = FirstCodePoints(rest, kColumnWidth);
    return {std::move(first), std::move(rest)};
}

// Classes 70 and up map to error, below 50 to information, and 50 to 69 to warning.
std::int16_t EventLogType(std::int32_t eventClass) {
    if (eventClass >= kJobClassErrors) return kEventError;
    if (eventClass < kJobClassWarning) return kEventInformation;
    return kEventWarning;
}

// The shared database object with an open connection, connecting one from the stored settings
// when there is none. Empty when no connection can be made; reason receives why.
std::shared_ptr<KORAdoUtility> DatabaseForEvents(std::string& reason) {
    std::shared_ptr<KORAdoUtility> db = SharedDatabase();
    if (db && db->ADOConnection() && db->ADOConnection()->State() != kw::ado::adStateClosed)
        return db;
    std::int32_t number = 0;
    std::string text;
    std::shared_ptr<KORAdoUtility> fresh = OpenProductDatabase(&number, &text);
    if (number == 0) {
        SetSharedDatabase(fresh);
        return fresh;
    }
    reason = KOR_Message(1922);
    if (number == kErrFileCannotOpen)
        reason = KOR_Message(281) + " " + ReadProductConnectionSettings().connectionString + " " +
                 reason;
    if (!text.empty()) reason += "\r\n" + text;
    return nullptr;
}

}  // namespace

void SetJobContext(const JobContext& context) {
    State().job = context;
}
const JobContext& CurrentJobContext() {
    return State().job;
}
std::int32_t JobEventSequence() {
    return State().sequence;
}
std::int32_t HighestEventClass() {
    return State().highestClass;
}
const std::string& RecentEventsText() {
    return State().recentEvents;
}
std::int32_t JobLogMaxWarnErrors() {
    return State().maxWarnErrors;
}
std::int32_t JobLogMaxSevereErrors() {
    return State().maxSevereErrors;
}
void SetMaxErrorLimits(std::int32_t maxWarnErrors, std::int32_t maxSevereErrors) {
    State().maxWarnErrors = maxWarnErrors;
    State().maxSevereErrors = maxSevereErrors;
}
void ResetJobLogForTesting() {
    State() = JobLogState{};
}

// Exact match after uppercasing, so the case does not matter but surrounding spaces do.
bool IsSchedulerProcess(std::string_view programName) {
    const std::string name = Upper(programName);
    return std::find(std::begin(kSchedulerPrograms), std::end(kSchedulerPrograms), name) !=
           std::end(kSchedulerPrograms);
}

// The flag, Force and value parameters are not used.
void LogJobEvent(std::int32_t EventClass, std::int32_t EventSubClass, std::string_view text,
                 std::string_view path, std::int32_t /*flag*/, bool /*Force*/,
                 const kw::Variant& /*value*/, const kw::Variant& AgentName, bool KeepError,
                 const kw::Variant& BytesCopied, const kw::Variant& Duration) {
    JobLogState& s = State();
    // One nested call is allowed, such as an event logged while reporting a failed insert; a third
    // level returns at once.
    if (s.depth >= 2) return;
    ++s.depth;
    // Restores the depth on every normal way out of the function.
    struct DepthGuard {
        std::int16_t& depth;
        ~DepthGuard() { --depth; }
    } guard{s.depth};

    std::string eventText(text);
    bool toEventLog = false;
    bool jobLogWritten = false;
    std::int32_t eventClass = EventClass;
    std::string reason;
    try {
        // 2. Class, limits, record.
        if (eventClass == 0) eventClass = LastError().eventClass;
        std::int32_t subClass = EventSubClass;
        if (subClass == 0) subClass = LastError().eventSubclass;
        if (s.maxWarnErrors == 0) s.maxWarnErrors = 500;
        if (s.maxSevereErrors == 0) s.maxSevereErrors = 50;
        // Clearing happens before the snapshot, so such events carry the cleared record's number
        // and description, not the caller's.
        if (eventClass < 21 && !KeepError) KOR_ErrClear();
        // Raised even when the event later fails to reach the job log.
        s.highestClass = std::max(s.highestClass, eventClass);
        // The record as the caller left it; the database steps below must not change it.
        const ErrorRecord callersRecord = LastError();

        // 3. Number, description, path.
        const std::int32_t errorNumber = callersRecord.number;
        const std::string& description = callersRecord.description;
        std::string eventPath(path);
        if (eventPath.empty()) {
            // Takes everything after the last "Path=" up to the end, e.g. "Copy failed Path=C:\a"
            // gives "C:\a".
            const std::size_t at = eventText.rfind("Path=");
            if (at != std::string::npos) eventPath = eventText.substr(at + 5);
        }
        if (StartsWithNoCase(eventPath, "ftp://")) eventPath = ReplaceAll(eventPath, "\\", "/");
        // Added on a new line, or alone when the text is empty, unless the text already contains
        // it.
        if (!description.empty() && eventText.find(description) == std::string::npos)
            eventText += (eventText.empty() ? "" : "\r\n") + description;

        // 4. The database object.
        if (IsSchedulerProcess(Host().exeName)) SetSharedDatabase(nullptr);
        std::shared_ptr<KORAdoUtility> db = DatabaseForEvents(reason);
        if (!db) toEventLog = true;

        // 5. The routine chain of an error.
        std::string source = callersRecord.source;
        // Error classes take the routine chain in place of the record's source, and the current
        // routine is the last fallback.
        if (eventClass >= kJobClassErrors) {
            const std::string chain = KOR_CallStack(static_cast<std::int32_t>(kColumnWidth));
            if (!chain.empty()) source = chain;
        }
        if (source.empty()) source = KOR_CurrentRoutine();

        // 6. The row.
        if (db) {
            // Incremented before the insert, so a failed insert still uses up a number.
            ++s.sequence;
            const auto [file1, file2] = SplitColumns(eventPath);
            const auto [desc1, desc2] = SplitColumns(eventText);
            std::string userId;
            // The user id is filled only for routine errors and for summaries of subclass 1.
            if (eventClass == kJobClassRoutineError ||
                (eventClass == kJobClassSummary && subClass == 1))
                userId =
                    FirstCodePoints(KOR_UserName() + " on " + KOR_ComputerName(), kUserIdWidth);
            // The order must match the parameters of the named insert procedure. A non-numeric
            // BytesCopied becomes 0, an empty or null Duration becomes an empty Date, and the
            // source keeps its last 255 code points.
            kw::VariantArray values{
                kw::Variant(s.sequence),
                kw::Variant(s.job.execId),
                kw::Variant(s.job.scheduleId),
                kw::Variant(s.job.jobStep),
                kw::Variant(s.job.relationId),
                kw::Variant(kw::FromTimeT(std::time(nullptr), true)),
                kw::Variant(eventClass),
                kw::Variant(subClass),
                kw::Variant(BytesCopied.isNumeric() ? BytesCopied.toDouble() : 0.0),
                Duration.isEmpty() || Duration.isNull() ? kw::Variant(kw::Date{}) : Duration,
                kw::Variant(AgentName.isNull() || AgentName.isEmpty() ? std::string()
                                                                      : AgentName.toString()),
                kw::Variant(file1),
                kw::Variant(file2),
                kw::Variant(LastCodePoints(source, kColumnWidth)),
                kw::Variant(errorNumber),
                kw::Variant(userId),
                kw::Variant(desc1),
                kw::Variant(desc2)};
            try {
                ExecuteDBProc(kProcInsertLog, kw::Variant(std::move(values)));
                jobLogWritten = true;
            } catch (const std::exception& e) {
                toEventLog = true;
                reason = e.what();
            }
        }
        // Restores the snapshot that the database steps may have changed, and clears the
        // platform's current error.
        LastError() = callersRecord;
        kw::CurrentError().Clear();

        // 7. Trace.
        KOR_TraceWrite("Event=" + std::to_string(eventClass) + "," + std::to_string(subClass) +
                           " " + eventText,
                       true);
        // Warnings and errors also wrap the trace dump.
        if (eventClass >= kJobClassWarning) KOR_TraceDumpWrap();

        // 8. Recent events.
        if (s.recentEventsChars < kRecentEventsLimit || eventClass >= kJobClassErrors) {
            if (const char* prefix = PrefixOf(eventClass)) {
                s.recentEvents += std::string(prefix) + eventText + "\r\n";
            } else {
                s.recentEvents = KOR_Message(2048, s.recentEvents, eventText);
            }
            // Recounts the whole text after each change, because message 2048 may rebuild it
            // entirely.
            s.recentEventsChars = CodePointCount(s.recentEvents);
        }
    } catch (const std::exception& e) {
        // Whatever failed, the event is not lost.
        toEventLog = true;
        // A reason already set by DatabaseForEvents or the insert is kept over the later failure.
        if (reason.empty()) reason = e.what();
    }

    // 9. The event log takes what the job log could not: the first such event, and after it
    // only a count until the job log takes events again.
    if (toEventLog) {
        if (s.eventLogNoted) {
            ++s.heldBack;
        } else {
            std::string logged = eventText;
            if (!reason.empty()) logged += "\r\n" + reason;
            logged += "\r\n" + std::string(kFurtherEventsHeldBack);
            KOR_EventLogWrite(logged, EventLogType(eventClass));
            // The event being logged sets the flag, not the report of its own failed insert that
            // runs inside it (and reaches the event log first).
            if (s.depth == 1) s.eventLogNoted = true;
        }
    } else if (jobLogWritten && s.eventLogNoted) {
        const std::int32_t heldBack = s.heldBack;
        s.eventLogNoted = false;
        s.heldBack = 0;
        if (heldBack > 0)
            KOR_EventLogWrite("The job log takes events again. " + std::to_string(heldBack) +
                                  " event(s) that it could not take meanwhile were not written "
                                  "to the event log.",
                              kEventWarning);
    }
}

void ReportRoutineError(std::string_view text, std::int32_t style, bool quiet, bool attach,
                        const kw::Variant& value, std::int32_t* result) {
    try {
        // Attaches only when the platform holds an error. Keep tells the attach whether the record
        // already held one, and the shared database object's attach is used when one exists.
        if (attach && kw::CurrentError().number != 0) {
            const bool keep = LastError().number != 0;
            const std::shared_ptr<KORAdoUtility>& db = SharedDatabase();
            if (db)
                db->AdoErrAttach(0, {}, {}, true, false, -1, keep);
            else
                KOR_ErrAttach(0, {}, {}, true, false, -1, keep);
        }
        if (result) *result = LastError().number;
        // The box is skipped in unattended runs, and in compiled builds when quiet.
        if (!Unattended() && !(quiet && KOR_IsCompiled()))
            KOR_ErrorReport(text, style, quiet, false);
        const std::string eventText = text.empty() ? LastError().description : std::string(text);
        // The caller's value goes in the AgentName position of LogJobEvent. Class 90 is 21 or
        // above, so the record stays as reported.
        LogJobEvent(kJobClassRoutineError, 0, eventText, {}, 1, false, kw::Variant(), value);
    } catch (...) {
        // Reporting never raises.
    }
}

}  // namespace kor
