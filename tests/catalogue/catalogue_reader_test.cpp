// The catalogue reader: the file format, malformed lines, language fallback and the message table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue_test_support.h"
#include "locale/catalogue_reader.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Opened gathers everything one OpenText run yields, so a test can compare the bounds, the texts
// and the reported problems in one place. None of the tests expect -1 as a bound, so a bound the
// reader never writes would show up as a failure.
struct Opened {
    bool found = false;
    std::int32_t first = -1;
    std::int32_t last = -1;
    std::int32_t count = -1;
    std::map<std::int32_t, std::string> texts;  // every number of the table with a text
    // The line numbers of the reported problems, in the order they were reported. They are kept
    // next to the full issues so that parameterised cases can compare plain vectors.
    std::vector<int> issueLines;
    std::vector<CatalogueIssue> issues;
    bool fallbackUsed = false;
};

// OpenText runs the whole sequence. OpenCatalogueText comes first and reports the bounds; only
// when a section was found is a MessageTable built from those bounds and filled by ReadMessages.
// The name "test.nls" is what every issue must carry as its file, and the defaults 1033 and
// "Vantrel3" match the section headers used by the cases.
Opened OpenText(std::string_view text, std::int32_t language = 1033,
                std::string_view program = "Vantrel3") {
    testing::IssueLog log;
    KORCatalogReader reader(log.callback());
    Opened result;
    reader.OpenCatalogueText(program, text, "test.nls", result.first, result.last, result.count,
                           result.found);
    // Without a section, no table is built, so texts stays empty; that is the {} the not-found
    // cases expect.
    if (result.found) {
        MessageTable table(result.first, result.last);
        reader.ReadMessages(language, result.fallbackUsed, table);
        // Only non-empty texts are copied. A number such as 3 in "3=" is absent from texts, yet it
        // still moves the bounds (EmptyTextCountsForTheBounds expects first 3).
        for (const auto& [number, message] : table.entries()) {
            if (!message.empty()) result.texts[number] = message;
        }
    }
    // The log gathers problems from both the open and the read, so issues raised at either step
    // land in one list.
    result.issueLines = log.lines();
    result.issues = log.issues;
    return result;
}

// One catalogue file and its expected outcome. issueLines holds the 1-based line numbers of the
// lines that must be reported.
struct FormatCase {
    const char* name;
    std::string file;
    bool found;
    std::int32_t first;
    std::int32_t last;
    std::map<std::int32_t, std::string> texts;
    std::vector<int> issueLines;
};

class CatalogueFormat : public ::testing::TestWithParam<FormatCase> {};

// first and last are checked only when a section is expected, because the not-found cases carry 0,
// 0 that are never compared.
TEST_P(CatalogueFormat, ReadsTextsAndReportsMalformedLines) {
    const FormatCase& c = GetParam();
    const Opened opened = OpenText(c.file);
    EXPECT_EQ(opened.found, c.found);
    if (c.found) {
        EXPECT_EQ(opened.first, c.first);
        EXPECT_EQ(opened.last, c.last);
    }
    EXPECT_EQ(opened.texts, c.texts);
    EXPECT_THAT(opened.issueLines, ElementsAreArray(c.issueLines));
}

// Format rules the cases fix: lines starting with # or ; (after indentation) and blank lines are
// skipped, and CR is dropped. Spaces before '=' are ignored, but the text keeps everything after
// the first '=', including " Two"'s leading space, later '=' signs, '#' and trailing blanks. A
// leading byte-order mark is skipped, and program names compare without case. A bad header is
// reported once and its messages vanish unreported (issues 1,3,5…). A repeated number keeps the
// first text and reports each repeat, even in a repeated section.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueFormat,
    ::testing::Values(
        FormatCase{"CommentsBlankLinesAndCrLf",
                   "# heading\r\n; another comment\r\n\r\n   \r\n[Vantrel3:1033]\r\n"
                   "  # indented comment\r\n1=One\r\n2 = Two\r\n",
                   true,
                   1,
                   2,
                   {{1, "One"}, {2, " Two"}},
                   {}},
        FormatCase{"EscapesAndBlanksKept",
                   "[Vantrel3:1033]\n10=a\\r\\nb\\tc\\\\d\n11=  both ends  \n12=\\\\\\\\server",
                   true,
                   10,
                   12,
                   {{10, "a\r\nb\tc\\d"}, {11, "  both ends  "}, {12, "\\\\server"}},
                   {}},
        FormatCase{"TextKeepsEqualsSignsAndHashes",
                   "[Vantrel3:1033]\n5=a=b # not a comment\n",
                   true,
                   5,
                   5,
                   {{5, "a=b # not a comment"}},
                   {}},
        FormatCase{"EmptyTextCountsForTheBounds",
                   "[Vantrel3:1033]\n3=\n7=Seven\n",
                   true,
                   3,
                   7,
                   {{7, "Seven"}},
                   {}},
        FormatCase{"ByteOrderMarkSkipped",
                   "\xEF\xBB\xBF[Vantrel3:1033]\n1=One\n",
                   true,
                   1,
                   1,
                   {{1, "One"}},
                   {}},
        FormatCase{"ProgramNameIgnoresCaseOtherProgramsIgnored",
                   "[KORSched:1033]\n1=Scheduler text\n900=far away\n[VANTREL3:1033]\n20=Mine\n",
                   true,
                   20,
                   20,
                   {{20, "Mine"}},
                   {}},
        FormatCase{"NoSectionOfTheProgram", "[KORSched:1033]\n1=Other\n", false, 0, 0, {}, {}},
        FormatCase{"EmptyFile", "", false, 0, 0, {}, {}},
        FormatCase{"MalformedLinesSkippedWithTheirNumbers",
                   "1=before any section\n"  // 1
                   "[Vantrel3:1033]\n"       // 2
                   "2=fine\n"                // 3
                   "3=bad \\q escape\n"      // 4
                   "4=ends with \\\n"        // 5
                   "no equals sign\n"        // 6
                   "=no number\n"            // 7
                   "2147483648=too big\n"    // 8
                   "-5=negative\n"           // 9
                   "5=bad \xC3\x28 utf8\n"   // 10
                   "6=overlong \xC0\xAF\n"   // 11
                   "7=last good\n",          // 12
                   true,
                   2,
                   7,
                   {{2, "fine"}, {7, "last good"}},
                   {1, 4, 5, 6, 7, 8, 9, 10, 11}},
        FormatCase{"BrokenHeaderSkipsItsMessagesOnly",
                   "[Vantrel3]\n1=lost\n[Vantrel3:0]\n2=lost\n[Vantrel3:70000]\n3=lost\n"
                   "[Vantrel3:10x3]\n4=lost\n[:1033]\n5=lost\n[Vantrel3:1033\n6=lost\n"
                   "[Vantrel3:1033]\n7=kept\n",
                   true,
                   7,
                   7,
                   {{7, "kept"}},
                   {1, 3, 5, 7, 9, 11}},
        FormatCase{"RepeatedNumberKeepsTheFirst",
                   "[Vantrel3:1033]\n1=first\n1=second\n[Vantrel3:1033]\n1=third\n",
                   true,
                   1,
                   1,
                   {{1, "first"}},
                   {3, 5}},
        FormatCase{"LargestNumberAccepted",
                   "[Vantrel3:1033]\n2147483647=top\n0=zero\n",
                   true,
                   0,
                   2147483647,
                   {{0, "zero"}, {2147483647, "top"}},
                   {}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(CatalogueReader, IssuesNameTheFileAndTheProblem) {
    const Opened opened = OpenText("[Vantrel3:1033]\n1=x \\q\n");
    ASSERT_EQ(opened.issues.size(), 1u);
    EXPECT_EQ(opened.issues[0].file, "test.nls");
    EXPECT_EQ(opened.issues[0].line, 2);
    EXPECT_THAT(opened.issues[0].problem, HasSubstr("\\q"));
}

TEST(CatalogueReader, FloodOfProblemsIsCappedWithASummary) {
    std::string file = "[Vantrel3:1033]\n";
    for (int i = 0; i < 80; ++i) file += "garbage\n";
    const Opened opened = OpenText(file);
    ASSERT_EQ(opened.issues.size(), 51u);
    EXPECT_EQ(opened.issues[49].line, 51);  // the 50th garbage line
    EXPECT_EQ(opened.issues[50].line, 0);
    EXPECT_THAT(opened.issues[50].problem, HasSubstr("30 further problems"));
}

struct LanguageCase {
    const char* name;
    std::int32_t language;
    std::string file;
    std::map<std::int32_t, std::string> texts;
    bool fallbackUsed;
};

// English has 1 to 3, while German has 1, an empty 2 and an extra 4. German's empty 2 is therefore
// filled from English, and 4 widens the bounds.
const char* const kTwoLanguages =
    "[Vantrel3:1033]\n1=One\n2=Two\n3=Three\n"
    "[Vantrel3:1031]\n1=Eins\n2=\n4=Vier\n";

class CatalogueLanguage : public ::testing::TestWithParam<LanguageCase> {};

// In every case below, fallbackUsed is true exactly when some text came from a section other than
// the requested language's own.
TEST_P(CatalogueLanguage, MissingTextsComeFromEnglish) {
    const LanguageCase& c = GetParam();
    const Opened opened = OpenText(c.file, c.language);
    ASSERT_TRUE(opened.found);
    EXPECT_EQ(opened.texts, c.texts);
    EXPECT_EQ(opened.fallbackUsed, c.fallbackUsed);
}

// Lookup order shown by the cases: the requested section first, then the language's main variant,
// or failing that its lowest-numbered variant, then English 1033, and only when none of these
// exists, whatever section is there. In these locale identifiers the language sits in the low ten
// bits: 3079 and 2055 give 7 like 1031, and 3084 and 4108 give 12 like 1036.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueLanguage,
    ::testing::Values(
        LanguageCase{"GermanWithGapsFilledFromEnglish",
                     1031,
                     kTwoLanguages,
                     {{1, "Eins"}, {2, "Two"}, {3, "Three"}, {4, "Vier"}},
                     true},
        LanguageCase{
            "EnglishAsked", 1033, kTwoLanguages, {{1, "One"}, {2, "Two"}, {3, "Three"}}, false},
        LanguageCase{"LanguageWithoutSectionTakesEnglish",
                     1036,
                     kTwoLanguages,
                     {{1, "One"}, {2, "Two"}, {3, "Three"}},
                     true},
        LanguageCase{"NeitherLanguageNorEnglishTakesWhatThereIs",
                     1036,
                     "[Vantrel3:1031]\n1=Eins\n",
                     {{1, "Eins"}},
                     true},
        LanguageCase{"CompleteTranslationNeedsNoFallback",
                     1031,
                     "[Vantrel3:1033]\n1=One\n[Vantrel3:1031]\n1=Eins\n",
                     {{1, "Eins"}},
                     false},
        // Austrian German (3079) without a section of its own reads German, then English.
        LanguageCase{"VariantWithoutSectionTakesTheMainVariant",
                     3079,
                     kTwoLanguages,
                     {{1, "Eins"}, {2, "Two"}, {3, "Three"}, {4, "Vier"}},
                     true},
        // Its own texts first, then the main variant's, then English.
        LanguageCase{"VariantSectionThenMainVariantThenEnglish",
                     3079,
                     std::string(kTwoLanguages) + "[Vantrel3:3079]\n4=Vier (AT)\n5=\n",
                     {{1, "Eins"}, {2, "Two"}, {3, "Three"}, {4, "Vier (AT)"}},
                     true},
        // Canadian French (3084) with only a Swiss French section (4108): the language's
        // lowest-numbered section stands in for the missing main variant.
        LanguageCase{"VariantWithoutMainVariantTakesAnotherOfTheLanguage",
                     3084,
                     "[Vantrel3:1033]\n1=One\n2=Two\n[Vantrel3:4108]\n1=Un\n"
                     "[Vantrel3:1031]\n2=Zwei\n",
                     {{1, "Un"}, {2, "Two"}},
                     true},
        // A language of which no variant has a section takes English, not a neighbour.
        LanguageCase{"OtherLanguageIsNoStandIn",
                     2055,  // Swiss German
                     "[Vantrel3:1033]\n1=One\n[Vantrel3:1036]\n1=Un\n",
                     {{1, "One"}},
                     true}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The bounds span every section of the program, not just the language read: English gives 1 to 3
// and German adds 4. A count of 4 equals both the number of distinct numbers and last − first + 1,
// so this case does not tell those apart.
TEST(CatalogueReader, BoundsCoverEveryLanguageOfTheProgram) {
    const Opened opened = OpenText(kTwoLanguages, 1033);
    EXPECT_EQ(opened.first, 1);
    EXPECT_EQ(opened.last, 4);
    EXPECT_EQ(opened.count, 4);
}

// The table 4..6 is narrower than the catalogue's 1..9. ReadMessages puts in only 5 and drops 1
// and 9 without the throw that set gives outside the bounds. fallback starts true to prove
// ReadMessages writes false.
TEST(CatalogueReader, ReadMessagesLeavesOutNumbersOutsideTheTable) {
    KORCatalogReader reader([](const CatalogueIssue&) {});
    std::int32_t first = 0, last = 0, count = 0;
    bool found = false;
    reader.OpenCatalogueText("Vantrel3", "[Vantrel3:1033]\n1=One\n5=Five\n9=Nine\n", "t", first, last,
                           count, found);
    ASSERT_TRUE(found);
    MessageTable table(4, 6);
    bool fallback = true;
    reader.ReadMessages(1033, fallback, table);
    EXPECT_FALSE(fallback);
    EXPECT_EQ(table.text(5), "Five");
    EXPECT_EQ(table.size(), 1u);
}

TEST(CatalogueReader, FileThatCannotBeReadIsNotFoundAndReported) {
    testing::ScratchFolder scratch;
    const std::string missing = (scratch.path() / "absent.nls").string();
    std::filesystem::create_directories(scratch.path() / "folder.nls");
    const std::string folder = (scratch.path() / "folder.nls").string();

    for (const std::string& path : {missing, folder}) {
        testing::IssueLog log;
        KORCatalogReader reader(log.callback());
        std::int32_t first = -1, last = -1, count = -1;
        bool found = true;
        reader.OpenCatalog("Vantrel3", path, first, last, count, found);
        EXPECT_FALSE(found) << path;
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
        ASSERT_EQ(log.issues.size(), 1u) << path;
        EXPECT_EQ(log.issues[0].file, path);
        EXPECT_EQ(log.issues[0].line, 0);
    }
}

// A CRLF file read from disk through OpenCatalog rather than from text. "%1" survives untouched
// because only backslash sequences are escapes.
TEST(CatalogueReader, ReadsARealFile) {
    testing::ScratchFolder scratch;
    const std::string path = scratch.write("KORInit.nls", "[Vantrel3:1033]\r\n1281=Saved %1\r\n");
    KORCatalogReader reader([](const CatalogueIssue&) {});
    std::int32_t first = 0, last = 0, count = 0;
    bool found = false;
    reader.OpenCatalog("Vantrel3", path, first, last, count, found);
    ASSERT_TRUE(found);
    MessageTable table(first, last);
    bool fallback = false;
    reader.ReadMessages(1033, fallback, table);
    EXPECT_EQ(table.text(1281), "Saved %1");
}

// A default table has bounds 1..1. Reading outside the bounds gives "" instead of failing, while
// set outside them throws SubscriptOutOfRange. Building a table with the lower bound above the
// upper one also throws.
TEST(MessageTable, BoundsAndEntries) {
    const MessageTable none;
    EXPECT_EQ(none.lowerBound(), 1);
    EXPECT_EQ(none.upperBound(), 1);
    EXPECT_EQ(none.text(1), "");

    MessageTable table(10, 20);
    table.set(10, "first");
    table.set(20, "last");
    EXPECT_EQ(table.text(10), "first");
    EXPECT_EQ(table.text(20), "last");
    EXPECT_EQ(table.text(15), "");
    EXPECT_EQ(table.text(9), "");
    EXPECT_EQ(table.text(21), "");

    for (std::int32_t outside : {9, 21}) {
        try {
            table.set(outside, "x");
            ADD_FAILURE() << "no error for " << outside;
        } catch (const kw::AutomationError& e) {
            EXPECT_EQ(e.number(), kw::err::SubscriptOutOfRange);
        }
    }
    EXPECT_THROW(MessageTable(5, 4), kw::AutomationError);
}

}  // namespace
}  // namespace kor
