// The parts of saving outside the database, against real hive files, a sandboxed system
// autostart folder and a real service program (a script in a sandboxed program folder): the
// logon entry and its autostart file, the service values and the detached start of the service
// program, and the per-user "DefaultTime" and "DBCompact" kept across saves in every locale.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/routines.h"
#include "component/time_text.h"
#include "component/save_changes.h"
#include "component/sync_options_fixture.h"
#include "platform/automation/date_time.h"
#include "util/registry_access.h"

namespace kor::testing {
namespace {

namespace fs = std::filesystem;

// Builds on SyncOptionsTest, which provides folder() and the boxes that record every message
// shown, and adds a sandboxed program folder that the save takes the scheduler's and service
// program's paths from.
class SaveEntriesTest : public SyncOptionsTest {
  protected:
    // XDG_CONFIG_DIRS lists the sandboxed "xdg" folder before /etc/xdg, so AutostartFolder()
    // resolves to folder()/xdg/autostart and no test writes outside the sandbox.
    void SetUp() override {
        SyncOptionsTest::SetUp();
        // The space in the folder name makes every test carry a path with a space through the run
        // value, the service values and the autostart file's Exec line.
        programs_ = folder() / "programs dir";
        fs::create_directories(programs_);
        SetProductProgramFolderForTesting(programs_.string());
        ::setenv("XDG_CONFIG_DIRS", ((folder() / "xdg").string() + ":/etc/xdg").c_str(), 1);
    }
    void TearDown() override {
        SetProductProgramFolderForTesting(std::nullopt);
        SyncOptionsTest::TearDown();
    }

    // The read status is ignored, so an absent key or value comes back as the empty string that
    // the removal tests compare with.
    static std::string MachineText(std::string_view key, std::string_view value) {
        RegistryAccess access;
        std::string text;
        std::int32_t status = 0;
        access.ReadString(kw::HKEY_LOCAL_MACHINE, key, value, text, status);
        return text;
    }

    // Must match the first absolute entry that SetUp put in XDG_CONFIG_DIRS.
    fs::path AutostartFile() const { return folder() / "xdg" / "autostart" / kAutostartFileName; }

    // A service program that records its arguments, and whether the scheduler's path was in the
    // registry when it started, in the file "ran" beside it.
    void InstallServiceProgram() {
        // The script writes "ran.tmp" and then renames it to "ran", so ServiceProgramRun, which
        // waits only for "ran" to exist, never reads a half-written record. The grep prints
        // "values-present" only if machine.reg already held the Application value when the program
        // started.
        const fs::path program = programs_ / "VoraRiro.exe";
        kwtest::WriteFile(
            program,
            "#!/bin/sh\n"
            "out=\"$(dirname \"$0\")/ran\"\n"
            "{ printf '%s\\n' \"$@\"\n"
            "  if grep -qs '^\"Application\"=' \"$KEELWISE_REGISTRY_DIR/machine.reg\"; "
            "then echo values-present; fi\n"
            "} > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
        // Replaces all other permission bits, leaving the script readable, writable and executable
        // by its owner only.
        fs::permissions(program, fs::perms::owner_all);
    }

    // What the service program recorded, once it has run (waits up to 20 s for it).
    std::string ServiceProgramRun() const {
        const fs::path ran = programs_ / "ran";
        // 1000 polls of 20 ms give the 20 s limit; the loop ends at the first poll that finds the
        // file.
        for (int i = 0; i < 1000 && !fs::exists(ran); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return kwtest::ReadFile(ran);
    }

    fs::path programs_;
    OptionsState state_;
};

TEST_F(SaveEntriesTest, TheLogonEntryAndItsAutostartFileAreWrittenAndRemovedTogether) {
    const std::string scheduler = programs_.string() + "/KORSched.exe";
    // The second pass checks that a file that is already present is rewritten in place, still with
    // mode 0644.
    for (int save = 1; save <= 2; ++save) {  // written at every save while it stays ticked
        state_.EditedOptions.SchedulerAtLogon = kTrue;
        WriteLogonEntry(state_);
        EXPECT_EQ(MachineText(kRunKeyPath, kRunValueName), scheduler) << save;
        EXPECT_EQ(state_.StoredOptions.SchedulerAtLogon, kTrue);
        ASSERT_TRUE(fs::exists(AutostartFile())) << save;
        const std::string text = kwtest::ReadFile(AutostartFile());
        EXPECT_NE(text.find("\nExec=\"" + scheduler + "\"\n"), std::string::npos) << text;
        EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
        EXPECT_EQ(fs::status(AutostartFile()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
    }
    // Nothing else is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(AutostartFile().parent_path()),
                            fs::directory_iterator()),
              1);

    // Unticking must remove both the run value and the autostart file, and record kFalse as
    // stored.
    state_.EditedOptions.SchedulerAtLogon = kFalse;
    WriteLogonEntry(state_);
    EXPECT_EQ(MachineText(kRunKeyPath, kRunValueName), "");
    EXPECT_FALSE(fs::exists(AutostartFile()));
    EXPECT_EQ(state_.StoredOptions.SchedulerAtLogon, kFalse);
    // Removing what is not there is no error either.
    WriteLogonEntry(state_);
    EXPECT_TRUE(boxes->shown.empty());
}

// A path under /proc cannot be created, so writing the autostart file fails; the test requires
// that no box is shown for this and that the run value is written regardless.
TEST_F(SaveEntriesTest, AnUnwritableAutostartFolderIsNotReportedAndTheRunValueIsStillWritten) {
    ::setenv("XDG_CONFIG_DIRS", "/proc/no-such-place", 1);
    state_.EditedOptions.SchedulerAtLogon = kTrue;
    WriteLogonEntry(state_);
    EXPECT_EQ(MachineText(kRunKeyPath, kRunValueName), programs_.string() + "/KORSched.exe");
    EXPECT_TRUE(boxes->shown.empty());
}

// Worked cases: unset or empty falls back to /etc/xdg, and the entry "relative" is skipped because
// it is not absolute, giving /srv/cfg/autostart.
TEST_F(SaveEntriesTest, TheAutostartFolderIsTheFirstAbsoluteSystemConfigurationFolder) {
    const struct {
        const char* dirs;  // nullptr: not set
        const char* folder;
    } cases[] = {
        {nullptr, "/etc/xdg/autostart"},
        {"", "/etc/xdg/autostart"},
        {"/opt/cfg:/etc/xdg", "/opt/cfg/autostart"},
        {"relative:/srv/cfg", "/srv/cfg/autostart"},
    };
    for (const auto& c : cases) {
        if (c.dirs) {
            ::setenv("XDG_CONFIG_DIRS", c.dirs, 1);
        } else {
            ::unsetenv("XDG_CONFIG_DIRS");
        }
        EXPECT_EQ(AutostartFolder(), c.folder) << (c.dirs ? c.dirs : "(unset)");
    }
}

// Expected lines are C++ literals: "\\\\$" puts \\$ in the file, so $, ` and " are each preceded
// by a doubled backslash, a backslash in the path becomes four, and % becomes %%. A newline in the
// path gives empty text, so no file is written rather than an extra line.
TEST_F(SaveEntriesTest, TheProgramPathIsOneQuotedArgumentWhateverItHolds) {
    const struct {
        const char* path;
        const char* exec;  // the Exec line; nullptr: no file is written
    } cases[] = {
        {"/opt/keelwise/KORSched.exe", "Exec=\"/opt/keelwise/KORSched.exe\""},
        {"/opt/my dir/KORSched.exe", "Exec=\"/opt/my dir/KORSched.exe\""},
        {"/opt/$HOME`id`/\"x\"/KORSched.exe",
         "Exec=\"/opt/\\\\$HOME\\\\`id\\\\`/\\\\\"x\\\\\"/KORSched.exe\""},
        {"/opt/a\\b/KORSched.exe", "Exec=\"/opt/a\\\\\\\\b/KORSched.exe\""},
        {"/opt/100%/KORSched.exe", "Exec=\"/opt/100%%/KORSched.exe\""},
        {"/opt/a\nExec=/bin/evil", nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = AutostartEntryText(c.path);
        if (c.exec == nullptr) {
            EXPECT_EQ(text, "") << c.path;
            continue;
        }
        EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << c.path << "\n"
                                                                                   << text;
    }
}

// The program's output is its one argument "-i" and then "values-present", which shows the
// parameters were already in the machine hive when it was started.
TEST_F(SaveEntriesTest, InstallingTheServiceWritesItsValuesBeforeTheServiceProgramStarts) {
    InstallServiceProgram();
    state_.EditedOptions.ServiceInstalled = kTrue;
    WriteService(state_);
    EXPECT_EQ(state_.StoredOptions.ServiceInstalled, kTrue);
    EXPECT_EQ(ServiceProgramRun(), "-i\nvalues-present\n");
    const std::string parameters = "System\\CurrentControlSet\\Services\\VoraRiroice\\Parameters";
    EXPECT_EQ(MachineText(parameters, "Application"), programs_.string() + "/KORSched.exe");
    EXPECT_EQ(MachineText(parameters, "AppDirectory"), programs_.string());
    EXPECT_TRUE(boxes->shown.empty());
}

// Only the change from stored kTrue to edited kFalse is tested here; it must start the program
// with "-u" and "-q" and record kFalse as stored.
TEST_F(SaveEntriesTest, RemovingTheServiceStartsTheServiceProgramQuietly) {
    InstallServiceProgram();
    state_.StoredOptions.ServiceInstalled = kTrue;
    state_.EditedOptions.ServiceInstalled = kFalse;
    WriteService(state_);
    EXPECT_EQ(state_.StoredOptions.ServiceInstalled, kFalse);
    EXPECT_EQ(ServiceProgramRun(), "-u\n-q\n");
}

// With the NT override off, nothing is written and stored stays kFalse. With it on but stored
// already equal to edited, no Application value appears, so an unchanged setting is not rewritten.
TEST_F(SaveEntriesTest, TheServiceIsLeftAloneWhenUnchangedOrOutsideTheNtFamily) {
    state_.EditedOptions.ServiceInstalled = kTrue;
    KOR_SetWinNTOverride(false);
    WriteService(state_);
    EXPECT_EQ(state_.StoredOptions.ServiceInstalled, kFalse);
    KOR_SetWinNTOverride(true);
    state_.StoredOptions.ServiceInstalled = kTrue;
    WriteService(state_);
    EXPECT_EQ(
        MachineText("System\\CurrentControlSet\\Services\\VoraRiroice\\Parameters", "Application"),
        "");
}

// No script is installed here, yet the save still records kTrue and shows no box.
TEST_F(SaveEntriesTest, AMissingServiceProgramIsNotReported) {
    state_.EditedOptions.ServiceInstalled = kTrue;
    WriteService(state_);
    EXPECT_EQ(state_.StoredOptions.ServiceInstalled, kTrue);
    EXPECT_TRUE(boxes->shown.empty());
}

// ---- The per-user values kept across saves ----

std::string StoredDefaultTime() {
    // Returns empty text when the options key cannot be opened; the queryString status is not
    // checked either.
    kw::RegKey key;
    if (kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key) != 0) return {};
    std::string text;
    key.queryString("DefaultTime", text);
    return text;
}

// Reloading after the locale change makes the product's locale-dependent text follow the new
// locale before the next read or save.
void UseLocale(const char* locale) {
    kw::SetUserLocale(locale);
    KOR_LocaleReload();
}

// (14 × 60 + 5) / 1440 = 845 / 1440 ≈ 0.5868, the fraction of a day at 14:05; kNine is 9 / 24 =
// 0.375.
constexpr double kFiveAfterTwo = (14 * 60 + 5) / 1440.0;
constexpr double kNine = 9 / 24.0;

TEST_F(SaveEntriesTest, TheDefaultTimeSurvivesEverySaveInEveryLocale) {
    for (const char* locale : {"fi_FI.UTF-8", "nb_NO.UTF-8", "nn_NO.UTF-8", "sv_FI.UTF-8",
                               "en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        UseLocale(locale);
        ResetSyncOptionsForTesting();
        SyncOptionsGet();
        // Element 19 is the value the save writes as DefaultTime; here it starts as a date, not
        // text.
        MutableElement(19) = kw::Variant(kw::Date{kFiveAfterTwo});
        ASSERT_EQ(SyncOptionsSave(), -1);
        const std::string written = StoredDefaultTime();
        ASSERT_FALSE(written.empty());
        // Read back as text by a later process and saved again, twice: still five past two.
        for (int again = 0; again < 2; ++again) {
            ResetSyncOptionsForTesting();
            SyncOptionsGet();
            // After a reload the value is text, so DefaultTimeOfDay has to parse it back to 14:05
            // in the current locale.
            ASSERT_EQ(Element(19).type(), kw::VarType::String);
            EXPECT_NEAR(DefaultTimeOfDay(Element(19)).value, kFiveAfterTwo, 1e-9);
            ASSERT_EQ(SyncOptionsSave(), -1);
            // The stored text must be identical on every resave, so repeated saves never shift the
            // time.
            EXPECT_EQ(StoredDefaultTime(), written);
        }
        // A time stored with a point, as these locales write it, is nine o'clock.
        Import(OptionsSection() + "\"DefaultTime\"=\"09.00\"\r\n");
        ResetSyncOptionsForTesting();
        SyncOptionsGet();
        ASSERT_EQ(SyncOptionsSave(), -1);
        // value_or(-1) turns an unreadable stored time into a failed comparison instead of an
        // empty optional being dereferenced.
        ASSERT_EQ(ReadTimeOfDay(StoredDefaultTime()).value_or(kw::Date{-1}).value, kNine)
            << StoredDefaultTime();
        EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text;
    }
}

// Each case is read under both locales and must give the same result: "12:00 AM" is 0, "3 PM" is
// 15/24 = 0.625, while "24:00", "13:00 PM", "10:60", a bare "9" and a full date are rejected.
TEST_F(SaveEntriesTest, TimesOfDayReadTheSameWhicheverLocaleWroteThem) {
    const struct {
        const char* text;
        double value;  // -1: not a time of day
    } cases[] = {
        {"14.05", kFiveAfterTwo},
        {"14:05", kFiveAfterTwo},
        {"14.05.00", kFiveAfterTwo},
        {"02:05 PM", kFiveAfterTwo},
        {"2:05 pm", kFiveAfterTwo},
        {"PM 2:05", kFiveAfterTwo},
        {"09.00", kNine},
        {" 9:00 ", kNine},
        {"12:00 AM", 0.0},
        {"3 PM", 15 / 24.0},
        {"24:00", -1},
        {"13:00 PM", -1},
        {"14.05.2024", -1},
        {"9", -1},
        {"", -1},
        {"not a time", -1},
        {"10:60", -1},
        {"1:2:3:4", -1},
    };
    for (const char* locale : {"en_US.UTF-8", "fi_FI.UTF-8"}) {
        UseLocale(locale);
        for (const auto& c : cases) {
            const std::optional<kw::Date> time = ReadTimeOfDay(c.text);
            if (c.value < 0) {
                EXPECT_FALSE(time.has_value()) << locale << " '" << c.text << "'";
            } else {
                ASSERT_TRUE(time.has_value()) << locale << " '" << c.text << "'";
                EXPECT_NEAR(time->value, c.value, 1e-9) << locale << " '" << c.text << "'";
            }
        }
    }
    // Other values keep the time of day the runtime's conversion gives them.
    EXPECT_NEAR(DefaultTimeOfDay(kw::Variant(kw::Date{45000.25})).value, 0.25, 1e-9);
    // A date value keeps only its fraction, so 45000.25 gives 0.25, which is 6:00; the
    // date-and-time text gives the same 0.25.
    EXPECT_NEAR(DefaultTimeOfDay(kw::Variant(std::string("3/1/2024 6:00 AM"))).value, 0.25, 1e-9);
}

// Element 18 carries the DBCompact dword of 5 that was imported directly, and the save must write
// it back unchanged as a dword.
TEST_F(SaveEntriesTest, DbCompactWrittenByAnotherProgramSurvivesASave) {
    Import(OptionsSection() + "\"DBCompact\"=dword:00000005\r\n");
    SyncOptionsGet();
    EXPECT_EQ(Element(18).toLong(), 5);
    ASSERT_EQ(SyncOptionsSave(), -1);
    kw::RegKey key;
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
    std::uint32_t dword = 0;
    ASSERT_EQ(key.queryDword("DBCompact", dword), 0);
    EXPECT_EQ(dword, 5u);
}

}  // namespace
}  // namespace kor::testing
