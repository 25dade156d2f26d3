// Small text routines of the diagnostics layer: counting and cutting UTF-8 text by code points,
// replacing line breaks, and filling numbered or anonymous placeholders without rescanning the
// inserted texts.
//
// Promises: no routine cuts a UTF-8 sequence; none raises.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kor {

std::size_t CodePointCount(std::string_view text);
// The first / last n code points of the text.
std::string FirstCodePoints(std::string_view text, std::size_t n);
std::string LastCodePoints(std::string_view text, std::size_t n);

// Every occurrence of `from` replaced by `to` (from must not be empty).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Trims blanks, tabs, CR and LF at both ends.
std::string TrimBlanks(std::string_view text);

// Fills "|" (anonymous) or "%1".."%9" (numbered) placeholders of a fixed text from left to right.
// Unlike a repeated replace-first, a placeholder character that arrives inside an inserted value is
// never taken for a placeholder, so a description holding "|" or "%2" is shown as it stands.
std::string FillBars(std::string_view text, const std::vector<std::string>& values);
std::string FillNumbered(std::string_view text, const std::vector<std::string>& values);

}  // namespace kor
