// The help viewer: a window of our own that shows an HTML help file at a given section.
//
// Promises:
//  - ShowHelpTopic opens (or reuses and raises) one help window per process, loads the file and
//    scrolls to the anchor ("#2230" or "2230"; an element with that id or an <a name> anchor).
//    Links inside the file work; links to web pages open in the desktop's browser.
//  - Opened while a window is shown modally, the help window belongs to that window and takes
//    input while it stays open (and closes with it).
//  - A missing or unreadable file shows nothing and returns false; an anchor that the file does
//    not have shows the top of the file.
#pragma once

#include <string>

namespace kw {

bool ShowHelpTopic(const std::string& htmlFilePath, const std::string& anchor = {});
// Closes the help window when it is open.
void CloseHelpViewer();

}  // namespace kw
