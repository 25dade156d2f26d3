// The registry: per-user and per-machine settings and class registrations, kept as hive files in
// the registry-export text format and shared by all of the product's processes.
//
// Roots: HKEY_CURRENT_USER lives in the user hive, HKEY_LOCAL_MACHINE in the machine hive, and
// HKEY_CLASSES_ROOT is a merged view of the per-user classes (HKEY_CURRENT_USER\Software\Classes)
// over the machine classes (HKEY_LOCAL_MACHINE\Software\Classes). The hives are user.reg under
// $XDG_CONFIG_HOME/keelwise (default ~/.config/keelwise) and machine.reg under /var/lib/keelwise;
// the environment variable KEELWISE_REGISTRY_DIR puts both in one folder, and
// KEELWISE_MACHINE_REGISTRY_DIR names the machine hive's folder alone (it wins over the other).
//
// The classes view:
//  - A key below HKEY_CLASSES_ROOT is the per-user key when that exists, else the machine key.
//    A value read through it is the per-user value when there is one, else the machine value;
//    enumerating subkeys or values lists the union of both (names that differ only in case once,
//    the per-user one).
//  - Creating a key, or deleting one, changes the per-user classes when the key is there or the
//    machine hive is not writable for this process; otherwise the machine classes. So a user who
//    may not change the machine hive gets a per-user copy of what he writes, and the machine's
//    entries stay as they are.
//
// Promises:
//  - Every call returns a status (regerr::Success, FileNotFound for a missing key or value,
//    AccessDenied, ...); nothing throws for a missing key or value or a bad argument. After a
//    failing call RegLastErrorMessage() tells what went wrong in words (for a damaged hive: its
//    file and line).
//  - Key and value names compare case-insensitively and keep the case they were created with.
//  - A RegKey is a move-only handle that remembers its root, its path and its access rights, and
//    closes when it goes out of scope. Operations check the rights: a key opened with KEY_READ
//    refuses writes with AccessDenied, one opened with KEY_WRITE refuses reads. Opening with write
//    rights, or creating a key, in a hive whose folder this process may not write gives
//    AccessDenied (HKEY_LOCAL_MACHINE for an ordinary user).
//  - Each change is stored on disk before the call returns (see hive.h for how): several processes
//    may read and write the same hives at once without losing each other's changes.
//  - Reading a value of an unchanged hive costs a comparison of the hive's change counter and
//    the look-up of the value's name in memory: no system call (see hive.h for how changes by
//    other processes and other tools are noticed). A handle remembers where its key was found, so
//    a RegKey, like any object, is used by one thread at a time.
//  - A key opened before another process deleted it answers KeyDeleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_value.h"

namespace kw {

class Hive;
class RegistryStore;
struct RegNode;

// A handle's memory of where its key was found (internal to the store): the tree it was found in,
// kept alive here since the hive may move on to a newer one, and that tree's version.
struct RegNodeCache {
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;  // null: the key is not in that tree
    std::uint64_t version = 0;      // 0: nothing remembered
};

class RegKey {
  public:
    RegKey() = default;
    RegKey(RegKey&& other) noexcept = default;
    RegKey& operator=(RegKey&& other) noexcept = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() = default;

    bool isOpen() const { return hive_ != nullptr; }
    RegRoot root() const { return root_; }
    // The path below the root as it was opened, without leading or trailing backslash.
    const std::string& path() const { return path_; }
    RegSam access() const { return access_; }
    void close();

    // Values (the empty name is the key's default value).
    RegStatus queryValue(std::string_view name, RegValue& value) const;
    // The value's bytes into a caller's buffer: data may be null to learn the size; a buffer too
    // small gives MoreData with *size set to the size needed.
    RegStatus queryValue(std::string_view name, RegType* type, std::uint8_t* data,
                         std::uint32_t* size) const;
    // REG_SZ or REG_EXPAND_SZ (unexpanded) as UTF-8; UnsupportedType for other types.
    RegStatus queryString(std::string_view name, std::string& text) const;
    // REG_DWORD; UnsupportedType for other types.
    RegStatus queryDword(std::string_view name, std::uint32_t& value) const;
    RegStatus setValue(std::string_view name, const RegValue& value);
    // REG_SZ or REG_EXPAND_SZ from UTF-8 text (InvalidParameter for text that is not UTF-8).
    RegStatus setString(std::string_view name, std::string_view text, RegType type = REG_SZ);
    RegStatus setDword(std::string_view name, std::uint32_t value);
    RegStatus deleteValue(std::string_view name);

    // Enumeration: subkeys in name order, values in the order they were first set. NoMoreItems past
    // the end.
    RegStatus enumKey(std::uint32_t index, std::string& name) const;
    RegStatus enumValue(std::uint32_t index, std::string& name, RegValue* value = nullptr) const;
    RegStatus subKeyNames(std::vector<std::string>& names) const;
    RegStatus valueNames(std::vector<std::string>& names) const;

  private:
    friend class RegistryStore;
    friend struct RegKeyOps;

    std::shared_ptr<Hive> hive_;
    RegRoot root_ = 0;
    std::string path_;
    std::vector<std::string> folded_;  // path inside the hive, folded
    RegSam access_ = 0;
    // Keys below HKEY_CLASSES_ROOT: the machine key under a per-user key (reads fall through to
    // it, enumerations list it too), and both hives, to find the keys below this one.
    std::shared_ptr<Hive> under_;
    std::shared_ptr<Hive> classesUser_;
    std::shared_ptr<Hive> classesMachine_;
    mutable RegNodeCache cache_;       // the key in hive_
    mutable RegNodeCache underCache_;  // the key in under_
};

// A group of value changes stored together, as LevelDB's WriteBatch groups updates: writing it
// (RegistryStore::write) rewrites each hive it touches once, under the hive's lock, with all of
// that hive's changes or none of them, so a program stopped at any moment leaves each hive
// wholly as it was or wholly changed, and one save of many values costs one rewrite per hive.
//  - Changes apply in the order they were added. Setting a value creates its key and the keys
//    above it, as RegCreateKey does; deleting a value that is not there (or whose key is not
//    there) changes nothing.
//  - A malformed path, value name or text is refused when it is added (InvalidParameter, with
//    RegLastErrorMessage), and the batch stays as it was.
//  - HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE only (InvalidHandle otherwise): a key below
//    HKEY_CLASSES_ROOT lives in one hive or the other according to what is there when it is
//    written, which a batch cannot know when the change is added.
class RegWriteBatch {
  public:
    RegStatus setValue(RegRoot root, std::string_view path, std::string_view name,
                       const RegValue& value);
    // REG_SZ or REG_EXPAND_SZ from UTF-8 text.
    RegStatus setString(RegRoot root, std::string_view path, std::string_view name,
                        std::string_view text, RegType type = REG_SZ);
    RegStatus setDword(RegRoot root, std::string_view path, std::string_view name,
                       std::uint32_t value);
    RegStatus deleteValue(RegRoot root, std::string_view path, std::string_view name);

    bool empty() const { return changes_.empty(); }
    std::size_t size() const { return changes_.size(); }
    void clear() { changes_.clear(); }

  private:
    friend class RegistryStore;
    struct Change {
        RegRoot root = 0;
        std::vector<std::string> names;   // the key's path inside its hive, as given
        std::vector<std::string> folded;  // the same, folded
        std::string valueName;
        std::optional<RegValue> value;  // none: delete the value
    };
    RegStatus add(RegRoot root, std::string_view path, std::string_view name,
                  std::optional<RegValue> value);
    std::vector<Change> changes_;
};

struct RegHivePaths {
    std::filesystem::path user;
    std::filesystem::path machine;
    bool operator==(const RegHivePaths&) const = default;
};

// Where the hives live according to the environment (see the top of this file).
RegHivePaths DefaultHivePaths();

// The two hives at given places; the free functions below use Default().
class RegistryStore {
  public:
    explicit RegistryStore(const RegHivePaths& paths);

    // The process's store at DefaultHivePaths(); a new one when those places change.
    static std::shared_ptr<RegistryStore> Default();

    const RegHivePaths& paths() const { return paths_; }
    // Whether this process may change the hive of a root (HKEY_CLASSES_ROOT: the machine hive).
    bool writable(RegRoot root) const;

    RegStatus openKey(RegRoot root, std::string_view path, RegSam access, RegKey& key) const;
    // Opens the key, creating it and the keys above it when missing.
    RegStatus createKey(RegRoot root, std::string_view path, RegSam access, RegKey& key,
                        bool* created = nullptr) const;
    // A key without subkeys (AccessDenied when it has some).
    RegStatus deleteKey(RegRoot root, std::string_view path) const;
    // A key with everything below it.
    RegStatus deleteTree(RegRoot root, std::string_view path) const;

    // Merges registry text (an export file's content) into the hives: keys and values are added or
    // replaced, [-key] and "name"=- delete. Nothing is changed when the text has an error
    // (InvalidParameter, with the line in RegLastErrorMessage()).
    RegStatus importText(std::string_view utf8, std::string_view sourceName) const;
    // The same for a file, UTF-16LE with byte-order mark (as export tools write) or UTF-8.
    RegStatus importFile(const std::filesystem::path& file) const;
    // The key and everything below it as registry text (with the file header), ready to import.
    RegStatus exportKey(RegRoot root, std::string_view path, std::string& text) const;

    // Stores a batch: the machine hive's changes first, then the user hive's, each hive
    // rewritten once (not at all when its changes change nothing). Success when every hive took
    // its changes; otherwise the first failure, with RegLastErrorMessage naming the hive: that
    // hive keeps what it held, and the other one is still written. The batch is empty afterwards.
    RegStatus write(RegWriteBatch& batch) const;

    // How many times a hive's file has been parsed in this process.
    std::uint64_t hiveLoads(RegRoot root) const;

  private:
    RegHivePaths paths_;
    std::shared_ptr<Hive> user_;
    std::shared_ptr<Hive> machine_;
};

RegStatus RegOpenKey(RegRoot root, std::string_view path, RegSam access, RegKey& key);
RegStatus RegOpenKey(const RegKey& parent, std::string_view path, RegSam access, RegKey& key);
RegStatus RegCreateKey(RegRoot root, std::string_view path, RegSam access, RegKey& key,
                       bool* created = nullptr);
RegStatus RegCreateKey(const RegKey& parent, std::string_view path, RegSam access, RegKey& key,
                       bool* created = nullptr);
RegStatus RegDeleteKey(RegRoot root, std::string_view path);
RegStatus RegDeleteKey(const RegKey& parent, std::string_view path);
RegStatus RegDeleteTree(RegRoot root, std::string_view path);
RegStatus RegDeleteTree(const RegKey& parent, std::string_view path);
RegStatus RegWrite(RegWriteBatch& batch);
RegStatus RegImportFile(const std::filesystem::path& file);
RegStatus RegExportKey(RegRoot root, std::string_view path, std::string& text);

// What went wrong in the calling thread's last failing registry call, in words; empty after a
// successful call.
const std::string& RegLastErrorMessage();

}  // namespace kw
