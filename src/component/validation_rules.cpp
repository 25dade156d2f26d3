/*
 * Implements the options window's checks declared in the header, each turning typed text or ticks
 * into a Checked value or a Refusal. Numbers are read through ReadNumberText in the user's locale
 * and pass through WholeNumber, which rounds and range-checks them in one place, so a value too
 * large for its field becomes a refusal rather than an error. Times and durations go through the
 * time_text readers. Every refusal is built by Refuse from a message id, the focus control and an
 * optional title. Refusal::Text and Refusal::Title fetch the catalogue text only when a box is
 * shown.
 */
#include "component/validation_rules.h"

#include <cmath>
#include <limits>

#include "component/time_text.h"
#include "diag/text_util.h"
#include "locale/catalogue.h"
#include "locale/locale_settings.h"
#include "platform/automation/date_text.h"
#include "platform/automation/error.h"
#include "platform/automation/number_text.h"

namespace kor {

namespace {

// The controls that refusals send the focus back to; PurgeDays and MissedJobsLimit both use kTxt1,
// and the two Chk controls are used only by SchedulerStartConflict.
constexpr PoolControl kTxt1 = Txt(1);
constexpr PoolControl kTxt2 = Txt(2);
constexpr PoolControl kTxt3 = Txt(3);
constexpr PoolControl kChk1 = Chk(1);
constexpr PoolControl kChk2 = Chk(2);

// A refusal-only result: value stays default-built (0, an empty Date or string) and shown stays
// empty, so callers must test ok() before using value; joined is always left empty here.
template <class T>
Checked<T> Refuse(Msg message, std::optional<PoolControl> focus, std::optional<Msg> title = {}) {
    Checked<T> result;
    result.refusal = Refusal{message, std::nullopt, title, focus};
    return result;
}

// The text's number as a whole number of the given range (halves to even); nothing when the text
// is not numeric or the number does not fit.
template <class Int>
std::optional<Int> WholeNumber(std::string_view text) {
    double value = 0;
    // Any read result other than Ok gives nothing.
    if (kw::ReadNumberText(text, value, kw::UserLocale()) != kw::NumberRead::Ok) {
        return std::nullopt;
    }
    const double rounded = std::nearbyint(value);  // the default rounding: halves to even
    // The test is written negated so that a NaN also fails it. Bounds compare as doubles: for
    // int16, "32767.4" rounds to 32767 and passes, while "32767.5" rounds to the even 32768 and
    // gives nothing.
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        return std::nullopt;
    }
    return static_cast<Int>(rounded);
}

// Looser than WholeNumber, because only NotNumber fails here, so NetworkLoad can tell text that is
// not a number (1682) from a number the field cannot hold (1681).
bool IsNumeric(std::string_view text) {
    double value = 0;
    return kw::ReadNumberText(text, value, kw::UserLocale()) != kw::NumberRead::NotNumber;
}

}  // namespace

// The joined text is appended with no separator, so any space between the two messages has to be
// in the catalogue texts.
std::string Refusal::Text() const {
    std::string text = KOR_Message(message.id);
    if (joined) text += KOR_Message(joined->id);
    return text;
}

std::string Refusal::Title() const {
    return title ? KOR_Message(title->id) : std::string();
}

// The service test comes first, so when both boxes are ticked and both are addressed, the service
// refusal (1670, focus kChk2) wins over the logon one (626, focus kChk1); 627 is joined to either.
std::optional<Refusal> SchedulerStartConflict(bool logonTicked, bool serviceTicked,
                                              bool logonAddressed, bool serviceAddressed) {
    if (serviceTicked && serviceAddressed && logonTicked) {
        return Refusal{Msg{1670}, Msg{627}, std::nullopt, kChk2};
    }
    if (logonTicked && logonAddressed && serviceTicked) {
        return Refusal{Msg{626}, Msg{627}, std::nullopt, kChk1};
    }
    return std::nullopt;
}

std::int32_t TraceLevel(bool ticked, bool wrap) {
    if (!ticked) return 0;
    return wrap ? 2 : 1;
}

// Only the sign of foundIndex matters; itemData is passed through unchecked, and nothing is shown
// back.
Checked<std::int32_t> LevelChoice(int foundIndex, std::int32_t itemData, Msg refusal,
                                  PoolControl list) {
    if (foundIndex < 0) return Refuse<std::int32_t>(refusal, list);
    return {itemData};
}

// Only truly empty text is 0; blank text goes to WholeNumber. Rounding comes before the sign test,
// so "-0.4" is stored as 0 and "-0.6" is refused. An accepted "2.5" stores 2, but the box keeps
// what was typed.
Checked<std::int32_t> PurgeDays(std::string_view text) {
    if (text.empty()) return {0, "0"};
    const std::optional<std::int32_t> days = WholeNumber<std::int32_t>(text);
    if (!days || *days < 0) return Refuse<std::int32_t>(Msg{1673}, kTxt1);
    return {*days};
}

Checked<std::int32_t> MissedJobsLimit(std::string_view text) {
    std::int32_t minutes = -1;
    try {
        minutes = TextToMinutes(text);
    } catch (const kw::AutomationError&) {
        minutes = -1;  // more hours than the field holds
    }
    // A -1 from TextToMinutes and a caught overflow end in the same refusal.
    if (minutes < 0) return Refuse<std::int32_t>(Msg{1674}, kTxt1);
    // Always shown back in the normalized form, so typing "90" stores 90 and shows "1:30".
    return {minutes, MinutesToText(minutes)};
}

Checked<kw::Date> DefaultTimeValue(std::string_view text) {
    // Blank text stores date 0 and shows the runtime's text for it.
    if (TrimBlanks(text).empty()) {
        const kw::Date zero{};
        return {zero, kw::Variant(zero).toString()};
    }
    kw::Date read;
    // A typed date is accepted too; only its time of day is kept, on day 0.
    if (!ReadTimeOfDayText(text, read)) return Refuse<kw::Date>(Msg{1675}, kTxt3);
    const kw::Date timeOfDay = TimeOfDay(read);
    return {timeOfDay, KOR_TimeText(timeOfDay)};
}

Checked<std::int32_t> MaxJobsValue(std::string_view text, bool limitTicked) {
    std::int32_t jobs = 0;
    // With the limit box clear, the text is never read, so anything typed is accepted and 0 is
    // stored and shown back.
    if (!TrimBlanks(text).empty() && limitTicked) {
        const std::optional<std::int32_t> number = WholeNumber<std::int32_t>(text);
        if (!number) return Refuse<std::int32_t>(Msg{1676}, kTxt2);
        jobs = *number;
    }
    return {jobs, std::to_string(jobs)};
}

Checked<kw::Date> EventDelayValue(std::string_view text) {
    kw::Date read;
    // A delay is a time span of less than a day; a date before 30 December 1899 (a negative
    // value) is no delay either.
    if (!ReadTimeOfDayText(text, read) || read.value < 0 || read.value >= 1) {
        return Refuse<kw::Date>(Msg{1680}, kTxt2);
    }
    // Stored as read, not passed through TimeOfDay, and nothing is shown back.
    return {read};
}

Checked<std::int16_t> NetworkLoad(std::string_view text) {
    // Only the part before the first "%" is read, so "50%abc" gives 50.
    const std::size_t percent = text.find('%');
    const std::string_view part = percent == std::string_view::npos ? text : text.substr(0, percent);
    if (!IsNumeric(part)) return Refuse<std::int16_t>(Msg{1682}, kTxt3);
    const std::optional<std::int16_t> load = WholeNumber<std::int16_t>(part);
    // The range is tested after rounding: "100.4" gives 100 and passes, while "100.6" gives 101
    // and is refused with 1681, as is a number outside int16.
    if (!load || *load < 0 || *load > 100) return Refuse<std::int16_t>(Msg{1681}, kTxt3);
    return {*load};
}

// Clearing the box of the current default leaves no default, while clearing another priority's box
// keeps the default. For example, with default 7, clearing priority 7 gives 0, and clearing
// priority 3 gives 7.
std::int32_t DefaultPriorityAfter(bool ticked, std::int32_t defaultPriorityId,
                                  std::int32_t priorityId) {
    if (ticked) return priorityId;
    return defaultPriorityId == priorityId ? 0 : defaultPriorityId;
}

std::optional<Refusal> PrioritiesWithoutDefault(std::int32_t defaultPriorityId,
                                                std::string_view selectedTabKey) {
    // The tab key is compared exactly, case included; the refusal sets no focus and no title.
    if (defaultPriorityId != 0 || selectedTabKey == "Priorities") return std::nullopt;
    return Refusal{Msg{1683}, std::nullopt, std::nullopt, std::nullopt};
}

Checked<std::int32_t> PortValue(std::string_view text, PoolControl port) {
    // Blanks are trimmed before reading; any whole number that fits 32 bits is taken, and refusals
    // carry title 1687.
    const std::optional<std::int32_t> number = WholeNumber<std::int32_t>(TrimBlanks(text));
    if (!number) return Refuse<std::int32_t>(Msg{1686}, port, Msg{1687});
    return {*number};
}

Checked<std::string> DelimiterValue(std::string_view text, PoolControl delimiter) {
    std::string trimmed = TrimBlanks(text);
    // Counts code points, not bytes, so a single multi-byte character is accepted; the trimmed
    // text is what is stored.
    if (CodePointCount(trimmed) != 1) return Refuse<std::string>(Msg{1688}, delimiter, Msg{1687});
    return {std::move(trimmed)};
}

}  // namespace kor
