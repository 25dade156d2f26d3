/*
 * Collects the seven tab declarations into an array built on first use, and finds a tab by its
 * key.
 */
#include "component/tabs/option_tabs.h"

#include <array>

namespace kor {

std::span<const TabDeclaration> OptionTabs() {
    // Holds copies of the declarations, so FindOptionTab's pointers point into this array.
    static const std::array<TabDeclaration, 7> tabs = {
        GeneralTab(),   DesktopTab(),    SchedulerTab(), ReportingTab(),
        AlertsTab(),    PrioritiesTab(), FtpTab(),
    };
    return tabs;
}

const TabDeclaration* FindOptionTab(std::string_view key) {
    for (const TabDeclaration& tab : OptionTabs()) {
        if (tab.key == key) return &tab;
    }
    // An unknown key yields nullptr.
    return nullptr;
}

}  // namespace kor
