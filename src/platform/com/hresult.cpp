/*
 * Turns statuses into text and keeps a per-thread failure message. HResultText looks the status up
 * in a fixed table and falls back to the hexadecimal form from HResultHex. ComFail stores a
 * message in a thread_local string, and ComLastErrorMessage hands that string back by reference,
 * so each thread reads only its own last message.
 */
#include "platform/com/hresult.h"

#include <fmt/format.h>

#include <utility>

namespace kw {

namespace {

struct StatusText {
    HRESULT hr;
    std::string_view text;
};

// Searched front to back, first match wins; a status missing here, such as 0x80040155, gives
// "Unknown status 0x80040155".
constexpr StatusText kTexts[] = {
    {S_OK, "The operation completed successfully"},
    {S_FALSE, "The operation completed with a false result"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_FAIL, "Unspecified error"},
    {E_ACCESSDENIED, "Access is denied"},
    {E_OUTOFMEMORY, "Not enough memory"},
    {E_INVALIDARG, "The parameter is incorrect"},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {REGDB_E_READREGDB, "Could not read key from registry"},
    {REGDB_E_WRITEREGDB, "Could not write key to registry"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {SELFREG_E_TYPELIB, "Error registering the type library"},
    {SELFREG_E_CLASS, "Error registering the classes"},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {CO_E_DLLNOTFOUND, "Library for class not found"},
    {CO_E_ERRORINDLL, "Error in the library"},
    {HRESULT_MOD_NOT_FOUND, "The specified module could not be found"},
};

std::string& LastMessage() {
    // One string per thread, created on first use, so a failure on one thread never overwrites the
    // message another thread is reading.
    thread_local std::string message;
    return message;
}

}  // namespace

std::string HResultHex(HRESULT hr) {
    // The cast to unsigned prints a failure as its bit pattern: E_FAIL, negative as int32, gives
    // "0x80004005" rather than a minus sign.
    return fmt::format("0x{:08X}", static_cast<std::uint32_t>(hr));
}

std::string HResultText(HRESULT hr) {
    for (const auto& entry : kTexts) {
        if (entry.hr == hr) return std::string(entry.text);
    }
    return "Unknown status " + HResultHex(hr);
}

const std::string& ComLastErrorMessage() {
    return LastMessage();
}

HRESULT ComFail(HRESULT hr, std::string message) {
    LastMessage() = std::move(message);
    return hr;
}

}  // namespace kw
