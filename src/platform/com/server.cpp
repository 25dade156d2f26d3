/*
 * Checks a component description, expands it into a list of registry keys and values, and writes
 * or removes that list through the registry store in one text import per place. RegisterServer and
 * UnregisterServer run CheckServerInfo first and hand only a passing description to
 * BuildRegistrationPlan, whose plan goes to WriteRegistration or RemoveRegistration. Every factory
 * and created object is wrapped by CountedPointer, so one Counters block, owned jointly by the
 * server, its factories and its counted objects, tracks how many are alive. LockServer moves the
 * lock count, and CanUnloadNow reads both counts.
 */
#include "platform/com/server.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <system_error>
#include <utility>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"
#include "platform/system/ascii.h"

namespace kw {

ClassFactory::~ClassFactory() = default;

std::string_view MemberKindName(MemberKind kind) {
    // In the order of MemberKind.
    static constexpr std::string_view kNames[] = {"method", "property", "read-only property",
                                                  "event"};
    const auto index = static_cast<std::size_t>(kind);
    // A kind outside the enumerators, such as a value cast into the enum, falls back to "method"
    // instead of reading past the table.
    return index < std::size(kNames) ? kNames[index] : kNames[0];
}

// ---- the description and its registry entries -------------------------------------------------

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// A name that is one registry key name and reads the same in every tool: letters, digits and '_'
// (and '.' where allowed), not starting with a digit.
bool PlainName(std::string_view name, bool dots, std::size_t maxLength) {
    // Empty names, names over the limit and names starting with a digit fail; with maxLength 39, a
    // 40-character ProgID is refused here.
    if (name.empty() || name.size() > maxLength || IsAsciiDigit(name.front())) return false;
    // Even where dots are allowed, a leading or trailing dot is refused, so ".Lib" and
    // "Lib.Class." both fail.
    if (name.front() == '.' || name.back() == '.') return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || (dots && c == '.');
    });
}

// The platform's limit for a programmatic identifier.
constexpr std::size_t kMaxProgIdLength = 39;
constexpr std::size_t kMaxMemberNameLength = 255;

bool PrintableText(std::string_view text) {
    // The unsigned char cast keeps bytes 0x80 and above out of the control range, so multibyte
    // UTF-8 passes while C0 controls and DEL fail.
    return IsValidUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

std::string TypeLibVersion(const TypeLibInfo& lib) {
    // Hexadecimal without padding: major 1, minor 10 gives "1.a".
    return fmt::format("{:x}.{:x}", lib.majorVersion, lib.minorVersion);
}

std::string DispIdText(std::int32_t id) {
    // The unsigned cast prints a negative dispatch identifier as its bit pattern: -4 gives
    // "0xFFFFFFFC".
    return fmt::format("0x{:08X}", static_cast<std::uint32_t>(id));
}

}  // namespace

// Returns the first problem found, in the order library, interfaces, classes; later problems are
// not looked at.
std::string CheckServerInfo(const ServerInfo& info) {
    const TypeLibInfo& lib = info.typeLib;
    if (lib.libId.isNull()) return "the type library has no identifier";
    if (!PlainName(lib.name, false, kMaxMemberNameLength)) {
        return fmt::format("the type library name \"{}\" is not a plain name", lib.name);
    }
    if (!PrintableText(lib.helpString) || !PrintableText(lib.helpFile)) {
        return "the type library's help string or help file holds control characters";
    }
    // One set holds the library, interface and class identifiers together, so an interface or
    // class reusing any earlier identifier, the library's included, is reported as having none of
    // its own.
    std::set<Guid> ids{lib.libId};
    std::set<std::string> progIds;
    for (const auto& iface : lib.interfaces) {
        if (iface.iid.isNull() || !ids.insert(iface.iid).second) {
            return fmt::format("the interface \"{}\" has no identifier of its own", iface.name);
        }
        if (!PlainName(iface.name, false, kMaxMemberNameLength)) {
            return fmt::format("the interface name \"{}\" is not a plain name", iface.name);
        }
        std::set<std::string> names;
        std::set<std::int32_t> dispIds;
        for (const auto& m : iface.members) {
            if (!PlainName(m.name, false, kMaxMemberNameLength)) {
                return fmt::format("the member name \"{}\" of {} is not a plain name", m.name,
                                   iface.name);
            }
            // Member names are compared lowercased, so "Count" and "count" clash; names and
            // dispatch identifiers are only unique per interface, so two interfaces may share
            // either.
            if (!names.insert(AsciiLower(m.name)).second) {
                return fmt::format("{} lists the member \"{}\" twice", iface.name, m.name);
            }
            if (!dispIds.insert(m.dispId).second) {
                return fmt::format("{} gives the dispatch identifier {} to two members", iface.name,
                                   DispIdText(m.dispId));
            }
        }
    }
    for (const auto& cls : info.classes) {
        if (cls.clsId.isNull() || !ids.insert(cls.clsId).second) {
            return fmt::format("the class \"{}\" has no identifier of its own", cls.progId);
        }
        // The versioned form must fit as well: "Lib.Class" (9 characters) with version 12 gives
        // "Lib.Class.12" (12 characters).
        if (cls.version == 0 || !PlainName(cls.progId, true, kMaxProgIdLength) ||
            cls.versionedProgId().size() > kMaxProgIdLength) {
            return fmt::format(
                "the programmatic identifier \"{}\" is not letters, digits, '_' and '.', or is "
                "longer than {} characters with its version",
                cls.progId, kMaxProgIdLength);
        }
        // Both forms go into one lowercased set, so class "A.B" version 1 collides with another
        // class whose plain ProgID is "A.B.1".
        if (!progIds.insert(AsciiLower(cls.progId)).second ||
            !progIds.insert(AsciiLower(cls.versionedProgId())).second) {
            return fmt::format("the programmatic identifier \"{}\" is used twice", cls.progId);
        }
        if (!PrintableText(cls.description) || !PrintableText(cls.threadingModel)) {
            return fmt::format("the class \"{}\" has control characters in its texts", cls.progId);
        }
        if (!cls.create) return fmt::format("the class \"{}\" has no way to create", cls.progId);
    }
    // Empty means every check passed; callers test only for emptiness.
    return {};
}

RegistrationPlan BuildRegistrationPlan(const ServerInfo& info,
                                       const std::filesystem::path& library) {
    RegistrationPlan plan;
    // key records a path the registration owns, value records a string under a path, and an empty
    // value name stands for the key's default value.
    auto key = [&](std::string path) { plan.keys.push_back(std::move(path)); };
    auto value = [&](const std::string& path, std::string name, std::string data) {
        plan.values.push_back({path, std::move(name), std::move(data)});
    };
    const TypeLibInfo& lib = info.typeLib;
    const std::string libId = lib.libId.ToString();
    const std::string libVersion = TypeLibVersion(lib);

    for (const auto& cls : info.classes) {
        const std::string clsId = cls.clsId.ToString();
        // With no description, the class keys' default values carry the ProgID instead.
        const std::string description = cls.description.empty() ? cls.progId : cls.description;
        const std::string versioned = cls.versionedProgId();

        // For ProgID "Lib.Class" version 2 this gives Lib.Class with CLSID and CurVer =
        // "Lib.Class.2", and Lib.Class.2 with CLSID, both naming the same class identifier.
        key(cls.progId);
        value(cls.progId, "", description);
        key(cls.progId + "\\CLSID");
        value(cls.progId + "\\CLSID", "", clsId);
        key(cls.progId + "\\CurVer");
        value(cls.progId + "\\CurVer", "", versioned);
        key(versioned);
        value(versioned, "", description);
        key(versioned + "\\CLSID");
        value(versioned + "\\CLSID", "", clsId);

        const std::string clsKey = "CLSID\\" + clsId;
        key(clsKey);
        value(clsKey, "", description);
        key(clsKey + "\\InprocServer32");
        // The path is written as given; RegisterServer has already refused an empty or relative
        // one.
        value(clsKey + "\\InprocServer32", "", library.string());
        value(clsKey + "\\InprocServer32", "ThreadingModel", cls.threadingModel);
        key(clsKey + "\\ProgID");
        value(clsKey + "\\ProgID", "", versioned);
        key(clsKey + "\\VersionIndependentProgID");
        value(clsKey + "\\VersionIndependentProgID", "", cls.progId);
        key(clsKey + "\\TypeLib");
        value(clsKey + "\\TypeLib", "", libId);
    }

    for (const auto& iface : lib.interfaces) {
        const std::string ifaceKey = "Interface\\" + iface.iid.ToString();
        key(ifaceKey);
        value(ifaceKey, "", iface.name);
        key(ifaceKey + "\\TypeLib");
        value(ifaceKey + "\\TypeLib", "", libId);
        value(ifaceKey + "\\TypeLib", "Version", libVersion);
        // The members by name, each with its dispatch identifier and kind, for people and tools
        // reading the registry.
        const std::string membersKey = ifaceKey + "\\Members";
        key(membersKey);
        // Listed as replaced: WriteRegistration deletes the whole Members key before rewriting it,
        // which drops members no longer described, and RemovalText treats every value in it as
        // owned.
        plan.replacedKeys.push_back(membersKey);
        for (const auto& m : iface.members) {
            value(membersKey, m.name,
                  fmt::format("{} {}", DispIdText(m.dispId), MemberKindName(m.kind)));
        }
    }

    const std::string libKey = "TypeLib\\" + libId;
    // For version 1.0 this is TypeLib\{libid}\1.0.
    const std::string versionKey = libKey + "\\" + libVersion;
    key(libKey);
    key(versionKey);
    value(versionKey, "", lib.helpString);
    value(versionKey, "Name", lib.name);
    value(versionKey, "HelpFile", lib.helpFile);
    key(versionKey + "\\HELPDIR");
    // HELPDIR holds the directory that contains the library file.
    value(versionKey + "\\HELPDIR", "", library.parent_path().string());
    return plan;
}

namespace {

// Where a registration lives: the machine's classes, or the per-user classes of a user who may not
// change the machine hive.
struct ClassesPlace {
    RegRoot root;
    std::string_view section;  // the classes key as registry text names it
};
constexpr ClassesPlace kMachineClasses{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE\\Software\\Classes"};
constexpr ClassesPlace kUserClasses{HKEY_CURRENT_USER, "HKEY_CURRENT_USER\\Software\\Classes"};
constexpr std::string_view kClassesBelow = "Software\\Classes\\";

// Writes a value name in registry text form: the default value as @, any other name quoted, with
// backslash and double quote escaped, so a"b becomes "a\"b".
void AppendQuotedName(std::string& out, std::string_view name) {
    if (name.empty()) {
        out += '@';
        return;
    }
    out += '"';
    for (const char c : name) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// Depth is the backslash count: "CLSID\{x}\ProgID" has depth 2.
std::size_t Depth(std::string_view path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

}  // namespace

HRESULT WriteRegistration(const RegistrationPlan& plan) {
    // The plan as a key tree below the classes root, written in one import so that the hive
    // changes once: all of the registration or none of it.
    RegNode root;
    // Every key of the plan gets a node, so keys that hold no values are part of the tree too.
    for (const auto& path : plan.keys) {
        std::vector<std::string> parts;
        // A bad path stops here, before anything reaches the registry.
        if (!SplitKeyPath(path, parts)) {
            return ComFail(E_INVALIDARG, fmt::format("\"{}\" is not a key path", path));
        }
        RegNode* node = &root;
        for (const auto& p : parts) node = &node->ensureChild(p);
    }
    for (const auto& v : plan.values) {
        std::vector<std::string> parts;
        // Data that is not valid UTF-8 is refused here, so the import never receives it.
        if (!SplitKeyPath(v.key, parts) || !IsValidUtf8(v.data)) {
            return ComFail(E_INVALIDARG, fmt::format("the value of \"{}\" is not valid", v.key));
        }
        RegNode* node = &root;
        for (const auto& p : parts) node = &node->ensureChild(p);
        node->setValue(v.name, RegValue::String(v.data));
    }
    // Machine-wide when this process may change the machine hive, else for this user alone.
    const auto store = RegistryStore::Default();
    // Chosen once for the whole plan; a process that cannot write the machine hive registers for
    // the current user instead of failing.
    const ClassesPlace& place =
        store->writable(HKEY_LOCAL_MACHINE) ? kMachineClasses : kUserClasses;
    std::string text(kRegFileHeader);
    text += "\n\n";
    // Deletions come before the key tree in the same text, so a replaced key is emptied and
    // rebuilt in one import, e.g. [-HKEY_CURRENT_USER\Software\Classes\Interface\{iid}\Members].
    for (const auto& replaced : plan.replacedKeys) {
        text += fmt::format("[-{}\\{}]\n\n", place.section, replaced);
    }
    for (const auto& child : root.children) {
        // Each top-level node is serialized under its full path below the chosen classes section.
        SerializeKey(text, child, fmt::format("{}\\{}", place.section, child.name), true);
    }
    const RegStatus s = store->importText(text, "the class registration");
    if (s != regerr::Success) {
        return ComFail(SELFREG_E_CLASS,
                       fmt::format("the registration could not be written: {} ({})",
                                   RegStatusText(s), RegLastErrorMessage()));
    }
    // ComFail with S_OK clears the thread's message, so it is empty after a success.
    return ComFail(S_OK, {});
}

namespace {

// The registry text that removes a plan's entries from one place; empty when none is there.
HRESULT RemovalText(const RegistrationPlan& plan, const ClassesPlace& place, std::string& text) {
    // Cleared first, so an empty result means nothing of the plan is present in this place.
    text.clear();
    // Deepest keys first, so that a parent is judged after its children are settled.
    std::vector<std::string> keys = plan.keys;
    // Deepest first by backslash count; keys of equal depth keep the plan's order.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return Depth(a) > Depth(b);
    });
    // std::unique drops only neighbours that fold to the same name after the sort.
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const std::string& a, const std::string& b) {
                               return FoldName(a) == FoldName(b);
                           }),
               keys.end());
    // Keys already marked for deletion; a parent whose remaining subkeys are all in here can be
    // deleted as well.
    std::set<std::string> removedKeys;  // folded paths
    const auto store = RegistryStore::Default();
    for (const auto& path : keys) {
        RegKey key;
        const RegStatus open =
            store->openKey(place.root, std::string(kClassesBelow) + path, KEY_READ, key);
        // A missing key has nothing to remove and is skipped.
        if (open == regerr::FileNotFound) continue;
        if (open != regerr::Success) {
            return ComFail(REGDB_E_READREGDB,
                           fmt::format("cannot read {}: {}", path, RegLastErrorMessage()));
        }
        // The value names the plan writes under this key, compared case-folded.
        std::set<std::string> ours;  // folded value names this key owns
        for (const auto& v : plan.values) {
            if (FoldName(v.key) == FoldName(path)) ours.insert(FoldName(v.name));
        }
        const bool replaced =
            std::any_of(plan.replacedKeys.begin(), plan.replacedKeys.end(),
                        [&](const std::string& r) { return FoldName(r) == FoldName(path); });
        std::vector<std::string> valueNames;
        std::vector<std::string> subKeys;
        if (key.valueNames(valueNames) != regerr::Success ||
            key.subKeyNames(subKeys) != regerr::Success) {
            return ComFail(REGDB_E_READREGDB,
                           fmt::format("cannot read {}: {}", path, RegLastErrorMessage()));
        }
        std::vector<std::string> present;  // our values that exist
        bool othersStay = false;
        // Any value the plan does not own keeps the key; owned values are collected for deletion
        // one by one.
        for (const auto& name : valueNames) {
            if (replaced || ours.count(FoldName(name)) != 0) {
                present.push_back(name);
            } else {
                othersStay = true;
            }
        }
        // A subkey keeps this key unless it is already marked: CLSID\{clsid} goes once
        // InprocServer32, ProgID and its other plan subkeys are marked, but stays if a foreign
        // subkey remains.
        for (const auto& sub : subKeys) {
            if (removedKeys.count(FoldName(path + "\\" + sub)) == 0) othersStay = true;
        }
        // Deleting the key takes its values with it, so no value lines are written for it.
        if (!othersStay) {
            removedKeys.insert(FoldName(path));
            text += fmt::format("[-{}\\{}]\n\n", place.section, path);
        } else if (!present.empty()) {
            text += fmt::format("[{}\\{}]\n", place.section, path);
            for (const auto& name : present) {
                AppendQuotedName(text, name);
                text += "=-\n";
            }
            text += '\n';
        }
    }
    return ComFail(S_OK, {});
}

}  // namespace

HRESULT RemoveRegistration(const RegistrationPlan& plan) {
    // From where registration wrote it: the per-user classes, then the machine's.
    for (const ClassesPlace* place : {&kUserClasses, &kMachineClasses}) {
        std::string text;
        if (const HRESULT hr = RemovalText(plan, *place, text); Failed(hr)) return hr;
        // Empty text means none of the plan was found in this place, so no import is made.
        if (text.empty()) continue;
        const RegStatus s = RegistryStore::Default()->importText(
            std::string(kRegFileHeader) + "\n\n" + text, "the class unregistration");
        if (s != regerr::Success) {
            return ComFail(SELFREG_E_CLASS,
                           fmt::format("the registration could not be removed: {} ({})",
                                       RegStatusText(s), RegLastErrorMessage()));
        }
    }
    return ComFail(S_OK, {});
}

// ---- the server -----------------------------------------------------------------------------

struct ComServer::Counters {
    // Counts live counted objects, factories included; locks is only moved by LockServer.
    std::atomic<long> objects{0};
    std::atomic<long> locks{0};
};

namespace {

// Holds a handed-out object together with its count: destroying the holder releases the object
// first and then takes it off the count, so the count never drops while the object's code runs.
template <class T>
struct Counted {
    // Adds one to the object count when built and takes one off when destroyed; copying is deleted
    // so each holder counts exactly once.
    struct Token {
        explicit Token(std::shared_ptr<ComServer::Counters> c) : counters(std::move(c)) {
            ++counters->objects;
        }
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { --counters->objects; }
        std::shared_ptr<ComServer::Counters> counters;
    };
    Counted(std::shared_ptr<ComServer::Counters> c, std::shared_ptr<T> o)
        : token(std::move(c)), object(std::move(o)) {}
    // Members are destroyed in reverse order, so the object is released before the token lowers
    // the count.
    Token token;  // declared first: destroyed last
    std::shared_ptr<T> object;
};

template <class T>
std::shared_ptr<T> CountedPointer(const std::shared_ptr<ComServer::Counters>& counters,
                                  std::shared_ptr<T> object) {
    // A null object comes back null and is never counted.
    if (!object) return nullptr;
    auto holder = std::make_shared<Counted<T>>(counters, std::move(object));
    T* raw = holder->object.get();
    // The aliasing constructor shares ownership of the holder while pointing at the object, so
    // every copy keeps the holder, and the count, alive; the last release destroys the holder.
    return std::shared_ptr<T>(std::move(holder), raw);
}

}  // namespace

// The factory keeps its own copy of what it needs (the counts and the class's constructor), so
// that it stays sound for as long as a host holds it.
class ComServer::Factory : public ClassFactory {
  public:
    Factory(std::shared_ptr<Counters> counters, std::function<std::shared_ptr<Dispatch>()> create)
        : counters_(std::move(counters)), create_(std::move(create)) {}

    std::shared_ptr<Dispatch> CreateInstance() override {
        // If create_ throws, the exception goes to the caller and nothing is counted, since
        // CountedPointer is never reached.
        return CountedPointer<Dispatch>(counters_, create_());
    }

    HRESULT LockServer(bool lock) override {
        auto& locks = counters_->locks;
        if (lock) {
            ++locks;
            return S_OK;
        }
        // Lowers the count only while it is above zero; compare_exchange_weak reloads current and
        // retries when another thread changed it or it fails spuriously. At zero the count stays
        // and the call fails.
        long current = locks.load();
        while (current > 0) {
            if (locks.compare_exchange_weak(current, current - 1)) return S_OK;
        }
        return ComFail(E_UNEXPECTED, "the server was unlocked more often than it was locked");
    }

  private:
    std::shared_ptr<Counters> counters_;
    std::function<std::shared_ptr<Dispatch>()> create_;
};

// One Counters block per server, shared with every factory and counted object it hands out.
ComServer::ComServer(ServerInfo info, std::filesystem::path library)
    : info_(std::move(info)),
      library_(std::move(library)),
      counters_(std::make_shared<Counters>()) {}

ComServer::~ComServer() = default;

std::filesystem::path ComServer::LibraryPathOf(const void* address) {
    Dl_info found{};
    // dladdr returns 0 when no loaded object holds the address.
    if (::dladdr(address, &found) == 0 || found.dli_fname == nullptr || !*found.dli_fname) {
        return {};
    }
    std::error_code ec;
    // canonical resolves links but needs the file to exist; failing that, absolute builds a path
    // without checking; if both fail the result is empty, which RegisterServer refuses.
    std::filesystem::path path = std::filesystem::canonical(found.dli_fname, ec);
    if (ec) path = std::filesystem::absolute(found.dli_fname, ec);
    return ec ? std::filesystem::path{} : path;
}

HRESULT ComServer::RegisterServer() const {
    if (library_.empty() || !library_.is_absolute()) {
        return ComFail(E_UNEXPECTED, "the component library's own file could not be found");
    }
    if (const std::string problem = CheckServerInfo(info_); !problem.empty()) {
        return ComFail(E_INVALIDARG, "the component cannot be registered: " + problem);
    }
    return WriteRegistration(BuildRegistrationPlan(info_, library_));
}

HRESULT ComServer::UnregisterServer() const {
    // The library path is not checked here: removal matches only key paths and value names, never
    // the data holding that path.
    if (const std::string problem = CheckServerInfo(info_); !problem.empty()) {
        return ComFail(E_INVALIDARG, "the component cannot be unregistered: " + problem);
    }
    return RemoveRegistration(BuildRegistrationPlan(info_, library_));
}

HRESULT ComServer::GetClassObject(const Guid& clsid, const Guid& iid,
                                  std::shared_ptr<ClassFactory>* out) {
    if (out == nullptr) return ComFail(E_POINTER, "no place for the class factory was given");
    // Cleared first, so every failing return leaves the caller with a null factory.
    out->reset();
    const auto cls = std::find_if(info_.classes.begin(), info_.classes.end(),
                                  [&](const ClassInfo& c) { return c.clsId == clsid; });
    if (cls == info_.classes.end()) {
        return ComFail(CLASS_E_CLASSNOTAVAILABLE,
                       fmt::format("this library has no class {}", clsid.ToString()));
    }
    // Only the class factory and base interface identifiers are accepted.
    if (iid != IID_IClassFactory && iid != IID_IUnknown) {
        return ComFail(E_NOINTERFACE,
                       fmt::format("the class factory has no interface {}", iid.ToString()));
    }
    *out =
        CountedPointer<ClassFactory>(counters_, std::make_shared<Factory>(counters_, cls->create));
    // The factory is counted like an object, so while a host holds it, CanUnloadNow gives S_FALSE.
    return ComFail(S_OK, {});
}

HRESULT ComServer::CanUnloadNow() const {
    // S_OK only when both counts are zero at the moment each is read.
    return counters_->objects.load() == 0 && counters_->locks.load() == 0 ? S_OK : S_FALSE;
}

std::shared_ptr<Dispatch> ComServer::Track(std::shared_ptr<Dispatch> object) {
    return CountedPointer<Dispatch>(counters_, std::move(object));
}

long ComServer::liveObjects() const {
    return counters_->objects.load();
}

long ComServer::locks() const {
    return counters_->locks.load();
}

// fmt::format may throw; the inner catch keeps the noexcept promise and returns E_UNEXPECTED with
// the thread's message left as it was.
HRESULT ComServer::GuardFailed(const char* what) noexcept {
    try {
        return ComFail(E_UNEXPECTED, fmt::format("the component failed: {}", what));
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace kw
