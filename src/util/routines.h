// Shared routines of the component (module MKORRoutines) that record a failure in the last-error
// record: file existence and API-result checks. The rest of the module, which needs nothing above
// the platform, is in base/routines.h.
//
// Promises:
//  - Unless stated otherwise the routines raise nothing and give an empty or false result on
//    failure.
//  - Booleans handed back as std::int16_t follow the product's convention: true = -1, false = 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/automation/variant.h"

namespace kor {

// Flags of KOR_FileExists.
inline constexpr std::int32_t kFileExistsRaiseIfMissing = 1;  // a missing path raises error 53

// Boolean Variant: true when the path names an existing file (not a folder), false for a folder or
// nothing. An empty or missing path sets the last DLL error to 2 (file not found). With
// kFileExistsRaiseIfMissing a missing path is recorded in the last-error record (number 53, the
// path in the description, system code 2) and raised instead of giving false; a folder still gives
// false.
kw::Variant KOR_FileExists(std::string_view path, std::int32_t flags = 0);

// -1 for an API result other than 0 and -1, else 0. With raiseError set, a failing result records
// the last DLL error (kw::CurrentError().lastDllError) in the last-error record and raises it
// (KOR_ErrRaise): number = the negated operating-system code, description = the text, a line break
// and the system's text for the code.
std::int16_t KOR_ApiResult(std::int64_t result, bool raiseError = false,
                           std::string_view text = {});

}  // namespace kor
