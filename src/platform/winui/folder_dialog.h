// The folder chooser: a modal dialog in which the user picks a folder of the file system.
//
// Promises:
//  - Modal to the owner form when one is given (else to the application); the title, when given,
//    is the dialog's caption.
//  - Gives the chosen folder's absolute path, or "" when the user cancels.
//  - Only existing folders can be chosen; their files are not shown.
#pragma once

#include <string>

namespace kw {

class Form;

std::string BrowseForFolder(Form* owner, const std::string& title,
                            const std::string& startFolder = {});

}  // namespace kw
