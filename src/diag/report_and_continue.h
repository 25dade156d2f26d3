// "Report the error and go on with the next statement": the error handling of event handlers and
// of the top of user actions, as one helper instead of a try/catch around every statement.
//
//     kor::ReportAndContinue([&] { form.LoadFields(); }, "Loading the QoS settings");
//
//     kor::ResumeNext next([&] { ReportRoutineError(...); });   // a reporter of one's own
//     next([&] { StepOne(); });
//     next([&] { StepTwo(); });   // runs even when StepOne failed
//
// Promises:
//  - A step that throws kw::AutomationError or any std::exception (or anything else, taken as
//    error 51 "Internal error") has its error made the platform's current error
//    (kw::CurrentError()) before the reporter runs; the step's remaining statements are skipped,
//    the caller's continue.
//  - The routine guards inside the step have popped their levels by then, so the current routine
//    is the caller's.
//  - Nothing escapes: an error inside the reporter itself is swallowed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kor {

// Runs the step; when it fails, calls onError with the error as the platform's current error.
// Returns true when the step ran through.
bool RunReported(const std::function<void()>& step, const std::function<void()>& onError);

// Runs the step; when it fails, folds the error into a fresh last-error record (KOR_ErrAttach,
// the platform error cleared), shows the unexpected-error report (KOR_ErrorReport with text and
// style) and empties the record again. Returns true when the step ran through.
bool ReportAndContinue(const std::function<void()>& step, std::string_view text = {},
                       std::int32_t style = 16);

// A sequence of statements each run through RunReported with the same reporter.
class ResumeNext {
  public:
    explicit ResumeNext(std::function<void()> onError) : onError_(std::move(onError)) {}

    // Runs one statement; returns *this so that statements can be chained.
    ResumeNext& operator()(const std::function<void()>& statement) {
        if (!RunReported(statement, onError_)) ++failures_;
        return *this;
    }

    // Number of statements that failed so far.
    int failures() const { return failures_; }

  private:
    std::function<void()> onError_;
    int failures_ = 0;
};

}  // namespace kor
