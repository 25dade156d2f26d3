// The component's catalogue: loading (paths, missing file, language), message lookup with
// parameters, plain-text formatting and the first-occurrence replacement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue_test_support.h"
#include "locale/catalogue.h"
#include "locale/locale_settings.h"
#include "platform/automation/error.h"
#include "platform/system/locale_facts.h"

namespace kor {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// Messages 100 to 110 of a small catalogue, written for the lookup cases below.
const char* const kCatalogue =
    "[Vantrel3:1033]\n"
    "100=Copied %1 of %2\n"
    "101=Done\n"
    "102=%1 and %1\n"
    "103=Value %2\n"
    "105=\n"
    "106=%1\n"
    "107=Path \\\\%1\\r\\n\n"
    "110=Last\n"
    "[KORSched:1033]\n"
    "99=Belongs to another program\n";

// Loads a catalogue file into the process-wide state and restores an empty state at the end.
class CatalogueTest : public ::testing::Test {
  protected:
    // Writes the text into the fixture's scratch folder and makes that file the process-wide
    // catalogue before loading. Every later KOR_Message call in the test reads it.
    void Load(std::string_view text) {
        CatalogPath() = scratch_.write("KORInit.nls", text);
        KOR_LoadMessages();
    }
    // Resets each piece of process-wide state a test may change: diagnostics callback, catalogue
    // path, program name and user locale. The locale is reloaded last so the next test starts from
    // the default language.
    void TearDown() override {
        SetCatalogueDiagnostics({});
        CatalogPath().clear();
        CatalogProgramName() = std::string(kComponentProgramName);
        kw::SetUserLocale("");
        KOR_LocaleReload();
    }
    // Lives as long as the fixture, so the written catalogue exists until TearDown.
    testing::ScratchFolder scratch_;
};

struct MessageCase {
    // Becomes the suffix of the generated test name through the lambda passed to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    std::int32_t number;
    std::vector<kw::Variant> params;
    std::string expected;
};

class MessageLookup : public CatalogueTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageLookup, SubstitutesInParameterOrder) {
    Load(kCatalogue);
    const MessageCase& c = GetParam();
    EXPECT_EQ(KOR_MessageV(c.number, c.params), c.expected);
}

// Parameter i fills only the first "%i", and a parameter without its placeholder is appended after
// a blank, so "Value %2" with a and b gives "Value b a". Without parameters, placeholders stay; a
// null parameter gives empty text; escapes are decoded. A number outside 100..110, one without an
// entry (104), or one with an empty text (105) gives "Undefined Message", and any parameters are
// still appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageLookup,
    ::testing::Values(
        MessageCase{"TwoParameters", 100, {kw::Variant(3), kw::Variant(10)}, "Copied 3 of 10"},
        MessageCase{"MissingPlaceholderAppendsAfterBlank", 101, {kw::Variant("x")}, "Done x"},
        MessageCase{"RepeatedPlaceholderOnlyFirst", 102, {kw::Variant("a")}, "a and %1"},
        MessageCase{
            "SecondPlaceholderOnly", 103, {kw::Variant("a"), kw::Variant("b")}, "Value b a"},
        MessageCase{"PlaceholdersWithoutParametersStay", 100, {}, "Copied %1 of %2"},
        MessageCase{"NullParameterIsEmptyText",
                    100,
                    {kw::Variant::Null(), kw::Variant(10)},
                    "Copied  of 10"},
        MessageCase{"SixteenBitParameter", 106, {kw::Variant(std::int16_t{-7})}, "-7"},
        MessageCase{"EscapesDecoded", 107, {kw::Variant("srv")}, "Path \\srv\r\n"},
        MessageCase{"FirstNumber", 100, {kw::Variant(1), kw::Variant(2)}, "Copied 1 of 2"},
        MessageCase{"LastNumber", 110, {}, "Last"},
        MessageCase{"OneBelowFirst", 99, {}, "Undefined Message"},
        MessageCase{"OneAboveLast", 111, {}, "Undefined Message"},
        MessageCase{"InsideBoundsWithoutEntry", 104, {}, "Undefined Message"},
        MessageCase{"EmptyText", 105, {}, "Undefined Message"},
        MessageCase{"UndefinedKeepsItsParameters",
                    111,
                    {kw::Variant("a"), kw::Variant(2)},
                    "Undefined Message a 2"},
        MessageCase{"NegativeNumber", -1, {}, "Undefined Message"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The variadic KOR_Message forms must give the same text as KOR_MessageV, for plain numbers and
// Msg{} alike, with strings, ints and 16-bit ints mixed.
TEST_F(CatalogueTest, VariadicFormsMatchTheListForm) {
    Load(kCatalogue);
    EXPECT_EQ(KOR_Message(100, 3, "ten"), "Copied 3 of ten");
    EXPECT_EQ(KOR_Message(Msg{100}, std::string("a"), std::int16_t{2}), "Copied a of 2");
    EXPECT_EQ(KOR_Message(101), "Done");
}

struct FormatCase {
    const char* name;
    std::string text;
    std::vector<kw::Variant> params;
    std::string expected;
};

class FormatText : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatText, NumberedOrAnonymousPlaceholders) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(KOR_FormatTextV(c.text, c.params), c.expected);
}

// When the text contains "%1", parameters fill numbered placeholders as messages do and any '|'
// stays literal. Otherwise each '|' in turn takes the next parameter. Leftover parameters are
// appended after a blank. "%2 |" has no "%1", so its bar takes "a" and "%2" stays. An empty text
// stays empty, and without parameters the text is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatText,
    ::testing::Values(FormatCase{"Bars", "| of |", {kw::Variant(1), kw::Variant(2)}, "1 of 2"},
                      FormatCase{"NoPlaceholder", "none", {kw::Variant(1)}, "none 1"},
                      FormatCase{"BarsInOrder", "a|b|c", {kw::Variant("x")}, "axb|c"},
                      FormatCase{"NumberedWinsOverBars",
                                 "%1 and |",
                                 {kw::Variant("a"), kw::Variant("b")},
                                 "a and | b"},
                      FormatCase{"NumberedAsMessages",
                                 "Attached error #%1: %2; Source=%3",
                                 {kw::Variant(5), kw::Variant("Bad"), kw::Variant("X.Y")},
                                 "Attached error #5: Bad; Source=X.Y"},
                      FormatCase{"PercentTwoAloneUsesBars", "%2 |", {kw::Variant("a")}, "%2 a"},
                      FormatCase{"EmptyTextStaysEmpty", "", {kw::Variant(1)}, ""},
                      FormatCase{"NoParameters", "Raising error #|: |", {}, "Raising error #|: |"}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct ReplaceCase {
    const char* name;
    std::string text;
    std::string replacement;
    std::string search;
    // When true the replacement is wrapped in single quotes, with quotes inside it left as they
    // are, as the Quoted case shows.
    bool quote;
    std::string expected;
};

class ReplaceFirst : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFirst, ReplacesOnlyTheFirstOccurrence) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(KOR_ReplaceFirst(c.text, c.replacement, c.search, c.quote), c.expected);
}

// An empty search or an empty text gives an empty result. When the search is not found, a blank
// and the replacement (quoted if asked) are appended. Matching is case-sensitive, and multi-byte
// text around the match is kept intact.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFirst,
    ::testing::Values(ReplaceCase{"EmptySearch", "abc", "x", "", false, ""},
                      ReplaceCase{"EmptyText", "", "x", "a", false, ""},
                      ReplaceCase{"AtStart", "%1 b", "x", "%1", false, "x b"},
                      ReplaceCase{"AtEnd", "a %1", "x", "%1", false, "a x"},
                      ReplaceCase{"WholeText", "%1", "", "%1", false, ""},
                      ReplaceCase{"OnlyFirst", "a%1b%1", "x", "%1", false, "axb%1"},
                      ReplaceCase{"CaseSensitive", "ABC", "x", "b", false, "ABC x"},
                      ReplaceCase{"Quoted", "name=%1", "O'Neil", "%1", true, "name='O'Neil'"},
                      ReplaceCase{"QuotedNotFound", "abc", "x", "%1", true, "abc 'x'"},
                      ReplaceCase{"MultiByteText", "Größe %1 ä", "ü", "%1", false, "Größe ü ä"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The match position is counted in characters from 1 and must not pass 32767. A match at character
// 32768 raises an automation error with the Overflow number. The third case puts the match at byte
// 40000 but character 20001 and passes, so characters are counted, not bytes.
TEST(ReplaceFirstPosition, MatchBeyondCharacter32767Overflows) {
    struct Case {
        std::string prefix;
        bool overflows;
    };
    const Case cases[] = {
        {std::string(32766, 'a'), false},  // match at character 32767
        {std::string(32767, 'a'), true},   // match at character 32768
        // 20000 two-byte characters: byte offset 40000, but character 20001.
        {[] {
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "\xC3\xA4";
             return s;
         }(),
         false},
    };
    for (const Case& c : cases) {
        const std::string text = c.prefix + "%1!";
        if (c.overflows) {
            // If no exception is thrown, a failure naming the prefix length is recorded instead.
            try {
                (void)KOR_ReplaceFirst(text, "x", "%1", false);
                ADD_FAILURE() << "no overflow at length " << c.prefix.size();
            } catch (const kw::AutomationError& e) {
                EXPECT_EQ(e.number(), kw::err::Overflow);
            }
        } else {
            EXPECT_EQ(KOR_ReplaceFirst(text, "x", "%1", false), c.prefix + "x!");
        }
    }
    // Not found in a long text is no overflow: the text is kept and the insert appended.
    const std::string longText(40000, 'a');
    EXPECT_EQ(KOR_ReplaceFirst(longText, "x", "%1", false), longText + " x");
}

// The path lies below a folder that does not exist. Loading still counts as done, the file counts
// as not found, the bounds collapse to 1..1, and exactly one problem reaches the callback
// installed before loading.
TEST_F(CatalogueTest, MissingCatalogueGivesUndefinedMessagesAndStillCountsAsLoaded) {
    testing::IssueLog log;
    SetCatalogueDiagnostics(log.callback());
    CatalogPath() = (scratch_.path() / "nowhere" / "KORInit.nls").string();
    KOR_LoadMessages();
    EXPECT_TRUE(MessagesLoaded());
    EXPECT_FALSE(CatalogueFound());
    EXPECT_EQ(Messages().lowerBound(), 1);
    EXPECT_EQ(Messages().upperBound(), 1);
    // The parameters are still appended to the undefined text, separated by blanks.
    EXPECT_EQ(KOR_Message(1281, "x", 2), "Undefined Message x 2");
    EXPECT_EQ(log.issues.size(), 1u);
}

// A second load drops the earlier texts instead of merging them, and the lower bound follows the
// new file.
TEST_F(CatalogueTest, LoadReplacesAnEarlierCatalogue) {
    Load(kCatalogue);
    ASSERT_EQ(KOR_Message(101), "Done");
    Load("[Vantrel3:1033]\n500=Other\n");
    EXPECT_EQ(KOR_Message(101), "Undefined Message");
    EXPECT_EQ(KOR_Message(500), "Other");
    EXPECT_EQ(Messages().lowerBound(), 500);
}

// The file exists but has no section for the chosen program name, and the messages behave as if no
// file had been found.
TEST_F(CatalogueTest, ProgramWithoutSectionIsNotFound) {
    CatalogProgramName() = "NoSuchProgram";
    Load(kCatalogue);
    EXPECT_TRUE(MessagesLoaded());
    EXPECT_FALSE(CatalogueFound());
    EXPECT_EQ(KOR_Message(101), "Undefined Message");
}

TEST_F(CatalogueTest, MalformedLinesAreReportedWithTheirNumbersAndTheRestLoads) {
    testing::IssueLog log;
    SetCatalogueDiagnostics(log.callback());
    Load("[Vantrel3:1033]\n1=one\n2=bad \\x\n3=three\n");
    EXPECT_EQ(log.lines(), std::vector<int>{3});
    EXPECT_EQ(log.issues.at(0).file, CatalogPath());
    EXPECT_EQ(KOR_Message(1), "one");
    EXPECT_EQ(KOR_Message(2), "Undefined Message");
    EXPECT_EQ(KOR_Message(3), "three");
}

TEST_F(CatalogueTest, UserLanguageWithEnglishForMissingTexts) {
    kw::SetUserLocale("de_DE.UTF-8");
    KOR_LocaleReload();
    // Skipped where the system cannot switch to the German locale, since the expected language
    // would not be chosen.
    if (KOR_Locale().localeId != 1031) GTEST_SKIP() << "German locale not available";
    // Message 2 exists only in the English section, so it falls back to English while message 1
    // comes from the German one.
    Load("[Vantrel3:1033]\n1=Yes\n2=No\n[Vantrel3:1031]\n1=Ja\n");
    EXPECT_EQ(CatalogueLanguage(), 1031);
    EXPECT_EQ(KOR_Message(1), "Ja");
    EXPECT_EQ(KOR_Message(2), "No");
}

// The locale variables as a desktop session sets them, restored afterwards.
class ScopedLocaleVariables {
  public:
    // Saves and then clears all three variables, so each case starts with none set and sets only
    // what it needs.
    ScopedLocaleVariables() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Puts back each saved value and unsets the variables that were not set before.
    ~ScopedLocaleVariables() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    // Not copyable, so only one object restores the saved values.
    ScopedLocaleVariables(const ScopedLocaleVariables&) = delete;
    ScopedLocaleVariables& operator=(const ScopedLocaleVariables&) = delete;

  private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The optional tells an unset variable from one set to an empty value; the destructor unsets
    // the first and restores the second.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct DesktopLanguageCase {
    const char* name;
    const char* lcAll;  // nullptr: not set
    const char* lcMessages;
    const char* lang;
    // Expected result of CatalogueLanguage; regional variants keep their own number here.
    std::int32_t language;
    const char* cancel;  // message 3 as the window shows it
    const char* apply;   // message 109, only in the English section of this catalogue
};

class DesktopLanguage : public CatalogueTest,
                        public ::testing::WithParamInterface<DesktopLanguageCase> {};

TEST_P(DesktopLanguage, ChosenFromTheSessionsLocaleVariables) {
    const DesktopLanguageCase& c = GetParam();
    ScopedLocaleVariables variables;
    if (c.lcAll != nullptr) ::setenv("LC_ALL", c.lcAll, 1);
    if (c.lcMessages != nullptr) ::setenv("LC_MESSAGES", c.lcMessages, 1);
    if (c.lang != nullptr) ::setenv("LANG", c.lang, 1);
    // The empty user locale and the reload make the language follow the variables set just above,
    // and the catalogue is loaded only after that.
    kw::SetUserLocale("");
    KOR_LocaleReload();
    Load(
        "[Vantrel3:1033]\n3=Cancel\n109=&Apply\n"
        "[Vantrel3:1031]\n3=Abbrechen\n"
        "[Vantrel3:1036]\n3=Annuler\n");
    EXPECT_EQ(CatalogueLanguage(), c.language);
    EXPECT_EQ(KOR_Message(3), c.cancel);
    EXPECT_EQ(KOR_Message(109), c.apply);
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty LC_ALL counts as unset.
// Canadian French and Austrian German keep 3084 and 3079 but read the French and German sections.
// "C", English and no variable at all give 1033. Message 109 exists only in English and is still
// found in every case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopLanguage,
    ::testing::Values(
        DesktopLanguageCase{"German", nullptr, nullptr, "de_DE.UTF-8", 1031, "Abbrechen", "&Apply"},
        DesktopLanguageCase{"French", nullptr, nullptr, "fr_FR.UTF-8", 1036, "Annuler", "&Apply"},
        DesktopLanguageCase{"CanadianFrenchReadsFrench", nullptr, nullptr, "fr_CA", 3084, "Annuler",
                            "&Apply"},
        DesktopLanguageCase{"AustrianGermanReadsGerman", nullptr, nullptr, "de_AT", 3079,
                            "Abbrechen", "&Apply"},
        DesktopLanguageCase{"English", nullptr, nullptr, "en_US.UTF-8", 1033, "Cancel", "&Apply"},
        DesktopLanguageCase{"CLocale", nullptr, nullptr, "C", 1033, "Cancel", "&Apply"},
        DesktopLanguageCase{"NothingSet", nullptr, nullptr, nullptr, 1033, "Cancel", "&Apply"},
        DesktopLanguageCase{"MessagesCategoryOverLang", nullptr, "de_DE.UTF-8", "en_US.UTF-8", 1031,
                            "Abbrechen", "&Apply"},
        DesktopLanguageCase{"LcAllOverEverything", "fr_FR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8",
                            1036, "Annuler", "&Apply"},
        DesktopLanguageCase{"EmptyLcAllIsNotSet", "", "fr_CA.UTF-8", "de_DE.UTF-8", 3084, "Annuler",
                            "&Apply"}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct ResolveCase {
    const char* name;
    bool compiled;
    // Files are written with a minimal catalogue; the folders are only created as directories.
    std::vector<std::string> existingFiles;  // below the scratch folder
    std::vector<std::string> existingFolders;
    // When false an empty source tree is passed, which removes the src/data candidate.
    bool withSourceTree;
    // Compared as root + "/" + expected, so ".." steps in the returned path are part of the
    // expected text.
    std::string expected;  // below the scratch folder
};

class ResolvePath : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePath, ComponentFolderFirstThenDevelopmentCandidates) {
    const ResolveCase& c = GetParam();
    testing::ScratchFolder scratch;
    std::filesystem::create_directories(scratch.path() / "bin");
    for (const auto& f : c.existingFiles) scratch.write(f, "[Vantrel3:1033]\n1=x\n");
    for (const auto& d : c.existingFolders) std::filesystem::create_directories(scratch.path() / d);
    const std::string root = scratch.path().string();
    const std::string resolved =
        ResolveCatalogPath(root + "/bin", c.compiled, c.withSourceTree ? root + "/src" : "");
    EXPECT_EQ(resolved, root + "/" + c.expected);
}

// The installed layout: <prefix>/lib/keelwise/libVantrel3.so and <prefix>/share/keelwise/KORInit.nls;
// a catalogue beside the component still comes first.
TEST(ResolveInstalledPath, InstalledComponentFindsTheSharedDataFolder) {
    // With neither file present, the path beside the component comes back. Once the shared data
    // file exists, it is chosen through the share folder two levels up. A file beside the
    // component then wins again.
    testing::ScratchFolder scratch;
    const std::string root = scratch.path().string();
    const std::string component = root + "/prefix/lib/keelwise";
    std::filesystem::create_directories(component);
    EXPECT_EQ(ResolveCatalogPath(component, true, ""), component + "/KORInit.nls");
    scratch.write("prefix/share/keelwise/KORInit.nls", "[Vantrel3:1033]\n1=x\n");
    EXPECT_EQ(ResolveCatalogPath(component, true, ""),
              component + "/../../share/keelwise/KORInit.nls");
    scratch.write("prefix/lib/keelwise/KORInit.nls", "[Vantrel3:1033]\n1=x\n");
    EXPECT_EQ(ResolveCatalogPath(component, true, ""), component + "/KORInit.nls");
}

// A built component returns the file beside it even when that file is absent, and never tries the
// development candidates. A development run takes the first candidate that is a regular file:
// beside the component, then ../nextrelease, then src/data in the source tree. A folder of that
// name does not count. If none exists the last candidate is returned: src/data, or ../nextrelease
// without a source tree.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePath,
    ::testing::Values(
        ResolveCase{
            "BuiltComponentUsesItsFolder", true, {"bin/KORInit.nls"}, {}, true, "bin/KORInit.nls"},
        ResolveCase{"BuiltComponentNeverFallsBack",
                    true,
                    {"nextrelease/KORInit.nls", "src/data/KORInit.nls"},
                    {},
                    true,
                    "bin/KORInit.nls"},
        ResolveCase{"DevelopmentWithFileBesideIt",
                    false,
                    {"bin/KORInit.nls", "nextrelease/KORInit.nls"},
                    {},
                    true,
                    "bin/KORInit.nls"},
        ResolveCase{"DevelopmentReleaseFolder",
                    false,
                    {"nextrelease/KORInit.nls", "src/data/KORInit.nls"},
                    {},
                    true,
                    "bin/../nextrelease/KORInit.nls"},
        ResolveCase{"DevelopmentSourceTree",
                    false,
                    {"src/data/KORInit.nls"},
                    {},
                    true,
                    "src/data/KORInit.nls"},
        ResolveCase{"FolderOfThatNameDoesNotCount",
                    false,
                    {"src/data/KORInit.nls"},
                    {"bin/KORInit.nls"},
                    true,
                    "src/data/KORInit.nls"},
        ResolveCase{"NoneExistsLastCandidateStays", false, {}, {}, true, "src/data/KORInit.nls"},
        ResolveCase{
            "NoneExistsWithoutSourceTree", false, {}, {}, false, "bin/../nextrelease/KORInit.nls"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(ComponentModule, TestProgramCountsAsDevelopmentRunInItsOwnFolder) {
    // This code is linked into the test program itself, which is how a development run looks.
    EXPECT_FALSE(KOR_IsCompiled());
    // The component folder must equal the folder of the running executable as /proc/self/exe
    // resolves it, so catalogue candidates start beside the test binary.
    EXPECT_EQ(ComponentFolder(),
              std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

// Clearing the path makes KOR_LoadMessages resolve the default itself. In this development run it
// must find a file named KORInit.nls holding the shipped English texts. The test is skipped
// without the environment variable.
TEST_F(CatalogueTest, DefaultPathFindsTheShippedCatalogueInADevelopmentRun) {
    const char* source = std::getenv("KEELWISE_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "KEELWISE_SOURCE_DIR not set";
    CatalogPath().clear();
    KOR_LoadMessages();
    EXPECT_TRUE(CatalogueFound());
    EXPECT_THAT(CatalogPath(), EndsWith("KORInit.nls"));
    EXPECT_EQ(KOR_Message(1066), "General");
    EXPECT_EQ(KOR_Message(1899, "keelwise-options"),
              "Tracing has ended. Delete the trace log file of keelwise-options?");
}

}  // namespace
}  // namespace kor
