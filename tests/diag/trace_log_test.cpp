/*
 * Tests the trace log: the exact line format, file naming and splitting, the in-memory wrap
 * buffer, memory-use lines, closing with an offer to delete, and how lines survive crashes and
 * reach the file. Each test gets a fresh trace folder from the fixture. It opens a trace with
 * KOR_TraceOpen, writes through KOR_TraceWrite and routine guards, closes it, and compares the
 * file after normalising the parts that change per run. Opening also switches the routine stack
 * on, so guard push and pop lines appear in the trace.
 */
#include "diag/trace_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "diag_fixture.h"
#include "platform/automation/date_time.h"
#include "platform/automation/format.h"

namespace kor::testing {
namespace {

namespace fs = std::filesystem;

// Replaces what changes from run to run: the time of day and the milliseconds since the previous
// line at the start of each line, and the durations of pop lines.
std::string Normalize(const std::string& text) {
    // The milliseconds-since-previous-line field has at least three digits and two decimals.
    // Matching only at a line start leaves the same pattern alone inside text.
    std::string out = std::regex_replace(
        text, std::regex("(^|\n)\\d\\d:\\d\\d:\\d\\d \\d{3,}\\.\\d\\d"), "$1TT:TT:TT MMM.MM");
    // Pop durations are replaced only in their millisecond form. The tests here run too briefly to
    // reach the h:mm:ss form.
    return std::regex_replace(out, std::regex("Dur=\\d+\\.\\d{3}ms"), "Dur=D.DDDms");
}

std::string DateLine() {
    // Builds today's short date followed by 60 "=" and CRLF, the line that opens and closes every
    // trace file.
    return kw::Format(kw::Variant(kw::DateOnly(kw::FromTimeT(std::time(nullptr)))), "Short Date") +
           " " + std::string(60, '=') + "\r\n";
}

std::string Identity() {
    // Builds the identity text of the start line and the wrap dump header from the process id,
    // user and machine, as the trace builds it.
    return "APP 4.1.7 Process ID=" + std::to_string(::getpid()) + ", UserId=" + KOR_UserName() +
           ", Machine=" + KOR_ComputerName();
}

using TraceLogTest = DiagTest;

TEST_F(TraceLogTest, LineFormatByteForByte) {
    KOR_TraceOpen(false, 0, false);
    {
        RoutineGuard outer("M.Outer");
        {
            RoutineGuard inner("M.Inner");
            // Indentation grows by four spaces per routine level, and text written with true as
            // the second argument is indented one step further than its routine's push line.
            // Continuation lines of a multi-line text start at a fixed wider column.
            KOR_TraceWrite("inside\r\nsecond line", true, true);
        }
    }
    // With false as the second argument the text gets only the two leading spaces, whatever the
    // stack depth.
    KOR_TraceWrite("plain", false, true);
    const std::string path = KOR_TraceFilePath();
    KOR_TraceClose(false);

    EXPECT_EQ(path, (folder() / "APP.log").string());
    const std::string raw = ReadFile(path);
    const std::string expected = DateLine() + "TT:TT:TT MMM.MM  Trace Log started for " +
                                 Identity() +
                                 "\r\n"
                                 "TT:TT:TT MMM.MM  Push M.Outer\r\n"
                                 "TT:TT:TT MMM.MM      Push M.Inner\r\n"
                                 "TT:TT:TT MMM.MM          inside\r\n"
                                 "TT:TT:TT MMM.MM                       second line\r\n"
                                 "TT:TT:TT MMM.MM      Pop  M.Inner Dur=D.DDDms\r\n"
                                 "TT:TT:TT MMM.MM  Pop  M.Outer Dur=D.DDDms\r\n"
                                 "TT:TT:TT MMM.MM  plain\r\n"
                                 "TT:TT:TT MMM.MM  Trace closed.\r\n" +
                                 DateLine();
    EXPECT_EQ(Normalize(raw), expected);
    // The first line after the date carries the literal " 000.00"; every line ends with CRLF.
    EXPECT_NE(raw.find(" 000.00  Trace Log started for "), std::string::npos);
    // Finding any LF not preceded by CR would mean a bare newline slipped into the file.
    EXPECT_EQ(std::regex_search(raw, std::regex("[^\r]\n")), false);
}

TEST_F(TraceLogTest, NothingIsWrittenWithoutAnOpenTrace) {
    KOR_TraceWrite("lost", false, true);
    KOR_EnableRoutineStack();
    { RoutineGuard g("M.Quiet"); }
    // Without an open trace, neither writes nor routine push and pop lines create a file.
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(TraceLogTest, EveryOpeningTakesTheNextFreeNumber) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        const char* expected;
    };
    // The trace takes the first name in the order APP.log, APP1.log, APP2.log that is not taken by
    // a file or folder. So a free APP.log is used even when APP1.log exists.
    const Case cases[] = {
        {"nothing present", {}, {}, "APP.log"},
        {"APP.log and APP1.log present", {"APP.log", "APP1.log"}, {}, "APP2.log"},
        {"a gap is filled", {"APP1.log"}, {}, "APP.log"},
        {"other programs' files do not count", {"APPX.log", "OTHER.log"}, {}, "APP.log"},
        // A folder is no trace file; it cannot be written either, so the trace takes the next name.
        {"a folder named APP.log", {}, {"APP.log"}, "APP1.log"},
        {"a folder between files", {"APP.log"}, {"APP1.log"}, "APP2.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTraceForTesting();
        const fs::path dir = folder() / "numbering";
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetTraceLogFolder(dir.string());
        for (const auto& f : c.files) WriteFile(dir / f, "old trace");
        for (const auto& d : c.folders) fs::create_directories(dir / d);
        KOR_TraceOpen(false, 0, false);
        EXPECT_TRUE(KOR_TraceFileOpen());
        EXPECT_EQ(KOR_TraceFilePath(), (dir / c.expected).string());
        KOR_TraceClose(false);
        // Names that are taken are skipped, never overwritten.
        for (const auto& f : c.files) EXPECT_EQ(ReadFile(dir / f), "old trace");  // untouched
    }
}

TEST_F(TraceLogTest, OpenWhileAFileIsOpenDoesNothing) {
    KOR_TraceOpen(false, 0, false);
    KOR_TraceOpen(false, 0, false);
    // A second open while a file is open is ignored, even one asking for a wrap buffer. The file
    // stays the same and no wrap starts.
    KOR_TraceOpen(false, 10, false);
    EXPECT_EQ(KOR_TraceFilePath(), (folder() / "APP.log").string());
    EXPECT_FALSE(KOR_TraceWrapActive());
    KOR_TraceClose(false);
    EXPECT_FALSE(fs::exists(folder() / "APP1.log"));
}

TEST_F(TraceLogTest, WrapBufferKeepsTheLastNMinusOneLines) {
    constexpr int kSlots = 5;
    // A non-zero size starts a wrap trace kept in memory. No file is opened until a dump.
    KOR_TraceOpen(false, kSlots, false);
    EXPECT_TRUE(KOR_TraceWrapActive());
    EXPECT_FALSE(KOR_TraceFileOpen());
    for (int i = 1; i <= kSlots + 5; ++i) {
        KOR_TraceWrite("L" + std::to_string(i), false, true);
        // Lines written with false as the third argument are not stored in the wrap buffer.
        KOR_TraceWrite("not kept " + std::to_string(i), false, false);
    }
    EXPECT_TRUE(fs::is_empty(folder()));  // nothing written before the dump
    KOR_TraceDumpWrap();

    // Five slots keep the last four of the ten stored lines, L7 to L10. The dump starts with a
    // blank line and a header holding only the date, without the "=" run, and ends with a blank
    // line.
    const std::string expected = "\r\n" + DateLine().substr(0, DateLine().find(' ')) +
                                 " ---- Wrap trace of saved events ---- " + Identity() + "\r\n" +
                                 "TT:TT:TT MMM.MM  L7\r\n"
                                 "TT:TT:TT MMM.MM  L8\r\n"
                                 "TT:TT:TT MMM.MM  L9\r\n"
                                 "TT:TT:TT MMM.MM  L10\r\n"
                                 "\r\n";
    EXPECT_EQ(Normalize(ReadFile(folder() / "APP.log")), expected);

    // The buffer starts empty again and the wrap trace goes on; the next dump is a new file.
    EXPECT_TRUE(KOR_TraceWrapActive());
    KOR_TraceWrite("after", false, true);
    // APP.log now exists, so the next dump takes APP1.log and holds only what was written after
    // the first dump.
    KOR_TraceDumpWrap();
    const std::string second = Normalize(ReadFile(folder() / "APP1.log"));
    EXPECT_NE(second.find("TT:TT:TT MMM.MM  after\r\n"), std::string::npos);
    EXPECT_EQ(second.find("L10"), std::string::npos);
}

TEST_F(TraceLogTest, CloseEndsTheWrapTraceWithoutWriting) {
    KOR_TraceOpen(false, 10, false);
    KOR_TraceWrite("kept", false, true);
    // Closing a wrap trace discards the buffer. No box asks about deletion and no file is written.
    KOR_TraceClose(true);
    EXPECT_FALSE(KOR_TraceActive());
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(TraceLogTest, BigFileIsSplitIntoTheNextNumber) {
    // With a 300-byte threshold, twenty lines cannot fit in one file, so at least two files are
    // expected.
    SetTraceSplitThreshold(300);
    KOR_TraceOpen(false, 0, false);
    for (int i = 1; i <= 20; ++i) KOR_TraceWrite("line " + std::to_string(100 + i), false, true);
    KOR_TraceClose(false);

    std::vector<std::string> files;
    for (int n = 0;
         fs::exists(folder() / (n == 0 ? "APP.log" : "APP" + std::to_string(n) + ".log")); ++n) {
        files.push_back(Normalize(
            ReadFile(folder() / (n == 0 ? "APP.log" : "APP" + std::to_string(n) + ".log"))));
    }
    ASSERT_GE(files.size(), 2u);
    // Every file except the last ends with the split marker, the closed line and the date line.
    const std::string splitEnd =
        "\r\n=== Splitting trace due to large size ===\r\nTT:TT:TT MMM.MM  Trace closed.\r\n" +
        DateLine();
    std::string all;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& f = files[i];
        // Each file starts with the date line and the start line.
        EXPECT_EQ(f.rfind(DateLine() + "TT:TT:TT MMM.MM  Trace Log started for APP", 0), 0u);
        if (i + 1 < files.size()) {
            ASSERT_GE(f.size(), splitEnd.size());
            EXPECT_EQ(f.substr(f.size() - splitEnd.size()), splitEnd);
        }
        all += f;
    }
    // Every line arrived once, in order, across the files.
    std::size_t pos = 0;
    for (int i = 1; i <= 20; ++i) {
        const std::string line = "  line " + std::to_string(100 + i) + "\r\n";
        const std::size_t hit = all.find(line, pos);
        ASSERT_NE(hit, std::string::npos) << line;
        EXPECT_EQ(all.find(line, hit + 1), std::string::npos);
        // The next search starts at this hit, so a later line found earlier in the text would fail
        // the order check.
        pos = hit;
    }
}

TEST_F(TraceLogTest, MemoryLineWhenPoolsOrPageFileMove) {
    std::vector<ProcessMemoryCounters> readings(3);
    readings[0].pageFaultCount = 1234;
    readings[0].pagefileUsage = 10'000'000;
    readings[0].quotaPagedPoolUsage = 40'960;
    readings[0].workingSetSize = 5'000'000;
    readings[1] = readings[0];
    readings[1].pageFaultCount = 1236;
    // The page file moved by exactly 1024, which is not more than 1024, so the write of "two" adds
    // no line.
    readings[1].pagefileUsage += 1024;      // not more than 1024: no line
    readings[1].workingSetSize += 999'999;  // the working set alone never makes a line
    readings[2] = readings[1];
    readings[2].pageFaultCount = 1240;
    // The page file falls by 4096 and the non-paged pool rises to 2048, so a line precedes
    // "three". Numbers use thousands separators and changes carry a sign.
    readings[2].pagefileUsage -= 4096;
    readings[2].quotaNonPagedPoolUsage = 2048;
    std::size_t next = 0;
    // Each reading moves to the next entry and stays on the last once the list is used up. The
    // open takes reading 0, and each later write takes one more before its own line.
    SetMemoryCounterSource([&]() -> std::optional<ProcessMemoryCounters> {
        return readings[std::min(next++, readings.size() - 1)];
    });
    // Reading 0 is compared with zero, so the first memory line comes before the start line and
    // shows every value as a change.
    KOR_TraceOpen(true, 0, true);
    KOR_TraceWrite("two", false, true);
    KOR_TraceWrite("three", false, true);
    KOR_TraceClose(false);

    const std::string expected =
        DateLine() +
        "...Memory use changed. Page Faults=1,234 Page File=10,000,000 +10,000,000. "
        "Paged Pool=40,960 +40,960. Working Set=5,000,000 +5,000,000. \r\n"
        "TT:TT:TT MMM.MM  Trace Log started for " +
        Identity() +
        "\r\n"
        "TT:TT:TT MMM.MM  two\r\n"
        "...Memory use changed. Page Faults=1,240 Page File=9,996,928 -4,096. "
        "Non-Paged Pool=2,048 +2,048. Working Set=5,999,999. \r\n"
        "TT:TT:TT MMM.MM  three\r\n"
        "TT:TT:TT MMM.MM  Trace closed.\r\n" +
        DateLine();
    EXPECT_EQ(Normalize(TraceText()), expected);
}

TEST_F(TraceLogTest, NoMemoryLinesOutsideTheNtFamilyOrWithoutTheProcessFlag) {
    struct Case {
        bool nt;
        bool openProcess;
    };
    // Memory lines need both conditions: the NT family and the process flag of the open. Each case
    // lacks one of them.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        ResetTraceForTesting();
        SetTraceLogFolder(folder().string());
        SetMemoryCounterSource([] {
            ProcessMemoryCounters m;
            m.pagefileUsage = 1'000'000;
            return std::optional<ProcessMemoryCounters>(m);
        });
        KOR_SetWinNTOverride(c.nt);
        KOR_TraceOpen(true, 0, c.openProcess);
        const std::string path = KOR_TraceFilePath();
        KOR_TraceClose(false);
        EXPECT_EQ(ReadFile(path).find("Memory use changed"), std::string::npos);
    }
}

TEST_F(TraceLogTest, CloseAsksWhetherToDeleteTheFile) {
    struct Case {
        const char* name;
        bool askDelete;
        bool unattended;
        std::int32_t answer;
        bool asked;
        bool deleted;
    };
    const Case cases[] = {
        {"yes deletes", true, false, answer::Yes, true, true},
        {"no keeps", true, false, answer::No, true, false},
        {"unattended never asks", true, true, answer::Yes, false, false},
        {"not asked for", false, false, answer::Yes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTraceForTesting();
        SetTraceLogFolder(folder().string());
        SetUnattended(c.unattended);
        boxes->shown.clear();
        boxes->answers = {c.answer};
        KOR_TraceOpen(false, 0, false);
        const std::string path = KOR_TraceFilePath();
        // The box is offered only when deletion is asked for and the run is attended. Only a Yes
        // answer removes the file.
        KOR_TraceClose(c.askDelete);
        EXPECT_FALSE(KOR_TraceFileOpen());
        ASSERT_EQ(boxes->shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes->shown[0].text, "Delete call trace log file for APP?");
            EXPECT_EQ(boxes->shown[0].style, mb::YesNo);
        }
        EXPECT_EQ(fs::exists(path), !c.deleted);
        if (!c.deleted) {
            // A kept file still ends with the closed line and the date, so those are written
            // before the question.
            EXPECT_NE(Normalize(ReadFile(path)).find("  Trace closed.\r\n" + DateLine()),
                      std::string::npos);
        }
    }
}

TEST_F(TraceLogTest, ACrashStillLeavesTheLastLinesInTheFile) {
    struct Case {
        const char* name;
        int signal;
        void (*crash)();
    };
    const Case cases[] = {
        {"abort", SIGABRT, [] { std::abort(); }},
        {"segmentation fault", SIGSEGV,
         [] {
             volatile int* volatile nowhere = nullptr;
             *nowhere = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTraceForTesting();
        const fs::path dir = folder() / "crash";
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetTraceLogFolder(dir.string());
        // The crash happens in a forked child, so the test process survives. Core dumps are
        // switched off in the child before it crashes.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            KOR_TraceOpen(false, 0, false);
            for (int i = 1; i <= 50; ++i) KOR_TraceWrite("line " + std::to_string(i), false, true);
            c.crash();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The signal went on to its default action after the lines were written.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        const std::string text = ReadFile(dir / "APP.log");
        EXPECT_NE(text.find("  Trace Log started for APP"), std::string::npos) << text;
        EXPECT_NE(text.find("  line 1\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  line 50\r\n"), std::string::npos) << text;
    }
}

TEST_F(TraceLogTest, LinesReachTheFileShortlyWithoutAnyFurtherCall) {
    KOR_TraceOpen(false, 0, false);
    KOR_TraceWrite("waiting line", false, true);
    const std::string path = KOR_TraceFilePath();
    // The flusher writes within about 100 ms; a loaded machine is given far longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls without any further trace call until the line appears or 20 seconds pass, so only a
    // background flush can make it appear.
    while (ReadFile(path).find("  waiting line\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(ReadFile(path).find("  waiting line\r\n"), std::string::npos);
    KOR_TraceClose(false);
}

// A box that reads the trace file when it is shown, as a user who looks at the trace while the
// box waits for an answer.
class TraceReadingBoxes : public MessageBoxService {
  public:
    std::int32_t Show(const MessageBoxRequest&) override {
        // Reads the whole file while the box is up, to show what is already on disk at that
        // moment.
        seen.push_back(ReadFile(KOR_TraceFilePath()));
        return answer::Ok;
    }
    std::vector<std::string> seen;
};

TEST_F(TraceLogTest, ErrorReportsAndMessageBoxesFindEveryLineInTheFile) {
    auto reading = std::make_shared<TraceReadingBoxes>();
    SetMessageBoxService(reading);
    KOR_TraceOpen(false, 0, false);
    KOR_TraceWrite("before the box", false, true);
    KORMsgBox("Question?", mb::YesNo);
    KOR_TraceWrite("before the report", false, true);
    KOR_ErrorReport("It went wrong.", mb::Critical, false, false);
    ASSERT_EQ(reading->seen.size(), 2u);
    // The line written before the box and the box's own "MsgBox:" line are on disk before the box
    // is shown.
    EXPECT_NE(reading->seen[0].find("  before the box\r\n"), std::string::npos);
    EXPECT_NE(reading->seen[0].find("  MsgBox: Question?\r\n"), std::string::npos);
    EXPECT_NE(reading->seen[1].find("  before the report\r\n"), std::string::npos);
    // The error report's text also reaches the file before its box appears.
    EXPECT_NE(reading->seen[1].find("  It went wrong."), std::string::npos);
    KOR_TraceClose(false);
}

TEST_F(TraceLogTest, StackStaysOnAfterCloseAndKeepsCounting) {
    KOR_TraceOpen(false, 0, false);
    KOR_TraceClose(false);
    // Closing the trace leaves the stack switched on but empty, so the next push is level 1.
    EXPECT_TRUE(KOR_RoutineStackEnabled());
    EXPECT_EQ(KOR_RoutinePush("M.After"), 1);
    EXPECT_EQ(KOR_CurrentRoutine(), "M.After");
}

class ScopedEnv {
  public:
    // Sets the variable for the object's lifetime. name_ is kept as a pointer, so the name must
    // outlive the object.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the previous value, or removes the variable if it was unset before.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    // Empty when the variable was not set before the constructor ran.
    std::optional<std::string> old_;
};

TEST_F(TraceLogTest, LogFolderIsTheHostFolderElseTheUserStateFolder) {
    SetTraceLogFolder("");
    // With a writable host folder and no explicit folder set, the host folder is the default.
    EXPECT_EQ(DefaultTraceLogFolder(), folder().string());

    ScopedEnv state("XDG_STATE_HOME", (folder() / "state").string());
    HostInfo host = Host();
    host.folder = (folder() / "not-there").string();  // no folder, so not writable
    SetHostInfo(host);
    // When the host folder cannot be written, the trace uses the program's folder under
    // XDG_STATE_HOME and creates it when missing.
    const fs::path expected = folder() / "state" / "keelwise";
    EXPECT_EQ(TraceLogFolder(), expected.string());
    EXPECT_TRUE(fs::is_directory(expected));  // created when missing
    KOR_TraceOpen(false, 0, false);
    EXPECT_EQ(KOR_TraceFilePath(), (expected / "APP.log").string());
    KOR_TraceClose(false);

    if (::geteuid() != 0) {  // the superuser may write anywhere
        const fs::path readOnly = folder() / "readonly";
        fs::create_directories(readOnly);
        // A folder that is read-only for its owner is not writable, so the default falls back to
        // the state folder. Write permission is restored afterwards so the fixture can clean up.
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        host.folder = readOnly.string();
        SetHostInfo(host);
        EXPECT_EQ(DefaultTraceLogFolder(), expected.string());
        fs::permissions(readOnly, fs::perms::owner_all);
    }
}

}  // namespace
}  // namespace kor::testing

namespace kor::testing {
namespace {

TEST_F(TraceLogTest, MillisecondsOfThePrefixAsFormatWritesThem) {
    // The values straddle the half-hundredth boundaries, such as 49 and 50, and the rollover into
    // a fourth integer digit, so any difference in rounding or width from Format shows up.
    const FixedMs values[] = {
        0,      1,         49,        50,         99,          100,           12'345,
        12'350, 9'999'949, 9'999'950, 10'000'000, 123'456'789, 36'000'000'000};
    for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        // A locale with a comma decimal separator checks that the text follows the user locale as
        // Format does.
        kw::SetUserLocale(locale);
        for (const FixedMs v : values) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(v));
            EXPECT_EQ(TraceMillisecondsText(v),
                      kw::Format(kw::Variant(FixedMsToMilliseconds(v)), " 000.00"));
        }
    }
    kw::SetUserLocale("en_US.UTF-8");
    // 12,345 units is 1.2345 ms, padded to three integer digits with two decimals.
    EXPECT_EQ(TraceMillisecondsText(12'345), " 001.23");
    // 12,345.6789 ms keeps all its integer digits past the three of the pattern and rounds to
    // 12345.68.
    EXPECT_EQ(TraceMillisecondsText(123'456'789), " 12345.68");
}

}  // namespace
}  // namespace kor::testing

namespace kor::testing {
namespace {

// The time at the start of every trace line is hours, minutes and seconds with the locale's time
// separator; locales whose time format writes a unit after each field ("14時05分09秒") have no
// separator of their own and take ":".
TEST_F(TraceLogTest, ThePrefixTimeTakesTheLocalesSeparatorOrAColon) {
    struct Case {
        const char* locale;
        const char* prefix;  // the time of the prefix as a pattern
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", R"(\d\d:\d\d:\d\d)"}, {"zh_CN.UTF-8", R"(\d\d:\d\d:\d\d)"},
        {"zh_TW.UTF-8", R"(\d\d:\d\d:\d\d)"}, {"ko_KR.UTF-8", R"(\d\d:\d\d:\d\d)"},
        {"en_US.UTF-8", R"(\d\d:\d\d:\d\d)"}, {"de_DE.UTF-8", R"(\d\d:\d\d:\d\d)"},
        {"fi_FI.UTF-8", R"(\d\d\.\d\d\.\d\d)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ResetTraceForTesting();
        SetTraceLogFolder(folder().string());
        kw::SetUserLocale(c.locale);
        KOR_TraceOpen(false, 0, false);
        KOR_TraceWrite("a line", false, true);
        const std::string path = KOR_TraceFilePath();
        KOR_TraceClose(false);
        const std::string text = ReadFile(path);
        // Removing the file lets the next case take APP.log again instead of the next free number.
        fs::remove(path);
        // The decimal mark may be "." or ",", because the milliseconds follow the locale.
        const std::regex line(std::string(R"((^|\n))") + c.prefix + R"( \d{3,}[.,]\d\d  a line\r)");
        EXPECT_TRUE(std::regex_search(text, line)) << text;
    }
    // Restores the default locale for the tests that follow.
    kw::SetUserLocale("en_US.UTF-8");
}

}  // namespace
}  // namespace kor::testing
