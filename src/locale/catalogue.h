// The component's message catalogue (module state of MKORLocale): loads this program's messages
// from "KORInit.nls" once per process, looks a message up by number and substitutes parameters, and
// offers the general text routines used for the substitution.
//
// Promises:
//  - KOR_LoadMessages never fails for a missing or damaged catalogue: every message then reads
//    "Undefined Message" (with its parameters appended after blanks), and MessagesLoaded() is true
//    afterwards either way. Malformed catalogue lines are reported (with their line numbers)
//    through the diagnostics set by SetCatalogueDiagnostics, stderr by default, and skipped.
//  - KOR_Message replaces "%1", "%2", ... once each, in parameter order, at their first place; a
//    parameter whose placeholder is missing is appended after one blank; placeholders without a
//    parameter stay as they are. A number outside the loaded bounds, or without text, gives
//    "Undefined Message".
//  - Parameters are kw::Variant and are turned into text with Variant::toString (the user's
//    locale); Null gives the empty text, so a missing database value never turns a message into an
//    error. A parameter without a text form raises what Variant::toString raises for it.
//  - Positions in KOR_ReplaceFirst count characters (code points); a match that starts beyond
//    character 32767 raises Overflow (6), as the 16-bit position of the original routine did.
//  - The state is process-wide and unguarded: the component runs on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "locale/catalogue_reader.h"
#include "locale/message_id.h"
#include "platform/automation/variant.h"

namespace kor {

// The text of a message that the catalogue does not hold.
inline constexpr std::string_view kUndefinedMessage = "Undefined Message";
// The file name of the catalogue in the component's folder.
inline constexpr std::string_view kCatalogueFileName = "KORInit.nls";
// The program name under which the catalogue holds this component's messages.
inline constexpr std::string_view kComponentProgramName = "Vantrel3";

// Full path of the catalogue file. Empty until the loader runs, which then fills in the component's
// own catalogue; a host program or a test may set it before KOR_LoadMessages to load another file.
std::string& CatalogPath();
// The program name whose messages are loaded ("Vantrel3").
std::string& CatalogProgramName();
// The loaded messages; before the first load an empty table with the single index 1.
const MessageTable& Messages();
// True once KOR_LoadMessages has run, whether or not it found the catalogue.
bool MessagesLoaded();
// Whether the last KOR_LoadMessages found the catalogue and the program's messages in it.
bool CatalogueFound();
// The language identifier the last load asked for (the user's, e.g. 1033 or 1031).
std::int32_t CatalogueLanguage();

// Where KOR_LoadMessages reports malformed catalogue lines; an empty callback goes back to stderr.
void SetCatalogueDiagnostics(CatalogueDiagnostics diagnostics);

// Loads the catalogue: resolves CatalogPath when it is empty (ResolveCatalogPath with the
// component's folder), reads the messages of CatalogProgramName in the user's language (English
// standing in for missing translations) and sets MessagesLoaded. Each call loads afresh.
void KOR_LoadMessages();

// The path KOR_LoadMessages uses when CatalogPath is empty: componentFolder + "/KORInit.nls", or,
// when that file does not exist but the installed one does, componentFolder +
// "/../../share/keelwise/KORInit.nls" (the component installed in <prefix>/lib/keelwise). Only
// a development run (compiled false) whose file is missing tries, in turn, componentFolder +
// "/../nextrelease/KORInit.nls" and sourceTree + "/data/KORInit.nls" (skipped when sourceTree is
// empty); the first that exists as a file is used, and the last one tried is given when none
// exists. (These take the place of the original's fixed development drives.)
std::string ResolveCatalogPath(const std::string& componentFolder, bool compiled,
                               const std::string& sourceTree);

// The folder of the library (or program) file that contains this code, without a trailing "/".
const std::string& ComponentFolder();

// True unless the component runs in a development build: the code counts as a built component
// when it sits in a shared library (libVantrel3.so and the like), and as a development run when it
// is linked into the program itself (test programs, developer runners). Computed once.
bool KOR_IsCompiled();

// The text of a message with its parameters substituted (see the promises above).
std::string KOR_MessageV(std::int32_t number, std::span<const kw::Variant> params);

template <typename... Params>
std::string KOR_Message(std::int32_t number, const Params&... params) {
    const std::array<kw::Variant, sizeof...(Params)> list{kw::Variant(params)...};
    return KOR_MessageV(number, list);
}

template <typename... Params>
std::string KOR_Message(Msg message, const Params&... params) {
    return KOR_Message(message.id, params...);
}

// Substitutes parameters into a text that did not come from the catalogue: as KOR_Message when the
// text contains "%1"; otherwise each parameter in turn takes the place of the first remaining "|".
std::string KOR_FormatTextV(std::string_view text, std::span<const kw::Variant> params);

template <typename... Params>
std::string KOR_FormatText(std::string_view text, const Params&... params) {
    const std::array<kw::Variant, sizeof...(Params)> list{kw::Variant(params)...};
    return KOR_FormatTextV(text, list);
}

// Replaces the first occurrence of `search` in `text` (exact comparison) by `replacement`, enclosed
// in apostrophes when `quote` is set. Not found: the text, a blank and the inserted text. An empty
// text or search text gives the empty text.
std::string KOR_ReplaceFirst(std::string_view text, std::string_view replacement,
                             std::string_view search, bool quote);

}  // namespace kor
