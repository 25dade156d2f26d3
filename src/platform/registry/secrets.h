// Secrets among the machine settings: passwords and cipher keys. They are kept apart from the
// machine hive, which every local user may read, in secrets.reg beside it (same format, same
// key paths), a file that only its owner may read or write (mode 0600).
//
// Promises:
//  - RegReadSecret looks in the secrets file first, then in the machine hive, where earlier
//    versions kept such values; FileNotFound when neither holds it.
//  - RegWriteSecret stores the text in the secrets file and then removes any copy from the machine
//    hive, so that a secret never stays readable by everyone once it has been written again.
//  - RegMoveSecret moves a value still kept in the machine hive into the secrets file (nothing
//    happens when the secrets file holds it already, or the hive does not).
//  - Statuses and RegLastErrorMessage() as for every registry call; the secrets file is written
//    as safely as a hive (lock, temporary file, fsync, rename).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry/reg_value.h"

namespace kw {

// secrets.reg in the folder of the machine hive.
std::filesystem::path SecretsFilePath();

RegStatus RegReadSecret(std::string_view keyPath, std::string_view name, std::string& text);
RegStatus RegWriteSecret(std::string_view keyPath, std::string_view name, std::string_view text);
// Removes the value from the secrets file and from the machine hive.
RegStatus RegDeleteSecret(std::string_view keyPath, std::string_view name);
RegStatus RegMoveSecret(std::string_view keyPath, std::string_view name);

}  // namespace kw
