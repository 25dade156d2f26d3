// One step of an up-down field, as a table: (locale, kind, text, caret, selection, format,
// direction) -> text and selection, in a 12-hour English locale with ":" and in the Finnish
// locale, whose times are written with ".".
#include <gtest/gtest.h>

#include <string>

#include "component/step_value.h"
#include "platform/system/locale_facts.h"

namespace kor {
namespace {

// Checks StepText, one up or down step of an up-down field, through tables of cases. Each case
// gives a locale, a kind of value, the text, the caret and selection, a format and a direction,
// and then the text it expects back. RunCases reads the locale facts for each case, steps the
// field and checks the new text, the changed flag and, for a whole selection, the selection.
// Further tests check the selection after a step, the mapping from the scroll bar position to a
// direction, and DurationText.
constexpr const char* kUs = "en_US.UTF-8";
constexpr const char* kFi = "fi_FI.UTF-8";
constexpr int kWhole = -1;  // the whole text selected

struct StepCase {
    const char* locale;
    StepKind kind;
    const char* text;
    int caret;
    int selLength;  // kWhole: the whole text
    const char* format;
    int direction;
    const char* expected;  // same as text: left unchanged
    // The step never goes below this. Most cases leave it at 0, and one number case sets it to 1.
    std::int32_t lowerLimit = 0;
};

void RunCases(const StepCase* begin, const StepCase* end) {
    for (const StepCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->locale) + " kind " + std::to_string(static_cast<int>(c->kind)) +
                     " \"" + c->text + "\" caret " + std::to_string(c->caret) + " direction " +
                     std::to_string(c->direction));
        // Facts are read per case, so the US and Finnish cases can share one table.
        const kw::LocaleFacts facts = kw::ReadLocaleFacts(c->locale);
        const std::string text = c->text;
        StepField field{text, c->caret, c->selLength};
        // kWhole is not a real length, so the field is rebuilt as 0 to text.size().
        if (c->selLength == kWhole) field = {text, 0, static_cast<int>(text.size())};
        const StepField result =
            StepText(field, c->kind, c->format, c->lowerLimit, c->direction, facts);
        EXPECT_EQ(result.text, c->expected);
        // The changed flag must be true exactly when the text differs, so cases that are left
        // alone must report false.
        EXPECT_EQ(result.changed, result.text != text);
        if (c->selLength == kWhole) {
            // A whole selection must cover the whole new text, even when the step made it longer,
            // as "9" becoming "10" does.
            EXPECT_EQ(result.selStart, 0);
            EXPECT_EQ(result.selLength, static_cast<int>(result.text.size()));
        }
    }
}

TEST(StepText, Numbers) {
    // Numbers step by one and stop at the lower limit. Padding spaces are dropped. "2.5" becomes
    // 3.5, which rounds to the even 4. 65535 goes past 16 bits to 65536. 2147483647, the top of a
    // 32-bit int, and text that is not a number are left unchanged.
    const StepCase cases[] = {
        {kUs, StepKind::Number, "7", 1, 0, "", +1, "8"},
        {kUs, StepKind::Number, "7", 1, 0, "", -1, "6"},
        {kUs, StepKind::Number, "0", 1, 0, "", -1, "0"},  // not below the lower limit
        {kUs, StepKind::Number, "1", 1, 0, "", -1, "1", 1},
        {kUs, StepKind::Number, "9", 0, kWhole, "", +1, "10"},
        {kUs, StepKind::Number, " 21 ", 0, 0, "", +1, "22"},
        {kUs, StepKind::Number, "2.5", 0, 0, "", +1, "4"},  // 3.5 to the even neighbour
        {kFi, StepKind::Number, "2,5", 0, 0, "", +1, "4"},
        {kUs, StepKind::WholeNumber, "65535", 0, 0, "", +1, "65536"},
        {kUs, StepKind::Number, "abc", 0, 0, "", +1, "abc"},  // letters are left alone
        {kUs, StepKind::Number, "", 0, 0, "", +1, ""},
        {kUs, StepKind::Number, "2147483647", 0, 0, "", +1, "2147483647"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(StepText, HoursAndMinutesStepAnHourBeforeTheSeparator) {
    // A caret at 0 or 1 (before the separator) steps the hour, and a caret after it or a whole
    // selection steps the minute. Where an hour back would leave less than a minute, as 0:30 and
    // 1:00 do, a minute is taken instead. "90" is read as minutes, so 90 + 1 gives 1:31. Hours are
    // not cut at 24. An empty format writes hh:nn. Minutes of 75, or a separator the locale does
    // not use, leave the text unchanged.
    const StepCase cases[] = {
        {kUs, StepKind::HoursMinutes, "1:30", 0, 0, "h:nn", +1, "2:30"},
        {kUs, StepKind::HoursMinutes, "1:30", 1, 0, "h:nn", +1, "2:30"},
        {kUs, StepKind::HoursMinutes, "1:30", 2, 0, "h:nn", +1, "1:31"},
        {kUs, StepKind::HoursMinutes, "1:30", 0, kWhole, "h:nn", +1, "1:31"},
        {kUs, StepKind::HoursMinutes, "1:30", 0, kWhole, "h:nn", -1, "1:29"},
        {kUs, StepKind::HoursMinutes, "0:59", 3, 0, "h:nn", +1, "1:00"},
        {kUs, StepKind::HoursMinutes, "0:30", 0, 0, "h:nn", -1, "0:29"},  // not below a minute
        {kUs, StepKind::HoursMinutes, "1:00", 0, 0, "h:nn", -1, "0:59"},
        {kUs, StepKind::HoursMinutes, "0:00", 3, 0, "h:nn", -1, "0:00"},
        {kUs, StepKind::HoursMinutes, "90", 1, 0, "h:nn", +1, "1:31"},
        {kUs, StepKind::HoursMinutes, "1:30", 3, 0, "", +1, "01:31"},  // default hh:nn
        {kUs, StepKind::HoursMinutes, "25:00", 0, 0, "h:nn", +1, "26:00"},
        {kUs, StepKind::HoursMinutes, "1:75", 0, 0, "h:nn", +1, "1:75"},
        {kUs, StepKind::HoursMinutes, "abc", 0, 0, "h:nn", +1, "abc"},
        {kFi, StepKind::HoursMinutes, "1.30", 0, 0, "h:nn", +1, "2.30"},
        {kFi, StepKind::HoursMinutes, "1.30", 2, 0, "h:nn", +1, "1.31"},
        {kFi, StepKind::HoursMinutes, "1.30", 2, 0, "", -1, "01.29"},
        {kFi, StepKind::HoursMinutes, "1:30", 0, 0, "h:nn", +1, "1:30"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(StepText, HoursMinutesSecondsStepThePartOfTheCaret) {
    // Carets 0, 3 and 6 step hours, minutes and seconds, and a caret at the end steps seconds, so
    // 0:00:59 becomes 0:01:00. Where a larger step back would go below zero, a second is taken
    // instead, so 0:00:30 becomes 0:00:29, and 0:00:00 stays as it is.
    const StepCase cases[] = {
        {kUs, StepKind::HoursMinutesSeconds, "0:00:30", 0, 0, "h:nn:ss", +1, "1:00:30"},
        {kUs, StepKind::HoursMinutesSeconds, "0:00:30", 3, 0, "h:nn:ss", +1, "0:01:30"},
        {kUs, StepKind::HoursMinutesSeconds, "0:00:30", 6, 0, "h:nn:ss", +1, "0:00:31"},
        {kUs, StepKind::HoursMinutesSeconds, "0:00:30", 0, kWhole, "h:nn:ss", +1, "0:00:31"},
        {kUs, StepKind::HoursMinutesSeconds, "0:00:59", 7, 0, "h:nn:ss", +1, "0:01:00"},
        {kUs, StepKind::HoursMinutesSeconds, "0:00:30", 0, 0, "h:nn:ss", -1, "0:00:29"},
        {kUs, StepKind::HoursMinutesSeconds, "0:00:01", 6, 0, "h:nn:ss", -1, "0:00:00"},
        {kUs, StepKind::HoursMinutesSeconds, "0:00:00", 6, 0, "h:nn:ss", -1, "0:00:00"},
        {kUs, StepKind::HoursMinutesSeconds, "0:00:30", 6, 0, "", +1, "0:00:31"},
        {kUs, StepKind::HoursMinutesSeconds, "0:75:00", 0, 0, "h:nn:ss", +1, "0:75:00"},
        {kUs, StepKind::HoursMinutesSeconds, "x", 0, 0, "h:nn:ss", +1, "x"},
        {kFi, StepKind::HoursMinutesSeconds, "0.00.30", 6, 0, "h:nn:ss", +1, "0.00.31"},
        {kFi, StepKind::HoursMinutesSeconds, "0.00.30", 2, 0, "h:nn:ss", -1, "0.00.29"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(StepText, TimeOfDayStepsMinutesHoursAndHalfDays) {
    // A caret in the AM or PM designator moves half a day either way, and the time wraps within
    // one day, so 11:59 PM plus a minute gives 12:00 AM. An empty format writes hh:nn AMPM in the
    // US locale and hours with "." in the Finnish locale.
    const StepCase cases[] = {
        {kUs, StepKind::TimeOfDay, "9:05 AM", 0, 0, "h:nn AMPM", +1, "10:05 AM"},
        {kUs, StepKind::TimeOfDay, "9:05 AM", 2, 0, "h:nn AMPM", +1, "9:06 AM"},
        {kUs, StepKind::TimeOfDay, "9:05 AM", 0, kWhole, "h:nn AMPM", -1, "9:04 AM"},
        // In the designator: half a day, forward from a morning, back from an afternoon.
        {kUs, StepKind::TimeOfDay, "9:05 AM", 6, 0, "h:nn AMPM", +1, "9:05 PM"},
        {kUs, StepKind::TimeOfDay, "9:05 AM", 6, 0, "h:nn AMPM", -1, "9:05 PM"},
        {kUs, StepKind::TimeOfDay, "9:05 PM", 5, 0, "h:nn AMPM", +1, "9:05 AM"},
        // Within the day: around midnight in both directions.
        {kUs, StepKind::TimeOfDay, "11:59 PM", 4, 0, "h:nn AMPM", +1, "12:00 AM"},
        {kUs, StepKind::TimeOfDay, "12:30 AM", 0, 0, "h:nn AMPM", -1, "11:30 PM"},
        {kUs, StepKind::TimeOfDay, "9:05 AM", 2, 0, "", +1, "09:06 AM"},
        {kUs, StepKind::TimeOfDay, "soon", 0, 0, "", +1, "soon"},
        {kFi, StepKind::TimeOfDay, "14.05", 0, 0, "", +1, "15.05"},
        {kFi, StepKind::TimeOfDay, "14.05", 3, 0, "", +1, "14.06"},
        {kFi, StepKind::TimeOfDay, "14.05", 0, kWhole, "", +1, "14.06"},
        {kFi, StepKind::TimeOfDay, "23.59", 3, 0, "", +1, "00.00"},
        {kFi, StepKind::TimeOfDay, "0.10", 0, 0, "", -1, "23.10"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(StepText, DatesAndDigitStrings) {
    // A date steps by one day, across a year end and onto 29 February 2024. A digit string steps
    // only the digit next to the caret, and the last digit when the caret is at the end. A step
    // that would take a digit past 9 or below 0 leaves the text as it is, so there is no carry.
    const StepCase cases[] = {
        {kUs, StepKind::Date, "12/31/2026", 0, 0, "mm/dd/yyyy", +1, "01/01/2027"},
        {kUs, StepKind::Date, "3/1/2024", 0, 0, "m/d/yyyy", -1, "2/29/2024"},
        {kFi, StepKind::Date, "1.3.2024", 0, 0, "d.m.yyyy", -1, "29.2.2024"},
        {kUs, StepKind::Date, "never", 0, 0, "", +1, "never"},
        {kUs, StepKind::DigitString, "1234", 1, 0, "", +1, "1334"},
        {kUs, StepKind::DigitString, "1234", 4, 0, "", -1, "1233"},
        {kUs, StepKind::DigitString, "1290", 2, 0, "", +1, "1290"},
        {kUs, StepKind::DigitString, "1200", 3, 0, "", -1, "1200"},
        {kUs, StepKind::DigitString, "a1", 0, 0, "", +1, "a1"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(StepText, KeepsTheSelectionWithinTheNewText) {
    const kw::LocaleFacts facts = kw::ReadLocaleFacts(kUs);
    // Caret 2 with length 2 selects the minutes "30", and the selection must stay on them after
    // the step.
    const StepField minutesSelected{"1:30", 2, 2};
    const StepField stepped =
        StepText(minutesSelected, StepKind::HoursMinutes, "h:nn", 0, +1, facts);
    EXPECT_EQ(stepped, (StepField{"1:31", 2, 2, true}));
    // The caret at 2 is past the end of "9", so it is pulled back to 1.
    const StepField shorter = StepText({"10", 2, 0}, StepKind::Number, "", 0, -1, facts);
    EXPECT_EQ(shorter, (StepField{"9", 1, 0, true}));
}

TEST(ScrollDirection, TheBarRestsAtFiftyAndItsDownArrowStepsDown) {
    // 50 and above step down and below 50 steps up, so a bar resting at 50 steps down.
    EXPECT_EQ(ScrollDirection(51), -1);
    EXPECT_EQ(ScrollDirection(50), -1);
    EXPECT_EQ(ScrollDirection(49), +1);
}

TEST(DurationText, WritesPartsWithTheSeparatorAndDoesNotCutAtADay) {
    // 30 × 3600 + 5 × 60 + 7 = 108307 seconds is written as 30 hours, with "." in place of ":" in
    // the format. 65 × 60 = 3900 seconds gives 01:05 under hh.
    EXPECT_EQ(DurationText(30 * 3600 + 5 * 60 + 7, "h:nn:ss", "."), "30.05.07");
    EXPECT_EQ(DurationText(65 * 60, "hh:nn", ":"), "01:05");
}

}  // namespace
}  // namespace kor
