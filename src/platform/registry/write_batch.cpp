// Write batches: value changes gathered and stored with one rewrite of each hive they touch.
#include <fmt/format.h>

#include "platform/registry/hive.h"
#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"

namespace kw {

// Validates one change and queues it; nothing is written until RegistryStore::write runs. Only
// HKCU and HKLM are accepted, and an empty value means the value is deleted.
RegStatus RegWriteBatch::add(RegRoot root, std::string_view path, std::string_view name,
                             std::optional<RegValue> value) {
    if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) {
        return RegFinish(regerr::InvalidHandle,
                         fmt::format("0x{:08x} is not a root a write batch can change", root));
    }
    Change change;
    if (!SplitKeyPath(path, change.names)) {
        return RegFinish(regerr::InvalidParameter, fmt::format("invalid key path \"{}\"", path));
    }
    if (!ValidValueName(name)) {
        return RegFinish(regerr::InvalidParameter,
                         "invalid value name (not UTF-8, control character or too long)");
    }
    change.root = root;
    // Folded names serve the deletion walk, which looks keys up, while the original names are kept
    // for creating keys.
    for (const auto& n : change.names) change.folded.push_back(FoldName(n));
    change.valueName = std::string(name);
    change.value = std::move(value);
    // Changes keep the order they were added in, so within one hive a later change to the same
    // value wins.
    changes_.push_back(std::move(change));
    return RegFinish(regerr::Success);
}

RegStatus RegWriteBatch::setValue(RegRoot root, std::string_view path, std::string_view name,
                                  const RegValue& value) {
    return add(root, path, name, value);
}

RegStatus RegWriteBatch::setString(RegRoot root, std::string_view path, std::string_view name,
                                   std::string_view text, RegType type) {
    // Only the two text types are accepted, and the text must be valid UTF-8.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return RegFinish(regerr::InvalidParameter, "a text value is REG_SZ or REG_EXPAND_SZ");
    }
    if (!IsValidUtf8(text)) return RegFinish(regerr::InvalidParameter, "text is not valid UTF-8");
    return add(root, path, name, RegValue::String(text, type));
}

RegStatus RegWriteBatch::setDword(RegRoot root, std::string_view path, std::string_view name,
                                  std::uint32_t value) {
    return add(root, path, name, RegValue::Dword(value));
}

RegStatus RegWriteBatch::deleteValue(RegRoot root, std::string_view path, std::string_view name) {
    // nullopt marks this change as a deletion in write.
    return add(root, path, name, std::nullopt);
}

RegStatus RegistryStore::write(RegWriteBatch& batch) const {
    // The changes are taken out first so the batch is empty afterwards, whatever the outcome.
    // clear() follows the move because a moved-from vector is valid but its contents are
    // unspecified.
    std::vector<RegWriteBatch::Change> changes = std::move(batch.changes_);
    batch.changes_.clear();
    RegStatus first = regerr::Success;
    std::string firstMessage;
    // The machine hive first, as an import stores it: a fixed order, so that a program stopped
    // between the two leaves one of two known states.
    for (const RegRoot root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // Collects this root's changes in the order they were added.
        std::vector<const RegWriteBatch::Change*> mine;
        for (const auto& c : changes)
            if (c.root == root) mine.push_back(&c);
        if (mine.empty()) continue;
        Hive& hive = root == HKEY_CURRENT_USER ? *user_ : *machine_;
        std::string message;
        RegStatus s = regerr::Success;
        // A hive whose folder cannot be written fails with AccessDenied, but the other hive is
        // still written.
        if (!hive.writable()) {
            s = regerr::AccessDenied;
            message = fmt::format("{} may not be changed by this user (its folder is not writable)",
                                  hive.file().string());
        } else {
            s = hive.modify(
                [&](RegNode& tree, bool& changed) {
                    for (const RegWriteBatch::Change* c : mine) {
                        RegNode* node = &tree;
                        const std::string foldedName = FoldName(c->valueName);
                        // A deletion only walks existing keys, and a missing key turns it into a
                        // no-op.
                        if (!c->value) {
                            for (const auto& f : c->folded) {
                                node = node->child(f);
                                if (!node) break;
                            }
                            if (node && node->removeValue(foldedName)) changed = true;
                            continue;
                        }
                        for (const auto& n : c->names) {
                            bool created = false;
                            // ensureChild reports whether it created the key, so a newly created
                            // empty key alone also counts as a change.
                            node = &node->ensureChild(n, &created);
                            changed = changed || created;
                        }
                        const RegNamedValue* existing = node->value(foldedName);
                        // A value is set only when it is absent or different, so rewriting
                        // identical values leaves changed false.
                        if (!existing || existing->value != *c->value) {
                            node->setValue(c->valueName, *c->value);
                            changed = true;
                        }
                    }
                    return regerr::Success;
                },
                message);
        }
        // Only the first failure is kept. If the machine hive fails, the user hive is still
        // written, and the combined status reports the machine failure.
        if (s != regerr::Success && first == regerr::Success) {
            first = s;
            // When the hive left no message, this falls back to "<hive file>: <status text>".
            firstMessage = message.empty()
                               ? fmt::format("{}: {}", hive.file().string(), RegStatusText(s))
                               : message;
        }
    }
    return RegFinish(first, firstMessage);
}

RegStatus RegWrite(RegWriteBatch& batch) {
    // Writes the batch into the process's default store.
    return RegistryStore::Default()->write(batch);
}

}  // namespace kw
