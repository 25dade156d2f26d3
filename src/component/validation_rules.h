// The checks of the options window that a tab's rows cannot say by themselves: each takes what the
// user typed or ticked and gives the value to store, the text to show back (when the check rewrites
// it) or a refusal. Every refusal has one shape: the message (possibly two joined into one text),
// the box's title (the default title when none) and the pool control that gets the focus back.
//
// Promises:
//  - The rules are pure: they read only their arguments (and the user's locale for numbers, dates
//    and times) and change nothing.
//  - "Numeric" is the runtime's: blanks around the number allowed, the locale's separators. A
//    number is taken to the nearest whole number, halves to even.
//  - A number too large for its field is refused with the field's own message, as any other
//    value the field cannot hold; it never ends the check with a run-time error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "component/tabs/tab_declaration.h"
#include "locale/message_id.h"
#include "platform/automation/variant.h"

namespace kor {

// Why a tab is not valid.
struct Refusal {
    Msg message;
    std::optional<Msg> joined;  // shown directly after `message`, as one text
    std::optional<Msg> title;   // the default title when none
    std::optional<PoolControl> focus;

    std::string Text() const;
    std::string Title() const;  // empty: the default title
    bool operator==(const Refusal&) const = default;
};

// What a rule gives: the value to store, the text to show back unless the check is quiet, or the
// refusal.
template <class T>
struct Checked {
    Checked() = default;
    Checked(T accepted, std::optional<std::string> shownText = std::nullopt)
        : value(std::move(accepted)), shown(std::move(shownText)) {}

    T value{};
    std::optional<std::string> shown;
    std::optional<Refusal> refusal;
    bool ok() const { return !refusal.has_value(); }
};

// ---- General ----
// The scheduler starts either from the logon entry or as a service, never both: ticking the
// service box while the logon box is ticked (or the other way round) is refused, with the focus on
// the box just ticked.
std::optional<Refusal> SchedulerStartConflict(bool logonTicked, bool serviceTicked,
                                              bool logonAddressed, bool serviceAddressed);

// ---- Reporting ----
// The trace level of a trace box: 2 with the wrap box, 1 without, 0 when the box is clear.
std::int32_t TraceLevel(bool ticked, bool wrap);
// A level list's choice: the entry found for the typed text (-1: none) gives its item data.
Checked<std::int32_t> LevelChoice(int foundIndex, std::int32_t itemData, Msg refusal,
                                  PoolControl list);
// Purge after the typed number of days: an empty text gives 0 (shown back as "0").
Checked<std::int32_t> PurgeDays(std::string_view text);

// ---- Scheduler ----
// The limit for missed jobs, typed as hours and minutes (or minutes), shown back as "h:mm".
Checked<std::int32_t> MissedJobsLimit(std::string_view text);
// The default time of day: empty gives the time 0; a date or time gives its time of day.
Checked<kw::Date> DefaultTimeValue(std::string_view text);
// The maximum number of jobs at once: 0 when the text is empty or the limit box is clear.
Checked<std::int32_t> MaxJobsValue(std::string_view text, bool limitTicked);

// ---- Priorities ----
// The delay before a job starts: a time (or date) value below one day.
Checked<kw::Date> EventDelayValue(std::string_view text);
// The network load in percent, with or without "%": 0 to 100.
Checked<std::int16_t> NetworkLoad(std::string_view text);
// The default priority after the default box of the priority `priorityId` was taken.
std::int32_t DefaultPriorityAfter(bool ticked, std::int32_t defaultPriorityId,
                                  std::int32_t priorityId);
// Leaving the Priorities tab (the tab strip shows another tab) without a default is refused.
std::optional<Refusal> PrioritiesWithoutDefault(std::int32_t defaultPriorityId,
                                                std::string_view selectedTabKey);

// ---- FTP ----
// A port number, refused with the FTP profile's messages; `port` is the box to go back to.
Checked<std::int32_t> PortValue(std::string_view text, PoolControl port);
// A one-character delimiter (blanks around it are dropped).
Checked<std::string> DelimiterValue(std::string_view text, PoolControl delimiter);

}  // namespace kor
