// keelwise-options: the host program of the options component. It opens the product database and
// the registry hives, and shows the options window.
//
// Until the options window is built, the program reports what it would open: the product database
// (its connection string, the password masked) and the two registry hives.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <fmt/core.h>
#include <string>

#include "platform/ado/connection_string.h"
#include "platform/registry/registry.h"

namespace {

// The user's data folder for the embedded database: $XDG_DATA_HOME/keelwise, by default
// ~/.local/share/keelwise.
std::filesystem::path DataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / "keelwise";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local/share/keelwise";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Keelwise Options: shows and edits the settings of the Keelwise file-synchronisation "
                 "product."};
    std::string connect;
    app.add_option("--connect", connect,
                   "Connection string of the product database, e.g. "
                   "\"Provider=PostgreSQL;Server=db1;Database=keelwise;User Id=sync\" "
                   "(default: the embedded database in the user's data folder)");
    CLI11_PARSE(app, argc, argv);

    if (connect.empty()) {
        connect = "Provider=SQLite;Data Source=" + (DataFolder() / "keelwise.db").string();
    }
    const kw::RegHivePaths hives = kw::DefaultHivePaths();
    fmt::print("Product database: {}\n", kw::ado::MaskConnectionString(connect));
    fmt::print("User registry hive: {}\n", hives.user.string());
    fmt::print("Machine registry hive: {}\n", hives.machine.string());
    fmt::print("The options window is not available in this build.\n");
    return 0;
}
