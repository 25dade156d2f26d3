// The runtime versions as support staff reach them: the host program's --runtime-versions in a
// process of its own (printed without a display or with --print: the product's files and the
// loaded runtime with real versions), and the component's late-bound ShowRuntimeInfo, which
// shows the dialog until it is closed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component/sync_options.h"
#include "fileinfo/fileinfo_test_support.h"
#include "fileinfo/runtime_versions.h"
#include "platform/winui/application.h"
#include "platform/winui/qt_access.h"
#include "support/host_program.h"

namespace kor {
namespace {

namespace fs = std::filesystem;

using Outcome = kwtest::ProgramOutcome;

// The lines of a CR LF text, split into their tab-separated cells.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> cells;
        std::stringstream line(text.substr(start, end - start));
        for (std::string cell; std::getline(line, cell, '\t');) cells.push_back(cell);
        rows.push_back(cells);
        start = end + 2;
    }
    return rows;
}

const std::vector<std::string>* RowOf(const std::vector<std::vector<std::string>>& rows,
                                      const std::string& name) {
    for (const auto& row : rows) {
        if (!row.empty() && row[0] == name) return &row;
    }
    return nullptr;
}

class RuntimeVersionsHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("kor_rtv_host_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "home");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the host program with a scratch registry and without a display unless one is named.
    Outcome Run(const std::string& args, const std::string& display = {}) {
        return kwtest::RunHostProgram(folder_, folder_ / "data", folder_ / "home", args, display);
    }

    fs::path folder_;
};

TEST_F(RuntimeVersionsHostTest, WithoutADisplayTheListIsPrinted) {
    for (const auto& [args, display] :
         {std::pair<std::string, std::string>{"--runtime-versions", ""},
          {"--runtime-versions --print", "offscreen"}}) {
        SCOPED_TRACE(args + " " + display);
        const Outcome run = Run(args, display);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto rows = Rows(run.out);
        ASSERT_GT(rows.size(), 2u + 27u) << run.out;
        EXPECT_EQ(rows[0].size(), 1u);
        EXPECT_NE(rows[0][0].find("Keelwise runtime files for user"), std::string::npos);
        EXPECT_EQ(rows[1], (std::vector<std::string>{"File", "Location", "Version", "Size",
                                                     "Date Created", "Date Modified"}));
        // The component itself, found beside the host program's build.
        const auto* component = RowOf(rows, "libVantrel3.so");
        ASSERT_NE(component, nullptr) << run.out;
        ASSERT_EQ(component->size(), 6u);
        EXPECT_EQ((*component)[1], fs::canonical(KEELWISE_COMPONENT).parent_path().string() + "/");
        EXPECT_NE((*component)[3].find("KB"), std::string::npos);
        // The Qt libraries the process loaded, with the versions their files carry.
        for (const char* qt : {"libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6"}) {
            const auto* row = RowOf(rows, qt);
            ASSERT_NE(row, nullptr) << qt << " is not listed:\n" << run.out;
            ASSERT_EQ(row->size(), 6u);
            EXPECT_EQ((*row)[2].substr(0, 2), "6.") << qt;
            EXPECT_EQ((*row)[1].substr(0, 1), "/") << qt;
        }
        // Every line ends with CR LF; a missing product file reads "(not available)".
        EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
        // The settings are listed where they are kept: the registration went to the machine
        // hive in the registry folder the program was given.
        const auto* hive = RowOf(rows, "machine.reg");
        ASSERT_NE(hive, nullptr);
        ASSERT_EQ(hive->size(), 6u);
        EXPECT_EQ((*hive)[1], folder_.string() + "/");
        const auto* alert = RowOf(rows, "KORAlert.exe");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ((*alert)[2], "(not available)");
        // ... and says where it was looked for: beside the host program, among others.
        const std::string programFolder =
            fs::canonical(KEELWISE_OPTIONS_PROGRAM).parent_path().string() + "/";
        EXPECT_NE((*alert)[1].find(programFolder), std::string::npos) << (*alert)[1];
    }
}

TEST_F(RuntimeVersionsHostTest, TheProductsFilesShowTheVersionTheProgramsReport) {
    const Outcome run = Run("--runtime-versions --print");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rows = Rows(run.out);
    // The three programs say one version with one revision, and the list shows it for each of
    // the product's programs and libraries, among them the provider loaded only on demand.
    std::string version;
    for (const char* program : {"keelwise-options", "keelwise-db", "keelwise-reg"}) {
        SCOPED_TRACE(program);
        const std::string path =
            (fs::canonical(KEELWISE_OPTIONS_PROGRAM).parent_path() / program).string();
        const Outcome said = kwtest::RunProgram(path, folder_, "", "--version");
        ASSERT_EQ(said.exitCode, 0) << said.err;
        const std::string prefix = std::string(program) + " ";
        ASSERT_EQ(said.out.substr(0, prefix.size()), prefix) << said.out;
        std::string text = said.out.substr(prefix.size());
        while (!text.empty() && text.back() == '\n') text.pop_back();
        EXPECT_NE(text.find(" (revision "), std::string::npos) << text;
        if (version.empty()) version = text;
        EXPECT_EQ(text, version);
    }
    for (const char* file : {"keelwise-options", "keelwise-db", "keelwise-reg", "libVantrel3.so",
                             "libkw_system.so", "libkw_ado.so", "libkw_ado_postgres.so"}) {
        SCOPED_TRACE(file);
        const auto* row = RowOf(rows, file);
        ASSERT_NE(row, nullptr) << run.out;
        ASSERT_EQ(row->size(), 6u);
        EXPECT_EQ((*row)[2], version);
    }
    // The Qt library the program loaded: the version of the package that installed it.
    const auto* qt = RowOf(rows, "libQt6Core.so.6");
    ASSERT_NE(qt, nullptr);
    const testing::PackageAnswer expected = testing::DpkgQueryOwner((*qt)[1] + "libQt6Core.so.6");
    ASSERT_FALSE(expected.version.empty());
    EXPECT_EQ((*qt)[2], expected.version + " (package " + expected.package + ")");
}

TEST_F(RuntimeVersionsHostTest, PrintNeedsTheRuntimeVersions) {
    const Outcome run = Run("--print");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--runtime-versions"), std::string::npos) << run.err;
}

TEST_F(RuntimeVersionsHostTest, TheComponentShowsTheDialogByName) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kw::EnsureApplication();
    KORSyncOptionsObject object;
    int rows = 0;
    std::vector<kw::Variant> none;
    const bool shown = testing::WhileRuntimeDialogShows(
        [&](FKORRuntimeVersions& form) {
            rows = form.ListView.ItemCount();
            QTest::mouseClick(kw::WidgetOf(form.cmdClose), Qt::LeftButton);
        },
        [&] { object.Invoke("ShowRuntimeInfo", none); });
    EXPECT_TRUE(shown);
    EXPECT_GT(rows, 27);
    const kw::Variant text = object.Invoke("RuntimeInfoText", none);
    EXPECT_NE(text.toString().find("\r\nlibQt6Core.so.6\t"), std::string::npos);
}

}  // namespace
}  // namespace kor
