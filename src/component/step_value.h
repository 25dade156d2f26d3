// One step of an up-down field: what "+", "-" and the up-down bars do to the text of a date, time,
// duration or number field on the options window. The step is a pure function of the field's text,
// caret and selection, the kind of field, its format, the direction, the lower limit and the
// locale, so it is tested on its own; the edit handlers apply it to the text boxes.
//
// Promises:
//  - A text that cannot be read as the field's kind is left unchanged; so is a step that would
//    take the value below its lower limit (numbers, durations). The result's changed flag says
//    whether the text was rewritten.
//  - Numbers (kinds 4, 5): the text's value plus the direction, to the nearest whole number
//    (halves to even), written as plain decimal digits.
//  - Hours and minutes (kind 3): read as TextToMinutes reads it; one hour when the caret stands
//    before the time separator and the text is not wholly selected, else one minute; an hour step
//    that would bring the duration below one minute is made as a minute step. Written in the
//    format given ("h:nn"), by default "hh" + separator + "nn".
//  - Hours, minutes and seconds (kind 6): up to three parts separated by the time separator (read
//    from the left: hours, minutes, seconds); the step is the unit of the part that holds the
//    caret, a second when the text is wholly selected; a step that would bring the duration below
//    one second is made as a one-second step. Written in the format given, by default "h:nn:ss".
//  - Time of day (kind 2): one minute when the caret stands after the time separator or the whole
//    text is selected, one hour before it, and half a day (forward from AM, backward from PM) in
//    the AM/PM designator; minutes and hours wrap around midnight, so the time stays within the
//    day. Written in the format given, by default the locale's short time on a 24-hour clock and
//    its medium time otherwise.
//  - Date (kind 1): one day; written in the format given, by default "Short Date".
//  - Digit string (kind 7): the digit right after the caret (before it at the end) is raised or
//    lowered, staying within 0 to 9.
//  - The selection is kept (clipped to the new text); a wholly selected text is wholly selected
//    again. Positions count code points.
//  - In formats, ':' stands for the locale's time separator, as in kw::Format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/locale_facts.h"

namespace kor {

// The kinds of up-down field (the codes the edit handlers pass on).
enum class StepKind : std::int16_t {
    Date = 1,
    TimeOfDay = 2,
    HoursMinutes = 3,
    Number = 4,
    WholeNumber = 5,
    HoursMinutesSeconds = 6,
    DigitString = 7,
};

// The text of a field with its caret (SelStart) and selection length, in code points.
struct StepField {
    std::string text;
    int selStart = 0;
    int selLength = 0;
    bool changed = false;  // set by StepText when it rewrote the text

    bool operator==(const StepField&) const = default;
};

// The field after one step in `direction` (+1 or -1). `format` empty = the kind's default.
// `lowerLimit` applies to numbers (their value) and durations (minutes for kind 3, seconds for 6).
StepField StepText(const StepField& field, StepKind kind, std::string_view format,
                   std::int32_t lowerLimit, int direction, const kw::LocaleFacts& facts);

// The direction of an up-down scroll bar's step: the bar rests at 50, its down arrow raises the
// value (to 51: a step down) and its up arrow lowers it (to 49: a step up).
inline constexpr int kScrollRest = 50;
inline constexpr int ScrollDirection(int scrollValue) {
    return scrollValue >= kScrollRest ? -1 : +1;
}

// Writes a duration of whole seconds in a duration pattern ("h:nn", "hh:nn:ss"): h, n (or m) and
// s each stand for their part, doubled for two digits; ':' writes the time separator; any other
// character stands as it is. Hours are not cut at a day.
std::string DurationText(std::int64_t seconds, std::string_view pattern,
                         std::string_view timeSeparator);

}  // namespace kor
