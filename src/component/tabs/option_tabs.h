// The seven tabs of the options window, each declared in a file of its own (general_tab.cpp ...
// ftp_tab.cpp), and the named steps of the Alerts, Priorities and FTP tabs that the editing code
// calls again when the user picks another entry.
//
// Promises:
//  - Each function returns the same declaration for the life of the process.
//  - DisplayPriority / DisplayFtpProfile show the fields of the entry on show (the context's
//    options name it by CurrentPriority / CurrentFtpProfile) or, for id 0, the defaults of a new
//    entry; they set the context's priority / profile accordingly.
//  - EnableFtpFields enables exactly the proxy fields that an access method uses.
//  - FillAlertNameList fills a drop-down list with the "no alert" entry and the alert names (read
//    once per process, or again after the alert tool announced a change).
#pragma once

#include <cstdint>
#include <string>

#include "component/tabs/tab_declaration.h"

namespace kw {
class ComboBox;
}

namespace kor {

const TabDeclaration& GeneralTab();
const TabDeclaration& DesktopTab();
const TabDeclaration& SchedulerTab();
const TabDeclaration& ReportingTab();
const TabDeclaration& AlertsTab();
const TabDeclaration& PrioritiesTab();
const TabDeclaration& FtpTab();

// Priorities tab.
void DisplayPriority(TabContext& context, std::int32_t priorityId);
// FTP tab.
void DisplayFtpProfile(TabContext& context, std::int32_t profileId);
void EnableFtpFields(TabContext& context, std::int32_t accessMethod);

// The alert-name list: entry 0 is message 171 (no alert), then the names. With keepText the text
// the box showed stays selected (added when it is no longer a name); else `selectName` is selected
// when it names an entry (whole text, ignoring case); else entry 0.
void FillAlertNameList(kw::ComboBox& combo, bool keepText, const std::string& selectName);

}  // namespace kor
