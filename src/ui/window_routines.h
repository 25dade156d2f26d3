// The shared window routines of the component (module MKORRoutines): list search in combo boxes,
// selecting a control's whole text, the window icon, and F1 help from the component's help file.
//
// Promises:
//  - KOR_ListFind searches like the system's find-string operation: case-insensitive, a prefix
//    match (or the whole text with `exact`), starting after the first entry and wrapping to the
//    top, so the first entry is found only when no later entry matches. -1 for an empty list, an
//    empty text or no match. With `select` the entry found (or none) becomes the selection. A
//    control that holds no list raises Invalid procedure call (5).
//  - KOR_SelectAll never raises; a control without text, or no control at all, is left alone.
//  - KOR_ShowHelp opens the component's help file (the part before "::" when the name carries a
//    window name) at the section of the help context, 9998 when none (0) is given. Without a help
//    file, or with one that cannot be read, nothing is shown.
//  - Single-threaded, like the windows they serve.
#pragma once

#include <cstdint>
#include <string>

namespace kw {
class Control;
class Form;
}  // namespace kw

namespace kor {

// The help context shown when a window has none of its own.
inline constexpr std::int32_t kGeneralHelpContext = 9998;

// The component's help file, as the host gave it to Initialize.
std::string& ComponentHelpFile();

std::int32_t KOR_ListFind(kw::Control& control, const std::string& text, bool exact = false,
                          bool select = false);

// Selects the whole text of the control, or of the active control of the active form when none
// is given.
void KOR_SelectAll(kw::Control* control = nullptr);

// Unless keepIcon, gives the form the component's application icon; then hands the icon to the
// application, so that the task switcher shows it.
void KOR_SetFormIcon(kw::Form& form, bool keepIcon = false);

// Shows the topic of the help context from the component's help file (see above). Returns
// whether a help window shows it.
bool KOR_ShowHelp(kw::Form* window, std::int32_t helpContext = 0);

// The file part of a help file name that may carry a window name ("keelwise.html::main").
std::string HelpFilePart(const std::string& helpFile);

}  // namespace kor
