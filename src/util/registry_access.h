// Registry access: the four registry operations that the options component performs through the
// product runtime's registry-access object (reading the scheduler's logon entry and the service
// facts, repairing the servers' registration, writing and deleting the logon entry and the service
// parameters, reading per-user options from an open key).
//
// Promises:
//  - No operation throws; failures come back only through the status (0 success, else the
//    registry's status: 2 missing key or value, 5 access denied, 87 bad argument, 1015 damaged
//    hive, ...). The caller may ignore the status; the results still hold what the table of each
//    operation says.
//  - ReadString gives an empty text whenever it does not succeed.
//  - WriteString creates the key (and the keys above it) when missing and stores a REG_SZ with its
//    terminating zero.
//  - DeleteValue leaves the value gone, whether or not it was there (status 2 when it was not).
//  - ValueOrDefault gives the stored value as a Variant of the value's own type, or the default
//    when the key is not open or the value is missing or unreadable.
//  - An object made over a write batch (kw::RegWriteBatch) puts its writes and deletions into
//    the batch instead of storing each at once; the status then says whether the change could
//    be added, and the owner of the batch stores it (kw::RegWrite), one rewrite per hive. Reads
//    are not affected.
//  - The object holds no state beyond the status of its last operation (and the batch it was
//    given); creating one is free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"
#include "platform/registry/registry.h"

namespace kor {

class RegistryAccess {
  public:
    RegistryAccess() = default;
    explicit RegistryAccess(kw::RegWriteBatch& batch) : batch_(&batch) {}

    // Reads a value as text. REG_SZ and REG_EXPAND_SZ (unexpanded) give their text, REG_DWORD and
    // REG_QWORD their number in decimal; other types give "" with status 1630. An empty valueName
    // reads the key's default value.
    void ReadString(kw::RegRoot root, std::string_view keyPath, std::string_view valueName,
                    std::string& text, std::int32_t& status);

    // Writes text as a REG_SZ value, creating the key when missing.
    void WriteString(kw::RegRoot root, std::string_view keyPath, std::string_view valueName,
                     std::string_view text, std::int32_t& status);

    // Deletes a value.
    void DeleteValue(kw::RegRoot root, std::string_view keyPath, std::string_view valueName,
                     std::int32_t& status);

    // A value of an open key as a Variant:
    //   REG_DWORD -> Long (the 32 bits as a signed number), REG_SZ / REG_EXPAND_SZ -> String,
    //   REG_QWORD -> Double, REG_BINARY -> array of Byte (0-based),
    //   REG_MULTI_SZ -> array of String (0-based); anything else -> the default.
    kw::Variant ValueOrDefault(const kw::RegKey& key, std::string_view valueName,
                               const kw::Variant& defaultValue);

    // Status of the last operation of this object.
    std::int32_t lastStatus() const { return lastStatus_; }

  private:
    std::int32_t lastStatus_ = 0;
    kw::RegWriteBatch* batch_ = nullptr;
};

}  // namespace kor
