// The shipped catalogue data/KORInit.nls: it reads without a single problem, it holds a text for
// every message number the component's source uses and for every number of the checked-in list
// tests/catalogue/expected_messages.txt, and the texts that are joined or filled in read as one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue_test_support.h"
#include "locale/catalogue_reader.h"
#include "locale/catalogue.h"

namespace kor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// When the environment variable is set it wins over the path compiled into the test program. The
// catalogue, the source scan and the expected list are then all read below that one root.
fs::path SourceTree() {
    const char* source = std::getenv("KEELWISE_SOURCE_DIR");
    return source != nullptr ? fs::path(source) : fs::path(KEELWISE_TEST_SOURCE_DIR);
}

// Reads in binary mode so "\r\n" pairs reach the shape checks unchanged. A file that cannot be
// opened yields an empty string, which the expected-list test catches through its size check.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A message number used in source text, with the place it was found.
struct Use {
    std::int32_t number;
    // Set as "path:line" with a 1-based line, and used only in failure messages.
    std::string where;
};

// Finds message numbers in source text: the literal first argument of KOR_Message / KOR_MessageV
// and every Msg{NNN}.
std::vector<Use> FindMessageUses(const std::string& text, const std::string& file) {
    // Only a run of digits right after the opening parenthesis counts, optionally behind kor:: and
    // Msg{, so a variable or constant as first argument is not matched. The leading \b rejects
    // longer names ending in KOR_Message, because "_" and "K" are both word characters.
    static const std::regex kCall(R"(\bKOR_MessageV?\s*\(\s*(?:kor::)?(?:Msg\s*\{\s*)?(\d+))");
    // Needs the closing brace, and \b rejects names such as FooMsg. A call written
    // KOR_Message(kor::Msg{12}) matches both patterns and is reported twice. The duplicates are
    // kept, since each use is only checked for a text.
    static const std::regex kTable(R"(\bMsg\s*\{\s*(\d+)\s*\})");
    std::vector<Use> uses;
    // The patterns run one after the other over the whole text, so uses come grouped by pattern,
    // not in text order. The scanner test sorts for that reason.
    for (const std::regex* pattern : {&kCall, &kTable}) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), *pattern);
             it != std::sregex_iterator(); ++it) {
            const auto offset = static_cast<std::size_t>(it->position(1));
            const auto line =
                1 +
                std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
            uses.push_back(Use{static_cast<std::int32_t>(std::stol((*it)[1].str())),
                               file + ":" + std::to_string(line)});
        }
    }
    return uses;
}

// The English texts of the shipped catalogue, read once; problems are collected.
struct ShippedCatalogue {
    bool found = false;
    MessageTable table;
    std::vector<CatalogueIssue> issues;

    // Builds each language's table on first request and keeps it in a function-local map for the
    // rest of the run. The returned reference stays valid while other languages are added later,
    // because std::map insertion never moves existing elements.
    static const ShippedCatalogue& Get(std::int32_t language = kCatalogueFallbackLanguage) {
        static std::map<std::int32_t, ShippedCatalogue> byLanguage;
        if (const auto it = byLanguage.find(language); it != byLanguage.end()) return it->second;
        // The lambda runs only on a cache miss. Assigning through operator[] stores the result and
        // hands back a reference to the stored element.
        return byLanguage[language] = [language] {
            ShippedCatalogue c;
            testing::IssueLog log;
            KORCatalogReader reader(log.callback());
            // Filled by OpenCatalog with the message bounds and entry count; only the bounds are
            // used.
            std::int32_t first = 0, last = 0, count = 0;
            reader.OpenCatalog(kComponentProgramName, (SourceTree() / "data/KORInit.nls").string(),
                               first, last, count, c.found);
            // When the file is not found the table keeps its default state and no section is read.
            if (c.found) {
                c.table = MessageTable(first, last);
                // ReadMessages reports through this flag, which these tests never look at.
                bool fallback = false;
                reader.ReadMessages(language, fallback, c.table);
            }
            // The log is local to the lambda, so its issues are copied out before it ends.
            c.issues = log.issues;
            return c;
        }();
    }
    // Every test in this file treats an empty result as "no text".
    const std::string& text(std::int32_t n) const { return table.text(n); }
};

// The last two cases show that a non-literal first argument finds nothing, and so do longer names
// that merely contain the call or table name.
TEST(MessageUseScanner, FindsTheAgreedForms) {
    struct Case {
        const char* source;
        std::vector<std::int32_t> numbers;
    };
    const Case cases[] = {
        {"x = KOR_Message(1281, failures);", {1281}},
        {"kor::KOR_Message( 7 )", {7}},
        {"KOR_MessageV(2046, params)", {2046}},
        {"KOR_Message(kor::Msg{12}, a)", {12, 12}},
        {"{\"General\", Msg{1066}}, {\"Desktop\", kor::Msg{ 479 }}", {1066, 479}},
        {"KOR_Message(number, a); KOR_Message(kFirst)", {}},
        {"FooMsg{3}; MY_KOR_Message(4)", {}},
    };
    // Both lists are sorted because the scanner reports uses grouped by pattern rather than in
    // text order.
    for (const Case& c : cases) {
        std::vector<std::int32_t> found;
        for (const Use& use : FindMessageUses(c.source, "f")) found.push_back(use.number);
        std::sort(found.begin(), found.end());
        std::vector<std::int32_t> expected = c.numbers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.source;
    }
    const auto uses = FindMessageUses("a\nb\n  KOR_Message(5)", "file.cpp");
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].where, "file.cpp:3");
}

// Each problem becomes its own failure with file and line, so all of them are listed in one run
// instead of stopping at the first.
TEST(ShippedCatalogue, ReadsWithoutProblems) {
    const ShippedCatalogue& shipped = ShippedCatalogue::Get();
    ASSERT_TRUE(shipped.found);
    for (const CatalogueIssue& issue : shipped.issues) {
        ADD_FAILURE() << issue.file << ":" << issue.line << ": " << issue.problem;
    }
}

// Every .h and .cpp below src is scanned at any depth. Each use must have a non-empty text in the
// English table read by ShippedCatalogue::Get.
TEST(ShippedCatalogue, HoldsEveryMessageTheSourceUses) {
    const ShippedCatalogue& shipped = ShippedCatalogue::Get();
    ASSERT_TRUE(shipped.found);
    const fs::path src = SourceTree() / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        // is_regular_file skips folders and other entries whose name happens to end in .h or .cpp.
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        const std::string relative = fs::relative(entry.path(), SourceTree()).string();
        for (const Use& use : FindMessageUses(ReadFile(entry.path()), relative)) {
            EXPECT_FALSE(shipped.text(use.number).empty())
                << "message " << use.number << " used at " << use.where
                << " has no text in data/KORInit.nls";
        }
    }
}

// The list is parsed as one number per line, with text after '#' ignored and lines without a
// leading number skipped.
TEST(ShippedCatalogue, HoldsEveryExpectedMessage) {
    const ShippedCatalogue& shipped = ShippedCatalogue::Get();
    ASSERT_TRUE(shipped.found);
    std::istringstream list(ReadFile(SourceTree() / "tests/catalogue/expected_messages.txt"));
    std::string line;
    std::set<std::int32_t> expected;
    while (std::getline(list, line)) {
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::int32_t number = 0;
        // Blank lines, comment-only lines and lines starting with a non-number fail the extraction
        // and are skipped. Repeated numbers are stored once, so the size check below counts
        // distinct numbers.
        if (!(fields >> number)) continue;
        expected.insert(number);
        EXPECT_FALSE(shipped.text(number).empty()) << "message " << number;
    }
    // Guards against a list that fails to read and so checks nothing.
    EXPECT_GT(expected.size(), 150u);
}

// What a translation must keep of its English text: the placeholders, the access keys, the line
// breaks, and a leading line break or blank and a trailing blank (texts that are joined rely on
// them).
struct Shape {
    // Only digits 1 to 9 after '%' are recorded, as a set, so order and repetition do not matter:
    // "%1 and %1" has the shape of "%1".
    std::set<int> placeholders;
    // Counts single '&'; a doubled "&&" is a literal ampersand and is not counted.
    int accessKeys = 0;
    bool accessKeyOnCharacter = true;  // every "&" marks a character that can be typed
    // Counts "\r\n" pairs only; a lone "\n" is not counted as a line break here.
    std::size_t lineBreaks = 0;
    bool leadingBreak = false;
    bool leadingBlank = false;
    bool trailingBlank = false;
    // Equality compares every field, which is what "keeping its shape" means in the tests below.
    friend bool operator==(const Shape&, const Shape&) = default;
};

Shape ShapeOf(const std::string& text) {
    Shape shape;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' followed by two digits still records only the first, so "%12" counts as %1.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            shape.placeholders.insert(text[i + 1] - '0');
        }
        if (text[i] == '&') {
            // Skips both characters of "&&" so the second one is not read as an access key on the
            // next pass.
            if (i + 1 < text.size() && text[i + 1] == '&') {
                ++i;
                continue;
            }
            ++shape.accessKeys;
            // An access key counts as on no typeable character when it is the last character, or
            // is followed by a blank, '\r' or '.'. "Nom& :" fails here, so it differs from
            // "&Name:" although both have one key.
            const bool typed = i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '\r' &&
                               text[i + 1] != '.';
            shape.accessKeyOnCharacter = shape.accessKeyOnCharacter && typed;
        }
    }
    // Each search resumes two bytes after the previous match, so "\r\n\r\n" counts as two breaks.
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++shape.lineBreaks;
    }
    // rfind with position 0 can only match at the very start, so this tests whether the text
    // begins with "\r\n".
    shape.leadingBreak = text.rfind("\r\n", 0) == 0;
    shape.leadingBlank = !text.empty() && text.front() == ' ';
    shape.trailingBlank = !text.empty() && text.back() == ' ';
    return shape;
}

// Used only for failure messages. A false flag adds nothing, so a plain text reads "placeholders
// {} access keys 0, line breaks 0".
std::string Describe(const Shape& shape) {
    std::string placeholders;
    for (int n : shape.placeholders) placeholders += "%" + std::to_string(n) + " ";
    return "placeholders {" + placeholders + "} access keys " + std::to_string(shape.accessKeys) +
           (shape.accessKeyOnCharacter ? "" : " (one on no character)") + ", line breaks " +
           std::to_string(shape.lineBreaks) + (shape.leadingBreak ? ", starts with a break" : "") +
           (shape.leadingBlank ? ", starts with a blank" : "") +
           (shape.trailingBlank ? ", ends with a blank" : "");
}

// The pairs fix which differences count. Reordered placeholders are fine, but a dropped one is
// not. A removed or extra access key, a key on a blank, and a lost line break, leading break or
// leading blank all make the shapes differ. "Fish && Chips" has no access key, so a translation
// without '&' matches.
TEST(TranslationShape, TellsWhatATranslationLost) {
    struct Case {
        const char* english;
        const char* translation;
        bool same;
    };
    const Case cases[] = {
        {"Copied %1 of %2", "%2 Dateien: %1 kopiert", true},
        {"Copied %1 of %2", "Kopiert: %1", false},
        {"&Apply", "&Übernehmen", true},
        {"&Apply", "Übernehmen", false},
        {"&Apply", "Über&nehmen & mehr", false},
        {"Fish && Chips", "Fisch und Pommes", true},
        {"\r\n- Hold all jobs", "\r\n- Alle Aufträge anhalten", true},
        {"\r\n- Hold all jobs", "- Alle Aufträge anhalten", false},
        {"%1\r\n- Trace", "%1 - Trace", false},
        {" Do you want to save?", "Voulez-vous enregistrer ?", false},
        {"Line one\r\n\r\nLine two", "Ligne un\r\nLigne deux", false},
        {"&Name:", "Nom& :", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapeOf(c.english) == ShapeOf(c.translation), c.same)
            << c.english << " / " << c.translation;
    }
}

// The shipped sections, exactly as the file holds them.
struct ShippedSections {
    // Kept after OpenCatalog because SectionTexts reads the sections from it. ReadMessages is
    // never called, so each section is compared exactly as stored.
    KORCatalogReader reader;
    bool found = false;
    // Opened once per run and shared by every test that asks for the raw sections.
    static const ShippedSections& Get() {
        static const ShippedSections sections = [] {
            ShippedSections s;
            std::int32_t first = 0, last = 0, count = 0;
            s.reader.OpenCatalog(kComponentProgramName,
                                 (SourceTree() / "data/KORInit.nls").string(), first, last, count,
                                 s.found);
            return s;
        }();
        return sections;
    }
};

TEST(ShippedCatalogue, GermanAndFrenchTranslateEveryMessageKeepingItsShape) {
    const ShippedSections& shipped = ShippedSections::Get();
    ASSERT_TRUE(shipped.found);
    // A null pointer means the file has no section for that language.
    const auto* english = shipped.reader.SectionTexts(kCatalogueFallbackLanguage);
    ASSERT_NE(english, nullptr);
    EXPECT_GT(english->size(), 150u);
    // For each of the two sections, every English number must have a non-empty translation of the
    // same shape, and the section may hold no number that English lacks.
    for (const std::int32_t language : {1031, 1036}) {
        const auto* translated = shipped.reader.SectionTexts(language);
        ASSERT_NE(translated, nullptr) << "no section " << language;
        for (const auto& [number, text] : *english) {
            const auto it = translated->find(number);
            // A missing or empty translation is one failure and skips the shape check for that
            // number.
            if (it == translated->end() || it->second.empty()) {
                ADD_FAILURE() << language << ": message " << number << " is not translated";
                continue;
            }
            const Shape want = ShapeOf(text);
            const Shape have = ShapeOf(it->second);
            EXPECT_EQ(want, have) << language << ": message " << number << " \"" << it->second
                                  << "\" has " << Describe(have) << "; English has "
                                  << Describe(want);
        }
        // Checks the reverse direction: every translated number needs exactly one English entry.
        for (const auto& entry : *translated) {
            EXPECT_EQ(english->count(entry.first), 1u)
                << language << ": message " << entry.first << " has no English text";
        }
    }
}

struct JoinCase {
    std::vector<std::int32_t> parts;  // shown directly one after the other
};

// Each language is read separately through ShippedCatalogue::Get and cached there.
constexpr std::int32_t kShippedLanguages[] = {1033, 1031, 1036};

// Each case lists messages shown back to back. ASSERT_FALSE on an empty part ends the whole test,
// since an empty part leaves no neighbouring characters to check.
TEST(ShippedCatalogue, JoinedMessagesReadAsOneText) {
    for (const std::int32_t language : kShippedLanguages) {
        SCOPED_TRACE("language " + std::to_string(language));
        const ShippedCatalogue& shipped = ShippedCatalogue::Get(language);
        const JoinCase cases[] = {
            {{807, 808}}, {{626, 627}}, {{1670, 627}}, {{1703, 1150, 1151}}, {{1704, 1150, 1151}}};
        for (const JoinCase& c : cases) {
            std::string joined;
            for (std::size_t i = 0; i < c.parts.size(); ++i) {
                const std::string& part = shipped.text(c.parts[i]);
                ASSERT_FALSE(part.empty()) << c.parts[i];
                if (i > 0) {
                    // Something must separate the two parts, and only one blank if it is a blank.
                    const char before = joined.back();
                    const char after = part.front();
                    // A blank or line break on either side counts. At the start of the next part
                    // '\r' also counts, while at the end of the earlier part only '\n' does.
                    const bool separated = before == ' ' || before == '\n' || after == ' ' ||
                                           after == '\r' || after == '\n';
                    EXPECT_TRUE(separated) << c.parts[i - 1] << " + " << c.parts[i];
                    EXPECT_FALSE(before == ' ' && after == ' ')
                        << c.parts[i - 1] << " + " << c.parts[i];
                }
                joined += part;
            }
            // Checked on the whole joined text, so a double blank inside a single part fails as
            // well.
            EXPECT_THAT(joined, ::testing::Not(HasSubstr("  "))) << joined;
        }
    }
}

// Messages 1691 to 1702 must begin with "\r\n", and 2181 and 2182 with "%1\r\n", in every shipped
// language. SaveFailureText relies on both when it drops the first two characters.
TEST(ShippedCatalogue, CollectedSaveFailuresBeginWithALineBreak) {
    for (const std::int32_t language : kShippedLanguages) {
        const ShippedCatalogue& shipped = ShippedCatalogue::Get(language);
        for (std::int32_t n = 1691; n <= 1702; ++n) {
            EXPECT_THAT(shipped.text(n), StartsWith("\r\n")) << language << " " << n;
        }
        for (std::int32_t n : {2181, 2182}) {
            EXPECT_THAT(shipped.text(n), StartsWith("%1\r\n")) << language << " " << n;
        }
    }
}

// For a case with n placeholders, %1 to %n must appear and %(n+1) must not. For 2046 the loop
// checks that %1 and %2 are present and %3 is absent.
TEST(ShippedCatalogue, PlaceholdersOfFilledInMessages) {
    const ShippedCatalogue& shipped = ShippedCatalogue::Get();
    struct Case {
        std::int32_t number;
        int placeholders;  // %1 .. %n must all be present
    };
    const Case cases[] = {{1281, 1}, {2181, 1}, {2182, 1}, {1899, 1},
                          {2046, 2}, {2048, 2}, {2049, 2}, {406, 3}};
    for (const Case& c : cases) {
        for (int i = 1; i <= c.placeholders + 1; ++i) {
            const bool has =
                shipped.text(c.number).find("%" + std::to_string(i)) != std::string::npos;
            EXPECT_EQ(has, i <= c.placeholders) << "message " << c.number << " %" << i;
        }
    }
}

// Compared in full, so any change of wording, letter case or an added character fails.
TEST(ShippedCatalogue, DesignTextsAsTheWindowsShowThem) {
    const ShippedCatalogue& shipped = ShippedCatalogue::Get();
    EXPECT_EQ(shipped.text(271), "(use default)");
    EXPECT_EQ(shipped.text(8), "Close");
    EXPECT_EQ(shipped.text(415), "Copy To Clipboard");
}

// The whole save-failure path as the options window builds it: collected item messages, the two
// trace messages wrapping the text so far, the first two characters dropped, then message 1281.
class SaveFailureText : public ::testing::Test {
  protected:
    // Points the process-wide catalogue path at the shipped file and loads it, so KOR_Message in
    // the test reads the shipped texts. TearDown clears the path again for later tests.
    void SetUp() override {
        CatalogPath() = (SourceTree() / "data/KORInit.nls").string();
        KOR_LoadMessages();
    }
    void TearDown() override { CatalogPath().clear(); }
};

TEST_F(SaveFailureText, ListsEachFailedItemOnItsOwnLine) {
    // Two item messages are concatenated, then 2181 and 2182 each take the text so far as %1.
    // Because both start with "%1\r\n", the collected items come first and each trace message
    // follows on its own line.
    std::string failures = KOR_Message(1691) + KOR_Message(1695);
    failures = KOR_Message(2181, failures);
    failures = KOR_Message(2182, failures);
    // substr(2) drops the "\r\n" that 1691 begins with, so the shown list does not start with an
    // empty line.
    const std::string shown = KOR_Message(1281, failures.substr(2));
    // Rebuilds the same text piece by piece: 1691 without its first two characters, then 1695,
    // then each trace message filled with an empty %1.
    const std::string expectedList = KOR_Message(1691).substr(2) + KOR_Message(1695) +
                                     KOR_Message(2181, "") + KOR_Message(2182, "");
    EXPECT_THAT(shown, HasSubstr(expectedList));
    EXPECT_THAT(shown, ::testing::Not(HasSubstr("%")));
    // Three line breaks in a row would leave two empty lines between items.
    EXPECT_THAT(shown, ::testing::Not(HasSubstr("\r\n\r\n\r\n")));

    // Only the trace failed: the collected text still starts with a line break to drop.
    const std::string onlyTrace = KOR_Message(2181, "");
    EXPECT_THAT(onlyTrace, StartsWith("\r\n"));
}

}  // namespace
}  // namespace kor
