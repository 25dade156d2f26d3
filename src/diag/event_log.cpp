/*
 * Routes event-log writes to a replaceable sink, syslog by default, and keeps the process-wide
 * event source name and the result of the last write. KOR_EventLogWrite takes the installed sink
 * from State(), falls back to a new SyslogEventLogSink when none is set, flattens line breaks and
 * reports one event. It then traces the text whatever the outcome.
 */
#include "diag/event_log.h"

#include <syslog.h>

#include <utility>

#include "base/routines.h"
#include "diag/text_util.h"
#include "diag/trace_log.h"

namespace kor {

namespace {

struct EventLogState {
    std::shared_ptr<EventLogSink> sink;
    // Used as the syslog ident; SetEventSourceName puts this name back when given an empty one.
    std::string source = "KORMsg";
    bool lastResult = false;
};

EventLogState& State() {
    static EventLogState state;
    return state;
}

}  // namespace

int SyslogEventLogSink::PriorityOf(std::int16_t type) {
    switch (type) {
        case kEventError:
            return LOG_ERR;
        case kEventWarning:
            return LOG_WARNING;
        case kEventInformation:
            return LOG_INFO;
        default:
            return LOG_NOTICE;
    }
}

bool SyslogEventLogSink::Report(std::string_view source, std::int16_t type,
                                std::int32_t /*eventId*/, std::string_view text) {
    // Register the source for this one event and deregister it afterwards, as the original did;
    // openlog keeps the pointer, so the ident must live until closelog.
    const std::string ident(source);
    const std::string message(text);
    openlog(ident.c_str(), LOG_PID, LOG_USER);
    // The "%s" format keeps any '%' in the message from being read as a conversion.
    syslog(LOG_USER | PriorityOf(type), "%s", message.c_str());
    closelog();
    // Always true: syslog gives no result to check.
    return true;
}

std::shared_ptr<EventLogSink> SetEventLogSink(std::shared_ptr<EventLogSink> sink) {
    // The sink installed before is returned so a test can put it back.
    return std::exchange(State().sink, std::move(sink));
}

const std::string& EventSourceName() {
    return State().source;
}

void SetEventSourceName(std::string name) {
    State().source = name.empty() ? std::string("KORMsg") : std::move(name);
}

bool LastEventLogResult() {
    return State().lastResult;
}

bool KOR_EventLogWrite(std::string_view text, std::int16_t eventType, std::int32_t eventId) {
    EventLogState& s = State();
    bool written = false;
    try {
        if (KOR_IsWinNT() != 0) {
            // The local copy of the shared pointer keeps the sink alive through Report even if
            // Report installs another sink.
            std::shared_ptr<EventLogSink> sink = s.sink;
            if (!sink) sink = std::make_shared<SyslogEventLogSink>();
            std::string single = ReplaceAll(text, "\r\n", " ");
            written = sink->Report(s.source, eventType, eventId, single);
            // lastResult changes only when a write was tried; otherwise it keeps its earlier
            // value.
            s.lastResult = written;
        }
        std::string line("Eventlog: ");
        // The trace gets the text with its line breaks, unlike the event.
        line.append(text);
        KOR_TraceWrite(line, false, true);
    } catch (...) {
        // Reporting never raises.
    }
    return written;
}

}  // namespace kor
