/*
 * Keeps secret string values in a hive file of their own beside the machine hive, opened through
 * HiveFor with mode 0600 and addressed by the same key paths as HKEY_LOCAL_MACHINE. Reads look in
 * that file first and fall back to the machine hive only when the secret is missing there. Writes,
 * deletes and moves first change the secrets file and only then remove the machine hive's copy.
 * Key path parts are folded with FoldName for lookups, while writes pass the unfolded parts to
 * ensureChild when creating keys.
 */
#include "platform/registry/secrets.h"

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "platform/registry/hive.h"
#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"

namespace kw {
namespace {

// Each call asks HiveFor for the secrets file's hive under the HKEY_LOCAL_MACHINE root, with 0600
// as the file's permission bits.
std::shared_ptr<Hive> SecretsHive() {
    return HiveFor(SecretsFilePath(), HKEY_LOCAL_MACHINE, 0600);
}

// The key's place in the tree, folded; false for a malformed path.
bool FoldedPath(std::string_view keyPath, std::vector<std::string>& folded) {
    // When SplitKeyPath rejects the path the caller stops with InvalidParameter; when it yields no
    // parts, Find later returns the tree root itself.
    if (!SplitKeyPath(keyPath, folded)) return false;
    for (auto& part : folded) part = FoldName(part);
    return true;
}

// Steps down one child per folded part, so an empty list gives the root, and the first missing
// child ends the walk with nullptr.
const RegNode* Find(const RegNode& tree, const std::vector<std::string>& folded) {
    const RegNode* node = &tree;
    for (const auto& f : folded) {
        node = node->child(f);
        if (!node) return nullptr;
    }
    return node;
}

// Builds the subject of error messages, e.g. name "Password" and path "Software\App" give "secret
// Password of HKEY_LOCAL_MACHINE\Software\App".
std::string SecretText(std::string_view keyPath, std::string_view name) {
    return fmt::format("secret {} of HKEY_LOCAL_MACHINE\\{}", name, keyPath);
}

// The secrets file's own copy: Success, FileNotFound, or the hive's failure.
RegStatus ReadOwn(const std::vector<std::string>& folded, std::string_view name, std::string* text,
                  std::string& message) {
    // The lookup runs inside the hive's read callback, and the hive fills message when it fails. A
    // missing key and a missing value both give FileNotFound, and a value without a text form
    // gives UnsupportedType. A null text turns this into an existence check, which is how
    // RegMoveSecret uses it.
    return SecretsHive()->read(
        [&](const RegNode& tree) {
            const RegNode* node = Find(tree, folded);
            const RegNamedValue* v = node ? node->value(FoldName(name)) : nullptr;
            if (!v) return regerr::FileNotFound;
            auto t = v->value.text();
            if (!t) return regerr::UnsupportedType;
            if (text) *text = *t;
            return regerr::Success;
        },
        message);
}

// Removes the machine hive's copy; a missing key or value is no failure.
RegStatus RemoveFromMachineHive(std::string_view keyPath, std::string_view name) {
    // Opens the key for querying and confirms the value exists before reopening it with
    // KEY_SET_VALUE, so a missing key or value ends in Success without asking for write access.
    RegKey key;
    RegStatus s = RegOpenKey(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE, key);
    if (s == regerr::FileNotFound) return RegFinish(regerr::Success);
    if (s != regerr::Success) return s;
    RegValue ignored;
    s = key.queryValue(name, ignored);
    if (s == regerr::FileNotFound) return RegFinish(regerr::Success);
    if (s != regerr::Success) return s;
    s = RegOpenKey(HKEY_LOCAL_MACHINE, keyPath, KEY_SET_VALUE, key);
    if (s != regerr::Success) return s;
    s = key.deleteValue(name);
    // A value that disappears between the query and the delete also counts as removed.
    return s == regerr::FileNotFound ? RegFinish(regerr::Success) : s;
}

}  // namespace

std::filesystem::path SecretsFilePath() {
    // If the machine hive is /var/lib/k/machine.reg, this gives /var/lib/k/secrets.reg.
    return DefaultHivePaths().machine.parent_path() / "secrets.reg";
}

RegStatus RegReadSecret(std::string_view keyPath, std::string_view name, std::string& text) {
    std::vector<std::string> folded;
    if (!FoldedPath(keyPath, folded))
        return RegFinish(regerr::InvalidParameter, fmt::format("invalid key path \"{}\"", keyPath));
    std::string message;
    const RegStatus s = ReadOwn(folded, name, &text, message);
    // Success, and any failure other than FileNotFound, end with the secrets file's answer; only a
    // secret missing there goes on to the machine hive.
    if (s == regerr::Success) return RegFinish(s);
    if (s != regerr::FileNotFound) return RegFinish(s, message);
    // Earlier versions kept it in the machine hive.
    RegKey key;
    // FileNotFound from either the open or the query gets the "does not exist" message; other
    // statuses from the machine hive are returned as they stand.
    RegStatus h = RegOpenKey(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE, key);
    if (h == regerr::Success) h = key.queryString(name, text);
    if (h == regerr::FileNotFound)
        return RegFinish(h, SecretText(keyPath, name) + " does not exist");
    return h;
}

RegStatus RegWriteSecret(std::string_view keyPath, std::string_view name, std::string_view text) {
    std::vector<std::string> parts;
    // Unlike read and delete, the path must have at least one part, so a secret is never set on
    // the tree root.
    if (!SplitKeyPath(keyPath, parts) || parts.empty())
        return RegFinish(regerr::InvalidParameter, fmt::format("invalid key path \"{}\"", keyPath));
    // The name and the text are checked before the secrets file is touched.
    if (!ValidValueName(name) || !IsValidUtf8(text))
        return RegFinish(regerr::InvalidParameter,
                         SecretText(keyPath, name) + " is not valid text");
    std::string message;
    const RegStatus s = SecretsHive()->modify(
        [&](RegNode& tree, bool& changed) {
            RegNode* node = &tree;
            // Missing keys along the path are created with their unfolded names.
            for (const auto& p : parts) node = &node->ensureChild(p);
            const RegValue v = RegValue::String(text);
            const RegNamedValue* old = node->value(FoldName(name));
            // changed stays false when the same text is written again, so the hive is told nothing
            // changed.
            changed = !old || !(old->value == v);
            if (changed) node->setValue(name, v);
            return regerr::Success;
        },
        message);
    if (s != regerr::Success) return RegFinish(s, message);
    // The machine hive copy is removed only after the secrets file was stored; if that store
    // fails, the machine hive is left as it was.
    return RemoveFromMachineHive(keyPath, name);
}

RegStatus RegDeleteSecret(std::string_view keyPath, std::string_view name) {
    std::vector<std::string> folded;
    if (!FoldedPath(keyPath, folded))
        return RegFinish(regerr::InvalidParameter, fmt::format("invalid key path \"{}\"", keyPath));
    std::string message;
    const RegStatus s = SecretsHive()->modify(
        [&](RegNode& tree, bool& changed) {
            RegNode* node = &tree;
            for (const auto& f : folded) {
                node = node->child(f);
                // A missing key along the path means there is nothing to remove, so the callback
                // returns Success without setting changed.
                if (!node) return regerr::Success;
            }
            changed = node->removeValue(FoldName(name));
            return regerr::Success;
        },
        message);
    if (s != regerr::Success) return RegFinish(s, message);
    // Runs even when the secrets file held no such value, so a copy that exists only in the
    // machine hive is deleted too.
    return RemoveFromMachineHive(keyPath, name);
}

RegStatus RegMoveSecret(std::string_view keyPath, std::string_view name) {
    std::vector<std::string> folded;
    if (!FoldedPath(keyPath, folded))
        return RegFinish(regerr::InvalidParameter, fmt::format("invalid key path \"{}\"", keyPath));
    std::string message;
    const RegStatus own = ReadOwn(folded, name, nullptr, message);
    // The secret is already in the secrets file, so all that is left is to make sure the machine
    // hive keeps no copy.
    if (own == regerr::Success) return RemoveFromMachineHive(keyPath, name);
    if (own != regerr::FileNotFound) return RegFinish(own, message);
    RegKey key;
    std::string text;
    RegStatus s = RegOpenKey(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE, key);
    if (s == regerr::Success) s = key.queryString(name, text);
    // Neither store holds the value, so there is nothing to move.
    if (s == regerr::FileNotFound) return RegFinish(regerr::Success);
    if (s != regerr::Success) return s;
    // RegWriteSecret stores the text in the secrets file and then deletes it from the machine
    // hive.
    return RegWriteSecret(keyPath, name, text);
}

}  // namespace kw
