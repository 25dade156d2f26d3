// The host program in processes of its own, as users and scripts run it: it registers the
// component in the registry it is given, creates it by its programmatic identifier, opens the
// window (offscreen, with --screenshot, which closes it through the title bar) and prints the
// outcome once as JSON; and it says clearly how to run it without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "com/com_fixture.h"
#include "component/component_ids.h"
#include "platform/ado/connection.h"
#include "platform/ado/schema.h"
#include "platform/registry/registry.h"
#include "support/host_program.h"
#include "support/other_user.h"

namespace kor::testing {
namespace {

namespace fs = std::filesystem;

using kwtest::ReadFileText;
using kwtest::ShellQuote;
using Outcome = kwtest::ProgramOutcome;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// How many PNG images a screenshot run left in `folder`.
int Pictures(const fs::path& folder) {
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") ++pictures;
    }
    return pictures;
}

class HostProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = registry_.path() / "data";
        home_ = registry_.path() / "home";
        fs::create_directories(home_);
    }

    // Runs the host program with the scratch registry and data folder and without a display
    // (unless `display` names one); `args` are passed as they stand.
    // A run that outlives `seconds` is ended (exit status 124), so a hang fails the test instead
    // of stopping the suite.
    Outcome Run(const std::string& args, const std::string& display = {}, int seconds = 300) {
        return kwtest::RunHostProgram(registry_.path(), data_, home_, args, display, seconds);
    }

    // Runs `program` without a display and without this process's registry and data places,
    // with `environment` (assignments, each after a space) added, under `user` (empty for this
    // process's user; a user name for runuser when the tests run as root).
    Outcome RunProgram(const std::string& program, const std::string& environment,
                       const std::string& args, const std::string& user = {}) {
        return kwtest::RunProgram(program, registry_.path(), environment, args, 300, user);
    }

    // The one JSON line of a run's standard output.
    static nlohmann::json ClosedOutcome(const Outcome& run) {
        const std::vector<std::string> lines = Lines(run.out);
        EXPECT_EQ(lines.size(), 1u) << run.out;
        if (lines.empty()) return nullptr;
        return nlohmann::json::parse(lines.front());
    }

    kwtest::ScratchRegistry registry_;
    fs::path data_;
    fs::path home_;
};

TEST_F(HostProgramTest, ScreenshotRunRegistersCreatesTheComponentAndReportsTheCloseOnce) {
    const fs::path shots = registry_.path() / "shots";
    const Outcome run = Run("--screenshot " + ShellQuote(shots.string()));
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // The close, reported once, with the 29 elements of the option array.
    const nlohmann::json outcome = ClosedOutcome(run);
    ASSERT_TRUE(outcome.is_object());
    EXPECT_EQ(outcome.at("ValueChanged"), false);
    const nlohmann::json& elements = outcome.at("NewOptionArray");
    ASSERT_EQ(elements.size(), 29u);
    for (const nlohmann::json& element : elements) {
        EXPECT_TRUE(element.at("type").is_string());
        EXPECT_TRUE(element.contains("value"));
    }
    EXPECT_EQ(elements.at(9).at("type"), "Boolean");  // ConfirmCancel
    EXPECT_EQ(elements.at(9).at("value"), true);
    EXPECT_EQ(elements.at(19).at("type"), "Date");  // DefaultTime, as ISO 8601 text
    EXPECT_TRUE(elements.at(19).at("value").is_string());
    EXPECT_EQ(elements.at(19).at("value").get<std::string>().size(), 19u);
    EXPECT_EQ(run.out.find("\"ValueChanged\": false, \"NewOptionArray\": [{\"type\": "), 1u);

    // A picture of every tab.
    const char* files[] = {"1-general.png",   "2-desktop.png", "3-scheduler.png",
                           "4-reporting.png", "5-alerts.png",  "6-priorities.png",
                           "7-ftp.png"};
    for (const char* file : files) {
        EXPECT_GT(fs::file_size(shots / file), 1000u) << file;
    }

    // The component is registered where the program found it, with its type library.
    const std::string clsid(kSyncOptionsClsid);
    EXPECT_EQ(kwtest::ClassesValue(std::string(kSyncOptionsProgId) + "\\CLSID", ""), clsid);
    const auto library = kwtest::ClassesValue("CLSID\\" + clsid + "\\InprocServer32", "");
    ASSERT_TRUE(library.has_value());
    EXPECT_EQ(fs::path(*library).filename(), "libVantrel3.so");
    EXPECT_TRUE(fs::exists(*library));
    const std::string typeLib = "TypeLib\\" + std::string(kTypeLibId) + "\\1.0";
    EXPECT_EQ(kwtest::ClassesValue(typeLib, ""), "KOR Keelwise Options 3");
    EXPECT_EQ(kwtest::ClassesValue(typeLib, "Name"), "KORVantrel3");
    EXPECT_EQ(kwtest::ClassesValue(typeLib, "HelpFile"), "Keelwise");
    const auto initialize = kwtest::ClassesValue(
        "Interface\\" + std::string(kSyncOptionsIid) + "\\Members", "Initialize");
    ASSERT_TRUE(initialize.has_value());
    EXPECT_NE(initialize->find("60030003"), std::string::npos) << *initialize;
    EXPECT_TRUE(
        kwtest::ClassesValue("Interface\\" + std::string(kSyncOptionsEventsIid) + "\\Members",
                             "PropertyFormClosed")
            .has_value());

    // The embedded database was made in the user's data folder, with the product's tables.
    const fs::path database = data_ / "keelwise" / "keelwise.db";
    ASSERT_TRUE(fs::exists(database));
    kw::ado::Connection connection;
    connection.Open("Provider=SQLite;Data Source=" + database.string());
    EXPECT_TRUE(kw::ado::ProductSchemaExists(connection));

    // A second run finds the registration and the database as they are.
    const Outcome again = Run("--screenshot " + ShellQuote(shots.string()));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ClosedOutcome(again).at("NewOptionArray").size(), 29u);
}

TEST_F(HostProgramTest, ConnectUsesTheGivenDatabase) {
    const fs::path database = registry_.path() / "given.db";
    {
        kw::ado::Connection connection;
        connection.Open("Provider=SQLite;Data Source=" + database.string() + ";Create=yes");
        kw::ado::CreateProductSchema(connection);
    }
    const Outcome run =
        Run("--connect " + ShellQuote("Provider=SQLite;Data Source=" + database.string()) +
            " --screenshot " + ShellQuote((registry_.path() / "shots").string()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ClosedOutcome(run).at("ValueChanged"), false);
    EXPECT_FALSE(fs::exists(data_ / "keelwise" / "keelwise.db"));
}

// A scripted run shows no message boxes: a database without the product's tables makes every
// reading step fail, and the failures go to the event log instead of waiting for a click that
// never comes.
TEST_F(HostProgramTest, ScreenshotRunOfADatabaseWithoutTablesFinishesWithoutBoxes) {
    const fs::path database = registry_.path() / "empty.db";
    const fs::path shots = registry_.path() / "shots";
    const Outcome run =
        Run("--connect " +
                ShellQuote("Provider=SQLite;Data Source=" + database.string() + ";Create=yes") +
                " --screenshot " + ShellQuote(shots.string()),
            {}, 120);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ClosedOutcome(run).at("NewOptionArray").size(), 29u);
    EXPECT_EQ(Pictures(shots), 7);
}

TEST_F(HostProgramTest, FailuresAreExplainedAndNothingIsPrinted) {
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no display", "", 2, "--screenshot DIR"},
        {"unopenable database",
         "--connect " +
             ShellQuote("Provider=SQLite;Data Source=" +
                        (registry_.path() / "missing" / "none.db").string()) +
             " --screenshot " + ShellQuote((registry_.path() / "shots").string()),
         1, "cannot open the product database"},
        {"unknown option", "--frobnicate", 109, "frobnicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// An ordinary user's first run: the machine hive lies in a folder he may not write, as it does on
// an installed system. The component is registered in his own hive, the registry repair writes the
// servers' application identifiers there too, and the machine hive is left as it was. Once an
// administrator has registered the component machine-wide, the user's stale registration (its
// library gone) does not stop him. Both run the product installed into the scratch folder, as
// users meet it; the build tree may lie where the ordinary user cannot enter.
TEST_F(HostProgramTest, AnOrdinaryUserRegistersInHisOwnHiveAndTheMachineHiveStaysUnchanged) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    namespace p = std::filesystem;
    const auto open = kwtest::kReadableByEveryone;
    p::permissions(registry_.path(), open);
    const fs::path installed = registry_.path() / "usr";
    ASSERT_NO_FATAL_FAILURE(kwtest::InstallBuild(KWTEST_CMAKE_COMMAND, installed));
    const std::string program = (installed / "bin" / "keelwise-options").string();
    const fs::path component = installed / "lib" / "keelwise" / "libVantrel3.so";
    const fs::path machineDir = registry_.path() / "machine";
    const fs::path userHome = registry_.path() / "user-home";
    const fs::path rootHome = registry_.path() / "root-home";
    p::create_directories(machineDir);
    p::create_directories(rootHome);
    kwtest::GiveToUnprivilegedUser(userHome);
    // The product's servers, installed machine-wide without application identifiers.
    const std::string sched = "{11111111-2222-3333-4444-555555555555}";
    const std::string file = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";
    const fs::path machineHive = machineDir / "machine.reg";
    {
        kw::RegistryStore admin({registry_.path() / "unused.reg", machineHive});
        const std::string text =
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CLASSES_ROOT\\KORKeelwiseSched3.KORScheduler\\CLSID]\n@=\"" +
            sched +
            "\"\n\n"
            "[HKEY_CLASSES_ROOT\\KORKeelwiseFile4.KORFileSync\\CLSID]\n@=\"" +
            file + "\"\n";
        ASSERT_EQ(admin.importText(text, "test"), kw::regerr::Success) << kw::RegLastErrorMessage();
    }
    p::permissions(machineDir, open & ~(p::perms::group_write | p::perms::others_write));
    const std::string machineBefore = ReadFileText(machineHive);
    const std::string userEnvironment =
        " HOME=" + ShellQuote(userHome.string()) +
        " KEELWISE_MACHINE_REGISTRY_DIR=" + ShellQuote(machineDir.string());

    const fs::path shots = userHome / "shots";
    const Outcome run = RunProgram(program, userEnvironment,
                                   "--screenshot " + ShellQuote(shots.string()), "nobody");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ClosedOutcome(run).at("NewOptionArray").size(), 29u);
    EXPECT_EQ(Pictures(shots), 7);
    EXPECT_EQ(ReadFileText(machineHive), machineBefore);

    // What the user's hive holds: the registration and the repaired application identifiers.
    const fs::path userHive = userHome / ".config" / "keelwise" / "user.reg";
    kw::RegistryStore userView({userHive, machineHive});
    auto userClassesValue = [&](const std::string& key, const std::string& name) {
        kw::RegKey k;
        std::string text;
        if (userView.openKey(kw::HKEY_CURRENT_USER, "Software\\Classes\\" + key, kw::KEY_READ, k) !=
                kw::regerr::Success ||
            k.queryString(name, text) != kw::regerr::Success) {
            return std::string("<missing>");
        }
        return text;
    };
    const std::string clsid(kSyncOptionsClsid);
    EXPECT_EQ(userClassesValue(std::string(kSyncOptionsProgId) + "\\CLSID", ""), clsid);
    const std::string inproc = "CLSID\\" + clsid + "\\InprocServer32";
    EXPECT_EQ(userClassesValue(inproc, ""), fs::canonical(component).string());
    EXPECT_EQ(userClassesValue("CLSID\\" + sched, "AppId"), sched);
    EXPECT_EQ(userClassesValue("AppId\\KORSched.exe", "AppId"), sched);
    EXPECT_EQ(userClassesValue("AppId\\" + file, ""), "KORKeelwiseFile4.KORFileSync");

    // The administrator registers the component machine-wide (his run needs no per-user entry);
    // the user's own registration now names a library that is gone.
    const Outcome admin =
        RunProgram(program,
                   " HOME=" + ShellQuote(rootHome.string()) +
                       " KEELWISE_MACHINE_REGISTRY_DIR=" + ShellQuote(machineDir.string()),
                   "--screenshot " + ShellQuote((rootHome / "shots").string()));
    ASSERT_EQ(admin.exitCode, 0) << admin.err;
    EXPECT_NE(ReadFileText(machineHive).find("InprocServer32"), std::string::npos);
    {
        kw::RegKey k;
        ASSERT_EQ(userView.openKey(kw::HKEY_CURRENT_USER, "Software\\Classes\\" + inproc,
                                   kw::KEY_SET_VALUE, k),
                  kw::regerr::Success);
        ASSERT_EQ(k.setString("", (registry_.path() / "gone" / "libVantrel3.so").string()),
                  kw::regerr::Success);
        ASSERT_EQ(::chown(userHive.c_str(), kwtest::kUnprivilegedUid, kwtest::kUnprivilegedGid), 0);
    }
    const std::string machineRegistered = ReadFileText(machineHive);
    const Outcome again =
        RunProgram(program, userEnvironment,
                   "--screenshot " + ShellQuote((userHome / "again").string()), "nobody");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ClosedOutcome(again).at("NewOptionArray").size(), 29u);
    // The machine's registration served: the user's entry was not needed, so not rewritten.
    EXPECT_EQ(userClassesValue(inproc, ""),
              (registry_.path() / "gone" / "libVantrel3.so").string());
    EXPECT_EQ(ReadFileText(machineHive), machineRegistered);
}

TEST_F(HostProgramTest, HelpNamesTheOptions) {
    const Outcome run = Run("--help");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--connect", "--screenshot", "--help-file"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace kor::testing
