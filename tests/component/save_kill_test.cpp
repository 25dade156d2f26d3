// A save stopped at any moment: a host program (save_worker) saves one set of edits into a real
// SQLite product database and real hives, and is killed with SIGKILL in the middle, at every file
// call of the save in turn (the calls that change the hives or the database) and at random
// moments. After each kill every store holds its old content or its new content as a whole, and
// the stores were written in their documented order: KOR_Control, the machine hive, the user
// hive, the autostart file, PriorityDefinitions, FtpProfiles (a store is new only when every store
// before it is). The edits: MaxJobs and HoldJobs (KOR_Control), the five check boxes of the
// Desktop tab (user hive), the scheduler at logon and the service (machine hive, autostart file),
// one priority definition renamed among 200, one FTP profile renamed among 3.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "component/option_catalogue.h"
#include "component/save_changes.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/schema.h"
#include "platform/ado/types.h"
#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"
#include "registry/registry_fixture.h"

extern char** environ;

namespace kor::testing {
namespace {

enum class State { Old, New, Torn };
constexpr std::array<const char*, 6> kStores = {"KOR_Control",         "machine hive",
                                                "user hive",           "autostart file",
                                                "PriorityDefinitions", "FtpProfiles"};
constexpr int kPriorities = 200;
constexpr int kProfiles = 3;
// The Desktop tab's check boxes, stored as -1 (ticked) before the save and 0 after it.
constexpr std::array<const char*, 5> kDesktopValues = {"UNCPaths", "ConfirmDelete", "SmallButtons",
                                                       "SmallTreeIcons", "PreviewPrompt"};
constexpr std::string_view kServiceKey =
    "System\\CurrentControlSet\\Services\\VoraRiroice\\Parameters";

struct Outcome {
    bool killed = false;
    std::string out;
};

class SaveKillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        template_ = scratch_.path() / "template";
        std::filesystem::create_directories(template_ / "registry");
        std::filesystem::create_directories(template_ / "xdg");
        std::filesystem::create_directories(template_ / "programs");
        {
            kw::ado::Connection c;
            c.Open("Provider=SQLite;Data Source=" + (template_ / "product.db").string() +
                   ";Create=Yes");
            kw::ado::CreateProductSchema(c);
            Run(c, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('MaxJobs', 5)");
            Run(c, "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('HoldJobs', 0)");
            Run(c,
                "INSERT INTO KOR_Control (ItemName, IntegerValue) VALUES ('DefaultPriorityID', 1)");
            c.BeginTrans();
            for (int i = 1; i <= kPriorities; ++i) {
                Run(c,
                    "INSERT INTO PriorityDefinitions (PriorityID, PriorityName, TaskPriority, "
                    "EventDelay, MaxNetLoad, LastAlter, LastAlterUser) VALUES (" +
                        std::to_string(i) + ", 'Priority " + std::to_string(i) +
                        "', 16384, '00:00:30', 60, '2024-03-01 00:00:00', 'ann')");
            }
            for (int i = 1; i <= kProfiles; ++i) {
                Run(c, "INSERT INTO FtpProfiles VALUES (" + std::to_string(i) + ", 'Profile " +
                           std::to_string(i) + "', 2, 'proxy', 1021, 21, -1, '@', ':', '', 8)");
            }
            c.CommitTrans();
            c.Close();
        }
        kw::RegistryStore store(
            {template_ / "registry" / "user.reg", template_ / "registry" / "machine.reg"});
        std::string text(kw::kRegFileHeader);
        text += "\n\n[HKEY_CURRENT_USER\\" + std::string(kOptionsKeyPath) + "]\n";
        for (const char* name : kDesktopValues) {
            text += "\"" + std::string(name) + "\"=dword:ffffffff\n";
        }
        text +=
            "\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Keelwise\\4.1]\n\"Installed\"=\"yes\"\n";
        ASSERT_EQ(store.importText(text, "template"), kw::regerr::Success)
            << kw::RegLastErrorMessage();
    }

    static void Run(kw::ado::Connection& c, const std::string& sql) {
        c.Execute(sql, nullptr, kw::ado::adExecuteNoRecords);
    }

    // A fresh copy of the prepared stores.
    std::filesystem::path NewRun() {
        const auto run = scratch_.path() / ("run" + std::to_string(++runs_));
        std::filesystem::copy(template_, run, std::filesystem::copy_options::recursive);
        return run;
    }

    // Runs the worker on a folder; killAt > 0 kills it at that file call, delayUs >= 0 kills it
    // that long after it said it was ready.
    static Outcome Work(const std::filesystem::path& run, long killAt, long delayUs) {
        const char* program = SAVE_WORKER;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("KEELWISE_REGISTRY_DIR=", 0) == 0 ||
                entry.rfind("KEELWISE_MACHINE_REGISTRY_DIR=", 0) == 0 ||
                entry.rfind("XDG_CONFIG_DIRS=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("KEELWISE_REGISTRY_DIR=" + (run / "registry").string());
        env.push_back("XDG_CONFIG_DIRS=" + (run / "xdg").string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {program, run.string()};
        if (killAt > 0) args.push_back(std::to_string(killAt));
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        Outcome outcome;
        if (spawned != 0) {
            ::close(pipeFds[0]);
            ADD_FAILURE() << "cannot start " << program;
            return outcome;
        }
        char buffer[4096];
        bool signalled = false;
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            outcome.out.append(buffer, static_cast<std::size_t>(n));
            if (delayUs >= 0 && !signalled && outcome.out.find("ready\n") != std::string::npos) {
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                ::kill(pid, SIGKILL);
                signalled = true;
            }
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!outcome.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            ADD_FAILURE() << "the worker ended with status " << status << ": " << outcome.out;
        }
        return outcome;
    }

    static long Number(const std::string& out, const std::string& label) {
        const std::size_t at = out.find(label + " ");
        return at == std::string::npos ? -1 : std::atol(out.c_str() + at + label.size() + 1);
    }

    // ---- What each store holds after a run ----

    // The hive file read on its own, as another program reads it.
    static kw::RegNode Hive(const std::filesystem::path& file, kw::RegRoot root) {
        const std::string raw = kwtest::ReadFile(file);
        std::string text;
        std::vector<kw::RegTextOp> ops;
        kw::RegTextError error;
        kw::RegNode tree;
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
        EXPECT_TRUE(kw::DecodeRegFile(bytes, text, error) && kw::ParseRegText(text, ops, error) &&
                    kw::ApplyRegOps(tree, root, ops, error))
            << file << ", line " << error.line << ": " << error.message;
        return tree;
    }

    static std::optional<kw::RegValue> Value(const kw::RegNode& tree, std::string_view path,
                                             std::string_view name) {
        std::vector<std::string> parts;
        kw::SplitKeyPath(path, parts);
        const kw::RegNode* key = &tree;
        for (const auto& p : parts) {
            key = key->child(kw::FoldName(p));
            if (!key) return std::nullopt;
        }
        const kw::RegNamedValue* v = key->value(kw::FoldName(name));
        return v ? std::optional<kw::RegValue>(v->value) : std::nullopt;
    }

    static State Either(bool old, bool fresh) {
        return old ? State::Old : fresh ? State::New : State::Torn;
    }

    static std::vector<std::string> Column(kw::ado::Connection& c, const std::string& sql) {
        std::vector<std::string> values;
        auto rows = c.Execute(sql);
        for (; !rows->Eof(); rows->MoveNext()) {
            values.push_back(rows->Fields().Item(0).Value().toString());
        }
        return values;
    }

    // A table of `count` names "<prefix>1", ... of which the worker renames one (0-based).
    static State ListState(kw::ado::Connection& c, const std::string& sql,
                           const std::string& prefix, int count, std::size_t renamed) {
        std::vector<std::string> old;
        for (int i = 1; i <= count; ++i) old.push_back(prefix + std::to_string(i));
        std::vector<std::string> fresh = old;
        fresh[renamed] += " (renamed)";
        const auto names = Column(c, sql);
        return Either(names == old, names == fresh);
    }

    static std::array<State, kStores.size()> States(const std::filesystem::path& run) {
        std::array<State, kStores.size()> states{};
        {
            kw::ado::Connection c;
            c.Open("Provider=SQLite;Data Source=" + (run / "product.db").string());
            const auto items = Column(c,
                                      "SELECT IntegerValue FROM KOR_Control WHERE ItemName IN "
                                      "('MaxJobs', 'HoldJobs') ORDER BY ItemName");
            states[0] = Either(items == std::vector<std::string>{"0", "5"},
                               items == std::vector<std::string>{"-1", "9"});
            states[4] =
                ListState(c, "SELECT PriorityName FROM PriorityDefinitions ORDER BY PriorityID",
                          "Priority ", kPriorities, 16);
            states[5] = ListState(c, "SELECT ProfileName FROM FtpProfiles ORDER BY FtpProfileId",
                                  "Profile ", kProfiles, 1);
            c.Close();
        }
        const std::string scheduler = (run / "programs" / kSchedulerProgram).string();
        const kw::RegNode machine = Hive(run / "registry" / "machine.reg", kw::HKEY_LOCAL_MACHINE);
        const auto runValue = Value(machine, kRunKeyPath, kRunValueName);
        const auto application = Value(machine, kServiceKey, "Application");
        const auto directory = Value(machine, kServiceKey, "AppDirectory");
        states[1] = Either(!runValue && !application && !directory,
                           runValue && runValue->text() == scheduler && application &&
                               application->text() == scheduler && directory &&
                               directory->text() == (run / "programs").string());

        const kw::RegNode user = Hive(run / "registry" / "user.reg", kw::HKEY_CURRENT_USER);
        bool allOld = true;
        bool allNew = true;
        for (const char* name : kDesktopValues) {
            const auto v = Value(user, kOptionsKeyPath, name);
            allOld = allOld && v && v->dword() == 0xffffffffu;
            allNew = allNew && v && v->dword() == 0u;
        }
        // Values the save writes besides the five, which the old hive lacks.
        const bool others = Value(user, kOptionsKeyPath, "FourPaneView").has_value() &&
                            Value(user, kOptionsKeyPath, "DefaultTime").has_value();
        states[2] = Either(allOld && !others, allNew && others);

        const auto autostart = run / "xdg" / "autostart" / std::string(kAutostartFileName);
        states[3] = Either(!std::filesystem::exists(autostart),
                           kwtest::ReadFile(autostart) == AutostartEntryText(scheduler));
        return states;
    }

    kwtest::TempDir scratch_;
    std::filesystem::path template_;
    int runs_ = 0;
};

TEST_F(SaveKillTest, EveryStoreIsWhollyOldOrWhollyNewAndTheStoresFollowTheirOrder) {
    // A save that is not stopped writes every store, and tells how many file calls it made.
    const auto whole = NewRun();
    const Outcome full = Work(whole, 0, -1);
    ASSERT_FALSE(full.killed);
    const long calls = Number(full.out, "calls");
    const long micros = Number(full.out, "microseconds");
    ASSERT_GT(calls, 10) << full.out;
    for (State s : States(whole)) ASSERT_EQ(s, State::New) << full.out;

    // Kills at file calls spread over the whole save (every one when there are few), then at
    // random moments of it.
    constexpr long kSeamRuns = 60;
    const long seamRuns = std::min(calls, kSeamRuns);
    std::vector<long> killAt;
    for (long k = 0; k < seamRuns; ++k) {
        killAt.push_back(1 + k * (calls - 1) / std::max(seamRuns - 1, 1L));
    }
    constexpr int kTimedRuns = 20;
    std::mt19937 random(20240531);
    std::uniform_int_distribution<long> delay(0, std::max(micros, 1000L) * 5 / 4);

    std::array<std::array<int, 3>, kStores.size()> counts{};  // per store: old, new, torn
    int runs = 0;
    const auto check = [&](const std::filesystem::path& run, const std::string& how) {
        SCOPED_TRACE(how);
        ++runs;
        const auto states = States(run);
        bool earlierOld = false;
        for (std::size_t s = 0; s < kStores.size(); ++s) {
            ++counts[s][static_cast<int>(states[s])];
            EXPECT_NE(states[s], State::Torn) << kStores[s] << " is half old, half new";
            if (earlierOld && states[s] == State::New) {
                ADD_FAILURE() << kStores[s] << " is new while a store written before it is old";
            }
            if (states[s] == State::Old) earlierOld = true;
        }
        std::filesystem::remove_all(run);
    };
    for (const long k : killAt) {
        const auto run = NewRun();
        const Outcome o = Work(run, k, -1);
        EXPECT_TRUE(o.killed) << "file call " << k << ": " << o.out;
        check(run, "killed at file call " + std::to_string(k) + " of " + std::to_string(calls));
    }
    for (int i = 0; i < kTimedRuns; ++i) {
        const auto run = NewRun();
        const long us = delay(random);
        Work(run, 0, us);
        check(run, "killed " + std::to_string(us) + " us into the save");
    }

    std::cout << "[ kill runs ] " << runs << " (" << killAt.size() << " at file calls of " << calls
              << ", " << kTimedRuns << " at random moments of a " << micros << " us save)\n";
    for (std::size_t s = 0; s < kStores.size(); ++s) {
        std::cout << "[ " << kStores[s] << " ] old " << counts[s][0] << ", new " << counts[s][1]
                  << ", torn " << counts[s][2] << "\n";
        // The kills at file calls reach into every store's writing but the last one's.
        EXPECT_GT(counts[s][0], 0) << kStores[s];
        if (s + 1 < kStores.size()) {
            EXPECT_GT(counts[s][1], 0) << kStores[s];
        }
    }
}

}  // namespace
}  // namespace kor::testing
