// Starting the product's alert tool from the Alerts tab. The tool gets the database it must use on
// its command line: the user id and password only in the enciphered form in which the database
// object keeps them, and the connection string without any credentials. The options window stays
// disabled, with the wait cursor, but keeps handling its events until the tool ends.
//
// Promises:
//  - The program runs directly with separate arguments "/U<user id>", "/P<password>" and
//    "/D<connection string>", never through a shell, so no text of the connection string can
//    change which program runs or what it is given.
//  - No password reaches the command line in the clear: the connection string goes through
//    AdoExtractSecurity; the credentials are those the database object keeps enciphered, or, when
//    it keeps none (a connection the host opened), those of the connection string enciphered the
//    same way.
//  - The program is "KORAlert.exe" in the folder "Quorvane" of the machine's common files folder
//    (HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows\CurrentVersion", "CommonFilesDir") when that
//    value is set, else "KORAlert.Exe" beside the component.
//  - A start that fails writes a job-log event (class 50, subclass 23, message 1056, the tool's
//    path) with the reason in the last-error record; nothing is shown and nothing is raised.
//  - The window is enabled again and the cursor restored on every way out.
#pragma once

#include <string>
#include <vector>

namespace kw {
class Form;
}

namespace kor {

class KORAdoUtility;

// The registry key and value that name the machine's common files folder.
inline constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr const char* kCommonFilesDirValue = "CommonFilesDir";
// Job-log event of a failed start.
inline constexpr int kAlertToolEventClass = 50;
inline constexpr int kAlertToolEventSubClass = 23;

// Where the alert tool is looked for.
std::string AlertToolPath();

// The arguments the tool gets (after its path) for the database object's connection.
std::vector<std::string> AlertToolArguments(const KORAdoUtility& database);

// Starts the tool at `path` and waits for it to end, with `window` (may be null) disabled and the
// wait cursor shown meanwhile. False when it could not be started (the job-log event is written).
bool RunAlertTool(const std::string& path, kw::Form* window);

}  // namespace kor
