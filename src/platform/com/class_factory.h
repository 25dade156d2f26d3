// ClassFactory: what a component library hands a host for one of its classes, and the signatures of
// the four entry points every component library exports (DllRegisterServer, DllUnregisterServer,
// DllGetClassObject, DllCanUnloadNow), as the host looks them up by name after loading the library.
//
// Promises:
//  - CreateInstance() gives a new object of the class through its late-bound interface, or raises
//    (AutomationError) when the object cannot be made. Every object and every factory a library
//    hands out counts as alive until the last reference to it is released; DllCanUnloadNow answers
//    S_OK only when nothing is alive and no lock is held.
//  - LockServer(true) keeps the library loaded without an object; each lock is undone by one
//    LockServer(false).
//  - DllGetClassObject takes the class identifier and the identifier of the interface asked for
//    (IID_IClassFactory, or IID_IUnknown), and fills *out only on success.
#pragma once

#include <memory>

#include "platform/automation/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace kw {

class ClassFactory {
  public:
    virtual ~ClassFactory();
    virtual std::shared_ptr<Dispatch> CreateInstance() = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// The well-known interface identifiers a host asks for.
inline constexpr Guid IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IClassFactory{
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IDispatch{
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Entry points of a component library, by the names under which it exports them.
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const Guid& clsid, const Guid& iid,
                                        std::shared_ptr<ClassFactory>* out);
using DllCanUnloadNowFn = HRESULT (*)();

inline constexpr const char* kDllRegisterServer = "DllRegisterServer";
inline constexpr const char* kDllUnregisterServer = "DllUnregisterServer";
inline constexpr const char* kDllGetClassObject = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";

}  // namespace kw
