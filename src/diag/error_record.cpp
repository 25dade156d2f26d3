/*
 * Keeps one process-wide error record, folds errors into it, raises it, looks up system texts and
 * reports it. KOR_ErrAttach merges the given number and description, the platform's current error,
 * the operating-system code and the current routine into LastError(). It keeps the first number,
 * while descriptions and sources accumulate without repeats. KOR_ErrRaise attaches and then raises
 * through RaiseRecord, which traces the raise and uses Invalid procedure call in place of a zero
 * number; KOR_ErrRaiseAgain raises what is already recorded. KOR_ErrorReport builds its text from
 * the record through ErrorReportText, shows it in a message box and swallows any exception.
 */
#include "diag/error_record.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "diag/host_info.h"
#include "diag/message_box.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "diag/trace_log.h"
#include "locale/catalogue.h"
#include "platform/automation/error.h"

namespace kor {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kSystemTextLimit = 255;
// The one operating-system code whose system text gets a hint appended in KOR_SystemErrorText.
constexpr std::int32_t kCodeWithHint = 144;
constexpr std::string_view kHint144 =
    "For the causes of this error and how to resolve it, see articles Q167871, Q160843 and "
    "Q176445 in the operating-system vendor's support knowledge base.";
constexpr std::string_view kInternalError = "An internal application error has occurred.";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Lowers only ASCII A-Z and leaves other bytes as they are; used to compare a description with
// "automation error" regardless of case.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Drops empty parts, so "a;;b;" gives {"a","b"} and an empty text gives none. The loop runs while
// pos equals size so the part after the last ';' is still read; pos = end + 1 then passes size and
// ends it.
std::vector<std::string> SplitSource(std::string_view source) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= source.size()) {
        std::size_t end = source.find(';', pos);
        if (end == std::string_view::npos) end = source.size();
        if (end > pos) parts.emplace_back(source.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// Adds each ";"-separated part of `more` that the source does not hold yet.
void GatherSource(std::string& source, std::string_view more) {
    // Parts are compared whole, so "Open" is added even when "OpenFile" is present. Each added
    // part is also pushed to parts, so a repeat within more is added once: source "A;B" and more
    // "B;C;C" give "A;B;C".
    std::vector<std::string> parts = SplitSource(source);
    for (const std::string& part : SplitSource(more)) {
        bool present = false;
        for (const std::string& have : parts) present = present || have == part;
        if (present) continue;
        if (!source.empty()) source.push_back(';');
        source.append(part);
        parts.push_back(part);
    }
}

// Appends a further description to the record's: directly after a line break or a blank, after
// ". " when the record's text does not end with a point, else after a blank.
void AppendDescription(std::string& record, std::string_view more) {
    // A text already found anywhere in the record is skipped, so the same platform message
    // attached twice appears once. Example: record "Load failed" and more "Disk full" give "Load
    // failed. Disk full".
    if (more.empty() || Contains(record, more)) return;
    if (record.empty()) {
        record.assign(more);
    } else if (record.back() == '\n' || record.back() == '\r' || record.back() == ' ') {
        record.append(more);
    } else if (record.back() != '.') {
        record.append(". ").append(more);
    } else {
        record.append(" ").append(more);
    }
}

// Negating INT32_MIN would overflow, so that one value maps to INT32_MAX; -5 gives 5.
std::int32_t AbsoluteCode(std::int32_t code) {
    if (code == std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::max();
    return code < 0 ? -code : code;
}

// The source a raise names: the recorded one, else the current routine, else the host program.
std::string RaiseSource(const std::string& recorded) {
    if (!recorded.empty()) return recorded;
    std::string routine = KOR_CurrentRoutine();
    if (!routine.empty()) return routine;
    return Host().exeName;
}

// The two trace templates differ only by the blank after the colon: a new error from KOR_ErrRaise
// takes the first form, a raise again the second. The raise uses Invalid procedure call for number
// 0, "Unknown error." for an empty description, and RaiseSource for an empty source.
[[noreturn]] void RaiseRecord(bool newError) {
    const ErrorRecord& r = LastError();
    const std::string number = std::to_string(r.number);
    const std::string_view withSource =
        newError ? "Raising error #|:|; Source=|" : "Raising error #|: |; Source=|";
    const std::string_view withoutSource = newError ? "Raising error #|:|" : "Raising error #|: |";
    KOR_TraceWrite(r.source.empty() ? FillBars(withoutSource, {number, r.description})
                                    : FillBars(withSource, {number, r.description, r.source}),
                   false, true);
    const std::int32_t raised = r.number != 0 ? r.number : kw::err::InvalidProcedureCall;
    const std::string description = r.description.empty() ? "Unknown error." : r.description;
    kw::Raise(raised, RaiseSource(r.source), description, r.helpFile, r.helpContext);
}

}  // namespace

// Function-local static: created on first use and shared by every caller in the process.
ErrorRecord& LastError() {
    static ErrorRecord record;
    return record;
}

void KOR_ErrClear(bool clearPlatformError) {
    // Resets every field, including eventClass, so the next attach compares against class 0.
    LastError() = ErrorRecord{};
    if (clearPlatformError) kw::CurrentError().Clear();
}

void KOR_ErrAttach(std::int32_t number, std::string_view description, std::string_view source,
                   bool clearIt, bool raiseIt, std::int32_t systemCode, bool keepRecord,
                   std::int32_t eventClass, std::int16_t eventSubclass) {
    ErrorRecord& record = LastError();
    kw::ErrorState& platform = kw::CurrentError();
    // Read before step 1 may empty the record, so step 12 still knows an error was held when this
    // attach began.
    const bool heldError = record.number != 0;

    // 1. A fresh record unless asked to keep it.
    if (!keepRecord) record = ErrorRecord{};

    // 2. Number.
    std::int32_t num = number != 0 ? number : platform.number;

    // 3. Description: the given text, with the platform's description when it is not inside it.
    std::string desc(description);
    // Example: given "Save failed" and the platform's "Disk full", desc becomes "Save failed" CRLF
    // "Disk full"; given "Save failed: Disk full" it stays as it is.
    if (desc.empty()) {
        desc = platform.description;
    } else if (!platform.description.empty() && !Contains(desc, platform.description)) {
        desc.append(kCrLf).append(platform.description);
    }

    // 4. The bare "Automation error" says nothing: add the system's text of the number.
    if (num != 0 && Lower(desc) == "automation error") {
        const std::string text = KOR_SystemErrorText(num);
        if (!text.empty()) desc.append(kCrLf).append(text);
    }

    // 5. Operating-system code.
    std::int32_t code = 0;
    // -1 reads the platform's last DLL error. Any other value, 0 included, becomes its absolute
    // value and is also set as the last DLL error, so later lookups see it.
    if (systemCode != -1) {
        code = AbsoluteCode(systemCode);
        kw::SetLastDllError(code);
    } else {
        code = platform.lastDllError;
    }
    // With no error number, the operating-system code becomes a negative number: code 2 gives
    // number -2. The system's text of 2 is appended unless it is already in desc.
    if (num == 0 && code != 0) {
        num = -code;
        const std::string text = KOR_SystemErrorText(code);
        if (desc.empty()) {
            desc = text;
        } else if (!text.empty() && !Contains(desc, text)) {
            desc.append(kCrLf).append(text);
        }
    }

    // 6. The first error recorded wins.
    if (record.number == 0) {
        // Only an empty record takes num and code. With keepRecord a held number stays even when
        // this attach brings another; a record emptied in step 1 always takes them.
        record.number = num;
        record.systemError = code;
    }

    // 7. Description.
    AppendDescription(record.description, desc);

    // 8. Source: the current routine and the given source.
    const std::string routine = KOR_CurrentRoutine();
    // Routine first, then the given source. Each part is kept once, so repeated attaches in one
    // routine do not grow the source.
    GatherSource(record.source, routine);
    GatherSource(record.source, source);

    // 9. Help of the first platform error.
    if (record.helpFile.empty() && record.helpContext == 0) {
        // Taken only while the record has neither a help file nor a context, so the help of the
        // first error stays.
        record.helpFile = platform.helpFile;
        record.helpContext = platform.helpContext;
    }

    // 10. Job-log class.
    if (eventClass > record.eventClass) {
        // Only a strictly higher class replaces the recorded one; an equal class keeps the earlier
        // subclass.
        record.eventClass = eventClass;
        record.eventSubclass = eventSubclass;
    }

    // 11.
    if (clearIt) platform.Clear();

    // 12. Trace an error attached onto one already recorded.
    if (heldError && KOR_TraceActive()) {
        const std::string numberText = std::to_string(num);
        // When the record's source is just this routine, the trace line leaves out the Source
        // part.
        KOR_TraceWrite(record.source == routine
                           ? FillNumbered("Attached error #%1: %2", {numberText, desc})
                           : FillNumbered("Attached error #%1: %2; Source=%3",
                                          {numberText, desc, record.source}),
                       false, true);
    }

    // 13.
    if (raiseIt) {
        // A record still at 0 (no number, no platform error, no system code) raises Invalid
        // procedure call rather than 0.
        const std::int32_t raised =
            record.number != 0 ? record.number : kw::err::InvalidProcedureCall;
        kw::Raise(raised, record.source, record.description, record.helpFile, record.helpContext);
    }
}

void KOR_ErrRaiseAgain() {
    RaiseRecord(false);
}

void KOR_ErrRaise(std::int32_t number, std::string_view description, std::string_view source,
                  std::int32_t systemError, std::int32_t flags) {
    // Only the keep-record bit of flags is passed on. clearIt and raiseIt stay false, so
    // RaiseRecord does the raising and writes the new-error trace.
    KOR_ErrAttach(number, description, source, false, false, systemError,
                  (flags & kErrRaiseKeepRecord) != 0);
    RaiseRecord(true);
}

std::string KOR_SystemErrorText(std::int32_t code) {
    // errno and the platform's last DLL error are saved first and restored on every path,
    // exceptions included, so looking up a text during error handling leaves both as the caller
    // had them.
    const int savedErrno = errno;
    const std::int32_t savedDllError = kw::CurrentError().lastDllError;
    std::string text;
    try {
        // Code 0 means the last DLL error as it stood on entry.
        if (code == 0) code = savedDllError;
        // Codes the system has no text for (strerrordesc_np gives none) read as empty, as the
        // original's message-table lookup gave nothing for them; the Internet and network codes
        // (12000-12999, 1208) have no counterpart here and take this path like any other code.
        if (code > 0 && strerrordesc_np(code) != nullptr) {
            char buffer[256];
            text = strerror_r(code, buffer, sizeof buffer);
            // The text is cut to at most 255 code points.
            text = FirstCodePoints(text, kSystemTextLimit);
        }
        // Line breaks become blanks and the ends are trimmed, so the text sits on one line when it
        // is appended after CRLF in a description.
        text = TrimBlanks(ReplaceAll(text, kCrLf, " "));
        if (code == kCodeWithHint) {
            // The hint is catalogue message 1901 when messages are loaded, else the built-in text.
            // It stands alone when the system gives no text for 144.
            const std::string hint = MessagesLoaded() ? KOR_Message(1901) : std::string(kHint144);
            text = text.empty() ? hint : text + " " + hint;
        }
    } catch (...) {
    }
    kw::SetLastDllError(savedDllError);
    errno = savedErrno;
    return text;
}

// The caller's text, a blank line, the internal-error notice (catalogue message 1900 when loaded),
// then source, number and description, each on its own line and only when the record has it.
std::string ErrorReportText(std::string_view text) {
    const ErrorRecord& r = LastError();
    std::string full(text);
    full.append(kCrLf).append(kCrLf);
    full.append(MessagesLoaded() ? KOR_Message(1900) : std::string(kInternalError));
    if (!r.source.empty()) full.append(kCrLf).append("Error source: ").append(r.source);
    if (r.number != 0) full.append(kCrLf).append("Err number:").append(std::to_string(r.number));
    if (!r.description.empty()) full.append(kCrLf).append(r.description);
    return full;
}

void KOR_ErrorReport(std::string_view text, std::int32_t style, bool /*quiet*/, bool attachError) {
    try {
        // Keeps the record (keepRecord true) and reads the last DLL error (-1), so the platform's
        // current error joins what was already recorded.
        if (attachError) KOR_ErrAttach(0, {}, {}, false, false, -1, true);
        // Any other style becomes critical: 32 or 17 is shown as Critical.
        if (style != 0 && style != mb::Critical && style != mb::Exclamation &&
            style != mb::Information) {
            style = mb::Critical;
        }
        const std::string full = ErrorReportText(text);
        // The report is traced, the trace flushed and the wrap trace written out before the box is
        // shown.
        KOR_TraceWrite(full, false, true);
        KOR_TraceFlush();
        KOR_TraceDumpWrap();
        const HostInfo& host = Host();
        KORMsgBox(full, style, host.productName + " Application Error: " + host.exeName);
    } catch (...) {
        // Reporting never raises.
    }
}

}  // namespace kor
