// The registry of providers seen from outside: each case runs ado_provider_probe in a process of
// its own and reads what it opened and which files it mapped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ado/errors.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProbeResult {
    std::string outcome;              // "opened <DBMS Name>" or "error <number> <text>"
    std::vector<std::string> mapped;  // absolute paths of the files the process mapped

    // The mapped file whose name starts with `prefix` (empty when there is none).
    std::string Mapped(const std::string& prefix) const {
        for (const auto& path : mapped)
            if (fs::path(path).filename().string().rfind(prefix, 0) == 0) return path;
        return {};
    }
    std::string Listing() const {
        std::string out = outcome + "\n";
        for (const auto& path : mapped) out += "  " + path + "\n";
        return out;
    }
};

// Runs the probe with `cs`, with the environment changes given, in folder `cwd` (unless empty).
ProbeResult RunProbe(const std::string& cs, const std::map<std::string, std::string>& env = {},
                     const fs::path& cwd = {}) {
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (env.count(entry.substr(0, entry.find('='))) == 0) envText.push_back(entry);
    }
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KW_PROBE_PROGRAM;
    std::string arg = cs;
    char* argv[] = {program.data(), arg.data(), nullptr};

    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    EXPECT_EQ(rc, 0) << "cannot start " << program;
    int status = 0;
    if (rc == 0) {
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    }
    ProbeResult result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("mapped ", 0) == 0) {
            result.mapped.push_back(line.substr(7));
        } else if (result.outcome.empty()) {
            result.outcome = line;
        }
    }
    return result;
}

std::string ErrorPrefix(std::int32_t number) {
    return "error " + std::to_string(number) + " ";
}

class ProviderRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("kw_ado_registry_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string SQLiteString() const {
        return "Provider=SQLite;Data Source=" + (folder_ / "probe.db").string() + ";Create=yes";
    }

    // A folder holding a copy of the database library (and whatever `plugin` says of the
    // PostgreSQL plugin beside it): a program run with LD_LIBRARY_PATH naming it loads the copy,
    // as an installation that lacks the plugin would.
    fs::path InstallWithout(const std::string& name) {
        const fs::path lib = folder_ / name;
        fs::create_directories(lib);
        fs::copy_file(KW_ADO_LIBRARY, lib / fs::path(KW_ADO_LIBRARY).filename());
        return lib;
    }

    const std::string pluginName_ = fs::path(KW_ADO_POSTGRES_PLUGIN).filename().string();
    fs::path folder_;
};

TEST_F(ProviderRegistryTest, TheEmbeddedDatabaseLoadsNeitherLibpqNorThePlugin) {
    const ProbeResult r = RunProbe(SQLiteString());
    EXPECT_EQ(r.outcome, "opened SQLite");
    EXPECT_FALSE(r.Mapped("libkw_ado.so").empty()) << r.Listing();
    EXPECT_EQ(r.Mapped("libpq"), "") << r.Listing();
    EXPECT_EQ(r.Mapped(pluginName_), "") << r.Listing();
}

TEST_F(ProviderRegistryTest, PostgreSQLLoadsThePluginBesideTheDatabaseLibraryWithLibpq) {
    // No server answers in a folder that does not exist: the provider is found and reports the
    // failed connection itself.
    const ProbeResult r =
        RunProbe("Provider=Postgres;Server=" + (folder_ / "none").string() + ";Connect Timeout=5");
    EXPECT_EQ(r.outcome.rfind(ErrorPrefix(kw::ado::errnum::ProviderError), 0), 0u) << r.outcome;
    EXPECT_EQ(r.Mapped(pluginName_), fs::canonical(KW_ADO_POSTGRES_PLUGIN).string()) << r.Listing();
    EXPECT_NE(r.Mapped("libpq"), "") << r.Listing();

    if (const char* pg = std::getenv("KEELWISE_TEST_PG"); pg != nullptr && *pg != '\0') {
        EXPECT_EQ(RunProbe(pg).outcome, "opened PostgreSQL");
    }
}

TEST_F(ProviderRegistryTest, AMissingOrBrokenPluginIsAProviderNotFound) {
    struct Case {
        const char* what;
        const char* plugin;  // "" none, "text" a file that is no library, "other" another library
        const char* reason;  // part of the error's text
    };
    const Case cases[] = {
        {"missing", "", "No such file"},
        {"no library", "text", "PostgreSQL: "},
        {"another library", "other", "is not a provider of this program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path lib = InstallWithout(std::string("lib-") + c.plugin);
        if (std::string(c.plugin) == "text") {
            std::ofstream(lib / pluginName_) << "not a shared library\n";
        } else if (std::string(c.plugin) == "other") {
            fs::copy_file(KW_AUTOMATION_LIBRARY, lib / pluginName_);
        }
        const std::map<std::string, std::string> env{{"LD_LIBRARY_PATH", lib.string()}};

        const ProbeResult pg = RunProbe("Provider=PostgreSQL;Server=/nowhere", env);
        EXPECT_EQ(
            pg.outcome.rfind(
                ErrorPrefix(kw::ado::errnum::ProviderNotFound) + "Provider cannot be found.", 0),
            0u)
            << pg.outcome;
        EXPECT_NE(pg.outcome.find(c.reason), std::string::npos) << pg.outcome;
        // The copy was the one loaded, and nothing of the failed plugin stayed.
        EXPECT_EQ(pg.Mapped("libkw_ado.so"), (lib / "libkw_ado.so").string()) << pg.Listing();
        EXPECT_EQ(pg.Mapped(pluginName_), "") << pg.Listing();
        EXPECT_EQ(pg.Mapped("libpq"), "") << pg.Listing();

        // The embedded database works without the plugin.
        EXPECT_EQ(RunProbe(SQLiteString(), env).outcome, "opened SQLite");
    }
}

TEST_F(ProviderRegistryTest, ThePluginIsNotSearchedForInTheLibraryPathOrTheWorkingFolder) {
    const fs::path lib = InstallWithout("lib");
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(KW_ADO_POSTGRES_PLUGIN, elsewhere / pluginName_);
    const ProbeResult r =
        RunProbe("Provider=PostgreSQL;Server=/nowhere",
                 {{"LD_LIBRARY_PATH", lib.string() + ":" + elsewhere.string()}}, elsewhere);
    EXPECT_EQ(r.outcome.rfind(ErrorPrefix(kw::ado::errnum::ProviderNotFound), 0), 0u) << r.outcome;
    EXPECT_EQ(r.Mapped(pluginName_), "") << r.Listing();
}

TEST_F(ProviderRegistryTest, AnUnknownProviderIsNotFoundAndNamedInTheError) {
    for (const char* provider : {"Jet", "../../tmp/x", "postgres.so"}) {
        const ProbeResult r = RunProbe(std::string("Provider=") + provider + ";Data Source=x");
        EXPECT_EQ(r.outcome.rfind(ErrorPrefix(kw::ado::errnum::ProviderNotFound), 0), 0u)
            << r.outcome;
        EXPECT_NE(r.outcome.find(provider), std::string::npos) << r.outcome;
        EXPECT_EQ(r.Mapped(pluginName_), "") << r.Listing();
    }
}

}  // namespace
