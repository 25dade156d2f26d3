/*
 * Implements RegistryAccess over the kw registry calls. Each operation opens its own key with the
 * least access it needs and closes it on return. Each operation stores its status in lastStatus_,
 * so lastStatus() always reports the most recent call. Writes go to a batch when one was given;
 * reads and deletions go straight to the registry.
 */
#include "util/registry_access.h"

#include <fmt/format.h>

#include "platform/automation/variant_array.h"

namespace kor {

void RegistryAccess::ReadString(kw::RegRoot root, std::string_view keyPath,
                                std::string_view valueName, std::string& text,
                                std::int32_t& status) {
    // Cleared first, so every failure path below leaves the text empty.
    text.clear();
    kw::RegKey key;
    status = kw::RegOpenKey(root, keyPath, kw::KEY_QUERY_VALUE, key);
    if (status == kw::regerr::Success) {
        kw::RegValue value;
        status = key.queryValue(valueName, value);
        if (status == kw::regerr::Success) {
            // The checks go in order: text types first, then DWORD, then QWORD; any other type
            // keeps the empty text and sets a status of its own.
            if (auto t = value.text()) {
                text = std::move(*t);
            } else if (auto d = value.dword()) {
                text = fmt::format("{}", *d);
            } else if (auto q = value.qword()) {
                text = fmt::format("{}", *q);
            } else {
                status = kw::regerr::UnsupportedType;
            }
        }
    }
    lastStatus_ = status;
}

void RegistryAccess::WriteString(kw::RegRoot root, std::string_view keyPath,
                                 std::string_view valueName, std::string_view text,
                                 std::int32_t& status) {
    // In batch mode no key is opened or created here; the batch's own status is what is reported.
    if (batch_ != nullptr) {
        status = batch_->setString(root, keyPath, valueName, text);
        lastStatus_ = status;
        return;
    }
    kw::RegKey key;
    // Creating rather than opening the key is what makes a write to a missing key succeed.
    status = kw::RegCreateKey(root, keyPath, kw::KEY_SET_VALUE, key);
    if (status == kw::regerr::Success) status = key.setString(valueName, text);
    lastStatus_ = status;
}

void RegistryAccess::DeleteValue(kw::RegRoot root, std::string_view keyPath,
                                 std::string_view valueName, std::int32_t& status) {
    kw::RegKey key;
    // The key is opened, not created, so a missing key ends with the open call's status and
    // nothing is made.
    status = kw::RegOpenKey(root, keyPath, kw::KEY_SET_VALUE, key);
    if (status == kw::regerr::Success) status = key.deleteValue(valueName);
    lastStatus_ = status;
}

kw::Variant RegistryAccess::ValueOrDefault(const kw::RegKey& key, std::string_view valueName,
                                           const kw::Variant& defaultValue) {
    kw::RegValue value;
    // A key that is not open is never queried; the status becomes InvalidHandle and the default is
    // returned.
    lastStatus_ = key.isOpen() ? key.queryValue(valueName, value) : kw::regerr::InvalidHandle;
    if (lastStatus_ != kw::regerr::Success) return defaultValue;
    // The unsigned 32 bits are reinterpreted as signed, so 0xFFFFFFFF gives -1.
    if (auto d = value.dword()) return kw::Variant(static_cast<std::int32_t>(*d));
    if (auto t = value.text()) return kw::Variant(std::move(*t));
    if (auto q = value.qword())
        return kw::Variant(static_cast<double>(static_cast<std::int64_t>(*q)));
    if (auto list = value.strings()) {
        std::vector<kw::Variant> items;
        items.reserve(list->size());
        for (auto& s : *list) items.emplace_back(std::move(s));
        return kw::Variant(kw::VariantArray::FromValues(std::move(items)));
    }
    if (value.type == kw::REG_BINARY) {
        std::vector<kw::Variant> items;
        items.reserve(value.data.size());
        // One element per stored byte, in order, so an empty binary value gives an empty array.
        for (std::uint8_t b : value.data) items.emplace_back(b);
        return kw::Variant(kw::VariantArray::FromValues(std::move(items)));
    }
    // This point is reached only after a successful query of a type that none of the branches
    // above handles.
    lastStatus_ = kw::regerr::UnsupportedType;
    return defaultValue;
}

}  // namespace kor
