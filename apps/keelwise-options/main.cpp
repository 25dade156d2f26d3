// keelwise-options: the host program of the options component. It opens the product database,
// makes sure the component is registered, creates it by its programmatic identifier and calls
// Initialize with the connection, the help file, flags 0 and a form object of its own. The modal
// options window then shows; when it closes, the form object prints the outcome as one line of
// JSON on standard output.
//
//   keelwise-options                       the embedded database in the user's data folder
//   keelwise-options --connect "Provider=PostgreSQL;Server=db1;Database=keelwise;User Id=sync"
//   keelwise-options --screenshot DIR      a PNG of every tab, without a display
//                    [--screenshot-tabs N] only of the first N tabs
//   keelwise-options --runtime-versions    the runtime versions dialog; with --print (or without a
//                                          display) its text on standard output instead
#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "host_form.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_object.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/schema.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"
#include "platform/com/create_object.h"
#include "platform/com/hresult.h"
#include "platform/system/build_note.h"
#include "screenshot.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgId = "KORVantrel3.KORSyncOptions";
constexpr const char* kWindowName = "FSyncOptions";

// The user's data folder for the embedded database: $XDG_DATA_HOME/keelwise, by default
// ~/.local/share/keelwise.
fs::path DataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return fs::path(xdg) / "keelwise";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/tmp") / ".local/share/keelwise";
}

fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

// The first of the candidates that exists as a file; the last one when none does.
fs::path FirstExisting(const std::vector<fs::path>& candidates) {
    std::error_code ec;
    for (const fs::path& candidate : candidates) {
        if (fs::is_regular_file(candidate, ec)) return fs::weakly_canonical(candidate, ec);
    }
    return candidates.back();
}

// The component library: in lib/keelwise beside the program's folder (installed), else where this
// build put it.
fs::path ComponentLibrary() {
    return FirstExisting(
        {ProgramFolder() / "../lib/keelwise/libVantrel3.so", KEELWISE_COMPONENT_LIBRARY});
}

fs::path ShippedHelpFile() {
    return FirstExisting({ProgramFolder() / "../share/keelwise/keelwise.html", KEELWISE_HELP_FILE});
}

bool DisplayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Registers the component unless its identifier already names this program's own component
// library. Registration is machine-wide when this user may change the machine hive, else for this
// user alone (in the user hive); neither needs an answer from anyone.
bool EnsureRegistered(const fs::path& library) {
    kw::Guid clsid;
    fs::path registered;
    std::error_code ec;
    if (kw::Succeeded(kw::CLSIDFromProgID(kProgId, clsid)) &&
        kw::Succeeded(kw::InprocServerPath(clsid, registered)) &&
        fs::equivalent(registered, library, ec)) {
        return true;
    }
    const kw::HRESULT hr = kw::RegisterServerLibrary(library);
    if (kw::Succeeded(hr)) return true;
    fmt::print(stderr, "keelwise-options: cannot register the options component {}: {} ({}).\n",
               library.string(), kw::ComLastErrorMessage(), kw::HResultHex(hr));
    return false;
}

// The runtime versions dialog of the component, or with `print` the text its Copy places on the
// clipboard, written to standard output.
int RuntimeVersions(bool print) {
    if (!EnsureRegistered(ComponentLibrary())) return 1;
    // The component's objects need a Qt platform even when nothing is shown.
    if (print && !DisplayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    try {
        const kw::Variant options(kw::CreateObject(kProgId));
        std::vector<kw::Variant> none;
        if (!print) {
            kw::CallByName(options, "ShowRuntimeInfo", none);
            return 0;
        }
        const std::string text = kw::CallByName(options, "RuntimeInfoText", none).toString();
        std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (const kw::AutomationError& e) {
        fmt::print(stderr, "keelwise-options: error {}: {}\n", e.number(), e.description());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Keelwise Options: shows and edits the settings of the Keelwise "
        "file-synchronisation product. When the window closes, the outcome is printed "
        "as one line of JSON on standard output."};
    app.set_version_flag("--version",
                         "keelwise-options " + kw::BuildVersionText(keelwise_build_note));
    std::string connect;
    std::string helpFile;
    std::string screenshotDir;
    app.add_option("--connect", connect,
                   "Connection string of the product database, e.g. "
                   "\"Provider=PostgreSQL;Server=db1;Database=keelwise;User Id=sync\" "
                   "(default: the embedded database keelwise.db in $XDG_DATA_HOME/keelwise)");
    app.add_option("--help-file", helpFile, "The help file the window's F1 opens")
        ->check(CLI::ExistingFile);
    app.add_option("--screenshot", screenshotDir,
                   "Write a PNG of every tab into DIR without a display, then close the window");
    int screenshotTabs = 0;
    app.add_option("--screenshot-tabs", screenshotTabs,
                   "With --screenshot: only the first N tabs (for timing the start-up)")
        ->check(CLI::PositiveNumber)
        ->needs("--screenshot");
    bool runtimeVersions = false;
    bool print = false;
    auto* runtimeFlag = app.add_flag(
        "--runtime-versions", runtimeVersions,
        "Show the versions of the product's files and of the loaded runtime, for support");
    app.add_flag("--print", print,
                 "With --runtime-versions: write the list to standard output instead of showing "
                 "it (the default without a display)")
        ->needs(runtimeFlag);
    CLI11_PARSE(app, argc, argv);
    if (runtimeVersions) return RuntimeVersions(print || !DisplayAvailable());

    if (screenshotDir.empty() && !DisplayAvailable()) {
        fmt::print(stderr,
                   "keelwise-options: there is no display to show the options window on.\n"
                   "Run it inside a desktop session (DISPLAY or WAYLAND_DISPLAY set), e.g. "
                   "through ssh -X, or write images of the tabs without a display:\n"
                   "  keelwise-options --screenshot DIR\n");
        return 2;
    }

    keelwise_options::ScreenshotTour tour;
    if (!screenshotDir.empty()) {
        std::error_code ec;
        fs::create_directories(screenshotDir, ec);
        if (ec) {
            fmt::print(stderr, "keelwise-options: cannot create {}: {}\n", screenshotDir,
                       ec.message());
            return 1;
        }
        tour.folder = screenshotDir;
        tour.tabs = screenshotTabs;
        // Nobody is there to answer a message box: the component reports to the event log.
        ::setenv("KEELWISE_UNATTENDED", "1", 0);
        keelwise_options::PrepareOffscreenApplication(argc, argv);
    }

    // The product database.
    const bool embedded = connect.empty();
    if (embedded) {
        const fs::path folder = DataFolder();
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            fmt::print(stderr, "keelwise-options: cannot create {}: {}\n", folder.string(),
                       ec.message());
            return 1;
        }
        // The embedded database is made on first use.
        connect =
            "Provider=SQLite;Data Source=" + (folder / "keelwise.db").string() + ";Create=yes";
    }
    auto connection = std::make_shared<kw::ado::Connection>();
    try {
        connection->Open(connect);
        // The embedded database gets its tables on first use.
        if (embedded) kw::ado::CreateProductSchema(*connection);
    } catch (const kw::AutomationError& e) {
        fmt::print(stderr, "keelwise-options: cannot open the product database {}: {}\n",
                   kw::ado::MaskConnectionString(connect), e.description());
        return 1;
    }

    if (!EnsureRegistered(ComponentLibrary())) return 1;
    if (helpFile.empty()) helpFile = ShippedHelpFile().string();

    auto hostForm = std::make_shared<keelwise_options::HostForm>();
    if (!screenshotDir.empty()) keelwise_options::StartScreenshotTour(tour, kWindowName);
    try {
        const kw::Variant options(kw::CreateObject(kProgId));
        std::vector<kw::Variant> args{kw::ado::ConnectionVariant(connection), kw::Variant(helpFile),
                                      kw::Variant(std::int32_t{0}),
                                      kw::Variant(std::shared_ptr<kw::Dispatch>(hostForm))};
        kw::CallByName(options, "Initialize", args);
    } catch (const kw::AutomationError& e) {
        fmt::print(stderr, "keelwise-options: error {}: {}\n", e.number(), e.description());
        return 1;
    }

    if (!screenshotDir.empty()) {
        if (!tour.shown) tour.problems.push_back("the options window did not open");
        for (const fs::path& file : tour.written) fmt::print(stderr, "wrote {}\n", file.string());
        for (const std::string& problem : tour.problems) {
            fmt::print(stderr, "keelwise-options: {}\n", problem);
        }
        if (!tour.problems.empty()) return 1;
    }
    return 0;
}
