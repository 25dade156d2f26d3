#include "util/routines.h"

#include <cerrno>
#include <string>

#include "diag/error_record.h"
#include "platform/automation/error.h"
#include "platform/system/files.h"

namespace kor {

kw::Variant KOR_FileExists(std::string_view path, std::int32_t flags) {
    if (kw::IsFile(path)) return kw::Variant(true);
    const bool folder = kw::IsFolder(path);
    if (!folder) {
        // The platform's "file not found" code, for callers that read the last error.
        kw::SetLastDllError(ENOENT);
        if ((flags & kFileExistsRaiseIfMissing) != 0) {
            KOR_ErrRaise(kw::err::FileNotFound, "File not found: '" + std::string(path) + "'",
                         "MKORRoutines.KOR_FileExists", ENOENT);
        }
    }
    return kw::Variant(false);
}

std::int16_t KOR_ApiResult(std::int64_t result, bool raiseError, std::string_view text) {
    if (result != 0 && result != -1) return -1;
    // The last operating-system error becomes the error: its negated code as the number and the
    // system's text after the caller's text.
    if (raiseError) KOR_ErrRaise(0, text, "MKORRoutines.KOR_ApiResult", -1);
    return 0;
}

}  // namespace kor
