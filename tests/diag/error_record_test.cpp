/*
 * Checks the error-record routines. KOR_ErrAttach merges the platform's current error, a given
 * number, text, source and operating-system code into LastError(); KOR_ErrRaise and
 * KOR_ErrRaiseAgain throw kw::AutomationError and write trace lines; KOR_SystemErrorText maps
 * codes to text; KOR_ErrorReport shows a message box, or writes an event when unattended. Cases
 * set the platform error through SetPlatformError and mostly push M.Handler on the routine stack,
 * which becomes the first element of each expected source. DiagTest resets the shared state around
 * each test, and the case loops reset it again per case.
 */
#include "diag/error_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "diag_fixture.h"

namespace kor::testing {
namespace {

using ErrorRecordTest = DiagTest;

// The platform's own current error as a case sets it: number, description and last DLL error.
struct PlatformError {
    std::int32_t number = 0;
    std::string description;
    std::int32_t lastDllError = 0;
};

// Clearing first drops help fields from an earlier case. The DLL error is set both in the error
// state and through SetLastDllError.
void SetPlatformError(const PlatformError& p) {
    kw::ErrorState& e = kw::CurrentError();
    e.Clear();
    e.number = p.number;
    e.description = p.description;
    e.lastDllError = p.lastDllError;
    kw::SetLastDllError(p.lastDllError);
}

// Builds an expected or prior record. Help and event-class fields keep their defaults.
ErrorRecord Record(std::int32_t number, std::string description, std::string source,
                   std::int32_t systemError = 0) {
    ErrorRecord r;
    r.number = number;
    r.description = std::move(description);
    r.source = std::move(source);
    r.systemError = systemError;
    return r;
}

TEST_F(ErrorRecordTest, AttachRules) {
    struct Case {
        const char* name;
        std::optional<ErrorRecord> before;
        PlatformError platform;
        std::int32_t number;
        const char* description;
        const char* source;
        std::int32_t systemCode;
        bool keepRecord;
        ErrorRecord expected;
    };
    // A systemCode of -1 takes the platform's last DLL error, which is 0 in most cases here. With
    // keep-record, the joiner depends on the record's last character: none after a line break or a
    // blank, one blank after a point, otherwise ". ". So "Out of memory" plus "Type mismatch"
    // gives "Out of memory. Type mismatch". A code of 2 with no number yields number -2 and
    // systemError 2, and -13 yields -13 and 13.
    const Case cases[] = {
        {"platform description inside the given text is not repeated",
         {},
         {13, "Type mismatch"},
         0,
         "Reading MaxJobs: Type mismatch",
         "",
         -1,
         false,
         Record(13, "Reading MaxJobs: Type mismatch", "M.Handler")},
        {"platform description follows the given text after a line break",
         {},
         {13, "Type mismatch"},
         0,
         "Reading MaxJobs",
         "",
         -1,
         false,
         Record(13, "Reading MaxJobs\r\nType mismatch", "M.Handler")},
        {"without a text the platform's description is taken",
         {},
         {13, "Type mismatch"},
         0,
         "",
         "",
         -1,
         false,
         Record(13, "Type mismatch", "M.Handler")},
        {"a given number wins over the platform's",
         {},
         {13, "Type mismatch"},
         1001,
         "",
         "",
         -1,
         false,
         Record(1001, "Type mismatch", "M.Handler")},
        {"without keep-record every attach starts a fresh record",
         Record(7, "Out of memory", "Old.Routine", 2),
         {13, "Type mismatch"},
         0,
         "",
         "",
         -1,
         false,
         Record(13, "Type mismatch", "M.Handler")},
        {"keep-record: the first error wins, '. ' joins the texts",
         Record(7, "Out of memory", "Old.Routine", 2),
         {13, "Type mismatch"},
         0,
         "",
         "",
         -1,
         true,
         Record(7, "Out of memory. Type mismatch", "Old.Routine;M.Handler", 2)},
        {"keep-record: after a point a blank joins",
         Record(7, "Out of memory.", "Old.Routine"),
         {13, "Type mismatch"},
         0,
         "",
         "",
         -1,
         true,
         Record(7, "Out of memory. Type mismatch", "Old.Routine;M.Handler")},
        {"keep-record: after a line break nothing joins",
         Record(7, "Out of memory\r\n", "Old.Routine"),
         {13, "Type mismatch"},
         0,
         "",
         "",
         -1,
         true,
         Record(7, "Out of memory\r\nType mismatch", "Old.Routine;M.Handler")},
        {"keep-record: after a blank nothing joins",
         Record(7, "Out of memory ", "Old.Routine"),
         {13, "Type mismatch"},
         0,
         "",
         "",
         -1,
         true,
         Record(7, "Out of memory Type mismatch", "Old.Routine;M.Handler")},
        {"keep-record: a text already recorded is not repeated",
         Record(13, "Type mismatch", "M.Handler"),
         {13, "Type mismatch"},
         0,
         "",
         "",
         -1,
         true,
         Record(13, "Type mismatch", "M.Handler")},
        {"an operating-system code makes the number and the text",
         {},
         {},
         0,
         "",
         "",
         2,
         false,
         Record(-2, "No such file or directory", "M.Handler", 2)},
        {"a negative code counts by its absolute value",
         {},
         {},
         0,
         "",
         "",
         -13,
         false,
         Record(-13, "Permission denied", "M.Handler", 13)},
        {"-1 takes the last DLL error",
         {},
         {0, "", 2},
         0,
         "",
         "",
         -1,
         false,
         Record(-2, "No such file or directory", "M.Handler", 2)},
        {"the code's text follows a given text",
         {},
         {},
         0,
         "Opening the log",
         "",
         2,
         false,
         Record(-2, "Opening the log\r\nNo such file or directory", "M.Handler", 2)},
        {"the code's text is not repeated",
         {},
         {},
         0,
         "Opening: No such file or directory",
         "",
         2,
         false,
         Record(-2, "Opening: No such file or directory", "M.Handler", 2)},
        {"with a number the code only rides along",
         {},
         {53, "File not found"},
         0,
         "",
         "",
         2,
         false,
         Record(53, "File not found", "M.Handler", 2)},
        {"the bare automation error gets the system text of its number",
         {},
         {13, "Automation error"},
         0,
         "",
         "",
         -1,
         false,
         Record(13, "Automation error\r\nPermission denied", "M.Handler")},
        {"a given source is added once",
         Record(5, "x", "A.B;M.Handler"),
         {},
         0,
         "",
         "X;A.B",
         -1,
         true,
         Record(5, "x", "A.B;M.Handler;X")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset and re-enabled per case so that M.Handler is the only routine and leads each
        // expected source.
        ResetRoutineStackForTesting();
        KOR_EnableRoutineStack();
        KOR_RoutinePush("M.Handler");
        // A case without a prior record starts from an empty ErrorRecord, so nothing from the
        // previous case leaks in.
        LastError() = c.before.value_or(ErrorRecord{});
        SetPlatformError(c.platform);
        // Both flags after source are false (clear and raise, as ClearFlagsAndRaiseFlag shows), so
        // the attach only records.
        KOR_ErrAttach(c.number, c.description, c.source, false, false, c.systemCode, c.keepRecord);
        const ErrorRecord& r = LastError();
        EXPECT_EQ(r.number, c.expected.number);
        EXPECT_EQ(r.description, c.expected.description);
        EXPECT_EQ(r.source, c.expected.source);
        EXPECT_EQ(r.systemError, c.expected.systemError);
        // A given code must also become the platform's last DLL error by absolute value, so -13
        // leaves 13.
        if (c.systemCode != -1) {
            EXPECT_EQ(kw::CurrentError().lastDllError,
                      c.systemCode < 0 ? -c.systemCode : c.systemCode);
        }
    }
}

TEST_F(ErrorRecordTest, HelpOfTheFirstErrorAndHighestEventClassAreKept) {
    kw::CurrentError().helpFile = "first.hlp";
    kw::CurrentError().helpContext = 10;
    kw::CurrentError().number = 5;
    // Records error 5 with event class 50 and subclass 1, and takes help first.hlp/10. Help set
    // after this point must not replace it.
    KOR_ErrAttach(0, "", "", false, false, -1, false, 50, 1);
    kw::CurrentError().helpFile = "second.hlp";
    kw::CurrentError().helpContext = 20;

    struct Step {
        std::int32_t eventClass;
        std::int16_t subclass;
        std::int32_t expectedClass;
        std::int16_t expectedSubclass;
    };
    // Class 40 and an equal 50 leave 50/1 in place. Only the higher 70 takes over, together with
    // its subclass 4.
    for (const Step& s : {Step{40, 2, 50, 1}, Step{50, 3, 50, 1}, Step{70, 4, 70, 4}}) {
        KOR_ErrAttach(0, "", "", false, false, -1, true, s.eventClass, s.subclass);
        EXPECT_EQ(LastError().eventClass, s.expectedClass);
        EXPECT_EQ(LastError().eventSubclass, s.expectedSubclass);
    }
    EXPECT_EQ(LastError().helpFile, "first.hlp");
    EXPECT_EQ(LastError().helpContext, 10);
}

TEST_F(ErrorRecordTest, ClearFlagsAndRaiseFlag) {
    SetPlatformError({13, "Type mismatch"});
    KOR_ErrAttach(0, "Reading", "Src", false, false, -1, false);
    // Without the clear flag, the platform's error stays set after the attach. With it, the number
    // drops to 0.
    EXPECT_EQ(kw::CurrentError().number, 13);  // left as it was
    KOR_ErrAttach(0, "Reading", "Src", true, false, -1, false);
    EXPECT_EQ(kw::CurrentError().number, 0);

    SetPlatformError({6, "Overflow"});
    kw::CurrentError().helpFile = "opts.hlp";
    kw::CurrentError().helpContext = 2260;
    try {
        // The raise flag throws from the merged record, taking help file and context from the
        // platform's error.
        KOR_ErrAttach(0, "Saving MaxJobs", "Save.Src", false, true, -1, false);
        FAIL() << "no raise";
    } catch (const kw::AutomationError& e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.description(), "Saving MaxJobs\r\nOverflow");
        EXPECT_EQ(e.source(), "Save.Src");
        EXPECT_EQ(e.helpFile(), "opts.hlp");
        EXPECT_EQ(e.helpContext(), 2260);
    }

    LastError() = Record(5, "x", "y");
    // false empties only LastError and leaves the platform's 6; true clears that too.
    KOR_ErrClear(false);
    EXPECT_EQ(LastError().number, 0);
    EXPECT_EQ(LastError().description, "");
    EXPECT_EQ(kw::CurrentError().number, 6);
    KOR_ErrClear(true);
    EXPECT_EQ(kw::CurrentError().number, 0);
}

TEST_F(ErrorRecordTest, AttachOntoARecordedErrorIsTraced) {
    // A trace line is written only when an error is attached onto a record that already holds one.
    KOR_TraceOpen(false, 0, false);
    KOR_RoutinePush("M.Handler");
    KOR_ErrAttach(7, "Out of memory", "", false, false, 0, false);  // record was empty: no line
    KOR_ErrAttach(13, "Type mismatch", "Other.Src", false, false, 0, true);
    // The default argument empties the record, so error 5 again lands on an empty record and
    // writes no line.
    KOR_ErrClear();
    KOR_ErrAttach(5, "First", "", false, false, 0, false);
    KOR_ErrAttach(6, "Overflow %3 | here", "", false, false, 0, true);  // source = the routine
    KOR_TraceClose(false);
    const std::string text = TraceText();
    EXPECT_EQ(text.find("Attached error #7"), std::string::npos);
    // The line names the attached 13, not the kept 7, and shows the merged source list.
    EXPECT_NE(text.find("  Attached error #13: Type mismatch; Source=M.Handler;Other.Src\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Attached error #5"), std::string::npos);
    // "%3" and "|" reach the trace line unchanged.
    EXPECT_NE(text.find("  Attached error #6: Overflow %3 | here\r\n"), std::string::npos);
}

TEST_F(ErrorRecordTest, RaiseRecordsTracesAndRaises) {
    struct Case {
        const char* name;
        bool pushRoutine;
        PlatformError platform;
        std::int32_t number;
        const char* description;
        const char* source;
        std::int32_t systemError;
        std::int32_t raisedNumber;
        const char* raisedDescription;
        const char* raisedSource;
        const char* traceLine;
    };
    // With nothing set, the raise gives 5 "Unknown error." with the host name APP as source, while
    // the trace logs #0 with an empty text. A systemError of -1 turns last DLL error 2 into number
    // -2.
    const Case cases[] = {
        {"a new error with source",
         true,
         {},
         1001,
         "Bad value",
         "Src.X",
         0,
         1001,
         "Bad value",
         "M.Handler;Src.X",
         "Raising error #1001:Bad value; Source=M.Handler;Src.X"},
        {"nothing at all raises 5 as the runtime does",
         false,
         {},
         0,
         "",
         "",
         0,
         5,
         "Unknown error.",
         "APP",
         "Raising error #0:\r\n"},
        {"the last DLL error",
         true,
         {0, "", 2},
         0,
         "",
         "",
         -1,
         -2,
         "No such file or directory",
         "M.Handler",
         "Raising error #-2:No such file or directory; Source=M.Handler"},
        {"a bar in the description stays",
         true,
         {},
         1002,
         "a|b",
         "S",
         0,
         1002,
         "a|b",
         "M.Handler;S",
         "Raising error #1002:a|b; Source=M.Handler;S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh trace, routine stack and error state, so TraceText shows only
        // that case's lines.
        ResetTraceForTesting();
        ResetRoutineStackForTesting();
        SetTraceLogFolder(folder().string());
        KOR_ErrClear(true);
        KOR_TraceOpen(false, 0, false);
        if (c.pushRoutine) KOR_RoutinePush("M.Handler");
        SetPlatformError(c.platform);
        try {
            KOR_ErrRaise(c.number, c.description, c.source, c.systemError);
        } catch (const kw::AutomationError& e) {
            EXPECT_EQ(e.number(), c.raisedNumber);
            EXPECT_EQ(e.description(), c.raisedDescription);
            EXPECT_EQ(e.source(), c.raisedSource);
        }
        KOR_TraceClose(false);
        // The trace is closed before reading, so the file holds the whole raise line.
        EXPECT_NE(TraceText().find(c.traceLine), std::string::npos) << TraceText();
    }
}

TEST_F(ErrorRecordTest, RaiseAgainRaisesTheRecord) {
    KOR_TraceOpen(false, 0, false);
    // Set directly with no platform error, so the raise comes from LastError alone, help fields
    // included.
    LastError() = Record(13, "Type mismatch", "A.B");
    LastError().helpFile = "h.hlp";
    LastError().helpContext = 7;
    try {
        KOR_ErrRaiseAgain();
        FAIL() << "no raise";
    } catch (const kw::AutomationError& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_EQ(e.description(), "Type mismatch");
        EXPECT_EQ(e.source(), "A.B");
        EXPECT_EQ(e.helpFile(), "h.hlp");
        EXPECT_EQ(e.helpContext(), 7);
    }
    EXPECT_EQ(LastError().number, 13);  // the record stays for the caller's handler
    KOR_TraceClose(false);
    // This trace line has a blank after the colon and after "#", unlike the KOR_ErrRaise lines
    // above.
    EXPECT_NE(TraceText().find("  Raising error #13: Type mismatch; Source=A.B\r\n"),
              std::string::npos);
}

TEST_F(ErrorRecordTest, SystemErrorTexts) {
    struct Case {
        std::int32_t code;
        const char* expected;
    };
    const Case cases[] = {
        {2, "No such file or directory"},
        {13, "Permission denied"},
        {12003, ""},  // the Internet layer's extended error: nothing to say here
        {12029, ""},
        {1208, ""},
        {-5, ""},
        {999999, ""},
    };
    // Negative, unknown and unhandled codes give an empty string rather than a generic text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KOR_SystemErrorText(c.code), c.expected);
    }
    // The text for 144 is checked only for the three article references it must contain.
    const std::string hint = KOR_SystemErrorText(144);
    for (const char* article : {"Q167871", "Q160843", "Q176445"}) {
        EXPECT_NE(hint.find(article), std::string::npos) << article;
    }
}

// Code 0 reads the last DLL error (13 here), an explicit code ignores it, and neither call changes
// it.
TEST_F(ErrorRecordTest, SystemErrorTextOfZeroReadsAndKeepsTheLastDllError) {
    kw::SetLastDllError(13);
    EXPECT_EQ(KOR_SystemErrorText(0), "Permission denied");
    EXPECT_EQ(KOR_SystemErrorText(2), "No such file or directory");
    EXPECT_EQ(kw::CurrentError().lastDllError, 13);
}

TEST_F(ErrorRecordTest, ErrorReportStylesAndText) {
    struct Case {
        std::int32_t style;
        std::int32_t shown;
    };
    // 0, 16, 48 and 64 are shown as given. 32 and values outside that set, such as 17 and 4, are
    // shown as 16.
    const Case cases[] = {{0, 0}, {16, 16}, {32, 16}, {48, 48}, {64, 64}, {17, 16}, {4, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        boxes->shown.clear();
        LastError() = Record(13, "Type mismatch", "A.B");
        KOR_ErrorReport("Saving the options failed.", c.style, false, false);
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_EQ(boxes->shown[0].style, c.shown);
        EXPECT_EQ(boxes->shown[0].title, "Keelwise Application Error: APP");
        // Caller's text, a blank line, the fixed sentence, then source, number and description,
        // each after \r\n.
        EXPECT_EQ(boxes->shown[0].text,
                  "Saving the options failed.\r\n\r\nAn internal application error has occurred."
                  "\r\nError source: A.B\r\nErr number:13\r\nType mismatch");
    }
    boxes->shown.clear();
    // With the record cleared, only the caller's text and the fixed sentence remain.
    KOR_ErrClear();
    KOR_ErrorReport("Plain.", 16, false, false);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "Plain.\r\n\r\nAn internal application error has occurred.");
}

TEST_F(ErrorRecordTest, ErrorReportAttachesTracesAndDumpsTheWrapTrace) {
    KOR_TraceOpen(false, 50, false);
    KOR_TraceWrite("what happened before", false, true);
    SetPlatformError({6, "Overflow"});
    // The last argument true makes the report dump the kept lines, including the one written
    // before the error, into APP.log under the wrap-trace heading along with the report text.
    KOR_ErrorReport("Reading options.", 48, false, true);
    ASSERT_EQ(boxes->shown.size(), 1u);
    // With an empty record, the box takes number and description from the platform's error 6.
    EXPECT_NE(boxes->shown[0].text.find("Err number:6\r\nOverflow"), std::string::npos);
    const std::string dump = ReadFile(folder() / "APP.log");
    EXPECT_NE(dump.find("---- Wrap trace of saved events ----"), std::string::npos);
    EXPECT_NE(dump.find("what happened before"), std::string::npos);
    EXPECT_NE(dump.find("Reading options."), std::string::npos);
}

TEST_F(ErrorRecordTest, UnattendedReportGoesToTheEventLogOnly) {
    SetUnattended(true);
    LastError() = Record(13, "Type mismatch", "A.B");
    KOR_ErrorReport("Nightly run.", 32, false, false);
    // Unattended, no box is shown; exactly one event is written instead.
    EXPECT_TRUE(boxes->shown.empty());
    ASSERT_EQ(events->events.size(), 1u);
    EXPECT_EQ(events->events[0].type, kEventError);  // 32 is shown as critical
    EXPECT_EQ(events->events[0].source, "KORMsg");
    // Each \r\n becomes one blank, so the blank line after "Nightly run." leaves two blanks.
    EXPECT_EQ(events->events[0].text,
              "Nightly run.  An internal application error has occurred. Error source: A.B Err "
              "number:13 Type mismatch");
}

}  // namespace
}  // namespace kor::testing
