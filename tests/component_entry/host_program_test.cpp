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

namespace kor::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char ch : text) {
        if (ch == '\'') {
            quoted += "'\\''";
        } else {
            quoted += ch;
        }
    }
    return quoted + "'";
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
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
        const fs::path errFile = registry_.path() / "stderr.txt";
        std::string command = "timeout " + std::to_string(seconds) +
                              " env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
        command += " KEELWISE_REGISTRY_DIR=" + Quote(registry_.path().string());
        command += " XDG_DATA_HOME=" + Quote(data_.string());
        command += " HOME=" + Quote(home_.string());
        if (!display.empty()) command += " QT_QPA_PLATFORM=" + display;
        command += " " + Quote(KEELWISE_OPTIONS_PROGRAM) + " " + args;
        command += " 2>" + Quote(errFile.string());
        Outcome outcome;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return outcome;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            outcome.out.append(buffer, n);
        }
        const int status = ::pclose(pipe);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.err = ReadAll(errFile);
        return outcome;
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
    const Outcome run = Run("--screenshot " + Quote(shots.string()));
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
    const Outcome again = Run("--screenshot " + Quote(shots.string()));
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
        Run("--connect " + Quote("Provider=SQLite;Data Source=" + database.string()) +
            " --screenshot " + Quote((registry_.path() / "shots").string()));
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
        Run("--connect " + Quote("Provider=SQLite;Data Source=" + database.string() + ";Create=yes") +
                " --screenshot " + Quote(shots.string()),
            {}, 120);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ClosedOutcome(run).at("NewOptionArray").size(), 29u);
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(shots)) {
        if (entry.path().extension() == ".png") ++pictures;
    }
    EXPECT_EQ(pictures, 7);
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
             Quote("Provider=SQLite;Data Source=" +
                   (registry_.path() / "missing" / "none.db").string()) +
             " --screenshot " + Quote((registry_.path() / "shots").string()),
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

TEST_F(HostProgramTest, HelpNamesTheOptions) {
    const Outcome run = Run("--help");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--connect", "--screenshot", "--help-file"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace kor::testing
