// The pattern readers and writers behind Format, one file for date patterns and one for number
// patterns; format.cpp chooses between them for a value and handles the named formats.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/automation/date_time.h"
#include "platform/system/locale_facts.h"

namespace kw::format_detail {

// Reads a quoted text ("...") or a character escaped by a backslash at pattern[i] into `text` and
// moves i past it; false (i unchanged) when pattern[i] starts neither.
bool ReadQuoted(std::string_view pattern, std::size_t& i, std::string& text);

// True when the pattern has a date or time letter outside its quoted parts.
bool HasDateLetter(std::string_view pattern);

// The date written by a date pattern. `depth` counts the named forms (c, ddddd, dddddd, ttttt)
// that led to this pattern; from the second on they write nothing, so a locale pattern that names
// itself cannot loop.
std::string FormatDatePattern(Date date, std::string_view pattern, const LocaleFacts& facts,
                              int depth);

// The number written by a number pattern of up to four sections.
std::string FormatNumberPattern(double value, std::string_view pattern, const LocaleFacts& facts);

// The number in the locale's currency form.
std::string CurrencyText(double value, const LocaleFacts& facts);

}  // namespace kw::format_detail
