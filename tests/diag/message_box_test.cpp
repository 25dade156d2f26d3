/*
 * Tests how message boxes reach the box service, the event log and the trace. The fixture supplies
 * fake box and event services and a trace folder. KORMsgBox passes its arguments unchanged to the
 * service. It swaps the mouse pointer and the form's help context around the box, and turns boxes
 * into events when unattended or when no service is set. The later tests cover error reporting
 * helpers that catch exceptions, show them and clear the error state so execution goes on.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include <stdexcept>
#include <string>

#include "diag/report_and_continue.h"
#include "diag_fixture.h"

namespace kor::testing {
namespace {

using MessageBoxTest = DiagTest;

TEST_F(MessageBoxTest, BoxReachesTheServiceAsGiven) {
    boxes->answers = {answer::Retry};
    // The fake service answers from its queued answers, so the returned value shows that the
    // service's answer is passed back rather than the default answer.
    const std::int32_t a =
        KORMsgBox("Disk full", mb::RetryCancel + mb::Exclamation + mb::DefaultButton2, "Saving",
                  "opts.hlp", 2260, 4711, answer::Cancel);
    EXPECT_EQ(a, answer::Retry);
    ASSERT_EQ(boxes->shown.size(), 1u);
    const MessageBoxRequest& r = boxes->shown[0];
    EXPECT_EQ(r.text, "Disk full");
    // The style reaches the service as the plain sum of the flags passed in.
    EXPECT_EQ(r.style, 5 + 48 + 256);
    EXPECT_EQ(r.title, "Saving");
    EXPECT_EQ(r.helpFile, "opts.hlp");
    EXPECT_EQ(r.helpContext, 2260);
    EXPECT_EQ(r.owner, 4711);
    EXPECT_EQ(r.defaultAnswer, answer::Cancel);
    // When a box is shown, nothing goes to the event log.
    EXPECT_TRUE(events->events.empty());
}

TEST_F(MessageBoxTest, TitleAndOwnerDefaults) {
    MessageBoxHooks hooks;
    hooks.activeForm = [] { return WindowHandle{99}; };
    SetMessageBoxHooks(hooks);
    // An empty title falls back to the application title. An owner of 0 is taken from the
    // activeForm hook.
    KORMsgBox("Hello");
    KORMsgBox("Hello", 0, "", "", 0, 12);
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[0].title, "APP Title");
    EXPECT_EQ(boxes->shown[0].owner, 99);
    // A non-zero owner is kept even though the hook would give 99.
    EXPECT_EQ(boxes->shown[1].owner, 12);
}

// Records what the window looked like while the box was up.
class ObservingBoxes : public MessageBoxService {
  public:
    // Holds references to the variables that the hooks write, so Show sees their values at the
    // moment the box is up. Both variables must outlive the object.
    ObservingBoxes(std::int32_t& pointer, std::int32_t& helpContext)
        : pointer_(pointer), helpContext_(helpContext) {}
    std::int32_t Show(const MessageBoxRequest&) override {
        pointerDuringBox = pointer_;
        helpContextDuringBox = helpContext_;
        // The values are recorded before throwing, so the failing case can still check the state
        // during the box.
        if (fail) throw std::runtime_error("no display");
        return answer::Yes;
    }
    std::int32_t pointerDuringBox = -1;
    std::int32_t helpContextDuringBox = -1;
    bool fail = false;

  private:
    std::int32_t& pointer_;
    std::int32_t& helpContext_;
};

TEST_F(MessageBoxTest, PointerAndHelpContextAreRestored) {
    std::int32_t pointer = 11;  // hourglass
    std::int32_t helpContext = 2200;
    MessageBoxHooks hooks;
    hooks.mousePointer = [&] { return pointer; };
    hooks.setMousePointer = [&](std::int32_t p) { pointer = p; };
    hooks.activeFormHelpContext = [&] { return helpContext; };
    hooks.setActiveFormHelpContext = [&](std::int32_t c) { helpContext = c; };
    // The hooks read and write the test's locals, so the restore is visible as pointer and
    // helpContext returning to 11 and 2200.
    SetMessageBoxHooks(hooks);
    auto observer = std::make_shared<ObservingBoxes>(pointer, helpContext);
    SetMessageBoxService(observer);

    struct Case {
        const char* name;
        std::int32_t boxHelpContext;
        bool fail;
        std::int32_t helpDuring;
        std::int32_t answer;
    };
    const Case cases[] = {
        {"help context given", 2330, false, 2330, answer::Yes},
        {"no help context leaves the form's", 0, false, 2200, answer::Yes},
        {"a failing box still restores", 2330, true, 2330, answer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer->fail = c.fail;
        // When Show throws, KORMsgBox returns the default answer passed in (No) instead of letting
        // the exception out.
        EXPECT_EQ(KORMsgBox("Q", mb::YesNo, "", "", c.boxHelpContext, 0, answer::No), c.answer);
        // During the box the pointer is 0, whatever it was before.
        EXPECT_EQ(observer->pointerDuringBox, 0);
        // A help context of 0 leaves the form's 2200 in place. A non-zero one replaces it only
        // while the box is up.
        EXPECT_EQ(observer->helpContextDuringBox, c.helpDuring);
        EXPECT_EQ(pointer, 11);
        EXPECT_EQ(helpContext, 2200);
    }
}

TEST_F(MessageBoxTest, UnattendedBoxesBecomeEvents) {
    // In unattended mode no box is shown. Each call writes one event whose type follows the icon
    // flag, and the default answer is returned.
    SetUnattended(true);
    struct Case {
        std::int32_t style;
        std::int16_t type;
    };
    const Case cases[] = {
        {mb::Critical, kEventError},
        {mb::Critical + mb::YesNo + mb::DefaultButton2, kEventError},
        {mb::Exclamation, kEventWarning},
        {mb::Information, kEventInformation},
        {mb::Question, kEventInformation},
        {mb::OkOnly, kEventInformation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        events->events.clear();
        EXPECT_EQ(KORMsgBox("Line one\r\nLine two", c.style, "T", "", 0, 0, answer::Ignore),
                  answer::Ignore);
        ASSERT_EQ(events->events.size(), 1u);
        EXPECT_EQ(events->events[0].type, c.type);
        EXPECT_EQ(events->events[0].source, "KORMsg");
        // CRLF inside the text becomes a single space in the event.
        EXPECT_EQ(events->events[0].text, "Line one Line two");
    }
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(MessageBoxTest, WithoutAServiceTheTextGoesToTheEventLog) {
    // With no service, the box degrades to an event log entry with the default answer, as in
    // unattended mode.
    SetMessageBoxService(nullptr);
    EXPECT_EQ(KORMsgBox("Cannot show", mb::Exclamation, "", "", 0, 0, answer::Ok), answer::Ok);
    ASSERT_EQ(events->events.size(), 1u);
    EXPECT_EQ(events->events[0].type, kEventWarning);
}

TEST_F(MessageBoxTest, BoxIsTracedUnderItsOwnRoutine) {
    // While the box runs, KORMsgBox pushes its own routine, so the "MsgBox:" line sits between
    // that routine's push and pop lines.
    KOR_TraceOpen(false, 0, false);
    KORMsgBox("Visible text");
    KOR_TraceClose(false);
    const std::string text = TraceText();
    const auto push = text.find("  Push MKORError.KORMsgBox\r\n");
    const auto line = text.find("  MsgBox: Visible text\r\n");
    const auto pop = text.find("  Pop  MKORError.KORMsgBox Dur=");
    ASSERT_NE(push, std::string::npos);
    ASSERT_NE(line, std::string::npos);
    ASSERT_NE(pop, std::string::npos);
    EXPECT_LT(push, line);
    EXPECT_LT(line, pop);
}

TEST_F(MessageBoxTest, EventLogWrite) {
    KOR_TraceOpen(false, 0, false);
    // The event keeps the given id, and CRLF is folded into a space. The trace line keeps the
    // break, which is why the match further down ends after "Job failed".
    EXPECT_TRUE(KOR_EventLogWrite("Job failed\r\non server", kEventWarning, 1234));
    ASSERT_EQ(events->events.size(), 1u);
    EXPECT_EQ(events->events[0].source, "KORMsg");
    EXPECT_EQ(events->events[0].type, kEventWarning);
    EXPECT_EQ(events->events[0].id, 1234);
    EXPECT_EQ(events->events[0].text, "Job failed on server");
    EXPECT_TRUE(LastEventLogResult());

    SetEventSourceName("OtherSource");
    KOR_EventLogWrite("x", kEventInformation);
    EXPECT_EQ(events->events.back().source, "OtherSource");
    // An empty name resets the source to the default "KORMsg".
    SetEventSourceName("");
    EXPECT_EQ(EventSourceName(), "KORMsg");

    // Outside the NT family nothing is logged, but the trace still shows it.
    KOR_SetWinNTOverride(false);
    EXPECT_FALSE(KOR_EventLogWrite("not logged", kEventError));
    EXPECT_EQ(events->events.size(), 2u);
    KOR_TraceClose(false);
    const std::string text = TraceText();
    EXPECT_NE(text.find("  Eventlog: Job failed\r\n"), std::string::npos);
    EXPECT_NE(text.find("  Eventlog: not logged\r\n"), std::string::npos);
}

TEST_F(MessageBoxTest, SyslogPriorities) {
    // PriorityOf maps each event type to the matching syslog level.
    EXPECT_EQ(SyslogEventLogSink::PriorityOf(kEventError), LOG_ERR);
    EXPECT_EQ(SyslogEventLogSink::PriorityOf(kEventWarning), LOG_WARNING);
    EXPECT_EQ(SyslogEventLogSink::PriorityOf(kEventInformation), LOG_INFO);
}

TEST_F(MessageBoxTest, ReportAndContinueShowsTheErrorAndGoesOn) {
    KOR_EnableRoutineStack();
    // This guard is the handler routine, so its name, not the inner routine's, leads the error
    // source.
    RoutineGuard handler("FSyncOptions.cmdApply_Click");
    bool after = false;
    // The thrown error is caught. A critical box is shown with the caller's text, a blank line,
    // the generic message, the sources joined by ";", the number and the description. Then false
    // is returned.
    const bool ok = ReportAndContinue(
        [] {
            RoutineGuard inner("SyncOptions.SaveChanges");
            throw kw::AutomationError(13, "Type mismatch", "KORAdoUtility.AdoExecute");
        },
        "Saving the options.");
    after = true;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(after);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].style, mb::Critical);
    EXPECT_EQ(boxes->shown[0].text,
              "Saving the options.\r\n\r\nAn internal application error has occurred.\r\n"
              "Error source: FSyncOptions.cmdApply_Click;KORAdoUtility.AdoExecute\r\n"
              "Err number:13\r\nType mismatch");
    // The record and the platform error are empty again for the next statement.
    EXPECT_EQ(LastError().number, 0);
    EXPECT_EQ(kw::CurrentError().number, 0);
    // The inner guard was unwound by the exception, so only the handler level remains.
    EXPECT_EQ(RoutineStackDepth(), 1);

    // When nothing throws, the result is true and no box is shown.
    EXPECT_TRUE(ReportAndContinue([] {}, "nothing"));
    EXPECT_EQ(boxes->shown.size(), 1u);
}

TEST_F(MessageBoxTest, ResumeNextRunsEveryStatement) {
    KOR_EnableRoutineStack();
    RoutineGuard handler("FSyncOptions.Form_Load");
    std::vector<std::string> seen;
    // The handler runs once per failing statement with kw::CurrentError filled in. Clearing it
    // here keeps the next failure from seeing old values.
    ResumeNext next([&] {
        seen.push_back(std::to_string(kw::CurrentError().number) + " " +
                       kw::CurrentError().description + " @" + KOR_CurrentRoutine());
        kw::CurrentError().Clear();
    });
    int ran = 0;
    // Each call runs one statement and returns the object, so the chain continues past failures.
    // The three statements that succeed each raise ran.
    next([&] { ++ran; })([&] {
        RoutineGuard inner("Inner.Step");
        throw std::runtime_error("disk gone");
    })([&] { ++ran; })([&] { throw 42; })([&] { ++ran; });
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(next.failures(), 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "440 disk gone @FSyncOptions.Form_Load");
    // A std::runtime_error becomes number 440 with its message, and anything else becomes 51
    // "Internal error". The current routine is the handler's, because the inner guard popped
    // during unwinding.
    EXPECT_EQ(seen[1], "51 Internal error @FSyncOptions.Form_Load");
}

TEST_F(MessageBoxTest, FailingReporterIsSwallowed) {
    // Both the action and the reporter throw. RunReported swallows the reporter's exception and
    // still returns false.
    EXPECT_FALSE(
        RunReported([] { throw std::runtime_error("a"); }, [] { throw std::runtime_error("b"); }));
}

}  // namespace
}  // namespace kor::testing
