// The keelwise-db tool, run as a program on a SQLite file and on PostgreSQL: exit statuses, values
// printed alone, the --expect conflict with the stored value, counters, the job log, alerts, and
// the host program's default database.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "db/db_fixture.h"
#include "platform/ado/connection.h"
#include "platform/ado/schema.h"

// Passed to posix_spawn so the tool inherits the test's environment, including KEELWISE_BUILD_DIR
// and the XDG_DATA_HOME that DefaultDatabaseTest sets.
extern char** environ;

namespace kor::testing {
namespace {

// status is the tool's exit code, or -1 when the spawn failed or the child did not exit normally
// (killed by a signal); out and err hold the whole of what it wrote to stdout and stderr.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class ToolTest : public EngineTest {
  protected:
    // Runs the tool with the arguments (and --connect to the test's database when asked).
    Result Tool(std::vector<std::string> args, bool connect = true) {
        // A missing build directory records a failure but still runs, with the program looked up
        // under ".", so the caller gets a Result rather than an abort.
        const char* build = std::getenv("KEELWISE_BUILD_DIR");
        if (!build) ADD_FAILURE() << "KEELWISE_BUILD_DIR is not set";
        const std::string program = std::string(build ? build : ".") + "/bin/keelwise-db";
        // The connection goes after the command word on every other call, before it otherwise.
        if (connect) {
            // The counter is static, so it is shared by every call in every test of the process
            // and the alternation runs on across tests. The first call appends ("init --connect
            // X"), the second prepends ("--connect X init"), so both positions of the option get
            // exercised.
            static int turn = 0;
            if (++turn % 2 == 0) {
                args.insert(args.begin(), {"--connect", connectionString()});
            } else {
                args.push_back("--connect");
                args.push_back(connectionString());
            }
        }
        // The program path is inserted last so it stays argv[0] in front of any prepended
        // --connect.
        args.insert(args.begin(), program);
        // Both files live in the test folder and are truncated on each run (O_TRUNC), so a Result
        // only ever reflects the latest run.
        const std::string outFile = (folder() / "out.txt").string();
        const std::string errFile = (folder() / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> argv;
        // argv points into the strings of args, which must stay alive and unchanged until
        // posix_spawn has copied them.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Result r;
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            // Blocks until the tool ends, so the output files are complete before they are read.
            waitpid(pid, &status, 0);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        r.out = ReadText(outFile);
        r.err = ReadText(errFile);
        return r;
    }
};

// The cases run in order against one database, and each depends on the state the earlier ones
// left. Statuses seen here: 0 success, 2 bad usage or value, 3 get of an unset name, 4 an --expect
// that differs from the stored value. For example, "set 13 --expect 10" while 12 is stored gives 4
// and prints 12.
TEST_P(ToolTest, CommandsPrintValuesAloneAndExitWithTheirOwnStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // nullptr: not checked
    };
    // "maxjobs" reads MaxJobs, so names match without regard to case. The owner value holding a
    // quote and a semicolon must round-trip unchanged. The currency ends, ±922337203685477.5808,
    // are the 64-bit integer range divided by 10^4, so "1.23456" with five decimals is rejected. A
    // boolean true read as long gives -1, and 40000 is outside what the integer type accepts.
    const Case cases[] = {
        {{"init"}, 0, ""},
        {{"init"}, 0, ""},  // nothing to do the second time
        {{"get", "MaxJobs", "--type", "long"}, 3, ""},
        {{"set", "MaxJobs", "12", "--type", "long"}, 0, ""},
        {{"get", "MaxJobs", "--type", "long"}, 0, "12\n"},
        {{"set", "MaxJobs", "13", "--type", "long", "--expect", "10"}, 4, "12\n"},
        {{"get", "MaxJobs", "--type", "long"}, 0, "12\n"},
        {{"set", "MaxJobs", "13", "--type", "long", "--expect", "12"}, 0, ""},
        {{"get", "maxjobs", "--type", "long"}, 0, "13\n"},
        {{"next", "JobId", "--by", "5"}, 0, "1\n"},
        {{"next", "JobId"}, 0, "6\n"},
        {{"get", "JobId", "--type", "integer"}, 0, "6\n"},
        {{"set", "Owner", "O'Brien; DROP TABLE KOR_Control"}, 0, ""},
        {{"get", "Owner"}, 0, "O'Brien; DROP TABLE KOR_Control\n"},
        {{"set", "Since", "2024-05-06 07:08:09", "--type", "date"}, 0, ""},
        {{"get", "Since", "--type", "date"}, 0, "2024-05-06 07:08:09\n"},
        {{"set", "Rate", "2.75", "--type", "double"}, 0, ""},
        {{"get", "Rate", "--type", "double"}, 0, "2.75\n"},
        {{"set", "Fee", "-12.5", "--type", "currency"}, 0, ""},
        {{"get", "Fee", "--type", "currency"}, 0, "-12.5\n"},
        // The two ends of the currency range, and one step beyond each.
        {{"set", "Fee", "-922337203685477.5808", "--type", "currency"}, 0, ""},
        {{"get", "Fee", "--type", "currency"}, 0, "-922337203685477.5808\n"},
        {{"set", "Fee", "922337203685477.5807", "--type", "currency", "--expect",
          "-922337203685477.5808"},
         0,
         ""},
        {{"get", "Fee", "--type", "currency"}, 0, "922337203685477.5807\n"},
        {{"set", "Fee", "922337203685477.5808", "--type", "currency"}, 2, ""},
        {{"set", "Fee", "-922337203685477.5809", "--type", "currency"}, 2, ""},
        {{"set", "Fee", "99999999999999999999", "--type", "currency"}, 2, ""},
        {{"set", "Fee", "--5", "--type", "currency"}, 2, ""},
        {{"set", "Fee", "1.23456", "--type", "currency"}, 2, ""},
        {{"get", "Fee", "--type", "currency"}, 0, "922337203685477.5807\n"},
        {{"set", "Passive", "true", "--type", "boolean"}, 0, ""},
        {{"get", "Passive", "--type", "boolean"}, 0, "true\n"},
        {{"get", "Passive", "--type", "long"}, 0, "-1\n"},
        {{"set", "MaxJobs", "many", "--type", "long"}, 2, ""},
        {{"set", "Small", "40000", "--type", "integer"}, 2, ""},
        {{"get", "MaxJobs", "--type", "huge"}, 2, ""},
        {{"get"}, 2, ""},
        {{"next", "JobId", "--by", "0"}, 2, ""},
        {{"frobnicate"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        // The joined arguments label every failure with the case that caused it.
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Result r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.out) {
            EXPECT_EQ(r.out, c.out);
        }
        // Every failure except a conflict must explain itself on stderr; a conflict (4) reports
        // the stored value on stdout instead.
        if (c.status != 0 && c.status != 4) {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

TEST_P(ToolTest, TheJobLogAndTheAlertsAreListed) {
    // init creates the tables, and the rows are then written directly through the connection, not
    // through the tool.
    ASSERT_EQ(Tool({"init"}).status, 0);
    auto c = Open();
    Run(*c,
        "INSERT INTO JobLog (EventNum, EventTime, EventClass, EventSubClass, ErrNum, "
        "EventDesc, EventDesc2, FileName) VALUES (1, '2024-05-06 07:08:09', 90, 0, 5, "
        "'first part ', 'second part', '/srv/a.txt')");
    Run(*c,
        "INSERT INTO JobLog (EventNum, EventTime, EventClass, EventSubClass, ErrNum, "
        "EventDesc) VALUES (2, '2024-05-07 00:00:01', 10, 1, 0, 'later')");
    Run(*c, "INSERT INTO AlertData (AlertId, AlertName) VALUES (1, 'Disk full')");
    Run(*c, "INSERT INTO AlertData (AlertId, AlertName) VALUES (2, 'Job end')");

    // --tail 1 must show only the newest entry (EventNum 2) and none of the older one.
    Result r = Tool({"log", "--tail", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("later"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("first part"), std::string::npos) << r.out;

    r = Tool({"log"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected line shows the time with UTC, the class as EventClass.EventSubClass (90 and 0
    // become 90.0) and the error number. The two description parts are joined ("first part " +
    // "second part"), followed by Path= and the file name.
    const std::size_t first = r.out.find("2024-05-06 07:08:09 UTC  class 90.0  error 5");
    const std::size_t later = r.out.find("2024-05-07 00:00:01 UTC  class 10.1");
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_LT(first, later) << "oldest first";
    EXPECT_NE(r.out.find("first part second part  Path=/srv/a.txt"), std::string::npos) << r.out;

    r = Tool({"alerts"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Disk full\nJob end\n");
}

// connect is false because the case passes its own --connect. The server is a path in the test
// folder where nothing listens, so opening must fail with status 1, and the message must not echo
// the password.
TEST_P(ToolTest, AnUnreachableDatabaseIsAClearErrorWithoutItsPassword) {
    const Result r = Tool({"--connect",
                           "Provider=PostgreSQL;Server=" + (folder() / "nowhere").string() +
                               ";Database=x;User Id=u;Password=hunter2",
                           "get", "X"},
                          false);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot open the database"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
}

// Every ToolTest case runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, ToolTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

// It reuses Tool but calls it without --connect, so the tool has to find the database on its own;
// it is instantiated for SQLite only.
class DefaultDatabaseTest : public ToolTest {};

TEST_P(DefaultDatabaseTest, WithoutConnectTheHostProgramsDatabaseIsUsed) {
    // Without --connect the tool uses XDG_DATA_HOME/keelwise/keelwise.db. Only EXPECTs follow,
    // never an ASSERT, so the unsetenv at the end always runs and later tests do not inherit the
    // variable.
    const std::string data = (folder() / "xdg").string();
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(Tool({"get", "X"}, false).status, 1);  // no database yet
    EXPECT_EQ(Tool({"init"}, false).status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder() / "xdg" / "keelwise" / "keelwise.db"));
    EXPECT_EQ(Tool({"next", "N"}, false).out, "1\n");
    EXPECT_EQ(Tool({"next", "N"}, false).out, "2\n");
    const Result help = Tool({"--help"}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("init"), std::string::npos);
    ::unsetenv("XDG_DATA_HOME");
}

// A fresh installation: two programs create the product database at the same moment. Both
// succeed, exactly one of them creates the schema, and the database has all of it.
TEST_P(DefaultDatabaseTest, TwoProgramsCreatingOneNewDatabaseAtOnceBothSucceed) {
    const char* build = std::getenv("KEELWISE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string program = std::string(build) + "/bin/keelwise-db";
    // Each of the 30 rounds uses a new file. Both processes are spawned before either is waited
    // on, so they race on creating the schema.
    constexpr int kPairs = 30;
    int failures = 0;
    for (int round = 0; round < kPairs; ++round) {
        SCOPED_TRACE(round);
        const std::string file = (folder() / ("new" + std::to_string(round) + ".db")).string();
        const std::string connect = "Provider=SQLite;Data Source=" + file;
        pid_t pids[2] = {0, 0};
        std::string errFiles[2];
        for (int p = 0; p < 2; ++p) {
            errFiles[p] = (folder() / ("err" + std::to_string(p) + ".txt")).string();
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // Only stderr is redirected, since that is where the schema-creation notice appears.
            posix_spawn_file_actions_addopen(&actions, 2, errFiles[p].c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::vector<std::string> args = {program, "--connect", connect, "init"};
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ASSERT_EQ(
                posix_spawn(&pids[p], program.c_str(), &actions, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy(&actions);
        }
        int created = 0;
        for (int p = 0; p < 2; ++p) {
            int status = 0;
            waitpid(pids[p], &status, 0);
            const std::string err = ReadText(errFiles[p]);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ++failures;
                ADD_FAILURE() << "program " << p << ": " << err;
            }
            // The notice is counted per round, and exactly one of the two programs may report
            // creating the schema.
            if (err.find("Created the product schema") != std::string::npos) ++created;
        }
        EXPECT_EQ(created, 1);
        // The file is reopened afterwards to confirm the whole schema exists whichever program
        // won.
        kw::ado::Connection c;
        c.Open(connect);
        EXPECT_TRUE(kw::ado::ProductSchemaExists(c));
    }
    // Failures are reported one by one above and also summed over all rounds.
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(SQLiteOnly, DefaultDatabaseTest, ::testing::Values(Engine::SQLite),
                         EngineName);

}  // namespace
}  // namespace kor::testing
