// Creating objects of registered component libraries, as a host does: look the programmatic
// identifier up in HKEY_CLASSES_ROOT, find the class's library, load it, ask it for the class
// factory and have the factory make the object; and unload libraries that no longer have live
// objects.
//
// Promises:
//  - A programmatic identifier is followed through its CurVer entry to the current version, and
//    the class identifier is taken from the newest key of that chain that has one. Identifiers
//    with a backslash or a control character are refused (they would name other keys).
//  - Lookups go through HKEY_CLASSES_ROOT, the per-user classes over the machine's (registry.h).
//    When the per-user InprocServer32 of a class names a library that no longer exists and the
//    machine's names one that does, the machine's wins.
//  - A library is loaded only from the absolute path registered as the class's InprocServer32;
//    nothing is searched for. Each library is loaded once per process and stays loaded while any
//    object or factory it handed out is alive. CoFreeUnusedLibraries() unloads exactly the
//    libraries whose DllCanUnloadNow answers S_OK.
//  - CreateObject() raises AutomationError 429 "ActiveX component can't create object" for every
//    way creation can fail (unknown identifier, unregistered class, missing or unloadable library,
//    missing entry point, a factory that fails or gives nothing); the description adds the reason
//    and the underlying status. The Co... calls return that status instead, with the reason in
//    ComLastErrorMessage().
//  - All calls may be made from any thread; the library table is guarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace kw {

// The runtime's error number for an object that cannot be created.
inline constexpr std::int32_t kCannotCreateObject = 429;

// The class identifier registered for a programmatic identifier (CO_E_CLASSSTRING when there is
// none).
HRESULT CLSIDFromProgID(std::string_view progId, Guid& clsid);
// The versioned programmatic identifier registered for a class (REGDB_E_CLASSNOTREG when none).
HRESULT ProgIDFromCLSID(const Guid& clsid, std::string& progId);
// The registered library of a class: REGDB_E_CLASSNOTREG when the class or its InprocServer32 key
// is missing, CO_E_DLLNOTFOUND when the path is empty or not absolute.
HRESULT InprocServerPath(const Guid& clsid, std::filesystem::path& library);

HRESULT CoGetClassObject(const Guid& clsid, std::shared_ptr<ClassFactory>& factory);
HRESULT CoCreateInstance(const Guid& clsid, std::shared_ptr<Dispatch>& object);

// The object of the class registered under `progId`; raises 429 as described above.
std::shared_ptr<Dispatch> CreateObject(std::string_view progId);

// Unloads every loaded component library that says it can be unloaded; returns how many.
std::size_t CoFreeUnusedLibraries();
// The component libraries this process has loaded for object creation, by registered path.
std::vector<std::filesystem::path> LoadedServerLibraries();

// Loads the library at `library` (made absolute), calls its DllRegisterServer or
// DllUnregisterServer and lets it go again. CO_E_ERRORINDLL when it lacks the entry point.
HRESULT RegisterServerLibrary(const std::filesystem::path& library);
HRESULT UnregisterServerLibrary(const std::filesystem::path& library);

}  // namespace kw
