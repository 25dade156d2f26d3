// Registry text: the registry-export file format ("Windows Registry Editor Version 5.00") in which
// the hives are kept on disk and from which export files are imported, and the in-memory key tree
// that a hive file holds.
//
// Promises:
//  - ParseRegText reads the whole format: [key] sections with the root's full name, [-key] to
//    delete a key, "name"=... and @=... value lines, "name"=- to delete a value, "text" with \\ and
//    \" escapes, dword:, hex:, hex(N): with lines continued by a trailing backslash, ';' comments,
//    CR LF or LF line ends. Errors name the line (1-based) and what was wrong; nothing is guessed.
//  - SerializeHive writes a tree so that parsing the text gives back an equal tree: a key gets a
//    section when it has values or no subkeys (so empty keys survive; the keys above a section
//    are made by reading it, so the text grows with the tree's content, not with its depth
//    squared), values keep their order, REG_SZ is written as "text" only when that text gives
//    back exactly the same bytes, otherwise as hex(1):.
//  - Limits hold with a clear message: a key at most kMaxKeyDepth levels below its root, registry
//    text of at most kMaxRegTextBytes. Writing, comparing and freeing trees of any depth take no
//    recursion.
//  - DecodeRegFile accepts the file as export tools write it: UTF-16LE with a byte-order mark, or
//    UTF-8 with or without one.
//  - RegNode compares and copies as a value; child keys are kept sorted by folded name, values in
//    the order they were first set, and both are found through an index on the folded name.
//    ApplyRegOps adds the keys of a text in the order the text gives them and puts each key's
//    children in name order once at its end, so reading or importing a key with any number of
//    subkeys, in any order, takes time in proportion to the text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/reg_value.h"

namespace kw {

inline constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";

struct RegTextOp;
struct RegTextError;

struct RegNamedValue {
    std::string name;    // as first set (case preserved); empty for the default value
    std::string folded;  // FoldName(name)
    RegValue value;
    bool operator==(const RegNamedValue&) const = default;
};

struct RegNode {
    std::string name;
    std::string folded;
    std::vector<RegNode> children;      // sorted by folded; changed only through ensureChild
                                        // and removeChild, which keep the index
    std::vector<RegNamedValue> values;  // in order of first setting; changed only through
                                        // setValue and removeValue, which keep the index

    RegNode() = default;
    RegNode(const RegNode&) = default;
    RegNode(RegNode&&) noexcept = default;
    RegNode& operator=(const RegNode&) = default;
    RegNode& operator=(RegNode&&) noexcept = default;
    // Frees the subtree level by level, so no depth of keys can exhaust the stack.
    ~RegNode();

    const RegNode* child(std::string_view foldedName) const;
    RegNode* child(std::string_view foldedName);
    // The child of that name, created when missing (in its place in name order); `created`
    // tells which.
    RegNode& ensureChild(std::string_view childName, bool* created = nullptr);
    bool removeChild(std::string_view foldedName);

    const RegNamedValue* value(std::string_view foldedName) const;
    // Sets (or replaces) a value; the name keeps the case it was first given.
    void setValue(std::string_view valueName, RegValue v);
    bool removeValue(std::string_view foldedName);

    bool operator==(const RegNode& other) const;

  private:
    friend bool ApplyRegOps(RegNode& hive, RegRoot hiveRoot, const std::vector<RegTextOp>& ops,
                            RegTextError& error, bool* changed);
    // As ensureChild, but a new child goes at the end whatever its name; the node then notes
    // that its children are out of order until sortChildrenBelow, and `disordered` is set.
    // `created` is set when the child is new.
    RegNode& appendChild(std::string_view childName, bool& disordered, bool& created);
    // Puts the children of every node below this one (and its own) back in name order.
    void sortChildrenBelow();
    RegNode& addChild(std::string_view childName, std::string key, bool inOrder);

    // Hashes a folded name given as any text, so a look-up needs no string of its own. Not
    // declared noexcept, so that the map keeps each entry's hash beside it and a look-up compares
    // names only where the hashes agree, as the map of std::hash<std::string> does.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view foldedName) const {
            return std::hash<std::string_view>{}(foldedName);
        }
    };
    using NameIndex = std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>;
    NameIndex valueIndex_;  // folded name -> position in values
    NameIndex childIndex_;  // folded name -> position in children
    bool childrenInOrder_ = true;
};

// One change read from registry text.
struct RegTextOp {
    enum class Kind { Key, DeleteKey, SetValue, DeleteValue };
    Kind kind = Kind::Key;
    RegRoot root = 0;
    std::vector<std::string> path;  // key names below the root, as written
    std::string name;               // value name (SetValue, DeleteValue)
    RegValue value;                 // SetValue
    int line = 0;
};

struct RegTextError {
    int line = 0;  // 0 when the problem is not on one line
    std::string message;
};

// The root named in a section ("HKEY_CURRENT_USER", "HKCU", ...; case-insensitive); 0 if unknown.
RegRoot RootFromName(std::string_view name);
std::string_view RootName(RegRoot root);

// Splits a key path at backslashes; one trailing backslash is allowed. Fails on an empty
// component, a name longer than kMaxKeyNameChars, invalid UTF-8, a control character, or more
// than kMaxKeyDepth components.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts);
// A value name the store can keep: valid UTF-8, no control character, not too long.
bool ValidValueName(std::string_view name);

// Parses UTF-8 registry text. Text that is empty or only white space parses to no operations.
bool ParseRegText(std::string_view text, std::vector<RegTextOp>& ops, RegTextError& error);

// File bytes to UTF-8 text (UTF-16LE with byte-order mark, or UTF-8 with or without one).
bool DecodeRegFile(std::span<const std::uint8_t> bytes, std::string& utf8, RegTextError& error);

// Whether parsed operations may be applied to the tree of one hive: sections must belong to
// hiveRoot (sections of HKEY_CLASSES_ROOT belong to the HKEY_LOCAL_MACHINE hive under
// Software\Classes), no deeper than kMaxKeyDepth, and no root key may be deleted.
bool CheckRegOps(RegRoot hiveRoot, const std::vector<RegTextOp>& ops, RegTextError& error);
// Applies parsed operations to the tree of one hive (nothing when CheckRegOps refuses them).
// `changed`, when given, tells whether the tree now differs from what it was.
bool ApplyRegOps(RegNode& hive, RegRoot hiveRoot, const std::vector<RegTextOp>& ops,
                 RegTextError& error, bool* changed = nullptr);

// The hive's text: header, then one section per key (depth first, sorted), each with its values.
std::string SerializeHive(const RegNode& hive, RegRoot hiveRoot);

// One section and the sections below it, written with rootName and keyPath as the section name of
// `key` (for exporting a single key).
void SerializeKey(std::string& out, const RegNode& key, std::string_view sectionName,
                  bool writeEmptySection);

}  // namespace kw
