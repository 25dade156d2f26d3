// The registry's operations: opening, creating and deleting keys at a location, RegKey's value
// calls, the store (import, export, the two hives) and the free functions. They stay in one file
// because they share the location rules (which hive, the merged classes view, a path under an open
// key) and the status-and-message finish, which are private to this file.
#include "platform/registry/registry.h"

#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "platform/registry/hive.h"
#include "platform/registry/reg_text.h"

namespace kw {

namespace {

// Each thread keeps its own last message, so a failure on one thread never overwrites the text
// another thread reads through RegLastErrorMessage.
thread_local std::string tLastMessage;

// Every operation ends here: Success clears the message, a failure stores the given detail or,
// when none is given, the status's standard text, and the status passes through unchanged so
// callers can return Finish(...) directly.
RegStatus Finish(RegStatus status, std::string detail = {}) {
    if (status == regerr::Success) {
        tLastMessage.clear();
    } else if (!detail.empty()) {
        tLastMessage = std::move(detail);
    } else {
        tLastMessage = std::string(RegStatusText(status));
    }
    return status;
}

}  // namespace

RegStatus RegFinish(RegStatus status, std::string detail) {
    return Finish(status, std::move(detail));
}

namespace {

// Requesting any one of these rights counts as asking to change the key; OpenAt and CreateAt
// refuse such a request when the chosen hive is not writable, and DeleteBelow requires at least
// one of them on the parent.
constexpr RegSam kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

// Where a key is: its hive, the root it was asked under, and its path inside the hive.
struct Location {
    std::shared_ptr<Hive> hive;
    RegRoot root = 0;
    std::vector<std::string> names;   // path inside the hive, as given
    std::vector<std::string> folded;  // the same, folded
    std::string display;              // path below the root, as given
    // CreateAt only looks up the first mustExist parts and returns KeyDeleted when one has gone,
    // so creating below an open parent never brings a deleted parent back.
    std::size_t mustExist = 0;        // leading parts that an open parent key stands for
    // Below HKEY_CLASSES_ROOT: both hives (the key lives in one, see PlaceClassesKey), and the
    // machine key under a per-user one.
    std::shared_ptr<Hive> classesUser;
    std::shared_ptr<Hive> classesMachine;
    // Set by PlaceClassesKey only when the key is placed in the user hive and also exists in the
    // machine hive; value reads and listings then fall back to it.
    std::shared_ptr<Hive> under;
};

// Gives RootName(root), then a backslash and the path below the root; an empty display gives the
// root name alone.
std::string KeyText(RegRoot root, std::string_view display) {
    std::string s(RootName(root));
    if (!display.empty()) {
        s += '\\';
        s += display;
    }
    return s;
}

// Walks folded names one level at a time from the hive's top node; an empty list returns the top
// itself, and any missing level returns nullptr.
const RegNode* Resolve(const RegNode& tree, const std::vector<std::string>& folded) {
    const RegNode* node = &tree;
    for (const auto& f : folded) {
        node = node->child(f);
        if (!node) return nullptr;
    }
    return node;
}

RegNode* Resolve(RegNode& tree, const std::vector<std::string>& folded) {
    // The mutable overload reuses the const walk; the cast only gives back the constness the
    // caller's tree already lacked.
    return const_cast<RegNode*>(Resolve(static_cast<const RegNode&>(tree), folded));
}

// Appends a relative path to a location; InvalidParameter for a malformed path.
RegStatus Extend(Location& loc, std::string_view path) {
    std::vector<std::string> parts;
    if (!SplitKeyPath(path, parts)) {
        return Finish(regerr::InvalidParameter, fmt::format("invalid key path \"{}\"", path));
    }
    // The limit counts every level below the hive's root, including the two Software\\Classes
    // levels that a classes location starts with, so a classes path may hold two fewer parts.
    if (loc.folded.size() + parts.size() > kMaxKeyDepth) {
        return Finish(regerr::InvalidParameter,
                      fmt::format("key path deeper than {} levels", kMaxKeyDepth));
    }
    // names keeps each part as given for creation, folded its lowercased form for lookup, and
    // display the backslash-joined original; names and folded stay index-aligned.
    for (auto& p : parts) {
        loc.folded.push_back(FoldName(p));
        if (!loc.display.empty()) loc.display += '\\';
        loc.display += p;
        loc.names.push_back(std::move(p));
    }
    return regerr::Success;
}

// A location at the top of HKEY_CLASSES_ROOT, in the machine hive until placed.
Location ClassesLocation(const std::shared_ptr<Hive>& user, const std::shared_ptr<Hive>& machine) {
    // The classes root is the Software\\Classes key of a hive; display stays empty so messages
    // show only the path below HKEY_CLASSES_ROOT, and PlaceClassesKey may switch the hive once the
    // full path is known.
    Location loc;
    loc.root = HKEY_CLASSES_ROOT;
    loc.hive = machine;
    loc.classesUser = user;
    loc.classesMachine = machine;
    loc.names = {"Software", "Classes"};
    loc.folded = {"software", "classes"};
    return loc;
}

bool KeyIn(Hive& hive, const std::vector<std::string>& folded) {
    bool found = false;
    std::string message;
    // A hive that cannot be read counts as not holding the key; the operation on the hive it
    // then picks reports its own failure.
    hive.read(
        [&](const RegNode& tree) {
            found = Resolve(tree, folded) != nullptr;
            return regerr::Success;
        },
        message);
    return found;
}

// Puts a key below HKEY_CLASSES_ROOT into its hive: the per-user classes when the key is there (or,
// for a change, when the machine hive is not writable), else the machine classes. Other roots are
// left as they are.
Location PlaceClassesKey(const Location& given, bool forChange) {
    // A key present in the user hive goes there, with under set to the machine hive when the
    // machine also has it; a key only in the machine hive stays there with no under; a key in
    // neither goes to the machine hive, or to the user hive when forChange is set and the machine
    // hive is not writable.
    Location loc = given;
    if (loc.root != HKEY_CLASSES_ROOT || !loc.classesUser) return loc;
    const bool inUser = KeyIn(*loc.classesUser, loc.folded);
    const bool inMachine = KeyIn(*loc.classesMachine, loc.folded);
    const bool toUser = inUser || (forChange && !loc.classesMachine->writable());
    loc.hive = toUser ? loc.classesUser : loc.classesMachine;
    loc.under = toUser && inMachine ? loc.classesMachine : nullptr;
    return loc;
}

}  // namespace

// Reaches the private parts of RegKey for the registry's own functions.
struct RegKeyOps {
    static RegStatus FromParent(const RegKey& parent, std::string_view path, Location& loc) {
        if (!parent.isOpen()) return Finish(regerr::InvalidHandle, "the parent key is not open");
        if (parent.root_ == HKEY_CLASSES_ROOT && parent.classesUser_) {
            // A key below a classes key is placed on its own: it may live in the other hive.
            loc = ClassesLocation(parent.classesUser_, parent.classesMachine_);
            if (RegStatus s = Extend(loc, parent.path_); s != regerr::Success) return s;
            return Extend(loc, path);
        }
        // A child of a non-classes key keeps its parent's hive, root and folded path, and Extend
        // appends the new parts after them.
        loc.hive = parent.hive_;
        loc.root = parent.root_;
        loc.folded = parent.folded_;
        loc.names = parent.folded_;  // never created: see mustExist
        loc.mustExist = parent.folded_.size();
        loc.display = parent.path_;
        return Extend(loc, path);
    }

    // Both node caches are reset so that a reused handle carries no lookup from its previous key;
    // OpenAt and CreateAt fill handles only through here.
    static void Fill(RegKey& key, const Location& loc, RegSam access) {
        key.hive_ = loc.hive;
        key.root_ = loc.root;
        key.path_ = loc.display;
        key.folded_ = loc.folded;
        key.access_ = access;
        key.under_ = loc.under;
        key.classesUser_ = loc.classesUser;
        key.classesMachine_ = loc.classesMachine;
        key.cache_ = {};
        key.underCache_ = {};
    }

    static Hive* Under(const RegKey& key) { return key.under_.get(); }

    static Hive& HiveOf(const RegKey& key) { return *key.hive_; }
    static RegNodeCache& Cache(const RegKey& key) { return key.cache_; }
    static RegNodeCache& UnderCache(const RegKey& key) { return key.underCache_; }
    static const std::vector<std::string>& Folded(const RegKey& key) { return key.folded_; }
};

namespace {

RegStatus FromParent(const RegKey& parent, std::string_view path, Location& loc) {
    return RegKeyOps::FromParent(parent, path, loc);
}

RegStatus OpenAt(const Location& given, RegSam access, RegKey& key) {
    // Closing first means a failed open leaves key closed rather than still naming its previous
    // key.
    key.close();
    // Placed with forChange false: a classes key found only in the machine hive stays there, so
    // asking for any write right then fails with AccessDenied when that hive is not writable.
    const Location loc = PlaceClassesKey(given, false);
    std::string message;
    RegStatus s = loc.hive->read(
        [&](const RegNode& tree) {
            return Resolve(tree, loc.folded) ? regerr::Success : regerr::FileNotFound;
        },
        message);
    // A missing key gets a message naming it; any other failure carries the message the hive's
    // read produced.
    if (s == regerr::FileNotFound) {
        return Finish(s, fmt::format("key {} does not exist", KeyText(loc.root, loc.display)));
    }
    if (s != regerr::Success) return Finish(s, message);
    if ((access & kWriteRights) != 0 && !loc.hive->writable()) {
        return Finish(regerr::AccessDenied,
                      fmt::format("{} may not be changed by this user (its folder is not writable)",
                                  loc.hive->file().string()));
    }
    RegKeyOps::Fill(key, loc, access);
    return Finish(regerr::Success);
}

RegStatus CreateAt(const Location& given, RegSam access, RegKey& key, bool* created) {
    key.close();
    if (created) *created = false;
    // Placed with forChange true, so a new classes key goes to the user hive when the machine hive
    // cannot be written.
    const Location loc = PlaceClassesKey(given, true);
    std::string message;
    RegStatus s = loc.hive->readCurrent(
        [&](const RegNode& tree) {
            return Resolve(tree, loc.folded) ? regerr::Success : regerr::FileNotFound;
        },
        message);
    if (s == regerr::Success) {
        if ((access & kWriteRights) != 0 && !loc.hive->writable()) {
            return Finish(regerr::AccessDenied,
                          fmt::format("{} may not be changed by this user (its folder is not "
                                      "writable)",
                                      loc.hive->file().string()));
        }
        RegKeyOps::Fill(key, loc, access);
        return Finish(regerr::Success);
    }
    // RegistryCorrupt is handled like a missing key and goes on to modify, whose own result then
    // decides the outcome.
    if (s != regerr::FileNotFound && s != regerr::RegistryCorrupt) return Finish(s, message);
    if (!loc.hive->writable()) {
        return Finish(regerr::AccessDenied,
                      fmt::format("{} may not be changed by this user (its folder is not writable)",
                                  loc.hive->file().string()));
    }
    bool made = false;
    s = loc.hive->modify(
        [&](RegNode& tree, bool& changed) {
            RegNode* node = &tree;
            // New levels take their names as given, so a created key keeps the caller's spelling;
            // e.g. a parent open at Software\\App with path "A\\B" only looks up the first two
            // levels and ensures A and B, and made records whether ensureChild created any of
            // them.
            for (std::size_t k = 0; k < loc.names.size(); ++k) {
                if (k < loc.mustExist) {
                    // The open parent key: it must still be there.
                    node = node->child(loc.folded[k]);
                    if (!node) return regerr::KeyDeleted;
                    continue;
                }
                bool c = false;
                node = &node->ensureChild(loc.names[k], &c);
                made = made || c;
            }
            changed = made;
            return regerr::Success;
        },
        message);
    if (s != regerr::Success) return Finish(s, message);
    // *created is set only after modify has succeeded, so a failed creation leaves it false.
    if (created) *created = made;
    RegKeyOps::Fill(key, loc, access);
    return Finish(regerr::Success);
}

RegStatus DeleteAt(const Location& given, std::size_t ownParts, bool withSubkeys) {
    // ownParts counts only the parts the caller named below its root or parent; zero would delete
    // the starting key itself (a root, the classes root's Software\\Classes key, or the open
    // parent), which is refused.
    if (ownParts == 0) return Finish(regerr::InvalidParameter, "a root key cannot be deleted");
    const Location loc = PlaceClassesKey(given, false);
    std::string message;
    // This read pass reports a missing key or unwanted subkeys before any write is tried; modify
    // repeats both checks because the tree may change between the two calls.
    RegStatus s = loc.hive->read(
        [&](const RegNode& tree) {
            const RegNode* node = Resolve(tree, loc.folded);
            if (!node) return regerr::FileNotFound;
            if (!withSubkeys && !node->children.empty()) return regerr::AccessDenied;
            return regerr::Success;
        },
        message);
    if (s == regerr::FileNotFound) {
        return Finish(s, fmt::format("key {} does not exist", KeyText(loc.root, loc.display)));
    }
    // An AccessDenied without a message is taken as the subkey check in the lambda above and gets
    // a message naming the key.
    if (s == regerr::AccessDenied && message.empty()) {
        return Finish(s, fmt::format("key {} has subkeys", KeyText(loc.root, loc.display)));
    }
    if (s != regerr::Success) return Finish(s, message);
    if (!loc.hive->writable()) {
        return Finish(regerr::AccessDenied,
                      fmt::format("{} may not be changed by this user (its folder is not writable)",
                                  loc.hive->file().string()));
    }
    // The key is removed from its parent, found by the path minus its last part; ownParts above
    // zero means loc.folded has at least one part.
    std::vector<std::string> parentPath(loc.folded.begin(), loc.folded.end() - 1);
    s = loc.hive->modify(
        [&](RegNode& tree, bool& changed) {
            RegNode* parent = Resolve(tree, parentPath);
            const RegNode* node = parent ? parent->child(loc.folded.back()) : nullptr;
            if (!node) return regerr::FileNotFound;
            if (!withSubkeys && !node->children.empty()) return regerr::AccessDenied;
            parent->removeChild(loc.folded.back());
            changed = true;
            return regerr::Success;
        },
        message);
    return Finish(s, message);
}

// Runs f(const RegValue&) on a value of an open key, after checking the handle and its rights.
template <class F>
RegStatus WithValue(const RegKey& key, std::string_view name, F&& f) {
    if (!key.isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    if ((key.access() & KEY_QUERY_VALUE) == 0) {
        return Finish(regerr::AccessDenied, "the key was not opened for reading values");
    }
    // Short ASCII names (every name the product reads) are folded on the stack.
    char shortFolded[64];
    // The ASCII lowering below matches FoldName's ASCII branch, so both paths fold a name to the
    // same form; a name of exactly 64 bytes still uses the stack buffer.
    std::string longFolded;
    std::string_view foldedName;
    if (name.size() <= sizeof shortFolded &&
        std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::transform(name.begin(), name.end(), shortFolded, [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
        });
        foldedName = std::string_view(shortFolded, name.size());
    } else {
        longFolded = FoldName(name);
        foldedName = longFolded;
    }
    std::string message;
    // The value in the key of one hive: FileNotFound when the key lacks it, KeyDeleted (or
    // FileNotFound, for the machine key under a per-user one) when the key is gone.
    auto valueIn = [&](Hive& hive, RegNodeCache& cache, RegStatus keyGone) {
        RegStatus s = hive.lookup(cache, RegKeyOps::Folded(key), message);
        if (s != regerr::Success) return s;
        if (cache.node == nullptr) return keyGone;
        const RegNamedValue* v = cache.node->value(foldedName);
        return v ? f(v->value) : regerr::FileNotFound;
    };
    RegStatus s = valueIn(RegKeyOps::HiveOf(key), RegKeyOps::Cache(key), regerr::KeyDeleted);
    if (s == regerr::FileNotFound && RegKeyOps::Under(key) != nullptr) {
        // A per-user classes key without the value: the machine key's value shows through.
        s = valueIn(*RegKeyOps::Under(key), RegKeyOps::UnderCache(key), regerr::FileNotFound);
    }
    if (s == regerr::Success) return Finish(s);
    if (s == regerr::FileNotFound) {
        return Finish(s, fmt::format("value \"{}\" of {} does not exist", name,
                                     KeyText(key.root(), key.path())));
    }
    if (s == regerr::KeyDeleted) {
        return Finish(s, fmt::format("key {} was deleted", KeyText(key.root(), key.path())));
    }
    return Finish(s, message);
}

// Runs f(RegNode&, bool& changed) on the key of an open handle under the hive's lock.
template <class F>
RegStatus ChangeKey(RegKey& key, Hive& hive, const std::vector<std::string>& folded, F&& f) {
    // Writes go only to the hive passed in (the handle's own hive), never to its under hive, so
    // changing a value on a merged classes key changes only the per-user key.
    if (!key.isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    if ((key.access() & KEY_SET_VALUE) == 0) {
        return Finish(regerr::AccessDenied, "the key was not opened for writing values");
    }
    std::string message;
    const RegStatus s = hive.modify(
        [&](RegNode& tree, bool& changed) {
            RegNode* node = Resolve(tree, folded);
            if (!node) return regerr::KeyDeleted;
            return f(*node, changed);
        },
        message);
    if (s == regerr::KeyDeleted) {
        return Finish(s, fmt::format("key {} was deleted", KeyText(key.root(), key.path())));
    }
    return Finish(s, message);
}

}  // namespace

// ---- RegKey --------------------------------------------------------------------------------

void RegKey::close() {
    // Resets every field that Fill sets, so a closed handle keeps no hive alive and no cached
    // node.
    hive_.reset();
    under_.reset();
    classesUser_.reset();
    classesMachine_.reset();
    cache_ = {};
    underCache_ = {};
    root_ = 0;
    path_.clear();
    folded_.clear();
    access_ = 0;
}

RegStatus RegKey::queryValue(std::string_view name, RegValue& value) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    return WithValue(*this, name, [&](const RegValue& v) {
        value = v;
        return regerr::Success;
    });
}

RegStatus RegKey::queryValue(std::string_view name, RegType* type, std::uint8_t* data,
                             std::uint32_t* size) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    // Sizes work as a probe: with size and no data, *size receives the byte count; a buffer too
    // small gets MoreData and the needed count, e.g. a four-byte DWORD into *size 2 gives MoreData
    // with *size 4. With neither, only the type is reported.
    if (data && !size) return Finish(regerr::InvalidParameter, "a buffer needs its size");
    return WithValue(*this, name, [&](const RegValue& v) {
        if (type) *type = v.type;
        const auto needed = static_cast<std::uint32_t>(v.data.size());
        if (!size) return regerr::Success;
        if (data && *size < needed) {
            *size = needed;
            return regerr::MoreData;
        }
        if (data) std::copy(v.data.begin(), v.data.end(), data);
        *size = needed;
        return regerr::Success;
    });
}

RegStatus RegKey::queryString(std::string_view name, std::string& text) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    // A value of another type is reported as UnsupportedType and not converted; the text ends at
    // the first zero unit.
    return WithValue(*this, name, [&](const RegValue& v) {
        auto t = v.text();
        if (!t) return regerr::UnsupportedType;
        text = std::move(*t);
        return regerr::Success;
    });
}

RegStatus RegKey::queryDword(std::string_view name, std::uint32_t& value) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    return WithValue(*this, name, [&](const RegValue& v) {
        auto d = v.dword();
        if (!d) return regerr::UnsupportedType;
        value = *d;
        return regerr::Success;
    });
}

RegStatus RegKey::setValue(std::string_view name, const RegValue& value) {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    if (!ValidValueName(name)) {
        return Finish(regerr::InvalidParameter,
                      "invalid value name (not UTF-8, control "
                      "character or too long)");
    }
    // The value is matched by its folded name and written only when absent or different, so
    // storing an identical value leaves changed false.
    return ChangeKey(*this, *hive_, folded_, [&](RegNode& node, bool& changed) {
        const RegNamedValue* existing = node.value(FoldName(name));
        changed = !existing || existing->value != value;
        if (changed) node.setValue(name, value);
        return regerr::Success;
    });
}

RegStatus RegKey::setString(std::string_view name, std::string_view text, RegType type) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return Finish(regerr::InvalidParameter, "a text value is REG_SZ or REG_EXPAND_SZ");
    }
    // Invalid UTF-8 is refused here, so the U+FFFD substitution in RegValue::String never reaches
    // stored text.
    if (!IsValidUtf8(text)) return Finish(regerr::InvalidParameter, "text is not valid UTF-8");
    return setValue(name, RegValue::String(text, type));
}

RegStatus RegKey::setDword(std::string_view name, std::uint32_t value) {
    return setValue(name, RegValue::Dword(value));
}

RegStatus RegKey::deleteValue(std::string_view name) {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    const std::string folded = FoldName(name);
    // A missing value gives FileNotFound with changed false; the KEY_SET_VALUE check comes from
    // ChangeKey.
    return ChangeKey(*this, *hive_, folded_, [&](RegNode& node, bool& changed) {
        changed = node.removeValue(folded);
        return changed ? regerr::Success : regerr::FileNotFound;
    });
}

namespace {

// The subkeys (by name) or the values of a key of one hive; nothing when the key is gone.
template <class Item, class Take>
RegStatus ListOf(Hive& hive, const std::vector<std::string>& folded, std::vector<Item>& out,
                 Take&& take, std::string& message) {
    // A key missing from the hive adds nothing and still succeeds, so a merged listing works when
    // only one hive has the key.
    return hive.read(
        [&](const RegNode& tree) {
            if (const RegNode* node = Resolve(tree, folded)) take(*node, out);
            return regerr::Success;
        },
        message);
}

// The union of a merged classes key's entries: the per-user ones, then the machine ones whose
// names the per-user key does not have. `folder` gives an entry's folded name.
template <class Item, class Take, class Folded>
RegStatus MergedList(Hive& user, Hive& machine, const std::vector<std::string>& folded,
                     std::vector<Item>& out, Take&& take, Folded&& folder) {
    // A per-user entry hides a machine entry with the same folded name; a failure reading either
    // hive ends the call with that hive's message.
    std::string message;
    std::vector<Item> below;
    RegStatus s = ListOf(user, folded, out, take, message);
    if (s == regerr::Success) s = ListOf(machine, folded, below, take, message);
    if (s != regerr::Success) return Finish(s, message);
    std::set<std::string> seen;
    for (const Item& item : out) seen.insert(folder(item));
    for (Item& item : below) {
        if (seen.count(folder(item)) == 0) out.push_back(std::move(item));
    }
    return regerr::Success;
}

}  // namespace

RegStatus RegKey::enumKey(std::uint32_t index, std::string& name) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    if ((access_ & KEY_ENUMERATE_SUB_KEYS) == 0) {
        return Finish(regerr::AccessDenied, "the key was not opened for listing subkeys");
    }
    // The merged list is rebuilt and sorted by folded name for each index; when neither hive still
    // has the key the list is empty and the result is NoMoreItems.
    if (under_) {
        std::vector<std::string> names;
        const RegStatus s = MergedList(
            *hive_, *under_, folded_, names,
            [](const RegNode& node, std::vector<std::string>& list) {
                for (const auto& child : node.children) list.push_back(child.name);
            },
            [](const std::string& n) { return FoldName(n); });
        if (s != regerr::Success) return s;
        // Subkeys are listed in name order, as a single key's are.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return FoldName(a) < FoldName(b);
        });
        if (index >= names.size()) return Finish(regerr::NoMoreItems);
        name = names[index];
        return Finish(regerr::Success);
    }
    std::string message;
    const RegStatus s = hive_->read(
        [&](const RegNode& tree) {
            const RegNode* node = Resolve(tree, folded_);
            if (!node) return regerr::KeyDeleted;
            if (index >= node->children.size()) return regerr::NoMoreItems;
            name = node->children[index].name;
            return regerr::Success;
        },
        message);
    return Finish(s, message);
}

RegStatus RegKey::enumValue(std::uint32_t index, std::string& name, RegValue* value) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    if ((access_ & KEY_QUERY_VALUE) == 0) {
        return Finish(regerr::AccessDenied, "the key was not opened for reading values");
    }
    // Merged values are not sorted: per-user values come first in their stored order, then the
    // machine values not hidden by one, so indexes stay consistent only while both hives are
    // unchanged.
    if (under_) {
        std::vector<RegNamedValue> values;
        const RegStatus s = MergedList(
            *hive_, *under_, folded_, values,
            [](const RegNode& node, std::vector<RegNamedValue>& list) {
                list.insert(list.end(), node.values.begin(), node.values.end());
            },
            [](const RegNamedValue& v) { return FoldName(v.name); });
        if (s != regerr::Success) return s;
        if (index >= values.size()) return Finish(regerr::NoMoreItems);
        name = values[index].name;
        if (value) *value = values[index].value;
        return Finish(regerr::Success);
    }
    std::string message;
    const RegStatus s = hive_->read(
        [&](const RegNode& tree) {
            const RegNode* node = Resolve(tree, folded_);
            if (!node) return regerr::KeyDeleted;
            if (index >= node->values.size()) return regerr::NoMoreItems;
            name = node->values[index].name;
            if (value) *value = node->values[index].value;
            return regerr::Success;
        },
        message);
    return Finish(s, message);
}

// Calls enumKey with rising indexes until NoMoreItems, which counts as success; any other failure
// returns at once, with names holding the entries read so far.
RegStatus RegKey::subKeyNames(std::vector<std::string>& names) const {
    names.clear();
    std::string name;
    for (std::uint32_t i = 0;; ++i) {
        const RegStatus s = enumKey(i, name);
        if (s == regerr::NoMoreItems) return Finish(regerr::Success);
        if (s != regerr::Success) return s;
        names.push_back(name);
    }
}

RegStatus RegKey::valueNames(std::vector<std::string>& names) const {
    names.clear();
    std::string name;
    for (std::uint32_t i = 0;; ++i) {
        // No RegValue is passed, so only names are copied.
        const RegStatus s = enumValue(i, name);
        if (s == regerr::NoMoreItems) return Finish(regerr::Success);
        if (s != regerr::Success) return s;
        names.push_back(name);
    }
}

// ---- the store -----------------------------------------------------------------------------

RegHivePaths DefaultHivePaths() {
    // KEELWISE_REGISTRY_DIR holds both files (e.g. /x gives /x/user.reg and /x/machine.reg),
    // though KEELWISE_MACHINE_REGISTRY_DIR can still move machine.reg elsewhere.
    if (const char* dir = std::getenv("KEELWISE_REGISTRY_DIR"); dir && *dir) {
        const std::filesystem::path d(dir);
        RegHivePaths paths{d / "user.reg", d / "machine.reg"};
        if (const char* m = std::getenv("KEELWISE_MACHINE_REGISTRY_DIR"); m && *m) {
            paths.machine = std::filesystem::path(m) / "machine.reg";
        }
        return paths;
    }
    std::filesystem::path config;
    // XDG_CONFIG_HOME is used only when it is an absolute path; then HOME/.config, then the
    // password database's home folder, and /tmp last.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::filesystem::path(home) / ".config";
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        config = std::filesystem::path(pw->pw_dir) / ".config";
    } else {
        config = "/tmp";
    }
    std::filesystem::path machine = "/var/lib/keelwise";
    if (const char* m = std::getenv("KEELWISE_MACHINE_REGISTRY_DIR"); m && *m) machine = m;
    return {config / "keelwise" / "user.reg", machine / "machine.reg"};
}

RegistryStore::RegistryStore(const RegHivePaths& paths)
    : paths_(paths),
      user_(HiveFor(paths.user, HKEY_CURRENT_USER)),
      machine_(HiveFor(paths.machine, HKEY_LOCAL_MACHINE)) {}

std::shared_ptr<RegistryStore> RegistryStore::Default() {
    static std::mutex mutex;
    static std::shared_ptr<RegistryStore> current;
    // Paths are recomputed from the environment on every call and the shared store is replaced
    // when they differ; stores handed out earlier stay alive through their shared_ptr.
    RegHivePaths paths = DefaultHivePaths();
    std::lock_guard<std::mutex> guard(mutex);
    if (!current || current->paths() != paths) current = std::make_shared<RegistryStore>(paths);
    return current;
}

namespace {

// An unknown root gives InvalidHandle; HKEY_CLASSES_ROOT starts at Software\\Classes in the
// machine hive and is placed later by its callers.
RegStatus Locate(const std::shared_ptr<Hive>& user, const std::shared_ptr<Hive>& machine,
                 RegRoot root, std::string_view path, Location& loc) {
    loc = Location{};
    loc.root = root;
    switch (root) {
        case HKEY_CURRENT_USER:
            loc.hive = user;
            break;
        case HKEY_LOCAL_MACHINE:
            loc.hive = machine;
            break;
        case HKEY_CLASSES_ROOT:
            loc = ClassesLocation(user, machine);
            break;
        default:
            return Finish(regerr::InvalidHandle,
                          fmt::format("0x{:08x} is not a registry root", root));
    }
    return Extend(loc, path);
}

}  // namespace

RegStatus RegistryStore::openKey(RegRoot root, std::string_view path, RegSam access,
                                 RegKey& key) const {
    Location loc;
    if (RegStatus s = Locate(user_, machine_, root, path, loc); s != regerr::Success) return s;
    return OpenAt(loc, access, key);
}

RegStatus RegistryStore::createKey(RegRoot root, std::string_view path, RegSam access, RegKey& key,
                                   bool* created) const {
    Location loc;
    if (RegStatus s = Locate(user_, machine_, root, path, loc); s != regerr::Success) return s;
    return CreateAt(loc, access, key, created);
}

RegStatus RegistryStore::deleteKey(RegRoot root, std::string_view path) const {
    Location loc;
    if (RegStatus s = Locate(user_, machine_, root, path, loc); s != regerr::Success) return s;
    std::vector<std::string> parts;
    // The split's result is not checked because Locate has already rejected a malformed path; an
    // empty path gives zero parts, which DeleteAt refuses.
    SplitKeyPath(path, parts);
    return DeleteAt(loc, parts.size(), false);
}

RegStatus RegistryStore::deleteTree(RegRoot root, std::string_view path) const {
    Location loc;
    if (RegStatus s = Locate(user_, machine_, root, path, loc); s != regerr::Success) return s;
    std::vector<std::string> parts;
    SplitKeyPath(path, parts);
    return DeleteAt(loc, parts.size(), true);
}

RegStatus RegistryStore::importText(std::string_view utf8, std::string_view sourceName) const {
    std::vector<RegTextOp> ops;
    RegTextError error;
    if (!ParseRegText(utf8, ops, error)) {
        return Finish(regerr::InvalidParameter,
                      fmt::format("{}, line {}: {}", sourceName, error.line, error.message));
    }
    std::vector<RegTextOp> userOps;
    std::vector<RegTextOp> machineOps;
    // Operations under HKEY_CURRENT_USER go to the user hive and those under every other root to
    // the machine hive.
    for (auto& op : ops) {
        (op.root == HKEY_CURRENT_USER ? userOps : machineOps).push_back(std::move(op));
    }
    // Check both groups before writing either, so that a bad line changes nothing.
    for (const auto* group : {&machineOps, &userOps}) {
        const RegRoot root = group == &userOps ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        if (!CheckRegOps(root, *group, error)) {
            return Finish(regerr::InvalidParameter,
                          fmt::format("{}, line {}: {}", sourceName, error.line, error.message));
        }
    }
    // The machine group is written before the user group; an empty group skips its hive entirely,
    // including the writability check.
    for (const auto* group : {&machineOps, &userOps}) {
        if (group->empty()) continue;
        const bool user = group == &userOps;
        Hive& hive = user ? *user_ : *machine_;
        const RegRoot root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        if (!hive.writable()) {
            return Finish(regerr::AccessDenied,
                          fmt::format("{} may not be changed by this user (its folder is not "
                                      "writable)",
                                      hive.file().string()));
        }
        std::string message;
        const RegStatus s = hive.modify(
            [&](RegNode& tree, bool& changed) {
                RegTextError e;
                if (!ApplyRegOps(tree, root, *group, e, &changed)) return regerr::InvalidParameter;
                return regerr::Success;
            },
            message);
        if (s != regerr::Success) return Finish(s, message);
    }
    return Finish(regerr::Success);
}

RegStatus RegistryStore::importFile(const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // errno is read right after the failed open; EACCES maps to AccessDenied and every other
        // cause to FileNotFound.
        const int e = errno;
        return Finish(e == EACCES ? regerr::AccessDenied : regerr::FileNotFound,
                      fmt::format("cannot open {}: {}", file.string(), std::strerror(e)));
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::string text;
    RegTextError error;
    // Raw bytes are decoded into UTF-8 text before parsing, and the file path serves as the source
    // name in later messages.
    if (!DecodeRegFile(bytes, text, error)) {
        return Finish(regerr::InvalidParameter,
                      fmt::format("{}, line {}: {}", file.string(), error.line, error.message));
    }
    return importText(text, file.string());
}

RegStatus RegistryStore::exportKey(RegRoot root, std::string_view path, std::string& text) const {
    Location given;
    if (RegStatus s = Locate(user_, machine_, root, path, given); s != regerr::Success) return s;
    // Only the key in the placed hive is serialized; machine entries that show through a per-user
    // classes key are not included.
    const Location loc = PlaceClassesKey(given, false);
    std::string message;
    const RegStatus s = loc.hive->read(
        [&](const RegNode& tree) {
            const RegNode* node = Resolve(tree, loc.folded);
            if (!node) return regerr::FileNotFound;
            // Section name with the names as stored (their own case).
            std::string section(RootName(root));
            const RegNode* walk = &tree;
            // A classes location begins with Software\\Classes, so those two stored levels are
            // skipped and the section name starts at HKEY_CLASSES_ROOT's own name; walk never
            // becomes null because node was resolved along the same path.
            const std::size_t skip = root == HKEY_CLASSES_ROOT ? 2 : 0;
            for (std::size_t k = 0; k < loc.folded.size(); ++k) {
                walk = walk->child(loc.folded[k]);
                if (k >= skip) {
                    section += '\\';
                    section += walk->name;
                }
            }
            text.assign(kRegFileHeader);
            text += "\n\n";
            SerializeKey(text, *node, section, true);
            return regerr::Success;
        },
        message);
    if (s == regerr::FileNotFound) {
        return Finish(s, fmt::format("key {} does not exist", KeyText(root, loc.display)));
    }
    return Finish(s, message);
}

bool RegistryStore::writable(RegRoot root) const {
    // Every root other than HKEY_CURRENT_USER, HKEY_CLASSES_ROOT included, answers for the machine
    // hive.
    return root == HKEY_CURRENT_USER ? user_->writable() : machine_->writable();
}

std::uint64_t RegistryStore::hiveLoads(RegRoot root) const {
    return root == HKEY_CURRENT_USER ? user_->loads() : machine_->loads();
}

// ---- free functions ------------------------------------------------------------------------

RegStatus RegOpenKey(RegRoot root, std::string_view path, RegSam access, RegKey& key) {
    return RegistryStore::Default()->openKey(root, path, access, key);
}

RegStatus RegOpenKey(const RegKey& parent, std::string_view path, RegSam access, RegKey& key) {
    Location loc;
    // The child uses the parent's own hives rather than the default store, so it stays in the
    // parent's store even after Default has replaced it.
    if (RegStatus s = FromParent(parent, path, loc); s != regerr::Success) return s;
    return OpenAt(loc, access, key);
}

RegStatus RegCreateKey(RegRoot root, std::string_view path, RegSam access, RegKey& key,
                       bool* created) {
    return RegistryStore::Default()->createKey(root, path, access, key, created);
}

RegStatus RegCreateKey(const RegKey& parent, std::string_view path, RegSam access, RegKey& key,
                       bool* created) {
    // The rights check applies only to an open parent; a closed one gets InvalidHandle from
    // FromParent.
    if (parent.isOpen() && (parent.access() & KEY_CREATE_SUB_KEY) == 0) {
        return Finish(regerr::AccessDenied, "the key was not opened for creating subkeys");
    }
    Location loc;
    if (RegStatus s = FromParent(parent, path, loc); s != regerr::Success) return s;
    return CreateAt(loc, access, key, created);
}

RegStatus RegDeleteKey(RegRoot root, std::string_view path) {
    return RegistryStore::Default()->deleteKey(root, path);
}

RegStatus RegDeleteTree(RegRoot root, std::string_view path) {
    return RegistryStore::Default()->deleteTree(root, path);
}

namespace {

RegStatus DeleteBelow(const RegKey& parent, std::string_view path, bool withSubkeys) {
    // Any one write right on the parent is enough to delete below it.
    if (parent.isOpen() && (parent.access() & kWriteRights) == 0) {
        return Finish(regerr::AccessDenied, "the key was not opened for changes");
    }
    Location loc;
    if (RegStatus s = FromParent(parent, path, loc); s != regerr::Success) return s;
    std::vector<std::string> parts;
    SplitKeyPath(path, parts);
    return DeleteAt(loc, parts.size(), withSubkeys);
}

}  // namespace

RegStatus RegDeleteKey(const RegKey& parent, std::string_view path) {
    return DeleteBelow(parent, path, false);
}

RegStatus RegDeleteTree(const RegKey& parent, std::string_view path) {
    return DeleteBelow(parent, path, true);
}

RegStatus RegImportFile(const std::filesystem::path& file) {
    return RegistryStore::Default()->importFile(file);
}

RegStatus RegExportKey(RegRoot root, std::string_view path, std::string& text) {
    return RegistryStore::Default()->exportKey(root, path, text);
}

const std::string& RegLastErrorMessage() {
    // The reference stays valid for the calling thread, but its contents change with that thread's
    // next Finish.
    return tLastMessage;
}

}  // namespace kw
