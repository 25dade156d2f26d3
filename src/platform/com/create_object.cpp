/*
 * Resolves a programmatic identifier to a class identifier, finds the class's registered library,
 * loads it with dlopen and asks its DllGetClassObject for a factory that makes the object.
 * CreateObject calls CLSIDFromProgID and then CoCreateInstance; CoCreateInstance calls
 * CoGetClassObject, which calls InprocServerPath and then Load. Loaded libraries live in one
 * process-wide table under a recursive mutex: CoGetClassObject adds to it and
 * CoFreeUnusedLibraries removes from it. Register and unregister calls open a library apart from
 * that table and close it again.
 */
#include "platform/com/create_object.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/automation/error.h"
#include "platform/registry/registry.h"

namespace kw {

namespace {

// How many CurVer steps are followed before the chain is taken as a loop.
constexpr int kMaxCurVerSteps = 8;
constexpr std::size_t kMaxProgIdLength = 255;

// Refuses empty text, more than 255 bytes, invalid UTF-8, a backslash (which would reach into
// another key's path), and any control character or DEL. Each CurVer target must also pass before
// it is followed.
bool AcceptableProgId(std::string_view progId) {
    if (progId.empty() || progId.size() > kMaxProgIdLength || !IsValidUtf8(progId)) return false;
    return std::none_of(progId.begin(), progId.end(), [](char c) {
        return c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

bool KeyExists(const std::string& path) {
    RegKey key;
    return RegOpenKey(HKEY_CLASSES_ROOT, path, KEY_READ, key) == regerr::Success;
}

// The default value of a key below the classes root.
bool ReadDefault(const std::string& path, std::string& text) {
    RegKey key;
    if (RegOpenKey(HKEY_CLASSES_ROOT, path, KEY_READ, key) != regerr::Success) return false;
    return key.queryString("", text) == regerr::Success;
}

std::string Quoted(std::string_view text) {
    return fmt::format("\"{}\"", text);
}

// One table entry: the path string used for lookup, the dlopen handle, and the two entry points,
// of which canUnloadNow may be null.
struct LoadedLibrary {
    std::string path;
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

// The libraries loaded for object creation. The mutex is recursive: a component may create
// objects of other components while its factory runs.
struct LibraryTable {
    std::recursive_mutex mutex;
    std::vector<LoadedLibrary> libraries;
};

LibraryTable& Libraries() {
    static LibraryTable table;
    return table;
}

template <class Fn>
Fn Symbol(void* handle, const char* name) {
    // dlsym gives an object pointer, and a direct cast to a function pointer is only conditionally
    // supported in C++, so the bytes are copied under a size check. A missing symbol gives null.
    void* address = ::dlsym(handle, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof address);
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

std::string DlError() {
    const char* e = ::dlerror();
    return e ? e : "unknown reason";
}

// The loaded library for `path`, loading it when needed. Call with the table's mutex held.
HRESULT Load(LibraryTable& table, const std::filesystem::path& path, LoadedLibrary*& out) {
    // Matches the exact path string, so a library already in the table is returned without another
    // dlopen.
    const std::string key = path.string();
    for (auto& lib : table.libraries) {
        if (lib.path == key) {
            out = &lib;
            return S_OK;
        }
    }
    ::dlerror();
    // dlerror() was cleared just before, so DlError reports this call. RTLD_NOW makes unresolved
    // references fail here rather than on a later call.
    void* handle = ::dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return ComFail(HRESULT_MOD_NOT_FOUND,
                       fmt::format("the library {} could not be loaded: {}", key, DlError()));
    }
    LoadedLibrary lib;
    lib.path = key;
    lib.handle = handle;
    lib.getClassObject = Symbol<DllGetClassObjectFn>(handle, kDllGetClassObject);
    lib.canUnloadNow = Symbol<DllCanUnloadNowFn>(handle, kDllCanUnloadNow);
    // Without DllGetClassObject the handle is closed and nothing enters the table; DllCanUnloadNow
    // may be missing.
    if (!lib.getClassObject) {
        ::dlclose(handle);
        return ComFail(CO_E_ERRORINDLL,
                       fmt::format("the library {} does not export {}", key, kDllGetClassObject));
    }
    table.libraries.push_back(std::move(lib));
    out = &table.libraries.back();
    return S_OK;
}

HRESULT CallServerEntry(const std::filesystem::path& library, const char* entry) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(library, ec);
    if (ec || library.empty()) {
        return ComFail(E_INVALIDARG, fmt::format("{} is not a usable path", library.string()));
    }
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return ComFail(HRESULT_MOD_NOT_FOUND, fmt::format("the library {} could not be loaded: {}",
                                                          path.string(), DlError()));
    }
    // Both entry points take no arguments and return a status, so one pointer type serves both.
    // The library is closed whatever the call returns and never enters the table.
    const auto fn = Symbol<DllRegisterServerFn>(handle, entry);
    HRESULT hr = S_OK;
    if (!fn) {
        hr = ComFail(CO_E_ERRORINDLL,
                     fmt::format("the library {} does not export {}", path.string(), entry));
    } else {
        hr = fn();
    }
    ::dlclose(handle);
    return hr;
}

}  // namespace

HRESULT CLSIDFromProgID(std::string_view progId, Guid& clsid) {
    if (!AcceptableProgId(progId)) {
        return ComFail(CO_E_CLASSSTRING,
                       fmt::format("{} is not a programmatic identifier", Quoted(progId)));
    }
    std::vector<std::string> chain{std::string(progId)};
    if (!KeyExists(chain.front())) {
        return ComFail(CO_E_CLASSSTRING, fmt::format("the programmatic identifier {} is not "
                                                     "registered",
                                                     Quoted(progId)));
    }
    // Names are compared case-folded, so a CurVer pointing back at any earlier member, in any
    // case, ends the walk. Example: A.B names A.B.2, A.B.2 names A.B.3, and A.B.3 names a.b; the
    // chain stops at A.B, A.B.2, A.B.3. At most 8 steps give at most 9 names.
    std::set<std::string> seen{FoldName(chain.front())};
    for (int step = 0; step < kMaxCurVerSteps; ++step) {
        std::string next;
        // A missing CurVer, an unacceptable name, a repeat or a nonexistent target ends the walk
        // quietly and keeps the chain so far.
        if (!ReadDefault(chain.back() + "\\CurVer", next) || !AcceptableProgId(next) ||
            !seen.insert(FoldName(next)).second || !KeyExists(next)) {
            break;
        }
        chain.push_back(std::move(next));
    }
    // The newest version that names its class wins.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::string text;
        // In the example, A.B.3\CLSID is tried first, then A.B.2, then A.B; a key without CLSID,
        // or with text Guid::Parse rejects, is passed over.
        if (!ReadDefault(*it + "\\CLSID", text)) continue;
        if (const auto parsed = Guid::Parse(text)) {
            clsid = *parsed;
            return ComFail(S_OK, {});
        }
    }
    return ComFail(CO_E_CLASSSTRING,
                   fmt::format("the programmatic identifier {} has no valid class identifier",
                               Quoted(progId)));
}

HRESULT ProgIDFromCLSID(const Guid& clsid, std::string& progId) {
    std::string text;
    if (!ReadDefault("CLSID\\" + clsid.ToString() + "\\ProgID", text) || text.empty()) {
        return ComFail(
            REGDB_E_CLASSNOTREG,
            fmt::format("the class {} has no programmatic identifier", clsid.ToString()));
    }
    progId = std::move(text);
    return ComFail(S_OK, {});
}

HRESULT InprocServerPath(const Guid& clsid, std::filesystem::path& library) {
    const std::string classKey = "CLSID\\" + clsid.ToString();
    if (!KeyExists(classKey)) {
        return ComFail(REGDB_E_CLASSNOTREG,
                       fmt::format("the class {} is not registered", clsid.ToString()));
    }
    std::string text;
    // Class key and InprocServer32 key are tested separately so each absence gets its own message.
    // An empty or unreadable default value is the different failure CO_E_DLLNOTFOUND.
    if (!KeyExists(classKey + "\\InprocServer32")) {
        return ComFail(REGDB_E_CLASSNOTREG,
                       fmt::format("the class {} has no in-process server", clsid.ToString()));
    }
    if (!ReadDefault(classKey + "\\InprocServer32", text) || text.empty()) {
        return ComFail(CO_E_DLLNOTFOUND,
                       fmt::format("the class {} names no library", clsid.ToString()));
    }
    const std::filesystem::path path(text);
    if (!path.is_absolute()) {
        // A bare or relative name would make the loader search for it; only the registered file
        // itself may be loaded.
        return ComFail(CO_E_DLLNOTFOUND,
                       fmt::format("the library of the class {}, {}, is not an absolute path",
                                   clsid.ToString(), Quoted(text)));
    }
    std::error_code ec;
    // The machine key is read directly because the classes root would give the per-user value
    // again. If the machine's path is not usable either, the per-user path is still returned with
    // S_OK, and the later dlopen reports the failure.
    if (!std::filesystem::exists(path, ec)) {
        // A per-user registration whose library is gone never hides a machine-wide one of the
        // same class whose library is there.
        RegKey machineKey;
        std::string machineText;
        if (RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + classKey + "\\InprocServer32",
                       KEY_READ, machineKey) == regerr::Success &&
            machineKey.queryString("", machineText) == regerr::Success) {
            const std::filesystem::path machinePath(machineText);
            if (machinePath.is_absolute() && std::filesystem::exists(machinePath, ec)) {
                library = machinePath;
                return ComFail(S_OK, {});
            }
        }
    }
    library = path;
    return ComFail(S_OK, {});
}

HRESULT CoGetClassObject(const Guid& clsid, std::shared_ptr<ClassFactory>& factory) {
    // Emptied first, so a failure never leaves an earlier factory in the caller's pointer.
    factory.reset();
    std::filesystem::path path;
    if (HRESULT hr = InprocServerPath(clsid, path); Failed(hr)) return hr;
    LibraryTable& table = Libraries();
    // The lock is held through loading and the library's DllGetClassObject, so no other thread can
    // load or unload libraries meanwhile. Being recursive, the mutex lets that entry point create
    // further objects on this thread.
    std::lock_guard lock(table.mutex);
    LoadedLibrary* lib = nullptr;
    if (HRESULT hr = Load(table, path, lib); Failed(hr)) return hr;
    std::shared_ptr<ClassFactory> got;
    const HRESULT hr = lib->getClassObject(clsid, IID_IClassFactory, &got);
    if (Failed(hr)) {
        const std::string reason = ComLastErrorMessage();
        return ComFail(hr, fmt::format("the library {} gives no factory for {}{}{}", lib->path,
                                       clsid.ToString(), reason.empty() ? "" : ": ", reason));
    }
    if (!got) {
        return ComFail(E_UNEXPECTED, fmt::format("the library {} gave an empty factory for {}",
                                                 lib->path, clsid.ToString()));
    }
    factory = std::move(got);
    return ComFail(S_OK, {});
}

HRESULT CoCreateInstance(const Guid& clsid, std::shared_ptr<Dispatch>& object) {
    object.reset();
    std::shared_ptr<ClassFactory> factory;
    if (HRESULT hr = CoGetClassObject(clsid, factory); Failed(hr)) return hr;
    try {
        object = factory->CreateInstance();
    } catch (const AutomationError& e) {
        // A negative error number is passed on as the status; a runtime number such as 9 becomes
        // E_FAIL and stays only in the text.
        return ComFail(e.number() < 0 ? e.number() : E_FAIL,
                       fmt::format("the class {} could not make its object: error {}: {}",
                                   clsid.ToString(), e.number(), e.description()));
    } catch (const std::exception& e) {
        return ComFail(E_FAIL, fmt::format("the class {} could not make its object: {}",
                                           clsid.ToString(), e.what()));
    }
    if (!object) {
        return ComFail(E_FAIL, fmt::format("the class {} gave no object", clsid.ToString()));
    }
    return ComFail(S_OK, {});
}

std::shared_ptr<Dispatch> CreateObject(std::string_view progId) {
    Guid clsid;
    std::shared_ptr<Dispatch> object;
    HRESULT hr = CLSIDFromProgID(progId, clsid);
    if (Succeeded(hr)) hr = CoCreateInstance(clsid, object);
    // Failure of either step raises 429. Its description joins the standard text, the recorded
    // reason, and the status in hex and in words.
    if (Failed(hr)) {
        Raise(kCannotCreateObject, {},
              fmt::format("{}: {} ({} {})", StandardErrorText(kCannotCreateObject),
                          ComLastErrorMessage(), HResultHex(hr), HResultText(hr)));
    }
    return object;
}

std::size_t CoFreeUnusedLibraries() {
    LibraryTable& table = Libraries();
    std::lock_guard lock(table.mutex);
    std::size_t freed = 0;
    for (auto it = table.libraries.begin(); it != table.libraries.end();) {
        // A library without DllCanUnloadNow cannot say it is unused: it stays.
        if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
            // The handle is copied out because erase destroys the entry. erase also yields the
            // next iterator for the walk.
            void* handle = it->handle;
            it = table.libraries.erase(it);
            ::dlclose(handle);
            ++freed;
        } else {
            ++it;
        }
    }
    return freed;
}

std::vector<std::filesystem::path> LoadedServerLibraries() {
    LibraryTable& table = Libraries();
    std::lock_guard lock(table.mutex);
    std::vector<std::filesystem::path> out;
    for (const auto& lib : table.libraries) out.emplace_back(lib.path);
    return out;
}

HRESULT RegisterServerLibrary(const std::filesystem::path& library) {
    return CallServerEntry(library, kDllRegisterServer);
}

HRESULT UnregisterServerLibrary(const std::filesystem::path& library) {
    return CallServerEntry(library, kDllUnregisterServer);
}

}  // namespace kw
