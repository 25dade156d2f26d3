// The server side of the component layer: how a component library describes what it registers
// (its classes, its type library and the dispatch interfaces with their members), and the
// ComServer that turns that description into the registry entries, the class factories and the
// object and lock counts behind the four exported entry points.
//
// A component library describes itself once and expands KW_COM_SERVER in one source file:
//
//     kw::ServerInfo DescribeServer() { ... }
//     KW_COM_SERVER(DescribeServer)
//
// which defines the exported DllRegisterServer, DllUnregisterServer, DllGetClassObject and
// DllCanUnloadNow of that library, and kw::ThisComServer() for its own code.
//
// Promises:
//  - The library path that registration writes is the absolute path of the shared object holding
//    the description (found from an address inside it), never a name to be searched for.
//  - Registration writes exactly the entries of BuildRegistrationPlan() into the machine's classes
//    (HKEY_LOCAL_MACHINE\Software\Classes) when this process may change the machine hive, and
//    otherwise into the user's own classes (HKEY_CURRENT_USER\Software\Classes), without error;
//    either way HKEY_CLASSES_ROOT shows it. It is written in one change of the hive: there
//    completely or not at all. Registering again replaces the same entries (an interface's member
//    listing is rewritten whole).
//  - Unregistration removes the entries from where registration put them, the user's classes and
//    the machine's: the values the plan names and then every key of the plan that is left empty;
//    values and keys that someone else put beside or below them stay, and so do the keys that hold
//    them. A machine-wide registration that this process may not change is a failure
//    (SELFREG_E_CLASS, access denied); the user's own entries are gone by then.
//  - A description with a name the registry cannot hold safely (a programmatic identifier that is
//    not letters, digits, '_' and '.', a duplicate dispatch identifier, ...) is refused with
//    E_INVALIDARG before anything is written.
//  - Objects handed out through Track() (every object a factory creates, and the factories
//    themselves) count as alive until their last reference is released. CanUnloadNow() is S_OK
//    exactly when none is alive and no lock is held.
//  - No entry point lets an exception out: a failure becomes a status, with the reason in
//    ComLastErrorMessage().
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace kw {

enum class MemberKind { Method, Property, ReadOnlyProperty, Event };

// "method", "property", "read-only property", "event".
std::string_view MemberKindName(MemberKind kind);

struct MemberInfo {
    std::string name;
    std::int32_t dispId = 0;
    MemberKind kind = MemberKind::Method;
};

struct InterfaceInfo {
    Guid iid;
    std::string name;  // "_KORSyncOptions"
    std::vector<MemberInfo> members;
};

struct TypeLibInfo {
    Guid libId;
    std::string name;        // "KORVantrel3"
    std::string helpString;  // "KOR Keelwise Options 3"
    std::string helpFile;    // "Keelwise"
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 0;
    std::vector<InterfaceInfo> interfaces;
};

struct ClassInfo {
    Guid clsId;
    // Version-independent programmatic identifier, "Library.Class"; the versioned one is this
    // with "." and the version appended.
    std::string progId;
    std::uint32_t version = 1;
    std::string description;  // the class keys' default value; the ProgID when empty
    std::string threadingModel = "Apartment";
    // Makes one object of the class; may raise AutomationError.
    std::function<std::shared_ptr<Dispatch>()> create;

    std::string versionedProgId() const { return progId + "." + std::to_string(version); }
};

struct ServerInfo {
    TypeLibInfo typeLib;
    std::vector<ClassInfo> classes;
};

// One text value (REG_SZ) of a registration; `key` is below HKEY_CLASSES_ROOT, `name` empty for the
// key's default value.
struct RegistrationValue {
    std::string key;
    std::string name;
    std::string data;
    bool operator==(const RegistrationValue&) const = default;
};

struct RegistrationPlan {
    std::vector<std::string> keys;  // every key the registration owns, parents before children
    std::vector<RegistrationValue> values;
    std::vector<std::string> replacedKeys;  // keys rewritten whole (member listings)
};

// Empty when the description can be registered, otherwise what is wrong with it.
std::string CheckServerInfo(const ServerInfo& info);

// The keys and values that registering `info` for the library at `library` writes.
RegistrationPlan BuildRegistrationPlan(const ServerInfo& info,
                                       const std::filesystem::path& library);

// Writes / removes a plan in the process's registry (see the promises above for where).
HRESULT WriteRegistration(const RegistrationPlan& plan);
HRESULT RemoveRegistration(const RegistrationPlan& plan);

class ComServer {
  public:
    ComServer(ServerInfo info, std::filesystem::path library);
    ComServer(const ComServer&) = delete;
    ComServer& operator=(const ComServer&) = delete;
    ~ComServer();

    // The absolute path of the shared object that holds `address`; empty when there is none.
    static std::filesystem::path LibraryPathOf(const void* address);

    const ServerInfo& info() const { return info_; }
    const std::filesystem::path& library() const { return library_; }

    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;
    HRESULT GetClassObject(const Guid& clsid, const Guid& iid, std::shared_ptr<ClassFactory>* out);
    HRESULT CanUnloadNow() const;

    // The same object, counted as alive until its last reference (the returned one and its
    // copies) is released.
    std::shared_ptr<Dispatch> Track(std::shared_ptr<Dispatch> object);

    long liveObjects() const;
    long locks() const;

    // The object and lock counts, shared with every object and factory handed out (opaque).
    struct Counters;

    // Runs an entry point's body: exceptions become E_UNEXPECTED with their text as the message.
    template <class Body>
    static HRESULT Guarded(Body&& body) noexcept {
        try {
            return body();
        } catch (const std::exception& e) {
            return GuardFailed(e.what());
        } catch (...) {
            return GuardFailed("an unknown exception");
        }
    }

  private:
    class Factory;

    static HRESULT GuardFailed(const char* what) noexcept;

    ServerInfo info_;
    std::filesystem::path library_;
    std::shared_ptr<Counters> counters_;
};

// The ComServer of the component library this code is linked into (defined by KW_COM_SERVER).
__attribute__((visibility("hidden"))) ComServer& ThisComServer();

}  // namespace kw

// Defines the component library's server from `describe` (a function returning kw::ServerInfo)
// and its four exported entry points. Expand once, at namespace scope, in one file of the library.
#define KW_COM_SERVER(describe)                                                                   \
    namespace {                                                                                   \
    /* An address inside this library, to find the library's own file. */                         \
    const char kwComServerAnchor = 0;                                                             \
    }                                                                                             \
    ::kw::ComServer& ::kw::ThisComServer() {                                                      \
        static ::kw::ComServer server(describe(),                                                 \
                                      ::kw::ComServer::LibraryPathOf(&kwComServerAnchor));        \
        return server;                                                                            \
    }                                                                                             \
    extern "C" __attribute__((visibility("default"))) ::kw::HRESULT DllRegisterServer() {         \
        return ::kw::ComServer::Guarded([] { return ::kw::ThisComServer().RegisterServer(); });   \
    }                                                                                             \
    extern "C" __attribute__((visibility("default"))) ::kw::HRESULT DllUnregisterServer() {       \
        return ::kw::ComServer::Guarded([] { return ::kw::ThisComServer().UnregisterServer(); }); \
    }                                                                                             \
    extern "C" __attribute__((visibility("default"))) ::kw::HRESULT DllGetClassObject(            \
        const ::kw::Guid& clsid, const ::kw::Guid& iid,                                           \
        std::shared_ptr<::kw::ClassFactory>* out) {                                               \
        return ::kw::ComServer::Guarded(                                                          \
            [&] { return ::kw::ThisComServer().GetClassObject(clsid, iid, out); });               \
    }                                                                                             \
    extern "C" __attribute__((visibility("default"))) ::kw::HRESULT DllCanUnloadNow() {           \
        return ::kw::ComServer::Guarded([] { return ::kw::ThisComServer().CanUnloadNow(); });     \
    }                                                                                             \
    static_assert(true, "")
