/*
 * Starts real programs through kw::Process and checks what the handle reports: exit codes, running
 * state, timed and blocking waits, and killing. A program ended by a signal reports 128 plus the
 * signal number. Failed starts are reported either through an error_code or by a thrown
 * system_error. Arguments reach the program as separate words, so text with shell meaning arrives
 * unchanged. Moving a handle keeps the same child, and dropping a handle leaves the child running
 * until a later Start collects it, so that no zombie remains.
 */
#include "platform/system/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kw::Process;

namespace {

TEST(Process, ExitCodesOfEndedPrograms) {
    struct {
        const char* script;
        std::int32_t code;
    } const cases[] = {
        {"exit 0", 0},
        {"exit 7", 7},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Process process = Process::Start("/bin/sh", {"-c", c.script});
        ASSERT_TRUE(process.Wait(30s));
        EXPECT_FALSE(process.IsRunning());
        EXPECT_EQ(process.ExitCode(), c.code);
        EXPECT_EQ(process.ExitCode(), c.code);  // asked again: the same answer
    }
}

// sleep 30 outlives every check here. Until Kill, ExitCode returns kStillActive and a 20 ms Wait
// times out.
TEST(Process, StillActiveUntilKilled) {
    Process process = Process::Start("/bin/sleep", {"30"});
    EXPECT_GT(process.id(), 0);
    EXPECT_TRUE(process.IsRunning());
    EXPECT_EQ(process.ExitCode(), Process::kStillActive);
    EXPECT_FALSE(process.Wait(20ms));
    EXPECT_EQ(process.ExitCode(), Process::kStillActive);

    // The test expects the child to have ended by the time Kill returns. The code is then 128 +
    // SIGKILL, a second Kill returns false, and a zero-length Wait reports the end.
    EXPECT_TRUE(process.Kill());
    EXPECT_FALSE(process.IsRunning());
    EXPECT_EQ(process.ExitCode(), 128 + SIGKILL);
    EXPECT_FALSE(process.Kill());  // already ended
    EXPECT_TRUE(process.Wait(0ms));
}

TEST(Process, WaitReturnsWhenTheProgramEnds) {
    // The 0.2 s sleep makes Wait really block before code 4 arrives. The second child is waited on
    // with no time limit.
    Process process = Process::Start("/bin/sh", {"-c", "sleep 0.2; exit 4"});
    EXPECT_TRUE(process.Wait(60s));
    EXPECT_EQ(process.ExitCode(), 4);

    Process blocking = Process::Start("/bin/sh", {"-c", "exit 9"});
    blocking.Wait();
    EXPECT_EQ(blocking.ExitCode(), 9);
}

TEST(Process, ArgumentsReachTheProgramAsTheyStand) {
    const fs::path folder = fs::temp_directory_path() / ("kw_proc_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Texts a shell would read as commands, quotes, globs and variables.
    const std::string names[] = {"a; touch injected", "$(touch injected2)", "* ?", "'quoted' \"x\"",
                                 "$HOME"};
    // touch gets each full path as one argument. If the arguments were joined into a shell line,
    // the semicolon or $(...) would create "injected" files, and the globs and $HOME would be
    // expanded.
    std::vector<std::string> arguments;
    for (const std::string& name : names) arguments.push_back((folder / name).string());
    Process process = Process::Start("/usr/bin/touch", arguments);
    ASSERT_TRUE(process.Wait(30s));
    EXPECT_EQ(process.ExitCode(), 0);
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "injected"));
    EXPECT_FALSE(fs::exists(folder / "injected2"));
    // The current folder is checked too, because a shell running the injected command there would
    // create the file.
    EXPECT_FALSE(fs::exists("injected"));
    fs::remove_all(folder);
}

// A script without execute permission gives permission_denied, and an empty path fails like a
// missing one. A NUL inside an argument or inside the path cannot be handed to the system, so both
// of those give invalid_argument.
TEST(Process, FailedStarts) {
    const fs::path plain = fs::temp_directory_path() / ("kw_plain_" + std::to_string(::getpid()));
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);

    struct {
        std::string path;
        std::vector<std::string> arguments;
        std::errc error;
    } const cases[] = {
        {"/no/such/program", {}, std::errc::no_such_file_or_directory},
        {"", {}, std::errc::no_such_file_or_directory},
        {plain.string(), {}, std::errc::permission_denied},
        {"/bin/true", {std::string("a\0b", 3)}, std::errc::invalid_argument},
        {std::string("/bin/true\0x", 11), {}, std::errc::invalid_argument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::error_code error;
        EXPECT_FALSE(Process::Start(c.path, c.arguments, error).has_value());
        EXPECT_EQ(error, std::make_error_code(c.error));
    }
    // The overload without an error_code reports the same failure by throwing.
    EXPECT_THROW(Process::Start("/no/such/program", {}), std::system_error);
    fs::remove(plain);
}

TEST(Process, MovedHandleKeepsTheChild) {
    Process first = Process::Start("/bin/sh", {"-c", "exit 3"});
    const pid_t pid = first.id();
    Process second = std::move(first);
    EXPECT_EQ(second.id(), pid);
    ASSERT_TRUE(second.Wait(30s));
    EXPECT_EQ(second.ExitCode(), 3);
}

// The word after the -c script becomes the shell's $0, so the child touches the marker 0.2 s after
// its handle has been destroyed.
TEST(Process, DroppedHandleLetsTheChildRunAndCollectsIt) {
    const fs::path marker = fs::temp_directory_path() / ("kw_marker_" + std::to_string(::getpid()));
    fs::remove(marker);
    pid_t pid = 0;
    {
        Process process =
            Process::Start("/bin/sh", {"-c", "sleep 0.2; touch \"$0\"", marker.string()});
        pid = process.id();
    }
    // The child runs on after its handle is gone.
    for (int i = 0; i < 600 && !fs::exists(marker); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(marker));
    // Once it ended, starting another program collects it: no zombie stays behind.
    bool collected = false;
    for (int i = 0; i < 600 && !collected; ++i) {
        Process other = Process::Start("/bin/true", {});
        other.Wait();
        // Looks without collecting: ECHILD once the child is gone for good.
        siginfo_t info{};
        collected =
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
            errno == ECHILD;
        if (!collected) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(collected);
    fs::remove(marker);
}

}  // namespace
