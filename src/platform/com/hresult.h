// HRESULT: the 32-bit status that the component entry points, class factories and the object
// creation calls return, with the status numbers of the original platform so that they can be
// logged, compared and shown as numbers (0x80040111, ...).
//
// Promises:
//  - Zero and positive values succeed (S_OK, S_FALSE); negative values fail.
//  - HResultText() gives a short readable text for every status named here, and a generic text
//    with the number for any other.
//  - ComLastErrorMessage() tells, in words, what went wrong in the calling thread's last failing
//    call of this layer (registration, loading a library, creating an object); it is empty after a
//    call that succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

using HRESULT = std::int32_t;

constexpr HRESULT MakeHResult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
// A library file that could not be loaded (the system's "module not found" as a status).
inline constexpr HRESULT HRESULT_MOD_NOT_FOUND = MakeHResult(0x8007007Eu);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

// "Class not registered" for REGDB_E_CLASSNOTREG, ...; "Unknown status 0x........" otherwise.
std::string HResultText(HRESULT hr);
// "0x80040154".
std::string HResultHex(HRESULT hr);

const std::string& ComLastErrorMessage();
// Sets the calling thread's message (empty to clear) and returns hr, so a failing path can end
// with `return ComFail(hr, "...")`.
HRESULT ComFail(HRESULT hr, std::string message);

}  // namespace kw
