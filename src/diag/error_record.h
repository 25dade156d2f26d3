// The process-wide last-error record and the routines that fill, raise and report it.
//
// A routine that catches an error folds it into the record (KOR_ErrAttach), adding context: the
// system's text for an operating-system code, the error of an inner layer, the routines it passed.
// It then raises the recorded error again to its caller (KOR_ErrRaiseAgain), or, at the top of a
// user action, reports it (KOR_ErrorReport, or the job-log report of the shared services).
//
// Promises:
//  - The first error recorded wins: later attaches with the keep-record flag add their descriptions
//    and sources but keep the number and operating-system code of the first.
//  - Descriptions are not repeated: a platform description already inside the given text, or a text
//    already inside the record, is not added again.
//  - KOR_ErrRaise and KOR_ErrRaiseAgain always raise (kw::AutomationError) and never raise error 0:
//    an empty record raises 5 (Invalid procedure call), as the runtime does for a raise of 0.
//  - Reporting routines (KOR_ErrorReport, KOR_SystemErrorText) never raise.
//  - Every raise, every attach onto an existing error and every report is written to the trace.
//  - Single-threaded; the record is unguarded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

struct ErrorRecord {
    std::int32_t number = 0;  // 0 = empty
    std::string description;
    std::string helpFile;
    std::int32_t helpContext = 0;
    std::string source;              // routine names and sources, joined by ";"
    std::int32_t systemError = 0;    // operating-system code attached to the error
    std::int32_t eventClass = 0;     // highest job-log event class passed with an attach
    std::int16_t eventSubclass = 0;  // the subclass passed with that class
};

// The process-wide last-error record.
ErrorRecord& LastError();

// Empties the record; with clearPlatformError also the platform's current error.
void KOR_ErrClear(bool clearPlatformError = false);

// Folds the platform's current error (kw::CurrentError()) and the given facts into the record:
//  number        0 = take the platform's current error number
//  description   added to the platform's description (see the promises)
//  source        added to the record's source, with the current routine
//  clearIt       clear the platform's current error afterwards
//  raiseIt       raise the recorded error at the end
//  systemCode    operating-system code; -1 = take the platform's last DLL error
//  keepRecord    add to the record instead of starting a fresh one
//  eventClass / eventSubclass   job-log class kept when higher than the recorded one
void KOR_ErrAttach(std::int32_t number = 0, std::string_view description = {},
                   std::string_view source = {}, bool clearIt = false, bool raiseIt = false,
                   std::int32_t systemCode = -1, bool keepRecord = false,
                   std::int32_t eventClass = 0, std::int16_t eventSubclass = 0);

// Raises the recorded error to the caller.
[[noreturn]] void KOR_ErrRaiseAgain();

// Flags of KOR_ErrRaise.
inline constexpr std::int32_t kErrRaiseKeepRecord = 1;  // add to the record instead of a fresh one

// Records a new error (KOR_ErrAttach with the given number, description, source and system code;
// -1 takes the last DLL error) and raises it.
[[noreturn]] void KOR_ErrRaise(std::int32_t number, std::string_view description,
                               std::string_view source = {}, std::int32_t systemError = 0,
                               std::int32_t flags = 0);

// The system's text for an operating-system code (0 = the last DLL error): trimmed, line breaks as
// blanks; empty for a code the system has no text for. Code 144 carries a hint to the vendor's
// knowledge base. The last DLL error is left as it was.
std::string KOR_SystemErrorText(std::int32_t code = 0);

// Shows an unexpected error: the caller's text, the internal-error notice, the recorded source,
// number and description. Styles other than 0, 16, 48 and 64 are shown as critical (16). With
// attachError the platform's current error is folded into the record first. The text is written to
// the trace and the wrap trace is written out. quiet is the caller's choice whether to report at
// all; the report itself shows the box either way. Never raises.
void KOR_ErrorReport(std::string_view text, std::int32_t style = 16, bool quiet = false,
                     bool attachError = false);

// The text KOR_ErrorReport shows for the current record (used by the report; open for tests).
std::string ErrorReportText(std::string_view text);

}  // namespace kor
