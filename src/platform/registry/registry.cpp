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

#include "platform/registry/hive.h"
#include "platform/registry/reg_text.h"

namespace kw {

namespace {

thread_local std::string tLastMessage;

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

constexpr RegSam kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

// Where a key is: its hive, the root it was asked under, and its path inside the hive.
struct Location {
    std::shared_ptr<Hive> hive;
    RegRoot root = 0;
    std::vector<std::string> names;   // path inside the hive, as given
    std::vector<std::string> folded;  // the same, folded
    std::string display;              // path below the root, as given
    std::size_t mustExist = 0;        // leading parts that an open parent key stands for
};

std::string KeyText(RegRoot root, std::string_view display) {
    std::string s(RootName(root));
    if (!display.empty()) {
        s += '\\';
        s += display;
    }
    return s;
}

const RegNode* Resolve(const RegNode& tree, const std::vector<std::string>& folded) {
    const RegNode* node = &tree;
    for (const auto& f : folded) {
        node = node->child(f);
        if (!node) return nullptr;
    }
    return node;
}

RegNode* Resolve(RegNode& tree, const std::vector<std::string>& folded) {
    return const_cast<RegNode*>(Resolve(static_cast<const RegNode&>(tree), folded));
}

// Appends a relative path to a location; InvalidParameter for a malformed path.
RegStatus Extend(Location& loc, std::string_view path) {
    std::vector<std::string> parts;
    if (!SplitKeyPath(path, parts)) {
        return Finish(regerr::InvalidParameter, fmt::format("invalid key path \"{}\"", path));
    }
    for (auto& p : parts) {
        loc.folded.push_back(FoldName(p));
        if (!loc.display.empty()) loc.display += '\\';
        loc.display += p;
        loc.names.push_back(std::move(p));
    }
    return regerr::Success;
}

}  // namespace

// Reaches the private parts of RegKey for the registry's own functions.
struct RegKeyOps {
    static RegStatus FromParent(const RegKey& parent, std::string_view path, Location& loc) {
        if (!parent.isOpen()) return Finish(regerr::InvalidHandle, "the parent key is not open");
        loc.hive = parent.hive_;
        loc.root = parent.root_;
        loc.folded = parent.folded_;
        loc.names = parent.folded_;  // never created: see mustExist
        loc.mustExist = parent.folded_.size();
        loc.display = parent.path_;
        return Extend(loc, path);
    }

    static void Fill(RegKey& key, const Location& loc, RegSam access) {
        key.hive_ = loc.hive;
        key.root_ = loc.root;
        key.path_ = loc.display;
        key.folded_ = loc.folded;
        key.access_ = access;
    }

    static const Hive& HiveOf(const RegKey& key) { return *key.hive_; }
    static Hive& HiveOf(RegKey& key) { return *key.hive_; }
    static const std::vector<std::string>& Folded(const RegKey& key) { return key.folded_; }
};

namespace {

RegStatus FromParent(const RegKey& parent, std::string_view path, Location& loc) {
    return RegKeyOps::FromParent(parent, path, loc);
}

RegStatus OpenAt(const Location& loc, RegSam access, RegKey& key) {
    key.close();
    std::string message;
    RegStatus s = loc.hive->read(
        [&](const RegNode& tree) {
            return Resolve(tree, loc.folded) ? regerr::Success : regerr::FileNotFound;
        },
        message);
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

RegStatus CreateAt(const Location& loc, RegSam access, RegKey& key, bool* created) {
    key.close();
    if (created) *created = false;
    std::string message;
    RegStatus s = loc.hive->read(
        [&](const RegNode& tree) {
            return Resolve(tree, loc.folded) ? regerr::Success : regerr::FileNotFound;
        },
        message);
    if (s == regerr::Success) return OpenAt(loc, access, key);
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
    if (created) *created = made;
    RegKeyOps::Fill(key, loc, access);
    return Finish(regerr::Success);
}

RegStatus DeleteAt(const Location& loc, std::size_t ownParts, bool withSubkeys) {
    if (ownParts == 0) return Finish(regerr::InvalidParameter, "a root key cannot be deleted");
    std::string message;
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
    if (s == regerr::AccessDenied && message.empty()) {
        return Finish(s, fmt::format("key {} has subkeys", KeyText(loc.root, loc.display)));
    }
    if (s != regerr::Success) return Finish(s, message);
    if (!loc.hive->writable()) {
        return Finish(regerr::AccessDenied,
                      fmt::format("{} may not be changed by this user (its folder is not writable)",
                                  loc.hive->file().string()));
    }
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
RegStatus WithValue(const RegKey& key, const std::vector<std::string>& folded, const Hive& hiveRef,
                    std::string_view name, F&& f) {
    if (!key.isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    if ((key.access() & KEY_QUERY_VALUE) == 0) {
        return Finish(regerr::AccessDenied, "the key was not opened for reading values");
    }
    const std::string foldedName = FoldName(name);
    std::string message;
    Hive& hive = const_cast<Hive&>(hiveRef);
    const RegStatus s = hive.read(
        [&](const RegNode& tree) {
            const RegNode* node = Resolve(tree, folded);
            if (!node) return regerr::KeyDeleted;
            const RegNamedValue* v = node->value(foldedName);
            if (!v) return regerr::FileNotFound;
            return f(v->value);
        },
        message);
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
    hive_.reset();
    root_ = 0;
    path_.clear();
    folded_.clear();
    access_ = 0;
}

RegStatus RegKey::queryValue(std::string_view name, RegValue& value) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    return WithValue(*this, folded_, *hive_, name, [&](const RegValue& v) {
        value = v;
        return regerr::Success;
    });
}

RegStatus RegKey::queryValue(std::string_view name, RegType* type, std::uint8_t* data,
                             std::uint32_t* size) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    if (data && !size) return Finish(regerr::InvalidParameter, "a buffer needs its size");
    return WithValue(*this, folded_, *hive_, name, [&](const RegValue& v) {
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
    return WithValue(*this, folded_, *hive_, name, [&](const RegValue& v) {
        auto t = v.text();
        if (!t) return regerr::UnsupportedType;
        text = std::move(*t);
        return regerr::Success;
    });
}

RegStatus RegKey::queryDword(std::string_view name, std::uint32_t& value) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    return WithValue(*this, folded_, *hive_, name, [&](const RegValue& v) {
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
    if (!IsValidUtf8(text)) return Finish(regerr::InvalidParameter, "text is not valid UTF-8");
    return setValue(name, RegValue::String(text, type));
}

RegStatus RegKey::setDword(std::string_view name, std::uint32_t value) {
    return setValue(name, RegValue::Dword(value));
}

RegStatus RegKey::deleteValue(std::string_view name) {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    const std::string folded = FoldName(name);
    return ChangeKey(*this, *hive_, folded_, [&](RegNode& node, bool& changed) {
        changed = node.removeValue(folded);
        return changed ? regerr::Success : regerr::FileNotFound;
    });
}

RegStatus RegKey::enumKey(std::uint32_t index, std::string& name) const {
    if (!isOpen()) return Finish(regerr::InvalidHandle, "the key is not open");
    if ((access_ & KEY_ENUMERATE_SUB_KEYS) == 0) {
        return Finish(regerr::AccessDenied, "the key was not opened for listing subkeys");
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
        const RegStatus s = enumValue(i, name);
        if (s == regerr::NoMoreItems) return Finish(regerr::Success);
        if (s != regerr::Success) return s;
        names.push_back(name);
    }
}

// ---- the store -----------------------------------------------------------------------------

RegHivePaths DefaultHivePaths() {
    if (const char* dir = std::getenv("KEELWISE_REGISTRY_DIR"); dir && *dir) {
        const std::filesystem::path d(dir);
        return {d / "user.reg", d / "machine.reg"};
    }
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::filesystem::path(home) / ".config";
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        config = std::filesystem::path(pw->pw_dir) / ".config";
    } else {
        config = "/tmp";
    }
    return {config / "keelwise" / "user.reg", "/var/lib/keelwise/machine.reg"};
}

RegistryStore::RegistryStore(const RegHivePaths& paths)
    : paths_(paths),
      user_(HiveFor(paths.user, HKEY_CURRENT_USER)),
      machine_(HiveFor(paths.machine, HKEY_LOCAL_MACHINE)) {}

std::shared_ptr<RegistryStore> RegistryStore::Default() {
    static std::mutex mutex;
    static std::shared_ptr<RegistryStore> current;
    RegHivePaths paths = DefaultHivePaths();
    std::lock_guard<std::mutex> guard(mutex);
    if (!current || current->paths() != paths) current = std::make_shared<RegistryStore>(paths);
    return current;
}

namespace {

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
            loc.hive = machine;
            loc.names = {"Software", "Classes"};
            loc.folded = {"software", "classes"};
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
    for (auto& op : ops) {
        (op.root == HKEY_CURRENT_USER ? userOps : machineOps).push_back(std::move(op));
    }
    // Check both groups before writing either, so that a bad line changes nothing.
    for (const auto* group : {&machineOps, &userOps}) {
        RegNode scratch;
        const RegRoot root = group == &userOps ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        if (!ApplyRegOps(scratch, root, *group, error)) {
            return Finish(regerr::InvalidParameter,
                          fmt::format("{}, line {}: {}", sourceName, error.line, error.message));
        }
    }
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
                const RegNode before = tree;
                RegTextError e;
                if (!ApplyRegOps(tree, root, *group, e)) return regerr::InvalidParameter;
                changed = !(tree == before);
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
        const int e = errno;
        return Finish(e == EACCES ? regerr::AccessDenied : regerr::FileNotFound,
                      fmt::format("cannot open {}: {}", file.string(), std::strerror(e)));
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::string text;
    RegTextError error;
    if (!DecodeRegFile(bytes, text, error)) {
        return Finish(regerr::InvalidParameter,
                      fmt::format("{}, line {}: {}", file.string(), error.line, error.message));
    }
    return importText(text, file.string());
}

RegStatus RegistryStore::exportKey(RegRoot root, std::string_view path, std::string& text) const {
    Location loc;
    if (RegStatus s = Locate(user_, machine_, root, path, loc); s != regerr::Success) return s;
    std::string message;
    const RegStatus s = loc.hive->read(
        [&](const RegNode& tree) {
            const RegNode* node = Resolve(tree, loc.folded);
            if (!node) return regerr::FileNotFound;
            // Section name with the names as stored (their own case).
            std::string section(RootName(root));
            const RegNode* walk = &tree;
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

std::uint64_t RegistryStore::hiveLoads(RegRoot root) const {
    return root == HKEY_CURRENT_USER ? user_->loads() : machine_->loads();
}

// ---- free functions ------------------------------------------------------------------------

RegStatus RegOpenKey(RegRoot root, std::string_view path, RegSam access, RegKey& key) {
    return RegistryStore::Default()->openKey(root, path, access, key);
}

RegStatus RegOpenKey(const RegKey& parent, std::string_view path, RegSam access, RegKey& key) {
    Location loc;
    if (RegStatus s = FromParent(parent, path, loc); s != regerr::Success) return s;
    return OpenAt(loc, access, key);
}

RegStatus RegCreateKey(RegRoot root, std::string_view path, RegSam access, RegKey& key,
                       bool* created) {
    return RegistryStore::Default()->createKey(root, path, access, key, created);
}

RegStatus RegCreateKey(const RegKey& parent, std::string_view path, RegSam access, RegKey& key,
                       bool* created) {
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
    return tLastMessage;
}

}  // namespace kw
