// The registry store: keys, values, rights, statuses, enumeration, the parsed-hive cache, damaged
// hives and hives this user may not write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/registry/registry.h"
#include "registry/registry_fixture.h"

using namespace kw;

namespace {

// Path of the options key shared by several tests, written in one fixed spelling; the tests reopen
// it in other spellings to check that matching ignores case.
constexpr std::string_view kOptions = "Software\\Quorvane\\Keelwise\\Options";

// Each test gets its own scratch folder set as KEELWISE_REGISTRY_DIR. The member is built before
// the test body and destroyed after it, so the variable is restored and the folder removed even
// when an assertion stops the test early.
class RegistryStoreTest : public ::testing::Test {
  protected:
    kwtest::ScratchRegistry scratch_;
};

// Reading a key that does not exist creates no file. A create reports whether the key is new.
// Later opens and value lookups find the key whatever the case of the name, and with a trailing
// backslash.
TEST_F(RegistryStoreTest, KeysAreCreatedOnceAndOpenedWhateverTheCase) {
    RegKey key;
    // The failed open leaves the key closed and sets a message naming the root spelled out,
    // followed by the path.
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, kOptions, KEY_READ, key), regerr::FileNotFound);
    EXPECT_FALSE(key.isOpen());
    EXPECT_NE(RegLastErrorMessage().find("HKEY_CURRENT_USER\\Software\\Quorvane"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch_.userHive()));  // nothing written by a read

    bool created = false;
    // created is an out-parameter: true here because nothing existed, false on the second create
    // below, which finds the existing key.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kOptions, KEY_WRITE, key, &created), regerr::Success);
    EXPECT_TRUE(created);
    EXPECT_TRUE(key.isOpen());
    EXPECT_EQ(key.root(), HKEY_CURRENT_USER);
    EXPECT_EQ(key.path(), kOptions);
    EXPECT_EQ(key.access(), KEY_WRITE);
    EXPECT_TRUE(RegLastErrorMessage().empty());
    ASSERT_EQ(key.setDword("ToolBar", 1), regerr::Success);

    // Different case and a trailing backslash still resolve to the existing key, so created comes
    // back false and the earlier value is visible.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\quorvane\\KEELWISE\\options\\", KEY_READ,
                           key, &created),
              regerr::Success);
    EXPECT_FALSE(created);
    std::uint32_t v = 0;
    EXPECT_EQ(key.queryDword("toolbar", v), regerr::Success);
    EXPECT_EQ(v, 1u);
    std::vector<std::string> names;
    ASSERT_EQ(key.valueNames(names), regerr::Success);
    EXPECT_EQ(names, std::vector<std::string>{"ToolBar"});  // the case it was created with

    // A value name set again in another case keeps its first spelling and has one entry.
    RegKey write;
    // A separate full-access handle is needed because key now holds only KEY_READ, and a set
    // through a read handle is refused (see the rights test below).
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kOptions, KEY_ALL_ACCESS, write), regerr::Success);
    ASSERT_EQ(write.setDword("TOOLBAR", 0), regerr::Success);
    ASSERT_EQ(write.valueNames(names), regerr::Success);
    EXPECT_EQ(names, std::vector<std::string>{"ToolBar"});
    EXPECT_EQ(write.queryDword("Toolbar", v), regerr::Success);
    EXPECT_EQ(v, 0u);
}

// With no per-user key of that name and a writable machine hive, a key created under
// HKEY_CLASSES_ROOT lands in the machine hive under Software\Classes. The user hive file is never
// created.
TEST_F(RegistryStoreTest, ClassesRootIsTheMachinesSoftwareClasses) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "AppId\\KORSched.exe", KEY_WRITE, key),
              regerr::Success);
    ASSERT_EQ(key.setString("AppId", "{A}"), regerr::Success);
    RegKey same;
    ASSERT_EQ(
        RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\AppId\\KORSched.exe", KEY_READ, same),
        regerr::Success);
    std::string text;
    EXPECT_EQ(same.queryString("AppId", text), regerr::Success);
    EXPECT_EQ(text, "{A}");
    EXPECT_FALSE(std::filesystem::exists(scratch_.userHive()));
}

// Each case opens a fresh handle to the same key with one access mask and checks the status of one
// operation, so the table records which right each operation needs.
TEST_F(RegistryStoreTest, RightsOfAHandleAreEnforced) {
    RegKey setup;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Rights\\Sub", KEY_ALL_ACCESS, setup),
              regerr::Success);
    ASSERT_EQ(setup.setString("V", "x"), regerr::Success);

    using Op = std::function<RegStatus(RegKey&)>;
    struct Case {
        const char* label;
        RegSam access;
        Op op;
        RegStatus expected;
    };
    std::string s;
    std::string name;
    RegKey child;
    const Op query = [&](RegKey& k) { return k.queryString("V", s); };
    const Op set = [&](RegKey& k) { return k.setString("W", "y"); };
    const Op del = [&](RegKey& k) { return k.deleteValue("V"); };
    const Op enumKeys = [&](RegKey& k) { return k.enumKey(0, name); };
    const Op enumValues = [&](RegKey& k) { return k.enumValue(0, name); };
    const Op create = [&](RegKey& k) { return RegCreateKey(k, "New", KEY_READ, child); };
    const Op deleteSub = [&](RegKey& k) { return RegDeleteKey(k, "Missing"); };
    // The cases run in order, which the expected statuses rely on. "Enumerate keys" gives
    // NoMoreItems because Sub has no subkeys until the all-access create runs later. Deleting the
    // missing subkey gives AccessDenied under KEY_READ but FileNotFound under KEY_ALL_ACCESS, so
    // the rights check comes before the lookup.
    const Case cases[] = {
        {"read handle, query", KEY_READ, query, regerr::Success},
        {"read handle, set", KEY_READ, set, regerr::AccessDenied},
        {"read handle, delete value", KEY_READ, del, regerr::AccessDenied},
        {"read handle, enumerate keys", KEY_READ, enumKeys, regerr::NoMoreItems},
        {"read handle, create subkey", KEY_READ, create, regerr::AccessDenied},
        {"read handle, delete subkey", KEY_READ, deleteSub, regerr::AccessDenied},
        {"query-only handle, enumerate keys", KEY_QUERY_VALUE, enumKeys, regerr::AccessDenied},
        {"write handle, query", KEY_WRITE, query, regerr::AccessDenied},
        {"write handle, enumerate values", KEY_WRITE, enumValues, regerr::AccessDenied},
        {"set-only handle, set", KEY_SET_VALUE, set, regerr::Success},
        {"set-only handle, create subkey", KEY_SET_VALUE, create, regerr::AccessDenied},
        {"all access, create subkey", KEY_ALL_ACCESS, create, regerr::Success},
        {"all access, delete subkey", KEY_ALL_ACCESS, deleteSub, regerr::FileNotFound},
        {"all access, delete value", KEY_ALL_ACCESS, del, regerr::Success},
    };
    // V is set again before every case, so a query never meets a value removed by the delete case,
    // wherever that case sits in the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(setup.setString("V", "x"), regerr::Success);
        RegKey key;
        ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Rights\\Sub", c.access, key),
                  regerr::Success);
        EXPECT_EQ(c.op(key), c.expected);
    }
    // Writes refused above left nothing behind.
    RegKey check;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Rights\\Sub", KEY_READ, check),
              regerr::Success);
    std::vector<std::string> subkeys;
    ASSERT_EQ(check.subKeyNames(subkeys), regerr::Success);
    // Only the subkey from the all-access create exists. The refused creates under the read and
    // set-only handles made nothing.
    EXPECT_EQ(subkeys, std::vector<std::string>{"New"});
    // A closed key answers "invalid handle".
    check.close();
    // After close, the handle answers InvalidHandle even though the value is still stored.
    EXPECT_EQ(check.queryString("V", s), regerr::InvalidHandle);
}

// Malformed input must produce a status and a non-empty last-error message, never an exception.
TEST_F(RegistryStoreTest, BadArgumentsGiveStatusesNotExceptions) {
    RegKey key;
    struct Case {
        const char* label;
        std::function<RegStatus()> op;
        RegStatus expected;
    };
    // longName is one character over kMaxKeyNameChars and maxName is exactly at it. Together they
    // show the limit is inclusive.
    const std::string longName(kMaxKeyNameChars + 1, 'k');
    const std::string maxName(kMaxKeyNameChars, 'k');
    // A root value the store does not know is InvalidHandle, while bad paths are InvalidParameter.
    // A path starting with a backslash, an empty component (double backslash), a control character
    // and the invalid byte 0xFF are each refused. An empty path given to RegDeleteTree names the
    // root itself, which may not be deleted.
    const Case cases[] = {
        {"unknown root", [&] { return RegOpenKey(0x80000005u, "X", KEY_READ, key); },
         regerr::InvalidHandle},
        {"leading backslash",
         [&] { return RegCreateKey(HKEY_CURRENT_USER, "\\Software", KEY_WRITE, key); },
         regerr::InvalidParameter},
        {"empty component",
         [&] { return RegCreateKey(HKEY_CURRENT_USER, "a\\\\b", KEY_WRITE, key); },
         regerr::InvalidParameter},
        {"control character",
         [&] { return RegCreateKey(HKEY_CURRENT_USER, "a\nb", KEY_WRITE, key); },
         regerr::InvalidParameter},
        {"name too long", [&] { return RegCreateKey(HKEY_CURRENT_USER, longName, KEY_WRITE, key); },
         regerr::InvalidParameter},
        {"longest name", [&] { return RegCreateKey(HKEY_CURRENT_USER, maxName, KEY_WRITE, key); },
         regerr::Success},
        {"not UTF-8", [&] { return RegCreateKey(HKEY_CURRENT_USER, "bad\xFF", KEY_WRITE, key); },
         regerr::InvalidParameter},
        {"delete a root", [&] { return RegDeleteTree(HKEY_CURRENT_USER, ""); },
         regerr::InvalidParameter},
        {"delete a missing key", [&] { return RegDeleteKey(HKEY_CURRENT_USER, "Nope"); },
         regerr::FileNotFound},
    };
    // Only failures are checked for a message; a successful call clears it, as the first test
    // shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.op(), c.expected);
        if (c.expected != regerr::Success) {
            EXPECT_FALSE(RegLastErrorMessage().empty());
        }
    }
    RegKey k;
    // 0xC3 opens a two-byte UTF-8 sequence that is cut short, so the string is rejected. A string
    // with a binary type and a name holding a newline are refused too. The empty name list
    // afterwards shows no refused set stored anything.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Values", KEY_ALL_ACCESS, k), regerr::Success);
    EXPECT_EQ(k.setString("T", "bad\xC3"), regerr::InvalidParameter);
    EXPECT_EQ(k.setString("T", "x", REG_BINARY), regerr::InvalidParameter);
    EXPECT_EQ(k.setDword("line\nbreak", 1), regerr::InvalidParameter);
    EXPECT_EQ(k.deleteValue("missing"), regerr::FileNotFound);
    std::vector<std::string> names;
    ASSERT_EQ(k.valueNames(names), regerr::Success);
    EXPECT_TRUE(names.empty());
}

// Typed getters refuse a value of the other type with UnsupportedType. queryValue follows the
// probe-then-read convention: ask for the size, then read into a large enough buffer.
TEST_F(RegistryStoreTest, ValuesAreReadByTypeAndIntoCallersBuffers) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kOptions, KEY_ALL_ACCESS, key), regerr::Success);
    ASSERT_EQ(key.setString("DefaultTime", "09:00"), regerr::Success);
    ASSERT_EQ(key.setDword("RefreshInterval", 30), regerr::Success);

    std::string s;
    std::uint32_t d = 0;
    EXPECT_EQ(key.queryString("RefreshInterval", s), regerr::UnsupportedType);
    EXPECT_EQ(key.queryDword("DefaultTime", d), regerr::UnsupportedType);
    EXPECT_EQ(key.queryString("Missing", s), regerr::FileNotFound);

    // "09:00" with its terminating zero: 6 UTF-16 units.
    RegType type = 0;
    std::uint32_t size = 0;
    // A null data pointer reports only the type and size: 6 units × 2 bytes = 12.
    EXPECT_EQ(key.queryValue("DefaultTime", &type, nullptr, &size), regerr::Success);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 12u);
    std::uint8_t small[4] = {};
    size = sizeof small;
    // A 4-byte buffer is too small. The call returns MoreData and writes the needed 12 into size,
    // so the caller can retry with a bigger buffer.
    EXPECT_EQ(key.queryValue("DefaultTime", &type, small, &size), regerr::MoreData);
    EXPECT_EQ(size, 12u);
    std::uint8_t buf[16] = {};
    size = sizeof buf;
    // The bytes are UTF-16 with the low byte first: '0' then 0. Bytes 10 and 11 are the
    // terminating zero unit.
    EXPECT_EQ(key.queryValue("DefaultTime", &type, buf, &size), regerr::Success);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(buf[0], '0');
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(buf[10], 0);
    EXPECT_EQ(buf[11], 0);
    // With a data buffer but no size pointer, the store has no bound for the copy, so the call is
    // rejected.
    EXPECT_EQ(key.queryValue("DefaultTime", &type, buf, nullptr), regerr::InvalidParameter);
}

// Subkeys are listed in name order ignoring case. Values are listed in the order they were first
// set.
TEST_F(RegistryStoreTest, EnumerationListsSubkeysByNameAndValuesInOrderOfSetting) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Enum", KEY_ALL_ACCESS, key),
              regerr::Success);
    for (const char* sub : {"b", "A", "c", "B2"}) {
        RegKey child;
        ASSERT_EQ(RegCreateKey(key, sub, KEY_READ, child), regerr::Success);
    }
    for (const char* v : {"zeta", "Alpha", "mid"}) ASSERT_EQ(key.setDword(v, 1), regerr::Success);

    std::vector<std::string> names;
    ASSERT_EQ(key.subKeyNames(names), regerr::Success);
    // The order ignores case: "A" sorts before "b", and "b" sorts before "B2" because it is a
    // prefix of it.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "B2", "c"}));
    ASSERT_EQ(key.valueNames(names), regerr::Success);
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    std::string name;
    RegValue value;
    // Index 1 is the second value set. The optional RegValue out-parameter receives its data.
    EXPECT_EQ(key.enumValue(1, name, &value), regerr::Success);
    EXPECT_EQ(name, "Alpha");
    EXPECT_EQ(value, RegValue::Dword(1));
    // Index 3 equals the count of three values, so it is the first index past the end. The same
    // holds for index 4 with four subkeys.
    EXPECT_EQ(key.enumValue(3, name), regerr::NoMoreItems);
    EXPECT_EQ(key.enumKey(4, name), regerr::NoMoreItems);
}

// A plain delete refuses a key that has subkeys. A tree delete removes the whole branch. A handle
// left open on a removed key reports KeyDeleted.
TEST_F(RegistryStoreTest, DeletingKeys) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Del\\Sub\\Deeper", KEY_ALL_ACCESS, key),
              regerr::Success);
    RegKey held;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Del\\Sub", KEY_ALL_ACCESS, held),
              regerr::Success);
    // Software\Del still has Sub below it, so the plain delete is AccessDenied and the message
    // says why.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del"), regerr::AccessDenied);
    EXPECT_NE(RegLastErrorMessage().find("subkeys"), std::string::npos);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del\\Sub\\Deeper"), regerr::Success);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Del\\Sub\\Deeper", KEY_READ, key),
              regerr::FileNotFound);
    // The tree delete matches the path without regard to case and removes Del together with Sub,
    // which held is still open on.
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "software\\DEL"), regerr::Success);
    // A handle to a deleted key says so, for reads and for writes.
    std::string s;
    // Reads, writes and subkey creation through held all report KeyDeleted rather than
    // FileNotFound.
    EXPECT_EQ(held.queryString("x", s), regerr::KeyDeleted);
    EXPECT_EQ(held.setString("x", "y"), regerr::KeyDeleted);
    RegKey child;
    EXPECT_EQ(RegCreateKey(held, "Again", KEY_READ, child), regerr::KeyDeleted);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Del", KEY_READ, key), regerr::FileNotFound);
    RegKey software;
    // Only the Del branch went; its parent Software remains.
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software", KEY_READ, software), regerr::Success);
}

// Four environment variables choose the hive locations. This test has no fixture, so it saves
// their values first and restores them at the end.
TEST(RegistryPlaces, HivesLiveWhereTheEnvironmentSays) {
    struct Env {
        const char* name;
        std::optional<std::string> saved;
    };
    Env env[] = {{"KEELWISE_REGISTRY_DIR", {}},
                 {"KEELWISE_MACHINE_REGISTRY_DIR", {}},
                 {"XDG_CONFIG_HOME", {}},
                 {"HOME", {}}};
    for (auto& e : env) {
        if (const char* v = std::getenv(e.name)) e.saved = v;
    }
    // dir, xdg, home and machineDir are the values for KEELWISE_REGISTRY_DIR, XDG_CONFIG_HOME,
    // HOME and KEELWISE_MACHINE_REGISTRY_DIR; null means unset. user and machine are the expected
    // hive paths.
    struct Case {
        const char* dir;
        const char* xdg;
        const char* home;
        const char* user;
        const char* machine;
        const char* machineDir = nullptr;
    };
    // The cases show the rules. A set KEELWISE_REGISTRY_DIR holds both hives, and an empty one
    // counts as unset. Otherwise the user hive is under $XDG_CONFIG_HOME/keelwise when that is
    // absolute, else under $HOME/.config/keelwise, and the machine hive is under
    // /var/lib/keelwise. KEELWISE_MACHINE_REGISTRY_DIR moves only the machine hive and overrides
    // the shared folder.
    const Case cases[] = {
        {"/srv/sandbox", "/x", "/home/ann", "/srv/sandbox/user.reg", "/srv/sandbox/machine.reg"},
        {nullptr, "/cfg", "/home/ann", "/cfg/keelwise/user.reg", "/var/lib/keelwise/machine.reg"},
        {"", "", "/home/ann", "/home/ann/.config/keelwise/user.reg",
         "/var/lib/keelwise/machine.reg"},
        // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
        {nullptr, "relative", "/home/bob", "/home/bob/.config/keelwise/user.reg",
         "/var/lib/keelwise/machine.reg"},
        // The machine hive alone somewhere else, with or without the shared folder.
        {nullptr, "/cfg", "/home/ann", "/cfg/keelwise/user.reg", "/opt/m/machine.reg", "/opt/m"},
        {"/srv/sandbox", "/x", "/home/ann", "/srv/sandbox/user.reg", "/opt/m/machine.reg",
         "/opt/m"},
    };
    // A null value unsets the variable, so a case can test an absent variable as distinct from an
    // empty one.
    auto set = [](const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    for (const auto& c : cases) {
        set("KEELWISE_REGISTRY_DIR", c.dir);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        set("KEELWISE_MACHINE_REGISTRY_DIR", c.machineDir);
        const RegHivePaths paths = DefaultHivePaths();
        EXPECT_EQ(paths.user, c.user);
        EXPECT_EQ(paths.machine, c.machine);
    }
    // Each variable goes back to its saved value, or is unset if it had none.
    for (auto& e : env) set(e.name, e.saved ? e.saved->c_str() : nullptr);
}

TEST_F(RegistryStoreTest, MissingHiveIsEmptyAndItsFolderIsMadeOnFirstWrite) {
    const auto deep = scratch_.path() / "not" / "yet";
    // A store built on explicit paths whose folder does not exist yet, separate from the
    // process-wide default.
    RegistryStore store({deep / "user.reg", deep / "machine.reg"});
    RegKey key;
    // A missing hive reads as empty: the open gives FileNotFound, not an error about the file or
    // folder.
    EXPECT_EQ(store.openKey(HKEY_LOCAL_MACHINE, "Software", KEY_READ, key), regerr::FileNotFound);
    ASSERT_EQ(store.createKey(HKEY_LOCAL_MACHINE, "Software\\Q", KEY_WRITE, key), regerr::Success);
    ASSERT_EQ(key.setDword("ChangeJournal", 1), regerr::Success);
    // Only the hive that was written is created, along with its missing parent folders; the user
    // hive is untouched.
    EXPECT_TRUE(std::filesystem::exists(deep / "machine.reg"));
    EXPECT_FALSE(std::filesystem::exists(deep / "user.reg"));
    // The new hive file must not be writable by others.
    const auto perms = std::filesystem::status(deep / "machine.reg").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::others_write, std::filesystem::perms::none);
}

// hiveLoads counts how many times the store has parsed a root's hive. Repeated reads of an
// unchanged file must not parse it again, but a changed file must be parsed once more.
TEST_F(RegistryStoreTest, UnchangedHiveIsNotParsedAgainButAChangedOneIs) {
    RegistryStore store({scratch_.userHive(), scratch_.machineHive()});
    RegKey key;
    ASSERT_EQ(store.createKey(HKEY_CURRENT_USER, kOptions, KEY_ALL_ACCESS, key), regerr::Success);
    ASSERT_EQ(key.setDword("StatusBar", 7), regerr::Success);
    // The baseline is taken after setup, because the create and set may themselves have loaded the
    // hive.
    const std::uint64_t loads = store.hiveLoads(HKEY_CURRENT_USER);
    std::uint32_t v = 0;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(key.queryDword("StatusBar", v), regerr::Success);
    EXPECT_EQ(store.hiveLoads(HKEY_CURRENT_USER), loads);

    // A program that is not a writer of this store (an editor) bumps no change counter: its edit
    // is seen once the file is looked at again, a few milliseconds later at most. The reads go
    // on until then (a loaded machine is given far longer).
    auto readUntil = [&](std::uint32_t expected) {
        // Polls once a millisecond for up to 20 seconds until the value reads as expected. It
        // returns false on a failed read or a timeout, and leaves the last value in v for the
        // failure message.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            if (key.queryDword("StatusBar", v) != regerr::Success) return false;
            if (v == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };

    // Another program replaces the file (same size: only the identity tells).
    std::string text = kwtest::ReadFile(scratch_.userHive());
    // Turning 7 into 8 keeps the file length the same. Writing a separate file and renaming it
    // over the hive gives the hive a new inode, which is the only thing that changed.
    const auto at = text.find("dword:00000007");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "dword:00000007".
    text.replace(at, 14, "dword:00000008");
    const auto tmp = scratch_.path() / "edit.tmp";
    kwtest::WriteFile(tmp, text);
    std::filesystem::rename(tmp, scratch_.userHive());
    EXPECT_TRUE(readUntil(8)) << v;
    // The replaced file caused exactly one new parse.
    EXPECT_EQ(store.hiveLoads(HKEY_CURRENT_USER), loads + 1);

    // An edit in place (same inode, same size) is seen by its modification time.
    text.replace(at, 14, "dword:00000009");
    // An overwrite in place keeps the inode and the size. The modification time is then set one
    // second ahead, so it differs from the time seen at the last load even if the write lands in
    // the same timestamp tick.
    kwtest::WriteFile(scratch_.userHive(), text);
    std::filesystem::last_write_time(
        scratch_.userHive(),
        std::filesystem::file_time_type::clock::now() + std::chrono::seconds(1));
    EXPECT_TRUE(readUntil(9)) << v;
}

// A hive that fails to parse gives RegistryCorrupt on reads. The first write moves it aside to a
// user.reg.corrupt- file and starts a fresh hive.
TEST_F(RegistryStoreTest, DamagedHiveIsReportedAndKeptAsideBeforeANewOneIsWritten) {
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\n"
        "\"Good\"=dword:00000001\n\"Bad\"=dword:zz\n";
    kwtest::WriteFile(scratch_.userHive(), damaged);
    RegKey key;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\X", KEY_READ, key), regerr::RegistryCorrupt);
    const std::string message = RegLastErrorMessage();
    EXPECT_NE(message.find(scratch_.userHive().string()), std::string::npos) << message;
    EXPECT_NE(message.find("line 5"), std::string::npos) << message;
    // Reads do not touch the file.
    EXPECT_EQ(kwtest::ReadFile(scratch_.userHive()), damaged);

    // Writing still succeeds on a damaged hive.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Y", KEY_WRITE, key), regerr::Success);
    ASSERT_EQ(key.setDword("New", 2), regerr::Success);
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(scratch_.path())) {
        if (e.path().filename().string().rfind("user.reg.corrupt-", 0) == 0) aside.push_back(e);
    }
    // Exactly one copy is kept aside, and it is byte for byte the damaged file.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(kwtest::ReadFile(aside[0]), damaged);
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Y", KEY_READ, key), regerr::Success);
    std::uint32_t v = 0;
    EXPECT_EQ(key.queryDword("New", v), regerr::Success);
    EXPECT_EQ(v, 2u);
    // The fresh hive holds nothing from the damaged one, not even key X, whose "Good" value had
    // parsed.
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\X", KEY_READ, key), regerr::FileNotFound);
}

// The machine hive sits in a folder the child process may not write. Reads must still work and
// machine writes must be refused. Classes-root writes go to the user's own classes, and the user
// hive stays writable.
TEST_F(RegistryStoreTest, MachineHiveInAFolderTheUserMayNotWriteRefusesChanges) {
    const auto machineDir = scratch_.path() / "machine";
    const auto userDir = scratch_.path() / "user";
    std::filesystem::create_directories(machineDir);
    std::filesystem::create_directories(userDir);
    {
        // Scoped so this store writes the machine hive and is destroyed before the folder is made
        // read-only.
        RegistryStore admin({userDir / "user.reg", machineDir / "machine.reg"});
        RegKey key;
        ASSERT_EQ(admin.createKey(HKEY_LOCAL_MACHINE, "Software\\Q", KEY_WRITE, key),
                  regerr::Success);
        ASSERT_EQ(key.setString("Installed", "yes"), regerr::Success);
    }
    // The machine folder becomes read and search only for everyone. The scratch root and user
    // folder are opened to all, so the child, which may run under another uid, can reach and write
    // the user hive.
    std::filesystem::permissions(
        machineDir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms::all);
    std::filesystem::permissions(userDir, std::filesystem::perms::all);

    // Each check sets one bit when it fails, so the exit status names the failing ones.
    const int failed = kwtest::InChild([&] {
        RegistryStore store({userDir / "user.reg", machineDir / "machine.reg"});
        RegKey key;
        int bits = 0;
        std::string s;
        if (store.openKey(HKEY_LOCAL_MACHINE, "Software\\Q", KEY_READ, key) != regerr::Success ||
            key.queryString("Installed", s) != regerr::Success || s != "yes") {
            bits |= 1;
        }
        // Write access is refused when the key is opened, not first at a set.
        if (store.openKey(HKEY_LOCAL_MACHINE, "Software\\Q", KEY_WRITE, key) !=
            regerr::AccessDenied) {
            bits |= 2;
        }
        if (store.createKey(HKEY_LOCAL_MACHINE, "Software\\New", KEY_READ, key) !=
            regerr::AccessDenied) {
            bits |= 4;
        }
        // The classes root takes what this user writes into his own classes.
        if (store.createKey(HKEY_CLASSES_ROOT, "CLSID\\{X}", KEY_WRITE, key) != regerr::Success ||
            key.setString("AppId", "{X}") != regerr::Success ||
            store.openKey(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{X}", KEY_READ, key) !=
                regerr::Success ||
            key.queryString("AppId", s) != regerr::Success || s != "{X}") {
            bits |= 8;
        }
        // Deleting a machine branch is refused as well.
        if (store.deleteTree(HKEY_LOCAL_MACHINE, "Software\\Q") != regerr::AccessDenied) bits |= 16;
        if (store.createKey(HKEY_CURRENT_USER, "Software\\Mine", KEY_WRITE, key) !=
                regerr::Success ||
            key.setDword("Ok", 1) != regerr::Success) {
            bits |= 32;
        }
        return bits;
    });
    // 0 means every check passed. 100 from InChild means the child could not switch user, and 200
    // means it did not exit normally.
    EXPECT_EQ(failed, 0);
    // Back in the parent: the refused create left no machine key, and the classes write did not
    // reach the machine hive.
    RegistryStore store({userDir / "user.reg", machineDir / "machine.reg"});
    RegKey key;
    EXPECT_EQ(store.openKey(HKEY_LOCAL_MACHINE, "Software\\Q", KEY_READ, key), regerr::Success);
    EXPECT_EQ(store.openKey(HKEY_LOCAL_MACHINE, "Software\\New", KEY_READ, key),
              regerr::FileNotFound);
    EXPECT_EQ(store.openKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", KEY_READ, key),
              regerr::FileNotFound);
}

// HKEY_CLASSES_ROOT merges the per-user Software\Classes over the machine's.
TEST_F(RegistryStoreTest, ClassesRootShowsThePerUserClassesOverTheMachines) {
    // The two spellings differ only in case, to show the merge matches names ignoring case and
    // which spelling is shown.
    const std::string machineThing = "Software\\Classes\\Thing";
    const std::string userThing = "Software\\Classes\\thing";
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, machineThing, KEY_WRITE, key), regerr::Success);
    // An empty value name is the key's default value.
    ASSERT_EQ(key.setString("", "machine"), regerr::Success);
    ASSERT_EQ(key.setString("Only", "m"), regerr::Success);
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, machineThing + "\\CLSID", KEY_WRITE, key),
              regerr::Success);
    ASSERT_EQ(key.setString("", "{M}"), regerr::Success);
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, machineThing + "\\Shared", KEY_WRITE, key),
              regerr::Success);
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, userThing, KEY_WRITE, key), regerr::Success);
    ASSERT_EQ(key.setString("", "user"), regerr::Success);
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, userThing + "\\shared", KEY_WRITE, key),
              regerr::Success);
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, userThing + "\\Mine", KEY_WRITE, key),
              regerr::Success);

    // Reads find the per-user key and value first, and the machine's where the user has none.
    RegKey thing;
    // "THING" opens the merged key made of both copies.
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "THING", KEY_READ, thing), regerr::Success);
    std::string text;
    EXPECT_EQ(thing.queryString("", text), regerr::Success);
    EXPECT_EQ(text, "user");
    EXPECT_EQ(thing.queryString("only", text), regerr::Success);
    EXPECT_EQ(text, "m");
    EXPECT_EQ(thing.queryString("Nowhere", text), regerr::FileNotFound);
    // Enumerations show the union, each name once (the per-user spelling), subkeys in name order.
    std::vector<std::string> names;
    ASSERT_EQ(thing.subKeyNames(names), regerr::Success);
    // CLSID comes only from the machine and Mine only from the user. "shared" is the user spelling
    // of the machine's Shared, listed once. The list is sorted by name ignoring case.
    EXPECT_EQ(names, (std::vector<std::string>{"CLSID", "Mine", "shared"}));
    ASSERT_EQ(thing.valueNames(names), regerr::Success);
    // The user's default value hides the machine's, and "Only" comes from the machine, so each
    // name appears once.
    EXPECT_EQ(names, (std::vector<std::string>{"", "Only"}));
    // A machine-only key below a per-user one, by path and through the open parent.
    for (int viaParent = 0; viaParent < 2; ++viaParent) {
        RegKey clsid;
        ASSERT_EQ(viaParent ? RegOpenKey(thing, "CLSID", KEY_READ, clsid)
                            : RegOpenKey(HKEY_CLASSES_ROOT, "Thing\\CLSID", KEY_READ, clsid),
                  regerr::Success);
        EXPECT_EQ(clsid.queryString("", text), regerr::Success);
        EXPECT_EQ(text, "{M}");
    }
    // The whole root lists the keys of both.
    RegKey root;
    // An empty path opens the root itself.
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "", KEY_READ, root), regerr::Success);
    ASSERT_EQ(root.subKeyNames(names), regerr::Success);
    // Thing exists in both hives but is listed once, in the user spelling.
    EXPECT_EQ(names, std::vector<std::string>{"thing"});

    // A change of a key the user has goes to the user's key; the machine's stays.
    RegKey write;
    // Creating an existing merged key opens it, and its writes go to the user's copy.
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "Thing", KEY_WRITE, write), regerr::Success);
    ASSERT_EQ(write.setString("Only", "u"), regerr::Success);
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, machineThing, KEY_READ, key), regerr::Success);
    EXPECT_EQ(key.queryString("Only", text), regerr::Success);
    EXPECT_EQ(text, "m");
    EXPECT_EQ(thing.queryString("Only", text), regerr::Success);
    EXPECT_EQ(text, "u");

    // Deleting removes the per-user key, and the machine's shows again.
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "Thing"), regerr::Success);
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Thing", KEY_READ, thing), regerr::Success);
    EXPECT_EQ(thing.queryString("", text), regerr::Success);
    EXPECT_EQ(text, "machine");
    // Mine existed only in the per-user tree, so it is gone.
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Thing\\Mine", KEY_READ, key), regerr::FileNotFound);
}

}  // namespace
