/*
 * Runs a step inside try/catch and turns whatever it throws into the platform's current error. It
 * then calls a reporter, and any exception from that reporter is swallowed. ReportAndContinue
 * supplies a reporter that attaches the error to the record, reports it and clears it again.
 */
#include "diag/report_and_continue.h"

#include <exception>

#include "diag/error_record.h"
#include "platform/automation/error.h"

namespace kor {

namespace {

constexpr std::int32_t kInternalError = 51;

}  // namespace

bool RunReported(const std::function<void()>& step, const std::function<void()>& onError) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        kw::CurrentError().Catch(e);
    } catch (...) {
        // A throw that is not a std::exception still becomes error 51, so the reporter always
        // finds a current error.
        kw::CurrentError().Catch(kw::AutomationError(kInternalError, "Internal error"));
    }
    try {
        if (onError) onError();
    } catch (...) {
        // The reporter of an error must not become the next error.
    }
    return false;
}

bool ReportAndContinue(const std::function<void()>& step, std::string_view text,
                       std::int32_t style) {
    return RunReported(step, [&] {
        const std::string source = kw::CurrentError().source;
        KOR_ErrAttach(0, {}, source, true, false, -1, false);
        KOR_ErrorReport(text, style, false, false);
        KOR_ErrClear(false);
    });
}

}  // namespace kor
