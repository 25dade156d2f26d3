// KORBrowse: the browse dialogs of the options window. KOR_BrowseComputer lets the user pick a
// computer of the local network (or type its name); KOR_BrowseFolder lets the user pick a folder.
//
// Promises:
//  - Both are modal to the owner form when one is given, and open without an owner too.
//  - The title, when given, is the instruction shown in the dialog (and its window caption).
//  - Cancelling (Cancel, Escape, the title bar's close button) gives the empty text; so does any
//    error inside the dialog: nothing is raised.
//  - Both push "KORBrowse.KOR_BrowseComputer" (or ".KOR_BrowseFolder") on the routine stack and
//    pop it on every way out.
//  - The computer browser lists the computers of the source in use (computer_list.h) as they are
//    found, each once, in name order; OK gives the typed name (trimmed) or, when none is typed,
//    the chosen entry; picking an entry puts its name in the name box.
#pragma once

#include <string>

namespace kw {
class Form;
}

namespace kor {

std::string KOR_BrowseComputer(kw::Form* ownerForm = nullptr, const std::string& title = {});
std::string KOR_BrowseFolder(kw::Form* ownerForm = nullptr, const std::string& title = {});

}  // namespace kor
