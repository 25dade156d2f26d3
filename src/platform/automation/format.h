// Format: the runtime's Format function, turning a value into display text with a named format
// ("Short Time", "General Date", "Standard", ...) or a pattern ("h:nn:ss", "yyyy-mm-dd",
// "#,##0.00", "0.000", "Mmm-d-yy h:mm AMPM") in the user's locale.
//
// Promises:
//  - Pattern letters are read without regard to case. A pattern with a date or time letter
//    (d m y h n s w q c ttttt AM/PM A/P AMPM) formats the value as a date; any other pattern as a
//    number. "m" right after an hour or right before a second means minutes.
//  - In date patterns ':' writes the locale's time separator and '/' its date separator; in number
//    patterns '.' writes the locale's decimal separator and ',' its thousands separator. Text in
//    double quotes and the character after '\' are written as they stand; any other character
//    that is not a pattern letter is written as it stands.
//  - Hours are 24-hour unless the pattern has a designator; AMPM writes the locale's designator
//    (a locale without designators keeps the 24-hour clock), AM/PM and A/P write those letters in
//    the pattern's case. Times are rounded to the second; a value of more than a day shows its time
//    of day ("h:nn:ss" of 1.5 days is 12:00:00).
//  - Number patterns round half away from zero on the shown digits (of 15 significant digits),
//    take up to four sections (positive;negative;zero;null), scale by 100 for '%' and by 1000 for
//    each ',' right before the decimal point or the end of the digits.
//  - Null gives "". A text that does not read as the kind of value the pattern needs is returned
//    unchanged. An empty pattern gives the value's own text form (as Variant::toString).
//  - Named formats: General Date, Long Date, Medium Date, Short Date, Long Time, Medium Time,
//    Short Time, General Number, Currency, Fixed, Standard, Percent, Scientific, Yes/No,
//    True/False, On/Off.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/variant.h"
#include "platform/system/locale_facts.h"

namespace kw {

std::string Format(const Variant& value, std::string_view pattern);  // user's locale
std::string Format(const Variant& value, std::string_view pattern, const LocaleFacts& facts);

// The general date form: the short date, a blank and the long time; the date alone when the time
// is 00:00:00, the time alone on day 0.
std::string GeneralDateText(Date date, const LocaleFacts& facts);

}  // namespace kw
