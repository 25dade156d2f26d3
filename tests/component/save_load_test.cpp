// Many administrators saving at once on one PostgreSQL database: WORKERS processes (20) each read
// the options, change one database item and the priority list, and save, SAVES times (10 here;
// scripts/save-load.sh runs 50 and reports the figures). Every save ends saved or with the
// message that another user changed what was saved, never with an internal error, and the tables
// end as exactly one save left them: no row lost, none doubled, no item holding a value that no
// successful save wrote. The saves per second and the longest save are printed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "component/options_database_fixture.h"

extern char** environ;

namespace kor::testing {
namespace {

int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

struct SaveLine {
    int worker = 0;
    int save = 0;
    std::string outcome;
    long long ms = 0;
    std::string item;
    int value = 0;
    int priorities = 0;
};

class SaveLoadTest : public OptionsDatabaseTest {};

TEST_P(SaveLoadTest, EverySaveEndsSavedOrAsAConflictAndNoRowIsLostOrDoubled) {
    const int workers = EnvNumber("KEELWISE_LOAD_WORKERS", 20);
    const int saves = EnvNumber("KEELWISE_LOAD_SAVES", 10);
    const std::string connection = connectionString();

    std::vector<pid_t> pids;
    const auto started = std::chrono::steady_clock::now();
    for (int w = 0; w < workers; ++w) {
        const std::string out = (folder() / ("worker" + std::to_string(w) + ".txt")).string();
        const std::string own = (folder() / ("worker" + std::to_string(w))).string();
        std::vector<std::string> args = {SAVE_WORKER, connection, std::to_string(w),
                                         std::to_string(saves), out, own};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, SAVE_WORKER, nullptr, nullptr, argv.data(), environ), 0);
        pids.push_back(pid);
    }
    for (const pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<SaveLine> lines;
    for (int w = 0; w < workers; ++w) {
        std::ifstream in(folder() / ("worker" + std::to_string(w) + ".txt"));
        SaveLine l;
        while (in >> l.worker >> l.save >> l.outcome >> l.ms >> l.item >> l.value >> l.priorities)
            lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(workers * saves));
    std::map<std::string, int> outcomes;
    long long longest = 0;
    for (const SaveLine& l : lines) {
        ++outcomes[l.outcome];
        longest = std::max(longest, l.ms);
    }
    EXPECT_EQ(outcomes["internal"], 0);
    EXPECT_EQ(outcomes["saved"] + outcomes["conflict"], workers * saves);
    EXPECT_GT(outcomes["saved"], 0);
    std::cout << "[ figures  ] " << workers << " x " << saves << ": " << outcomes["saved"]
              << " saved, " << outcomes["conflict"] << " conflicts, " << outcomes["internal"]
              << " internal errors in " << seconds << " s: " << (workers * saves) / seconds
              << " saves per second, longest save " << longest << " ms\n";

    // The priority table holds exactly the list of one successful save.
    std::shared_ptr<kw::ado::Recordset> rows =
        connection_->Execute("SELECT PriorityID, PriorityName FROM PriorityDefinitions "
                             "ORDER BY PriorityID");
    std::vector<std::string> names;
    while (!rows->Eof()) {
        names.push_back(rows->Fields().Item(1).Value().toString());
        rows->MoveNext();
    }
    ASSERT_FALSE(names.empty());
    const std::string tag = names[0].substr(0, names[0].find('p'));
    bool found = false;
    for (const SaveLine& l : lines) {
        if ("w" + std::to_string(l.worker) + "s" + std::to_string(l.save) != tag) continue;
        found = true;
        EXPECT_EQ(l.outcome, "saved");
        ASSERT_EQ(names.size(), static_cast<std::size_t>(l.priorities));
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i], tag + "p" + std::to_string(i + 1));
    }
    EXPECT_TRUE(found) << names[0];

    // Each item holds what one of its successful saves wrote.
    for (const char* item : {"MaxJobs", "PurgeLogInterval", "AlertThreshold"}) {
        std::set<int> written;
        for (const SaveLine& l : lines)
            if (l.item == item && l.outcome == "saved") written.insert(l.value);
        if (written.empty()) continue;
        const std::string stored =
            Query(std::string("SELECT IntegerValue FROM KOR_Control WHERE ItemName = '") + item +
                  "'");
        EXPECT_TRUE(written.count(std::atoi(stored.c_str())) == 1) << item << " = " << stored;
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, SaveLoadTest, ::testing::Values(ProviderKind::PostgreSQL),
                         ProviderName);

}  // namespace
}  // namespace kor::testing
