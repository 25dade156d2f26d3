// The per-user option array and the machine-wide values: creation, the reset before reading,
// reading real hive files (values taken with the registry's own types), the end of the reading at
// an error, the memory and trace switches, and writing the array back so that another process
// reads the same values.
#include <gtest/gtest.h>

#include "common/job_log.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "component/sync_options_fixture.h"
#include "component/sync_options_text.h"
#include "platform/system/locale_facts.h"

namespace kor::testing {
namespace {

kw::Variant B(bool v) {
    return kw::Variant(v);
}
kw::Variant I(std::int16_t v) {
    return kw::Variant(v);
}
kw::Variant L(std::int32_t v) {
    return kw::Variant(v);
}
kw::Variant S(const char* v) {
    return kw::Variant(v);
}
// The double is a fraction of a day. For example, 0.3125 × 24 = 7.5 hours, which is the 7:30 that
// the saving tests expect to see written as text.
kw::Variant D(double v) {
    return kw::Variant(kw::Date{v});
}

// Elements 0 to 28 as created.
std::vector<kw::Variant> InitialColumn() {
    // There are 29 entries, indexes 0 to 28, matching the bounds that ExpectArray asserts. Element
    // 19 is a zero Date and element 22 starts as an Integer.
    return {L(0),     S(""),    S(""),    B(false), S(""),    I(0),    I(0),    B(true),
            B(true),  B(true),  B(true),  B(true),  B(false), B(true), B(true), I(0),
            B(false), B(false), I(0),     D(0),     B(true),  B(true), I(0),    S(""),
            B(true),  B(true),  B(false), B(true),  L(0)};
}

// Elements 0 to 28 after the reset of a first reading without registry values: element 12 is
// switched on and element 22 becomes a Boolean; the rest equals the created array.
std::vector<kw::Variant> AfterResetColumn() {
    auto v = InitialColumn();
    v[12] = B(true);
    v[22] = B(false);
    return v;
}

// Bounds are asserted before the loop so that a short or shifted array stops the test instead of
// being indexed out of range. The type name is compared on its own, so an expected column pins
// both the value and the type of each element.
void ExpectArray(const std::vector<kw::Variant>& expected) {
    ASSERT_TRUE(SyncOptions().isArray());
    const kw::VariantArray& actual = SyncOptions().array();
    ASSERT_EQ(actual.lbound(), 0);
    ASSERT_EQ(actual.ubound(), 28);
    for (std::int32_t i = 0; i <= 28; ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        const auto& e = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(kw::TypeName(actual[i].type()), kw::TypeName(e.type()));
        EXPECT_TRUE(kw::Equal(actual[i], e)) << DescribeValue(actual[i]);
    }
}

// Before any creation the fixture's reset leaves the array empty. Creating it a second time must
// wipe the edits to elements 12 and 1 and give the created column back.
TEST_F(SyncOptionsTest, CreatedArrayHoldsTheInitialValuesWithTheirTypes) {
    EXPECT_TRUE(SyncOptions().isEmpty());
    SyncOptionsCreate();
    ExpectArray(InitialColumn());
    // Creating again replaces what the array held.
    MutableElement(12) = B(true);
    MutableElement(1) = S("kept?");
    SyncOptionsCreate();
    ExpectArray(InitialColumn());
}

// 0x3e8 is 1000 and 0x64 is 100, yet the defaults 500 and 50 remain because the user has no
// Options key.
TEST_F(SyncOptionsTest, WithoutTheOptionsKeyEveryElementHasItsDefaultAndMachineValuesAreIgnored) {
    // The machine key holds other limits, but they count only for users with an Options key.
    Import(MachineSection() +
           "\"MaxWarnErrors\"=dword:000003e8\r\n\"MaxSevereErrors\"=dword:00000064\r\n"
           "\"ChangeJournal\"=dword:00000001\r\n");
    SyncOptionsGet();
    ExpectArray(AfterResetColumn());
    EXPECT_EQ(MaxWarnErrors(), 500);
    EXPECT_EQ(MaxSevereErrors(), 50);
    EXPECT_EQ(ChangeJournal(), 0);
    // Reading never creates the key.
    kw::RegKey key;
    EXPECT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key),
              kw::regerr::FileNotFound);
    EXPECT_TRUE(boxes->shown.empty());
}

// Only reading performs the reset. After creation alone, element 12 is still false and element 22
// is still an Integer.
TEST_F(SyncOptionsTest, ElementTwelveSwitchesOnAndElementTwentyTwoBecomesBooleanAtTheReset) {
    SyncOptionsCreate();
    EXPECT_EQ(Element(12).type(), kw::VarType::Boolean);
    EXPECT_FALSE(Element(12).toBool());
    EXPECT_EQ(Element(22).type(), kw::VarType::Integer);
    SyncOptionsGet();
    EXPECT_EQ(Element(12).type(), kw::VarType::Boolean);
    EXPECT_TRUE(Element(12).toBool());
    EXPECT_EQ(Element(22).type(), kw::VarType::Boolean);
    EXPECT_FALSE(Element(22).toBool());
}

// Each dword arrives as a Long and each text arrives as a String. For example, 0x0f gives 15, and
// ffffffff gives -1. There are twenty registry values, and they fill elements 0, 7 to 9, 11 to 25
// and 27. Elements 1 to 6, 10, 26 and 28 keep their created values, and "Carried" lands in none of
// them. A machine value of 1 for ChangeJournal reads as -1.
TEST_F(SyncOptionsTest, APopulatedHiveGivesEveryValueWithTheTypeTheRegistryKeepsItIn) {
    Import(OptionsSection() +
           "\"UNCPaths\"=dword:00000000\r\n"
           "\"ConfirmDelete\"=dword:00000000\r\n"
           "\"ConfirmCancel\"=\"yes\"\r\n"  // a text where a number belongs: taken as it is
           "\"SmallButtons\"=dword:00000000\r\n"
           "\"SmallTreeIcons\"=dword:00000000\r\n"
           "\"ToolBar\"=dword:00000000\r\n"  // read as "Toolbar": names ignore case
           "\"StatusBar\"=dword:00000000\r\n"
           "\"RefreshInterval\"=dword:0000000f\r\n"
           "\"LoadScheduler\"=dword:ffffffff\r\n"
           "\"UnloadScheduler\"=dword:ffffffff\r\n"
           "\"DBCompact\"=dword:00000005\r\n"  // not shown, but carried for the other programs
           "\"DefaultTime\"=\"07:30\"\r\n"
           "\"DebugLog\"=dword:00000002\r\n"
           "\"AppIcons\"=dword:00000000\r\n"
           "\"ShowProgress\"=dword:00000000\r\n"
           "\"UseEnd\"=\"/opt/keelwise/end\"\r\n"
           "\"BeepAfterSync\"=dword:00000000\r\n"
           "\"PreviewPrompt\"=dword:00000000\r\n"
           "\"TraceAgentReq\"=dword:ffffffff\r\n"
           "\"FourPaneView\"=dword:00000000\r\n"
           "\"Carried\"=dword:00000009\r\n" +
           MachineSection() +
           "\"MaxWarnErrors\"=dword:000003e8\r\n\"MaxSevereErrors\"=dword:00000064\r\n"
           "\"ChangeJournal\"=dword:00000001\r\n");
    SyncOptionsGet();
    auto expected = InitialColumn();
    expected[0] = L(2);
    expected[7] = L(0);
    expected[8] = L(0);
    expected[9] = S("yes");
    expected[11] = L(0);
    expected[12] = L(0);
    expected[13] = L(0);
    expected[14] = L(0);
    expected[15] = L(15);
    expected[16] = L(-1);
    expected[17] = L(-1);
    expected[18] = L(5);
    expected[19] = S("07:30");
    expected[20] = L(0);
    expected[21] = L(0);
    expected[22] = L(-1);
    expected[23] = S("/opt/keelwise/end");
    expected[24] = L(0);
    expected[25] = L(0);
    expected[27] = L(0);
    ExpectArray(expected);
    EXPECT_EQ(MaxWarnErrors(), 1000);
    EXPECT_EQ(MaxSevereErrors(), 100);
    EXPECT_EQ(ChangeJournal(), -1);
    // The job log counts against the same limits.
    EXPECT_EQ(JobLogMaxWarnErrors(), 1000);
    EXPECT_EQ(JobLogMaxSevereErrors(), 100);
    EXPECT_TRUE(boxes->shown.empty());
}

// With true, the reset is skipped. Edited elements 7 and 22 and the limit of 7 survive, but
// StatusBar still replaces element 14 with a Long.
TEST_F(SyncOptionsTest, KeepingValuesSkipsTheResetSoElementsWithoutRegistryValuesStay) {
    Import(OptionsSection() + "\"StatusBar\"=dword:00000000\r\n");
    SyncOptionsCreate();
    MutableElement(7) = B(false);
    MutableElement(22) = I(5);
    MaxWarnErrors() = 7;
    SyncOptionsGet(true);
    EXPECT_FALSE(Element(7).toBool());
    EXPECT_EQ(Element(22).type(), kw::VarType::Integer);
    EXPECT_EQ(Element(22).toLong(), 5);
    EXPECT_EQ(Element(14).type(), kw::VarType::Long);  // the registry's value still replaces
    EXPECT_EQ(MaxWarnErrors(), 7);

    // With false, the reset runs again: element 7 returns to true, element 22 becomes Boolean
    // again, and the limit falls back to 500.
    SyncOptionsGet(false);
    EXPECT_TRUE(Element(7).toBool());
    EXPECT_EQ(Element(22).type(), kw::VarType::Boolean);
    EXPECT_EQ(MaxWarnErrors(), 500);
}

// "many" stops the reading at MaxWarnErrors. The elements read earlier (7 and 27, both Long) stay,
// and the later machine values keep their defaults of 50 and 0 even though the hive holds 100 and
// 1.
TEST_F(SyncOptionsTest, AnErrorEndsTheReadingReportedAndKeepsWhatWasRead) {
    Import(OptionsSection() + "\"UNCPaths\"=dword:00000000\r\n\"FourPaneView\"=dword:00000000\r\n" +
           MachineSection() +
           "\"MaxWarnErrors\"=\"many\"\r\n"  // does not convert to a 32-bit number
           "\"MaxSevereErrors\"=dword:00000064\r\n\"ChangeJournal\"=dword:00000001\r\n");
    SyncOptionsGet();
    EXPECT_EQ(Element(7).type(), kw::VarType::Long);
    EXPECT_EQ(Element(27).type(), kw::VarType::Long);
    EXPECT_EQ(MaxWarnErrors(), 500);
    EXPECT_EQ(MaxSevereErrors(), 50) << "read after the error";
    EXPECT_EQ(ChangeJournal(), 0) << "read after the error";
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_NE(boxes->shown[0].text.find("Type mismatch"), std::string::npos)
        << boxes->shown[0].text;
    EXPECT_EQ(LastError().number, 0) << "the record is emptied after the report";

    // The keys were closed: the hive can be replaced and read again in the same process.
    Import(MachineSection() + "\"MaxWarnErrors\"=dword:00000010\r\n");
    SyncOptionsGet();
    EXPECT_EQ(MaxWarnErrors(), 16);
    EXPECT_EQ(MaxSevereErrors(), 100);
}

// Only the number 1 switches the journal on, whether stored as a dword or as the text "1". The
// values 2, ffffffff and "on" all give 0, and none of them raises a box.
TEST_F(SyncOptionsTest, ChangeJournalIsOnExactlyWhenTheValueIsOne) {
    struct Case {
        const char* value;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"dword:00000001", -1}, {"dword:00000000", 0}, {"dword:00000002", 0},
        {"dword:ffffffff", 0},  {"\"1\"", -1},         {"\"on\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The reset is needed on every pass so that the previous case's value cannot survive into
        // this one. Import overwrites the same value name each time.
        ResetSyncOptionsForTesting();
        Import(OptionsSection() + MachineSection() + "\"ChangeJournal\"=" + c.value + "\r\n");
        SyncOptionsGet();
        EXPECT_EQ(ChangeJournal(), c.expected);
    }
    EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(SyncOptionsTest, TraceMemoryAsksForMemoryFiguresOnTheNtFamilyOnly) {
    struct Case {
        const char* line;  // the value line, or empty for no value
        bool nt;
        bool expected;
    };
    const Case cases[] = {
        {"\"TraceMemory\"=dword:00000001\r\n", true, true},
        {"\"TraceMemory\"=dword:00000000\r\n", true, false},
        {"", true, false},
        {"\"TraceMemory\"=dword:00000001\r\n", false, false},
        {"\"TraceMemory\"=\"yes\"\r\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.nt ? " NT" : " other"));
        ResetSyncOptionsForTesting();
        ResetTraceForTesting();
        KOR_SetWinNTOverride(c.nt);
        // The leading "[-…]" line deletes the whole Options key first. Without it, the empty-line
        // case would still see the TraceMemory value from the case before.
        Import("[-HKEY_CURRENT_USER\\" + std::string(kOptionsKeyPath) + "]\r\n" + OptionsSection() +
               c.line);
        SyncOptionsGet();
        EXPECT_EQ(TraceMemoryRequested(), c.expected);
        // The memory figures are open at once, before any trace is opened, and a later trace
        // opened without its own request keeps them.
        EXPECT_EQ(KOR_TraceProcessOpen(), c.expected);
        KOR_TraceOpen(false, 10, false);
        EXPECT_EQ(KOR_TraceProcessOpen(), c.expected);
        KOR_TraceClose(false);
        // Closing the trace also closes the memory figures that were opened by the request.
        EXPECT_FALSE(KOR_TraceProcessOpen());
        // Read but not kept in the array.
        for (const kw::Variant& v : SyncOptions().array()) EXPECT_NE(DescribeValue(v), "yes");
    }
}

// Lines of a trace file that carry the given text.
int CountLines(const std::string& text, std::string_view marker) {
    int n = 0;
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + 1)) {
        ++n;
    }
    return n;
}

// DebugLog 0 opens nothing and 2 opens the wrap trace. Every other number tried (1, 3 and
// ffffffff) opens a file trace, while the text "off" opens nothing. The trace folder is set again
// after each reset so that files land in the scratch folder.
TEST_F(SyncOptionsTest, DebugLogStartsAWrapTraceAFileTraceOrNothing) {
    struct Case {
        const char* value;
        bool file;
        bool wrap;
    };
    const Case cases[] = {
        {"dword:00000000", false, false}, {"dword:00000001", true, false},
        {"dword:00000002", false, true},  {"dword:00000003", true, false},
        {"dword:ffffffff", true, false},  {"\"off\"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ResetTraceForTesting();
        SetTraceLogFolder(folder().string());
        ResetSyncOptionsForTesting();
        Import(OptionsSection() + "\"DebugLog\"=" + c.value + "\r\n");
        SyncOptionsGet();
        OpenTraceFromDebugLog(Element(kDebugLogElement));
        EXPECT_EQ(KOR_TraceFileOpen(), c.file);
        EXPECT_EQ(KOR_TraceWrapActive(), c.wrap);
    }
}

TEST_F(SyncOptionsTest, TheWrapTraceKeepsTheLastThousandLines) {
    Import(OptionsSection() + "\"DebugLog\"=dword:00000002\r\n");
    SyncOptionsGet();
    OpenTraceFromDebugLog(Element(kDebugLogElement));
    ASSERT_TRUE(KOR_TraceWrapActive());
    for (int i = 0; i < 1500; ++i) KOR_TraceWrite("wrapped line " + std::to_string(i));
    KOR_TraceDumpWrap();
    const std::string text = TraceText();
    // A buffer of 1000 slots holds the most recent 999 lines.
    EXPECT_EQ(CountLines(text, "wrapped line "), 999);
    EXPECT_EQ(CountLines(text, "wrapped line 500\r"), 0);
    EXPECT_EQ(CountLines(text, "wrapped line 501\r"), 1);
    EXPECT_EQ(CountLines(text, "wrapped line 1499\r"), 1);
}

// The marker text appears only when TraceMemory was 1, so the false pass checks that memory lines
// are absent rather than merely rare.
TEST_F(SyncOptionsTest, TraceMemoryPutsMemoryLinesIntoTheTrace) {
    for (const bool memory : {false, true}) {
        SCOPED_TRACE(memory);
        ResetTraceForTesting();
        SetTraceLogFolder(folder().string());
        ResetSyncOptionsForTesting();
        Import(OptionsSection() + "\"DebugLog\"=dword:00000001\r\n\"TraceMemory\"=dword:0000000" +
               (memory ? "1" : "0") + "\r\n");
        SyncOptionsGet();
        OpenTraceFromDebugLog(Element(kDebugLogElement));
        ASSERT_TRUE(KOR_TraceFileOpen());
        KOR_TraceWrite("a line");
        EXPECT_EQ(CountLines(TraceText(), "Memory use changed.") > 0, memory);
    }
}

// ---- Writing ----

std::string HiveText(const kwtest::ScratchRegistry& registry) {
    return kwtest::ReadFile(registry.userHive());
}

// Success is reported as -1, and the German locale is set to show that the time still comes out as
// "07:30". Elements 1, 21 and 23 have no written name. The I(30) in element 15 becomes
// RefreshInterval 0x1e, element 18 becomes DBCompact 3, and element 7 becomes UNCPaths 0.
TEST_F(SyncOptionsTest, SavingWritesNumbersAsDwordsAndTheDefaultTimeAsText) {
    kw::SetUserLocale("de_DE.UTF-8");
    KOR_LocaleReload();
    SyncOptionsGet();
    MutableElement(0) = L(1);
    MutableElement(7) = B(false);
    MutableElement(15) = I(30);
    MutableElement(18) = I(3);
    MutableElement(19) = D(0.3125);  // 7:30
    MutableElement(22) = B(true);
    MutableElement(1) = S("carried, never written");
    EXPECT_EQ(SyncOptionsSave(), -1);
    EXPECT_TRUE(boxes->shown.empty());

    // The names in the order they are written, each with its type.
    kw::RegKey key;
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
    std::vector<std::string> names;
    ASSERT_EQ(key.valueNames(names), 0);
    const std::vector<std::string> expectedNames = {
        "UNCPaths",      "ConfirmDelete", "ConfirmCancel",   "SmallButtons",  "SmallTreeIcons",
        "ToolBar",       "StatusBar",     "RefreshInterval", "LoadScheduler", "UnloadScheduler",
        "DBCompact",     "DebugLog",      "AppIcons",        "BeepAfterSync", "PreviewPrompt",
        "TraceAgentReq", "FourPaneView",  "DefaultTime"};
    EXPECT_EQ(names, expectedNames);

    // The hive file as a person reads it.
    const std::string text = HiveText(registry_);
    const char* lines[] = {
        "\"UNCPaths\"=dword:00000000",        "\"ConfirmDelete\"=dword:ffffffff",
        "\"SmallTreeIcons\"=dword:ffffffff",  "\"ToolBar\"=dword:ffffffff",
        "\"RefreshInterval\"=dword:0000001e", "\"LoadScheduler\"=dword:00000000",
        "\"DBCompact\"=dword:00000003",       "\"DebugLog\"=dword:00000001",
        "\"TraceAgentReq\"=dword:ffffffff",   "\"DefaultTime\"=\"07:30\"",
    };
    // A newline is appended to each expected line so that a value must match whole, for example
    // dword:00000003 and not a longer number starting the same way.
    for (const char* line : lines) {
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    }
    // A lower-case "Toolbar" must not appear, because the written name is "ToolBar".
    for (const char* absent : {"ShowProgress", "UseEnd", "\"Toolbar\"", "carried"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
}

// Element 22 goes to TraceAgentReq as 0 or ffffffff. For example, both B(true) and I(-1) give
// 0xffffffff.
TEST_F(SyncOptionsTest, ElementTwentyTwoIsWrittenAsZeroOrMinusOneWhateverItsType) {
    struct Case {
        kw::Variant value;
        std::uint32_t dword;
    };
    const Case cases[] = {{I(0), 0u}, {B(false), 0u}, {B(true), 0xffffffffu}, {I(-1), 0xffffffffu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kw::TypeName(c.value.type()));
        SyncOptionsCreate();
        MutableElement(22) = c.value;
        ASSERT_EQ(SyncOptionsSave(), -1);
        kw::RegKey key;
        ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
        // The dword is seeded with 12345 so that a query that leaves it untouched cannot pass for
        // 0.
        std::uint32_t dword = 12345;
        ASSERT_EQ(key.queryDword("TraceAgentReq", dword), 0);
        EXPECT_EQ(dword, c.dword);
    }
}

// Elements 8 and 19 fail to convert, so ConfirmDelete and DefaultTime are missing and each raises
// one box. The values after them, such as ConfirmCancel and FourPaneView, are still written.
TEST_F(SyncOptionsTest, AnElementThatDoesNotConvertIsReportedAndTheRestIsStillWritten) {
    SyncOptionsGet();
    MutableElement(8) = S("not a number");
    MutableElement(19) = S("not a time");
    MutableElement(27) = B(false);
    EXPECT_EQ(SyncOptionsSave(), -1);
    ASSERT_EQ(boxes->shown.size(), 2u);
    for (const auto& box : boxes->shown) {
        EXPECT_NE(box.text.find("Type mismatch"), std::string::npos) << box.text;
    }
    kw::RegKey key;
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CURRENT_USER, kOptionsKeyPath, kw::KEY_READ, key), 0);
    kw::RegValue value;
    EXPECT_EQ(key.queryValue("ConfirmDelete", value), kw::regerr::FileNotFound);
    EXPECT_EQ(key.queryValue("DefaultTime", value), kw::regerr::FileNotFound);
    std::uint32_t dword = 1;
    EXPECT_EQ(key.queryDword("ConfirmCancel", dword), 0);  // written after the failing one
    EXPECT_EQ(dword, 0xffffffffu);
    EXPECT_EQ(key.queryDword("FourPaneView", dword), 0);
    EXPECT_EQ(dword, 0u);
}

std::string RunDump(const std::string& locale) {
    const std::string command = std::string(SYNC_OPTIONS_DUMP) + " " + locale;
    // SYNC_OPTIONS_DUMP names the dump program, which is given the locale. pclose is the deleter,
    // so the child is waited for when the pipe goes out of scope.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    // If popen fails, the function returns an empty string, which makes the comparison with the
    // expected text fail visibly.
    if (!pipe) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    return out;
}

// The dump shows what a separate process reads. The text "7" in element 9 comes back as Long 7,
// and element 21 comes back as the reset default Boolean -1 because saving does not write it.
// Element 1 comes back empty, and MaxWarnErrors shows 0x11 = 17.
TEST_F(SyncOptionsTest, WhatIsSavedIsWhatAnotherProcessReads) {
    struct Case {
        const char* locale;
        const char* defaultTime;
    };
    // The same time of 0.3125 is written as "07:30" under German and as "07:30 AM" under US
    // English.
    const Case cases[] = {{"de_DE.UTF-8", "07:30"}, {"en_US.UTF-8", "07:30 AM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ResetSyncOptionsForTesting();
        kw::SetUserLocale(c.locale);
        KOR_LocaleReload();
        Import("[-HKEY_CURRENT_USER\\" + std::string(kOptionsKeyPath) + "]\r\n" + MachineSection() +
               "\"MaxWarnErrors\"=dword:00000011\r\n");
        SyncOptionsGet();
        MutableElement(0) = L(2);
        MutableElement(1) = S("not stored");
        MutableElement(7) = B(false);
        MutableElement(9) = S("7");  // a text that reads as a number is stored as the number
        MutableElement(15) = I(30);
        MutableElement(18) = I(3);  // read back as the 32-bit number the registry keeps
        MutableElement(19) = D(0.3125);
        MutableElement(21) = B(false);  // written only by the editor's own saving
        MutableElement(22) = B(true);
        MutableElement(24) = L(0);
        ASSERT_EQ(SyncOptionsSave(), -1);

        std::string expected =
            "0|Long|2\n1|String|\n2|String|\n3|Boolean|0\n4|String|\n5|Integer|0\n6|Integer|0\n"
            "7|Long|0\n8|Long|-1\n9|Long|7\n10|Boolean|-1\n11|Long|-1\n12|Long|-1\n13|Long|-1\n"
            "14|Long|-1\n15|Long|30\n16|Long|0\n17|Long|0\n18|Long|3\n";
        expected += std::string("19|String|") + c.defaultTime + "\n";
        expected +=
            "20|Long|-1\n21|Boolean|-1\n22|Long|-1\n23|String|\n24|Long|0\n25|Long|-1\n"
            "26|Boolean|0\n27|Long|-1\n28|Long|0\n"
            "MaxWarnErrors|17\nMaxSevereErrors|50\nChangeJournal|0\n";
        EXPECT_EQ(RunDump(c.locale), expected);

        // Read back as text, the time is written again as the same text.
        ResetSyncOptionsForTesting();
        SyncOptionsGet();
        ASSERT_EQ(Element(19).type(), kw::VarType::String);
        ASSERT_EQ(SyncOptionsSave(), -1);
        EXPECT_TRUE(boxes->shown.empty());
        EXPECT_NE(
            HiveText(registry_).find(std::string("\"DefaultTime\"=\"") + c.defaultTime + "\"\n"),
            std::string::npos);
    }
}

}  // namespace
}  // namespace kor::testing
