// Taking the values of the tab on show out of its controls and checking them (ValidProperties):
// one procedure per tab, keyed by the tab's key, each walking the tab's controls in order and
// stopping at the first refusal. Check boxes that show a Boolean as it stands are taken by walking
// the tab's declaration; what a row cannot say is a named rule (validation_rules.h) beside it.
//
// Promises:
//  - A field that is taken "when addressed" is examined only when hWnd is 0 or the handle of its
//    control (Addressed); the Priorities and FTP procedures may set hWnd to 0, after which every
//    later field is addressed.
//  - Loud (not quiet): a refusal shows its message box (OK only) and puts the focus back on its
//    control; texts a rule rewrites are shown back. Quiet: no box, no focus move, no text
//    rewritten. Either way the edited copies hold every field taken before the refusal.
//  - Leaving the Priorities tab without a default priority is refused loudly even when quiet, and
//    the Priorities tab is selected again.
//  - Controls the procedures change themselves (a list's selection, a rewritten text) raise no
//    edit handler.
//  - An unknown tab key is valid.
#pragma once

#include <string_view>

#include "component/tabs/tab_declaration.h"
#include "platform/winui/types.h"

namespace kor {

// Checks the tab `key` on the window of `context`. True when every examined field passed.
bool ValidateTab(TabContext& context, std::string_view key, kw::Hwnd& hWnd, bool quiet);

}  // namespace kor
