// The event log: one event per call, with a type (error, warning, information), an identifier and a
// single text, under the event source "KORMsg". On this platform the log is syslog (journald keeps
// it): the source is the syslog ident, the types map to LOG_ERR, LOG_WARNING and LOG_INFO.
//
// Promises:
//  - Events go through an EventLogSink; the syslog sink is installed unless another one is set
//    (tests install an in-memory sink).
//  - KOR_EventLogWrite writes nothing when the system does not count as the NT family
//    (KOR_IsWinNT false), as the original only logged there; it always writes "Eventlog: " + text
//    to the trace. Line breaks in the text become blanks. It never raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kor {

inline constexpr std::int16_t kEventError = 1;
inline constexpr std::int16_t kEventWarning = 2;
inline constexpr std::int16_t kEventInformation = 4;

class EventLogSink {
  public:
    virtual ~EventLogSink() = default;
    // Writes one event; true when it was written.
    virtual bool Report(std::string_view source, std::int16_t type, std::int32_t eventId,
                        std::string_view text) = 0;
};

// Writes events to syslog (facility LOG_USER, the process id with each line).
class SyslogEventLogSink : public EventLogSink {
  public:
    bool Report(std::string_view source, std::int16_t type, std::int32_t eventId,
                std::string_view text) override;
    // The syslog priority of an event type (LOG_ERR, LOG_WARNING, LOG_INFO; other types
    // LOG_NOTICE).
    static int PriorityOf(std::int16_t type);
};

// Installs a sink (nullptr goes back to syslog); returns the one installed before.
std::shared_ptr<EventLogSink> SetEventLogSink(std::shared_ptr<EventLogSink> sink);

// The event source ("KORMsg" unless set otherwise).
const std::string& EventSourceName();
void SetEventSourceName(std::string name);

// The result of the last event-log write (the process-wide last API result of the original).
bool LastEventLogResult();

// Writes one event (see the promises above); returns whether it was written.
bool KOR_EventLogWrite(std::string_view text, std::int16_t eventType, std::int32_t eventId = 0);

}  // namespace kor
