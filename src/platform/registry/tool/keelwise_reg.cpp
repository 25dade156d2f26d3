// keelwise-reg: moves settings in and out of the hives. "import" merges registry export files (as
// the registry editor writes them, UTF-16LE or UTF-8) into the hives; "export" writes a key and
// everything below it as such a file; "where" shows the hive files in use; "register" and
// "unregister" call a component library's registration entry points (machine-wide when this user
// may change the machine hive, else for this user alone).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/com/create_object.h"
#include "platform/com/hresult.h"
#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"
#include "platform/system/build_note.h"

namespace {

// "HKEY_CURRENT_USER\Software\X" (or "HKCU\...") into root and path.
bool SplitRootPath(const std::string& full, kw::RegRoot& root, std::string& path) {
    // "HKCU\Software\X" gives the root for "HKCU" and the path "Software\X"; a bare "HKLM" gives
    // an empty path.
    const auto slash = full.find('\\');
    root = kw::RootFromName(full.substr(0, slash));
    path = slash == std::string::npos ? std::string() : full.substr(slash + 1);
    // RootFromName returns 0 for a name it does not know, and that rejects the key.
    return root != 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Imports and exports the Keelwise registry hives and registers components"};
    app.set_version_flag("--version", "keelwise-reg " + kw::BuildVersionText(keelwise_build_note));
    // Exactly one subcommand must be given, so at most one of the branches below runs.
    app.require_subcommand(1);

    std::vector<std::string> files;
    auto* import = app.add_subcommand("import", "Merge registry export files into the hives");
    import->add_option("files", files, "Registry export files (.reg)")
        ->required()
        ->check(CLI::ExistingFile);

    std::string key;
    std::string out;
    auto* exportCmd = app.add_subcommand("export", "Write a key and its subkeys as a .reg file");
    exportCmd->add_option("key", key, "Key with its root, e.g. HKEY_CURRENT_USER\\Software")
        ->required();
    exportCmd->add_option("file", out, "Output file (standard output when omitted)");

    auto* where = app.add_subcommand("where", "Show the hive files in use");

    // Shared by register and unregister, which works because only one subcommand is parsed.
    std::string library;
    auto* registerCmd =
        app.add_subcommand("register", "Register a component library (its DllRegisterServer)");
    registerCmd->add_option("library", library, "The component library (.so)")
        ->required()
        ->check(CLI::ExistingFile);
    auto* unregisterCmd = app.add_subcommand(
        "unregister", "Remove a component library's registration (its DllUnregisterServer)");
    unregisterCmd->add_option("library", library, "The component library (.so)")
        ->required()
        ->check(CLI::ExistingFile);

    // On a parse error, --help or --version, this macro returns from main with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);

    if (*import) {
        for (const auto& f : files) {
            // Stops at the first file that fails, and files imported before it stay imported.
            if (kw::RegImportFile(f) != kw::regerr::Success) {
                std::fprintf(stderr, "keelwise-reg: %s\n", kw::RegLastErrorMessage().c_str());
                return 1;
            }
            std::printf("imported %s\n", f.c_str());
        }
        return 0;
    }
    if (*exportCmd) {
        kw::RegRoot root = 0;
        std::string path;
        if (!SplitRootPath(key, root, path)) {
            std::fprintf(stderr, "keelwise-reg: unknown root in \"%s\"\n", key.c_str());
            // Exit code 2 marks a malformed root; failing registry or file operations exit with 1.
            return 2;
        }
        std::string text;
        if (kw::RegExportKey(root, path, text) != kw::regerr::Success) {
            std::fprintf(stderr, "keelwise-reg: %s\n", kw::RegLastErrorMessage().c_str());
            return 1;
        }
        if (out.empty()) {
            std::cout << text;
            return 0;
        }
        // Binary mode writes the exported text byte for byte.
        std::ofstream file(out, std::ios::binary);
        file << text;
        // The stream state also reflects a failed open, so this check covers an output file that
        // could not be created.
        if (!file.flush()) {
            std::fprintf(stderr, "keelwise-reg: cannot write %s\n", out.c_str());
            return 1;
        }
        return 0;
    }
    if (*registerCmd || *unregisterCmd) {
        // A failure is reported with both the COM error message and the HRESULT in hexadecimal.
        const kw::HRESULT hr = *registerCmd ? kw::RegisterServerLibrary(library)
                                            : kw::UnregisterServerLibrary(library);
        if (kw::Failed(hr)) {
            std::fprintf(stderr, "keelwise-reg: %s: %s (%s)\n", library.c_str(),
                         kw::ComLastErrorMessage().c_str(), kw::HResultHex(hr).c_str());
            return 1;
        }
        return 0;
    }
    if (*where) {
        // Prints the two hive files from DefaultHivePaths, user first, then machine.
        const auto paths = kw::DefaultHivePaths();
        std::printf("HKEY_CURRENT_USER  %s\nHKEY_LOCAL_MACHINE %s\n", paths.user.c_str(),
                    paths.machine.c_str());
    }
    return 0;
}
