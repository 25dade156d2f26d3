// Comparison of texts without regard to case, and LIKE patterns, as Find and the key columns of
// the product database compare them. Internal to kw_ado.
//
// Promises: folding works on whole code points (UTF-8 is never cut); "%" and "*" match any run of
// characters, "_" and "?" exactly one.
#pragma once

#include <string>
#include <string_view>

namespace kw::ado::detail {

std::u32string FoldCase(std::string_view utf8);
bool EqualsNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
bool LikeMatch(std::string_view text, std::string_view pattern);

}  // namespace kw::ado::detail
