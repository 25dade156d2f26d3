// The checks behind the options window's validation, case by case: the value a typed text gives,
// the text shown back, or the message, title and control of the refusal.
#include <gtest/gtest.h>

#include <string>

#include "component/time_text.h"
#include "component/validation_rules.h"
#include "locale/catalogue.h"
#include "locale/locale_settings.h"
#include "platform/system/locale_facts.h"

namespace kor {
namespace {

// The locale is switched to the United States before every test and back to the empty name after
// it, so expected texts such as "1:30" or "3/5/2024 9:30 AM" hold, and the Finnish test's switch
// does not carry into the tests after it.
class ValidationRules : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reload follows the switch here and in the Finnish test, because the checks read the
        // settings it loads, not the name just set.
        kw::SetUserLocale("en_US.UTF-8");
        KOR_LocaleReload();
        KOR_LoadMessages();
    }
    void TearDown() override {
        kw::SetUserLocale("");
        KOR_LocaleReload();
    }
};

// Checks one refusal: its message, the control it focuses and its title, where a refusal without a
// title counts as 0, so the default argument expects no title.
template <class T>
void ExpectRefused(const Checked<T>& checked, int message, PoolControl focus, int title = 0) {
    // An ASSERT here returns from the helper, so an accepted value never reaches the dereference
    // of refusal below.
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.refusal->message.id, message);
    ASSERT_TRUE(checked.refusal->focus.has_value());
    EXPECT_TRUE(*checked.refusal->focus == focus);
    EXPECT_EQ(checked.refusal->title ? checked.refusal->title->id : 0, title);
}

// A conflict needs both of the first two flags; the last two pick which box is examined: the third
// alone gives 626 on check box 1, the fourth alone 1670 on check box 2, and with both set the
// service box wins. Each text ends with message 627.
TEST_F(ValidationRules, TheSchedulerStartsFromLogonOrAsAServiceNeverBoth) {
    const auto service = SchedulerStartConflict(true, true, false, true);
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(service->Text(), KOR_Message(1670) + KOR_Message(627));
    EXPECT_TRUE(service->focus == Chk(2));
    const auto logon = SchedulerStartConflict(true, true, true, false);
    ASSERT_TRUE(logon.has_value());
    EXPECT_EQ(logon->Text(), KOR_Message(626) + KOR_Message(627));
    EXPECT_TRUE(logon->focus == Chk(1));
    // The whole tab (both addressed): the service box is examined first.
    EXPECT_EQ(SchedulerStartConflict(true, true, true, true)->message.id, 1670);
    EXPECT_FALSE(SchedulerStartConflict(true, false, true, true));
    EXPECT_FALSE(SchedulerStartConflict(false, true, true, true));
    EXPECT_FALSE(SchedulerStartConflict(true, true, false, false));
    EXPECT_TRUE(service->Title().empty());
}

// TraceLevel counts the second flag only when the first is on: (true, true) is 2 but (false, true)
// is 0. LevelChoice accepts list index 3 as the value 50 given, and refuses index -1 with its own
// message and list.
TEST_F(ValidationRules, ReportingLevelsAndPurge) {
    EXPECT_EQ(TraceLevel(true, true), 2);
    EXPECT_EQ(TraceLevel(true, false), 1);
    EXPECT_EQ(TraceLevel(false, true), 0);
    EXPECT_EQ(LevelChoice(3, 50, Msg{1671}, Combo(1)).value, 50);
    ExpectRefused(LevelChoice(-1, 0, Msg{1672}, Combo(2)), 1672, Combo(2));

    // An empty box reads as 0 and sets shown to "0" so the box gets refilled; a valid number
    // leaves shown empty. A single blank, unlike the empty text, is refused.
    const Checked<std::int32_t> empty = PurgeDays("");
    EXPECT_EQ(empty.value, 0);
    EXPECT_EQ(empty.shown, "0");
    EXPECT_EQ(PurgeDays("14").value, 14);
    EXPECT_FALSE(PurgeDays("14").shown.has_value());
    EXPECT_EQ(PurgeDays(" 7 ").value, 7);
    for (const char* wrong : {"abc", "-1", "1e12", " "}) {
        SCOPED_TRACE(wrong);
        ExpectRefused(PurgeDays(wrong), 1673, Txt(1));
    }
}

// Plain minutes are accepted and shown back in hours: 90 gives "1:30". "99999999:00" would be
// 5,999,999,940 minutes, above the int32 limit of 2,147,483,647, and comes back as a refusal.
TEST_F(ValidationRules, SchedulerMissedJobsDefaultTimeAndMaximumJobs) {
    const Checked<std::int32_t> limit = MissedJobsLimit("90");
    EXPECT_EQ(limit.value, 90);
    EXPECT_EQ(limit.shown, "1:30");
    EXPECT_EQ(MissedJobsLimit("0:45").value, 45);
    for (const char* wrong : {"1:75", "soon", "99999999:00"}) {
        SCOPED_TRACE(wrong);
        ExpectRefused(MissedJobsLimit(wrong), 1674, Txt(1));
    }

    // A blank text is the zero Date, shown as that Date's Variant text. A full date keeps only its
    // time: 9:30 AM is 9.5 / 24, about 0.3958 of a day.
    const Checked<kw::Date> empty = DefaultTimeValue("  ");
    EXPECT_EQ(empty.value, kw::Date{});
    EXPECT_EQ(empty.shown, kw::Variant(kw::Date{}).toString());
    const Checked<kw::Date> morning = DefaultTimeValue("3/5/2024 9:30 AM");
    EXPECT_DOUBLE_EQ(morning.value.value, 9.5 / 24);
    EXPECT_EQ(morning.shown, KOR_TimeText(kw::Date{9.5 / 24}));
    ExpectRefused(DefaultTimeValue("25:00"), 1675, Txt(3));

    // The second flag says whether the limit applies: off, any text gives 0 shown as "0"; on, the
    // text is trimmed and shown back. 3,000,000,000 is above the int32 limit and is refused like
    // letters.
    EXPECT_EQ(MaxJobsValue("5", true).value, 5);
    EXPECT_EQ(MaxJobsValue(" 5 ", true).shown, "5");
    EXPECT_EQ(MaxJobsValue("5", false).value, 0);
    EXPECT_EQ(MaxJobsValue("5", false).shown, "0");
    EXPECT_EQ(MaxJobsValue("", true).value, 0);
    EXPECT_EQ(MaxJobsValue("x", false).value, 0);  // a cleared box takes no number
    ExpectRefused(MaxJobsValue("x", true), 1676, Txt(2));
    ExpectRefused(MaxJobsValue("3000000000", true), 1676, Txt(2));
}

// Each spelling must give 14:05, that is 845 / 1440 ≈ 0.5868 of a day, and DefaultTimeOfDay of the
// same text as a stored Variant must agree with the typed value.
TEST_F(ValidationRules, ADefaultTimeTypedReadsAsTheSameTextStoredWouldRead) {
    // Typed in the United States in the forms other locales store: the same time of day that the
    // stored text stands for, never a number of days or a date.
    constexpr double kFiveAfterTwo = (14 * 60 + 5) / 1440.0;
    for (const char* text : {"14.05", "14:05", "14.05.00", "2:05 PM", "PM 2.05"}) {
        SCOPED_TRACE(text);
        const Checked<kw::Date> typed = DefaultTimeValue(text);
        ASSERT_TRUE(typed.ok());
        EXPECT_NEAR(typed.value.value, kFiveAfterTwo, 1e-9);
        EXPECT_NEAR(DefaultTimeOfDay(kw::Variant(std::string(text))).value, typed.value.value,
                    1e-9);
    }
    // A date before 30 December 1899 keeps the time of day written after it.
    EXPECT_NEAR(DefaultTimeValue("12/28/1899 6:00 AM").value.value, 0.25, 1e-9);
    // For a negative Date the time of day is the fraction's size, not the distance from the floor:
    // -2.25 gives 0.25 where floor(-2.25) = -3 would give 0.75.
    EXPECT_NEAR(DefaultTimeOfDay(kw::Variant(kw::Date{-2.25})).value, 0.25, 1e-9);
    EXPECT_NEAR(DefaultTimeOfDay(kw::Variant(kw::Date{-2.75})).value, 0.75, 1e-9);
}

// Switches to Finnish inside the test; TearDown restores the United States locale for the next
// one.
TEST_F(ValidationRules, FinnishTimesWithPointsAreTimesNotDates) {
    kw::SetUserLocale("fi_FI.UTF-8");
    KOR_LocaleReload();
    // "14.05" is how the tab shows 14:05 in Finnish; it must not be read as the 14th of May.
    const Checked<kw::Date> time = DefaultTimeValue("14.05");
    ASSERT_TRUE(time.ok());
    EXPECT_DOUBLE_EQ(time.value.value, (14 * 60 + 5) / 1440.0);
    EXPECT_EQ(time.shown, "14.05");
    // Day-first dates with points also keep only their time.
    EXPECT_DOUBLE_EQ(DefaultTimeValue("5.3.2024 9.30").value.value, 9.5 / 24);
    EXPECT_DOUBLE_EQ(EventDelayValue("0.00.30").value.value, 30.0 / 86400);
    const Checked<std::int32_t> limit = MissedJobsLimit("1.30");
    EXPECT_EQ(limit.value, 90);
    EXPECT_EQ(limit.shown, "1.30");
    ExpectRefused(MissedJobsLimit("1:30"), 1674, Txt(1));
}

// Any date is refused for the delay, even 12/29/1899, one day from the zero Date.
TEST_F(ValidationRules, PriorityDelayLoadAndDefault) {
    EXPECT_DOUBLE_EQ(EventDelayValue("0:00:30").value.value, 30.0 / 86400);
    for (const char* wrong : {"tomorrow", "1/1/2024", "12/29/1899"}) {
        SCOPED_TRACE(wrong);
        ExpectRefused(EventDelayValue(wrong), 1680, Txt(2));
    }

    // The percent sign is optional and may be spaced or doubled. Out of 0 to 100 the refusal is
    // 1681; text that is no number at all, such as "5O%" with a letter O, gets 1682.
    for (const char* load : {"50%", "50", " 50 ", "50 %", "50%%"}) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(NetworkLoad(load).ok());
        EXPECT_EQ(NetworkLoad(load).value, 50);
    }
    EXPECT_EQ(NetworkLoad("0").value, 0);
    EXPECT_EQ(NetworkLoad("100%").value, 100);
    for (const char* wrong : {"101%", "-1", "99999999"}) {
        SCOPED_TRACE(wrong);
        ExpectRefused(NetworkLoad(wrong), 1681, Txt(3));
    }
    for (const char* wrong : {"%", "half", "", "5O%"}) {
        SCOPED_TRACE(wrong);
        ExpectRefused(NetworkLoad(wrong), 1682, Txt(3));
    }

    // With the first flag on the candidate 7 becomes the default; off, a default equal to the
    // candidate drops to 0, and any other is kept.
    EXPECT_EQ(DefaultPriorityAfter(true, 0, 7), 7);
    EXPECT_EQ(DefaultPriorityAfter(false, 7, 7), 0);
    EXPECT_EQ(DefaultPriorityAfter(false, 3, 7), 3);
    ASSERT_TRUE(PrioritiesWithoutDefault(0, "General").has_value());
    EXPECT_EQ(PrioritiesWithoutDefault(0, "General")->message.id, 1683);
    EXPECT_FALSE(PrioritiesWithoutDefault(0, "Priorities"));
    EXPECT_FALSE(PrioritiesWithoutDefault(4, "General"));
}

// Port and delimiter refusals both carry title 1687 and focus whichever control the caller passes
// in. A delimiter is one character after trimming, "§" of two UTF-8 bytes included; two characters
// are refused.
TEST_F(ValidationRules, FtpPortsAndDelimiters) {
    const PoolControl local = Txt(3);
    EXPECT_EQ(PortValue(" 2121 ", local).value, 2121);
    ExpectRefused(PortValue("ftp", local), 1686, Txt(3), 1687);
    ExpectRefused(PortValue("", Txt(4)), 1686, Txt(4), 1687);
    ExpectRefused(PortValue("9999999999", local), 1686, Txt(3), 1687);

    const PoolControl user = Txt(5);
    EXPECT_EQ(DelimiterValue(" @ ", user).value, "@");
    EXPECT_EQ(DelimiterValue("§", user).value, "§");
    ExpectRefused(DelimiterValue("", user), 1688, Txt(5), 1687);
    ExpectRefused(DelimiterValue("::", Txt(6)), 1688, Txt(6), 1687);
}

}  // namespace
}  // namespace kor
