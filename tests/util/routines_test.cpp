/*
 * Exercises the general routines through their public calls: text and path helpers, file checks,
 * hex conversion, API-result handling, names, the NT-family switch and timed waits. Failures come
 * back as kw::AutomationError with a number, description and source, and the same error is also
 * kept in kor::LastError(). Tests that check it first clear it with KOR_ErrClear(true), and tests
 * that touch the last DLL error reset it with kw::SetLastDllError. Flags follow the -1 true / 0
 * false convention. The wait tests install a ScriptedPump through KOR_SetEventPump and remove it
 * again in TearDown.
 */
#include "base/routines.h"
#include "util/routines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "diag/error_record.h"
#include "platform/automation/error.h"
#include "platform/system/names.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The `s` literals keep the embedded NULs inside std::string. A leading NUL gives "", and
// multibyte UTF-8 text before the NUL comes back whole.
TEST(TrimNul, CutsAtTheFirstNul) {
    using namespace std::string_literals;
    struct {
        std::string text, expected;
    } const cases[] = {
        {"abc", "abc"}, {"abc\0def"s, "abc"},   {"\0abc"s, ""}, {"abc\0\0\0"s, "abc"},
        {"", ""},       {"Grüße\0x"s, "Grüße"},
    };
    for (const auto& c : cases) EXPECT_EQ(kor::KOR_TrimNul(c.text), c.expected);
}

TEST(AddSeparator, AppendsUnlessThePathEndsWithOne) {
    struct {
        const char* path;
        const char* separator;
        const char* expected;
    } const cases[] = {
        {"/opt/keelwise", "/", "/opt/keelwise/"},
        {"/opt/keelwise/", "/", "/opt/keelwise/"},
        {"/opt/keelwise/", "\\", "/opt/keelwise/"},  // any slash counts, whatever the separator
        {"C:\\Data\\", "/", "C:\\Data\\"},
        {"C:\\Data", "\\", "C:\\Data\\"},
        {"ftp:", "//", "ftp://"},
        {"list;", ";", "list;"},
        {"list", ";", "list;"},
        {"", "/", "/"},
        {"", "\\", "\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kor::KOR_AddSeparator(c.path, c.separator), c.expected)
            << c.path << " + " << c.separator;
    }
}

// The process id in the folder name keeps concurrent runs apart, and remove_all first clears
// anything left from an earlier run. Each test gets one folder and one file.
class FileExistsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kor_routines_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "folder");
        std::ofstream(root_ / "file.dat") << "data";
        kw::SetLastDllError(0);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string At(const char* name) const { return (root_ / name).string(); }

    fs::path root_;
};

// Missing paths, including "", are false with code 2. A folder is false but leaves the code at 0.
// The result is a Boolean Variant holding -1 or 0.
TEST_F(FileExistsTest, FilesFoldersAndMissingPaths) {
    struct {
        std::string path;
        bool exists;
        std::int32_t lastError;  // expected last DLL error after the call
    } const cases[] = {
        {At("file.dat"), true, 0},
        {At("folder"), false, 0},
        {At("missing.dat"), false, 2},
        {"", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Reset on each case, because a 2 left by the previous case would otherwise pass for this
        // call's code.
        kw::SetLastDllError(0);
        const kw::Variant result = kor::KOR_FileExists(c.path);
        ASSERT_EQ(result.type(), kw::VarType::Boolean);
        EXPECT_EQ(result.rawBoolean(), c.exists ? -1 : 0);
        EXPECT_EQ(kw::CurrentError().lastDllError, c.lastError);
    }
}

// With the raise flag, a missing path raises FileNotFound with the quoted path in the description
// and the routine's name in the source.
TEST_F(FileExistsTest, MissingPathRaisesOnRequest) {
    for (const std::string& path : {At("missing.dat"), std::string()}) {
        SCOPED_TRACE(path);
        // Clearing first means the LastError checks after the catch see only this call's error.
        kor::KOR_ErrClear(true);
        try {
            kor::KOR_FileExists(path, kor::kFileExistsRaiseIfMissing);
            ADD_FAILURE() << "no error";
        } catch (const kw::AutomationError& e) {
            EXPECT_EQ(e.number(), kw::err::FileNotFound);
            EXPECT_NE(e.description().find("'" + path + "'"), std::string::npos);
            EXPECT_NE(e.source().find("MKORRoutines.KOR_FileExists"), std::string::npos);
        }
        // Recorded in the last-error record with the system's code.
        EXPECT_EQ(kor::LastError().number, kw::err::FileNotFound);
        EXPECT_EQ(kor::LastError().systemError, 2);
    }
    // Cleared again so that the folder and file calls start from an empty record. Neither of them
    // raises.
    kor::KOR_ErrClear(true);
    // A folder is no file, but it is not missing either: false without an error.
    EXPECT_EQ(kor::KOR_FileExists(At("folder"), kor::kFileExistsRaiseIfMissing).rawBoolean(), 0);
    EXPECT_EQ(kor::KOR_FileExists(At("file.dat"), kor::kFileExistsRaiseIfMissing).rawBoolean(), -1);
}

// Case-insensitive, with "" giving 0. For example, "0409" is 4·256+9 = 1033. Eight digits wrap
// into the signed range, so "80000000" is INT32_MIN and "FFFFFFFF" is -1. Leading zeros do not
// count towards the limit ("000000000000FF" is 255).
TEST(HexToLong, Values) {
    struct {
        const char* text;
        std::int32_t value;
    } const cases[] = {
        {"1a", 26},
        {"1A", 26},
        {"0", 0},
        {"", 0},
        {"0409", 1033},
        {"407", 1031},
        {"abcdef", 0xABCDEF},
        {"7FFFFFFF", INT32_MAX},
        {"80000000", INT32_MIN},
        {"FFFFFFFF", -1},
        {"000000000000FF", 255},
    };
    for (const auto& c : cases) EXPECT_EQ(kor::KOR_HexToLong(c.text), c.value) << c.text;
}

// Spaces, signs and prefixes all count as bad digits. Nine significant digits raise Overflow
// instead.
TEST(HexToLong, BadTextsRaise) {
    struct {
        const char* text;
        std::int32_t number;
    } const cases[] = {
        {"1G", kor::kErrInvalidHexDigit},   {"G1", kor::kErrInvalidHexDigit},
        {" 1", kor::kErrInvalidHexDigit},   {"1 ", kor::kErrInvalidHexDigit},
        {"-1", kor::kErrInvalidHexDigit},   {"0x1F", kor::kErrInvalidHexDigit},
        {"&H1F", kor::kErrInvalidHexDigit}, {"100000000", kw::err::Overflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            kor::KOR_HexToLong(c.text);
            ADD_FAILURE() << "no error";
        } catch (const kw::AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
            // Both the text and the number of the invalid-digit error are pinned.
            if (c.number == kor::kErrInvalidHexDigit) {
                EXPECT_EQ(e.description(), "Invalid Hex Digit");
                EXPECT_EQ(e.number(), -2147220493);
            }
        }
    }
}

// Only 0 and -1 count as failure (0). Any other value, including -2 and INT64_MAX, is success
// (-1).
TEST(ApiResult, SuccessAndFailureValues) {
    struct {
        std::int64_t result;
        std::int16_t expected;
    } const cases[] = {{1, -1}, {5, -1}, {-2, -1}, {INT64_MAX, -1}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(kor::KOR_ApiResult(c.result), c.expected) << c.result;
        // The raise flag changes nothing for a success.
        if (c.expected != 0) {
            EXPECT_EQ(kor::KOR_ApiResult(c.result, true, "text"), -1);
        }
    }
}

// A failure with the raise flag gives the negated last DLL error as the number (2 gives -2). The
// description starts with the caller's text and a CRLF and contains the system's text.
TEST(ApiResult, FailureRaisesTheLastSystemError) {
    struct {
        std::int64_t result;
        std::int32_t code;
        const char* text;
        const char* systemText;
    } const cases[] = {
        {0, 2, "Cannot open the service key", "No such file"},
        {-1, 13, "Cannot start the scheduler", "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kor::KOR_ErrClear(true);
        // Gives the routine a system code to report.
        kw::SetLastDllError(c.code);
        try {
            kor::KOR_ApiResult(c.result, true, c.text);
            ADD_FAILURE() << "no error";
        } catch (const kw::AutomationError& e) {
            EXPECT_EQ(e.number(), -c.code);
            EXPECT_EQ(e.description().rfind(std::string(c.text) + "\r\n", 0), 0u)
                << e.description();
            EXPECT_NE(e.description().find(c.systemText), std::string::npos) << e.description();
            EXPECT_NE(e.source().find("MKORRoutines.KOR_ApiResult"), std::string::npos);
        }
        EXPECT_EQ(kor::LastError().number, -c.code);
        EXPECT_EQ(kor::LastError().systemError, c.code);
    }
    // Reset so that later tests do not inherit this error or code.
    kor::KOR_ErrClear(true);
    kw::SetLastDllError(0);
}

TEST(Names, UserAndComputerNames) {
    EXPECT_EQ(kor::KOR_UserName(), kw::LoginName());
    const std::string computer = kor::KOR_ComputerName();
    EXPECT_LE(computer.size(), 15u);
    // The computer name is the host name cut to at most 15 characters.
    EXPECT_EQ(computer, kw::HostName().substr(0, 15));
    // Cached: the same text every time.
    EXPECT_EQ(&kor::KOR_ComputerName(), &kor::KOR_ComputerName());
}

// nullopt restores the default (-1, NT family), and false forces 0. The last call puts the default
// back for other tests.
TEST(IsWinNT, NtFamilyUnlessSwitchedOff) {
    kor::KOR_SetWinNTOverride(std::nullopt);
    EXPECT_EQ(kor::KOR_IsWinNT(), -1);
    kor::KOR_SetWinNTOverride(false);
    EXPECT_EQ(kor::KOR_IsWinNT(), 0);
    kor::KOR_SetWinNTOverride(true);
    EXPECT_EQ(kor::KOR_IsWinNT(), -1);
    kor::KOR_SetWinNTOverride(std::nullopt);
}

TEST(IsWinNTDeathTest, EnvironmentSwitchesTheFamilyOff) {
    // The threadsafe style starts the child afresh, so its first KOR_IsWinNT call reads the
    // variable set just before it. Exit code 0 means the variable switched the family off.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process starts afresh, so its first call reads the environment.
    EXPECT_EXIT(
        {
            ::setenv("KEELWISE_NT_FAMILY", "0", 1);
            std::exit(kor::KOR_IsWinNT() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A pump driven by a script: each wait may let one event arrive after a delay.
class ScriptedPump {
  public:
    // Each wait takes the next arrival if it fits within the wait's limit, sleeps that long and
    // queues one event. Otherwise it sleeps out the whole limit. Processing counts its calls and
    // moves queued events into `handled`.
    explicit ScriptedPump(std::vector<std::chrono::milliseconds> arrivals)
        : arrivals_(arrivals.begin(), arrivals.end()) {}

    kor::EventPump Pump() {
        return {[this] {
                    ++processCalls;
                    handled += static_cast<int>(queue_.size());
                    queue_.clear();
                },
                [this](std::chrono::milliseconds most) {
                    waits.push_back(most);
                    // An arrival longer than this wait stays queued for a later wait.
                    if (!arrivals_.empty() && arrivals_.front() <= most) {
                        std::this_thread::sleep_for(arrivals_.front());
                        arrivals_.pop_front();
                        queue_.push_back(1);
                    } else {
                        std::this_thread::sleep_for(most);
                    }
                }};
    }

    int processCalls = 0;
    int handled = 0;
    std::vector<std::chrono::milliseconds> waits;

  private:
    std::deque<std::chrono::milliseconds> arrivals_;
    std::deque<int> queue_;
};

class WaitTest : public ::testing::Test {
  protected:
    // The pump captures `this` of a test-local ScriptedPump, so it must be removed before that
    // object is gone.
    void TearDown() override { kor::KOR_SetEventPump({}); }
};

// In 80 ms the two 5 ms arrivals are both handled, and later waits sleep out what is left.
// Processing runs once before the first wait and once after each wait, which gives waits+1 calls.
TEST_F(WaitTest, HandlesEventsUntilTheTimeIsOver) {
    ScriptedPump script({5ms, 5ms});
    kor::KOR_SetEventPump(script.Pump());
    const auto start = std::chrono::steady_clock::now();
    kor::KOR_Wait(80);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);
    EXPECT_EQ(script.handled, 2);
    // Pending events first, then one handling after each wake-up.
    EXPECT_EQ(script.processCalls, static_cast<int>(script.waits.size()) + 1);
    ASSERT_GE(script.waits.size(), 3u);
    for (std::size_t i = 1; i < script.waits.size(); ++i) {
        EXPECT_LE(script.waits[i], script.waits[i - 1]);  // only the time that is left
    }
    EXPECT_LE(script.waits.front(), 80ms);
}

// With the stop flag set, the first wake-up ends the wait: one wait, one event, and two processing
// calls (before and after).
TEST_F(WaitTest, StopsAtTheFirstWakeUp) {
    ScriptedPump script({5ms});
    kor::KOR_SetEventPump(script.Pump());
    kor::KOR_Wait(10'000, true);
    EXPECT_EQ(script.waits.size(), 1u);
    EXPECT_EQ(script.handled, 1);
    EXPECT_EQ(script.processCalls, 2);
}

TEST_F(WaitTest, ZeroTimeOnlyHandlesPendingEvents) {
    // Zero and negative times skip waiting and only handle pending events once.
    for (const std::int32_t time : {0, -5}) {
        ScriptedPump script({});
        kor::KOR_SetEventPump(script.Pump());
        kor::KOR_Wait(time);
        EXPECT_EQ(script.processCalls, 1);
        EXPECT_TRUE(script.waits.empty());
    }
}

// TearDown has removed any pump, so the wait has to sleep the full 30 ms on its own.
TEST_F(WaitTest, SleepsWithoutAPump) {
    const auto start = std::chrono::steady_clock::now();
    kor::KOR_Wait(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

}  // namespace
