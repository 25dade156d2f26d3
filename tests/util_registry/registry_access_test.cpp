// The registry-access operations as the options component calls them: statuses instead of
// exceptions, texts empty on failure, keys created on write, values as Variants of their own type.
#include "util/registry_access.h"

#include <gtest/gtest.h>

#include "platform/automation/variant_array.h"
#include "registry/registry_fixture.h"

using namespace kw;
using kor::RegistryAccess;

namespace {

constexpr std::string_view kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kOptions = "Software\\Quorvane\\Keelwise\\Options";

class RegistryAccessTest : public ::testing::Test {
  protected:
    // Declared before access_, so it is constructed before access_ and destroyed after it.
    kwtest::ScratchRegistry scratch_;
    RegistryAccess access_;
};

// Each text goes through WriteString and back through ReadString under three roots. The names
// include "", which is the key's default value, and the texts include an empty one.
TEST_F(RegistryAccessTest, WrittenTextsAreReadBackUnderEveryRoot) {
    struct Case {
        RegRoot root;
        std::string path;
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, std::string(kRun), "Keelwise Scheduler", "/opt/keelwise/KORSched.exe"},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\VoraRiroice\\Parameters",
         "AppDirectory", "/opt/keelwise"},
        {HKEY_CLASSES_ROOT, "KORKeelwiseSched3.KORScheduler\\CLSID", "", "{CLSID-1}"},
        {HKEY_CLASSES_ROOT, "AppId\\{CLSID-1}", "", "KORKeelwiseSched3.KORScheduler"},
        {HKEY_CURRENT_USER, std::string(kOptions), "Note", "ünïcode \"quoted\" \\ back"},
        {HKEY_CURRENT_USER, std::string(kOptions), "Blank", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.name);
        // Presetting status and text to other values shows that each call really assigned them.
        std::int32_t status = -1;
        access_.WriteString(c.root, c.path, c.name, c.text, status);
        EXPECT_EQ(status, 0);
        std::string text = "stale";
        status = -1;
        access_.ReadString(c.root, c.path, c.name, text, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(text, c.text);
        // Stored as a text value with its terminating zero.
        RegKey key;
        ASSERT_EQ(RegOpenKey(c.root, c.path, KEY_READ, key), regerr::Success);
        RegValue value;
        ASSERT_EQ(key.queryValue(c.name, value), regerr::Success);
        EXPECT_EQ(value.type, REG_SZ);
        // The stored size is the UTF-16LE length plus its terminator, so even "" takes up bytes.
        EXPECT_EQ(value.data.size(), Utf8ToUtf16le(c.text, true).size());
    }
}

TEST_F(RegistryAccessTest, ReadingWhatIsNotThereGivesEmptyTextAndANonZeroStatus) {
    std::int32_t status = 0;
    access_.WriteString(HKEY_CURRENT_USER, kOptions, "Present", "yes", status);
    ASSERT_EQ(status, 0);
    RegKey key;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kOptions, KEY_ALL_ACCESS, key), regerr::Success);
    // Binary and DWORD values are written directly, because WriteString only writes text.
    ASSERT_EQ(key.setValue("Blob", RegValue::Binary(std::vector<std::uint8_t>{1, 2})),
              regerr::Success);
    ASSERT_EQ(key.setDword("Number", 4294967295u), regerr::Success);

    struct Case {
        const char* label;
        RegRoot root;
        std::string_view path;
        std::string_view name;
        std::int32_t status;
        std::string text;
    };
    // A missing key, value or default value gives FileNotFound, and binary data gives
    // UnsupportedType. A DWORD is read as the decimal text of its unsigned value. An empty path
    // component gives InvalidParameter and an unknown root gives InvalidHandle, all with empty
    // text.
    const Case cases[] = {
        {"missing key", HKEY_CURRENT_USER, "Software\\Nowhere", "x", regerr::FileNotFound, ""},
        {"missing value", HKEY_CURRENT_USER, kOptions, "Absent", regerr::FileNotFound, ""},
        {"missing default value", HKEY_CURRENT_USER, kOptions, "", regerr::FileNotFound, ""},
        {"binary value", HKEY_CURRENT_USER, kOptions, "Blob", regerr::UnsupportedType, ""},
        {"number value", HKEY_CURRENT_USER, kOptions, "Number", regerr::Success, "4294967295"},
        {"bad path", HKEY_CURRENT_USER, "a\\\\b", "x", regerr::InvalidParameter, ""},
        {"bad root", 0x12345678u, "a", "x", regerr::InvalidHandle, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = "stale";
        status = -1;
        access_.ReadString(c.root, c.path, c.name, text, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(text, c.text);
        // lastStatus() repeats the status the call just returned.
        EXPECT_EQ(access_.lastStatus(), c.status);
    }
}

TEST_F(RegistryAccessTest, DeletedValueIsGoneWhetherOrNotItWasThere) {
    std::int32_t status = -1;
    access_.WriteString(HKEY_LOCAL_MACHINE, kRun, "Keelwise Scheduler", "x", status);
    ASSERT_EQ(status, 0);
    access_.WriteString(HKEY_LOCAL_MACHINE, kRun, "Other", "y", status);
    ASSERT_EQ(status, 0);

    // The lowercase name still deletes "Keelwise Scheduler", so names match regardless of case.
    access_.DeleteValue(HKEY_LOCAL_MACHINE, kRun, "keelwise scheduler", status);
    EXPECT_EQ(status, 0);
    std::string text;
    access_.ReadString(HKEY_LOCAL_MACHINE, kRun, "Keelwise Scheduler", text, status);
    EXPECT_EQ(status, regerr::FileNotFound);
    access_.ReadString(HKEY_LOCAL_MACHINE, kRun, "Other", text, status);
    EXPECT_EQ(text, "y");  // only the named value went

    // A second delete of the same value, and a delete under a missing key, both report
    // FileNotFound.
    access_.DeleteValue(HKEY_LOCAL_MACHINE, kRun, "Keelwise Scheduler", status);
    EXPECT_EQ(status, regerr::FileNotFound);
    access_.DeleteValue(HKEY_LOCAL_MACHINE, "Software\\Nowhere", "x", status);
    EXPECT_EQ(status, regerr::FileNotFound);
    RegKey key;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Nowhere", KEY_READ, key),
              regerr::FileNotFound);  // deleting did not create the key
}

// ValueOrDefault maps each stored type to a Variant. A DWORD becomes Long (0xFFFFFFFF reads as
// -1), SZ and EXPAND_SZ become String with nothing expanded, and a QWORD becomes Double (1<<40 =
// 1099511627776). MULTI_SZ becomes an array of strings and BINARY an array of Byte.
TEST_F(RegistryAccessTest, ValuesOfAnOpenKeyComeBackAsVariantsOfTheirOwnType) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kOptions, KEY_ALL_ACCESS, key), regerr::Success);
    ASSERT_EQ(key.setDword("UNCPaths", 0xFFFFFFFFu), regerr::Success);  // true as -1
    ASSERT_EQ(key.setDword("RefreshInterval", 30), regerr::Success);
    ASSERT_EQ(key.setString("DefaultTime", "09:30"), regerr::Success);
    ASSERT_EQ(key.setString("Folder", "%HOME%\\x", REG_EXPAND_SZ), regerr::Success);
    ASSERT_EQ(key.setValue("Huge", RegValue::Qword(1ull << 40)), regerr::Success);
    ASSERT_EQ(key.setValue("List", RegValue::MultiString({"a", "b"})), regerr::Success);
    ASSERT_EQ(key.setValue("Bytes", RegValue::Binary(std::vector<std::uint8_t>{7, 255})),
              regerr::Success);
    ASSERT_EQ(key.setValue("Odd", RegValue{REG_NONE, {1}}), regerr::Success);

    RegKey read;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kOptions, KEY_QUERY_VALUE, read), regerr::Success);
    // The fallback is an Integer, so its type tells it apart from the Long -1 read from UNCPaths.
    const Variant fallback(std::int16_t{-1});

    // The lowercase name still finds "UNCPaths".
    Variant v = access_.ValueOrDefault(read, "uncpaths", fallback);
    EXPECT_EQ(v.type(), VarType::Long);
    EXPECT_EQ(v.rawLong(), -1);
    v = access_.ValueOrDefault(read, "RefreshInterval", fallback);
    EXPECT_EQ(v.type(), VarType::Long);
    EXPECT_EQ(v.rawLong(), 30);
    v = access_.ValueOrDefault(read, "DefaultTime", fallback);
    EXPECT_EQ(v.type(), VarType::String);
    EXPECT_EQ(v.rawString(), "09:30");
    v = access_.ValueOrDefault(read, "Folder", fallback);
    EXPECT_EQ(v.type(), VarType::String);
    EXPECT_EQ(v.rawString(), "%HOME%\\x");
    v = access_.ValueOrDefault(read, "Huge", fallback);
    EXPECT_EQ(v.type(), VarType::Double);
    EXPECT_EQ(v.rawDouble(), 1099511627776.0);
    v = access_.ValueOrDefault(read, "List", fallback);
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.array().size(), 2u);
    EXPECT_EQ(v.array()[1].rawString(), "b");
    v = access_.ValueOrDefault(read, "Bytes", fallback);
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.array().size(), 2u);
    EXPECT_EQ(v.array()[0].type(), VarType::Byte);
    EXPECT_EQ(v.array()[1].rawByte(), 255);

    // The default, unchanged in type, whenever there is no value to give.
    struct Case {
        const char* label;
        const RegKey* key;
        std::string_view name;
    };
    // `closed` is never opened, and writeOnly has only KEY_SET_VALUE, so neither can be read.
    RegKey closed;
    RegKey writeOnly;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kOptions, KEY_SET_VALUE, writeOnly), regerr::Success);
    const Case cases[] = {
        {"missing value", &read, "ShowProgress"},
        {"key not open", &closed, "UNCPaths"},
        {"key without read right", &writeOnly, "UNCPaths"},
        {"type without a Variant", &read, "Odd"},
    };
    // Each of these gives back the fallback Integer -1 and leaves a non-zero lastStatus.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        v = access_.ValueOrDefault(*c.key, c.name, fallback);
        EXPECT_EQ(v.type(), VarType::Integer);
        EXPECT_EQ(v.rawInteger(), -1);
        EXPECT_NE(access_.lastStatus(), 0);
    }
}

}  // namespace
