// Screenshots of the options window for the README and for reviews: while the component's modal
// window is open, selects each tab as the user would, writes a PNG of the window per tab and then
// closes the window through its title bar's close button. Runs on Qt's offscreen platform, so no
// display is needed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace keelwise_options {

struct ScreenshotTour {
    std::filesystem::path folder;
    // How many tabs, from the first (0: every tab).
    int tabs = 0;
    // The files written, in tab order (filled as the tour goes).
    std::vector<std::filesystem::path> written;
    // Whether the window showed (the tour then ran).
    bool shown = false;
    // Problems met (a window that never came, a file that could not be written).
    std::vector<std::string> problems;
};

// Makes the host's application object on the offscreen platform; call before anything creates
// windows.
void PrepareOffscreenApplication(int& argc, char** argv);

// Starts watching for the options window (named `windowName`): the tour runs once the window's
// show has been handled. A window that never shows leaves `shown` false.
void StartScreenshotTour(ScreenshotTour& tour, const std::string& windowName);

}  // namespace keelwise_options
