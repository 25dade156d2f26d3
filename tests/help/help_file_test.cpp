// Checks the shipped help file (data/help/keelwise.html) against the help context ids that the
// options window and its dialogs hand to the help viewer (tests/help/help_ids.txt): every id has
// exactly one topic, the viewer's rich-text engine finds every topic, each topic says something,
// and the file is well-formed and self-contained.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SourceDir() {
    const char* dir = std::getenv("KEELWISE_SOURCE_DIR");
    return dir != nullptr ? std::string(dir) : std::string();
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

std::string HelpPath() {
    return SourceDir() + "/data/help/keelwise.html";
}
std::string IdListPath() {
    return SourceDir() + "/tests/help/help_ids.txt";
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The ids of the list, in file order; lines that are not a number go to `bad`.
std::vector<std::string> ReadIdList(const std::string& content, std::vector<std::string>& bad) {
    std::vector<std::string> ids;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty()) continue;
        if (AllDigits(line)) {
            ids.push_back(line);
        } else {
            bad.push_back(line);
        }
    }
    return ids;
}

int LineOf(const std::string& text, std::size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// One start or end tag of the file.
struct Tag {
    std::string name;  // lower case
    bool closing = false;
    std::map<std::string, std::string> attributes;
    std::size_t begin = 0;  // offset of '<'
    std::size_t end = 0;    // offset after '>'
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits the file into tags, skipping comments, the doctype and the raw text of <style>. Anything
// that is not markup but holds a '<' (an unescaped "<New priority>" in running text, say) is a
// problem: a browser and the help viewer would swallow it as an unknown tag.
std::vector<Tag> Tokenize(const std::string& html, std::vector<std::string>& problems) {
    std::vector<Tag> tags;
    std::size_t pos = 0;
    while ((pos = html.find('<', pos)) != std::string::npos) {
        if (html.compare(pos, 4, "<!--") == 0) {
            const auto close = html.find("-->", pos + 4);
            if (close == std::string::npos) {
                problems.push_back("unterminated comment at line " +
                                   std::to_string(LineOf(html, pos)));
                break;
            }
            pos = close + 3;
            continue;
        }
        if (html.compare(pos, 2, "<!") == 0) {
            const auto close = html.find('>', pos);
            pos = close == std::string::npos ? html.size() : close + 1;
            continue;
        }
        Tag tag;
        tag.begin = pos;
        std::size_t i = pos + 1;
        if (i < html.size() && html[i] == '/') {
            tag.closing = true;
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i])) != 0) ++i;
        tag.name = Lower(html.substr(nameStart, i - nameStart));
        if (tag.name.empty() || !std::isalpha(static_cast<unsigned char>(tag.name[0]))) {
            problems.push_back("unescaped '<' at line " + std::to_string(LineOf(html, pos)));
            pos = pos + 1;
            continue;
        }
        // Attributes up to the closing '>', with double-quoted values.
        bool terminated = false;
        while (i < html.size()) {
            while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i])) != 0) ++i;
            if (i >= html.size()) break;
            if (html[i] == '>') {
                terminated = true;
                ++i;
                break;
            }
            const std::size_t keyStart = i;
            while (i < html.size() && html[i] != '=' && html[i] != '>' &&
                   std::isspace(static_cast<unsigned char>(html[i])) == 0) {
                ++i;
            }
            std::string key = Lower(html.substr(keyStart, i - keyStart));
            std::string value;
            if (i < html.size() && html[i] == '=') {
                ++i;
                if (i < html.size() && html[i] == '"') {
                    const auto close = html.find('"', i + 1);
                    if (close == std::string::npos) break;
                    value = html.substr(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    problems.push_back("unquoted attribute value at line " +
                                       std::to_string(LineOf(html, i)));
                    while (i < html.size() && html[i] != '>' &&
                           std::isspace(static_cast<unsigned char>(html[i])) == 0) {
                        ++i;
                    }
                }
            }
            if (tag.attributes.count(key) != 0) {
                problems.push_back("attribute " + key + " given twice at line " +
                                   std::to_string(LineOf(html, keyStart)));
            }
            tag.attributes[key] = value;
        }
        if (!terminated) {
            problems.push_back("unterminated tag <" + tag.name + "> at line " +
                               std::to_string(LineOf(html, pos)));
            break;
        }
        tag.end = i;
        tags.push_back(tag);
        pos = i;
        if (!tag.closing && tag.name == "style") {
            const auto close = Lower(html).find("</style", pos);
            if (close == std::string::npos) {
                problems.push_back("<style> is never closed");
                break;
            }
            pos = close;
        }
    }
    return tags;
}

bool IsVoid(const std::string& name) {
    static const std::set<std::string> kVoid = {"area",  "base", "br",   "col",    "hr", "img",
                                                "input", "link", "meta", "source", "wbr"};
    return kVoid.count(name) != 0;
}

// What the structure walk learns about the file.
struct Structure {
    std::vector<std::string> problems;
    std::map<std::string, int> idCount;  // every id attribute, with how often it occurs
    std::vector<std::string> hrefs;
    std::set<std::string> tagNames;
    int sections = 0;
};

// Every element is closed in order (all end tags are written out, optional or not); every topic
// anchor (a numeric id) sits directly in a <section>, and every section holds exactly one element
// with an id directly, the heading that the viewer scrolls to.
Structure Analyse(const std::string& html) {
    Structure result;
    const std::vector<Tag> tags = Tokenize(html, result.problems);
    struct Open {
        const Tag* tag;
        int idChildren;
    };
    std::vector<Open> stack;
    for (const Tag& tag : tags) {
        result.tagNames.insert(tag.name);
        if (tag.closing) {
            if (stack.empty() || stack.back().tag->name != tag.name) {
                result.problems.push_back(
                    "</" + tag.name + "> at line " + std::to_string(LineOf(html, tag.begin)) +
                    (stack.empty() ? std::string(" closes nothing")
                                   : " closes <" + stack.back().tag->name + "> of line " +
                                         std::to_string(LineOf(html, stack.back().tag->begin))));
                continue;
            }
            if (tag.name == "section" && stack.back().idChildren != 1) {
                result.problems.push_back("the section of line " +
                                          std::to_string(LineOf(html, stack.back().tag->begin)) +
                                          " holds " + std::to_string(stack.back().idChildren) +
                                          " anchored headings directly, not one");
            }
            stack.pop_back();
            continue;
        }
        if (tag.name == "section") ++result.sections;
        if (auto href = tag.attributes.find("href"); href != tag.attributes.end()) {
            result.hrefs.push_back(href->second);
        }
        if (auto id = tag.attributes.find("id"); id != tag.attributes.end()) {
            ++result.idCount[id->second];
            if (!stack.empty()) ++stack.back().idChildren;
            if (AllDigits(id->second) && (stack.empty() || stack.back().tag->name != "section")) {
                result.problems.push_back("topic anchor " + id->second + " at line " +
                                          std::to_string(LineOf(html, tag.begin)) +
                                          " is not directly inside a <section>");
            }
        }
        if (!IsVoid(tag.name)) stack.push_back({&tag, 0});
    }
    for (const Open& open : stack) {
        result.problems.push_back("<" + open.tag->name + "> of line " +
                                  std::to_string(LineOf(html, open.tag->begin)) +
                                  " is never closed");
    }
    // Character references: a bare '&' in text is an error the viewer would show wrongly.
    for (std::size_t pos = html.find('&'); pos != std::string::npos;
         pos = html.find('&', pos + 1)) {
        std::size_t i = pos + 1;
        if (i < html.size() && html[i] == '#') ++i;
        const std::size_t start = i;
        while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i])) != 0) ++i;
        if (i == start || i >= html.size() || html[i] != ';') {
            result.problems.push_back("bare '&' at line " + std::to_string(LineOf(html, pos)));
        }
    }
    return result;
}

bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) return false;
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The visible text of html[begin, end): tags dropped, blanks collapsed.
std::string VisibleText(const std::string& html, std::size_t begin, std::size_t end) {
    std::string text;
    bool inTag = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = html[i];
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
            text.push_back(' ');
        } else if (!inTag) {
            text.push_back(std::isspace(static_cast<unsigned char>(c)) != 0 ? ' ' : c);
        }
    }
    std::string collapsed;
    for (char c : text) {
        if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed.push_back(c);
    }
    return Trim(collapsed);
}

class HelpFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(SourceDir().empty()) << "KEELWISE_SOURCE_DIR is not set";
        ASSERT_TRUE(ReadWholeFile(HelpPath(), html_)) << "cannot read " << HelpPath();
        std::string list;
        ASSERT_TRUE(ReadWholeFile(IdListPath(), list)) << "cannot read " << IdListPath();
        std::vector<std::string> bad;
        ids_ = ReadIdList(list, bad);
        ASSERT_TRUE(bad.empty()) << "lines of the id list that are not numbers, first: "
                                 << bad.front();
        ASSERT_FALSE(ids_.empty());
    }

    std::string html_;
    std::vector<std::string> ids_;
};

TEST_F(HelpFileTest, IdListNamesEveryTabAndTheGeneralTopicOnce) {
    std::set<std::string> unique;
    for (const std::string& id : ids_) {
        EXPECT_TRUE(unique.insert(id).second) << "id " << id << " is listed twice";
    }
    // The seven tabs' help contexts and the topic shown when no context is given.
    for (const char* id : {"2200", "2230", "2260", "2300", "2330", "2350", "2380", "9998"}) {
        EXPECT_EQ(unique.count(id), 1U) << "the list lacks " << id;
    }
}

TEST_F(HelpFileTest, EveryListedIdHasExactlyOneAnchorAndNoOtherTopicExists) {
    for (const std::string& id : ids_) {
        const std::string anchor = "id=\"" + id + "\"";
        std::size_t count = 0;
        for (auto pos = html_.find(anchor); pos != std::string::npos;
             pos = html_.find(anchor, pos + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 1U) << anchor << " occurs " << count << " times";
    }
    // A numeric anchor that is not in the list is a topic no window opens (a mistyped id).
    const Structure structure = Analyse(html_);
    const std::set<std::string> listed(ids_.begin(), ids_.end());
    for (const auto& [id, count] : structure.idCount) {
        if (AllDigits(id)) {
            EXPECT_EQ(listed.count(id), 1U) << "topic " << id << " is not in the list";
        }
        EXPECT_EQ(count, 1) << "id \"" << id << "\" is given " << count << " times";
    }
}

TEST_F(HelpFileTest, MarkupIsWellFormed) {
    const Structure structure = Analyse(html_);
    for (const std::string& problem : structure.problems) ADD_FAILURE() << problem;
    EXPECT_GE(structure.sections, static_cast<int>(ids_.size()));
    EXPECT_TRUE(IsValidUtf8(html_));
    EXPECT_NE(Lower(html_).find("<meta charset=\"utf-8\">"), std::string::npos)
        << "the file does not declare its encoding";
}

TEST_F(HelpFileTest, IsSelfContainedAndEveryLinkLeadsToATopic) {
    const Structure structure = Analyse(html_);
    for (const char* name : {"script", "link", "img", "iframe", "object", "embed", "base"}) {
        EXPECT_EQ(structure.tagNames.count(name), 0U) << "the file uses <" << name << ">";
    }
    EXPECT_EQ(html_.find("src="), std::string::npos) << "the file loads an outside resource";
    EXPECT_EQ(html_.find("url("), std::string::npos) << "the style loads an outside resource";
    EXPECT_EQ(html_.find("@import"), std::string::npos) << "the style imports another sheet";
    for (const std::string& href : structure.hrefs) {
        ASSERT_FALSE(href.empty());
        EXPECT_EQ(href[0], '#') << "link to outside the file: " << href;
        EXPECT_EQ(structure.idCount.count(href.substr(1)), 1U)
            << "link to a missing topic: " << href;
    }
    // The table of contents at the top (before the first topic) links to every tab.
    const std::string top = html_.substr(0, html_.find("<section"));
    for (const char* tab : {"2200", "2230", "2260", "2300", "2330", "2350", "2380"}) {
        EXPECT_NE(top.find(std::string("href=\"#") + tab + "\""), std::string::npos)
            << "the contents do not link to tab " << tab;
    }
}

TEST_F(HelpFileTest, EveryTopicExplainsSomething) {
    for (const std::string& id : ids_) {
        const auto anchor = html_.find("id=\"" + id + "\"");
        ASSERT_NE(anchor, std::string::npos) << id;
        // The topic's own text: from its heading to the next section boundary.
        const auto headingEnd = html_.find('>', anchor);
        const auto next = std::min(html_.find("<section", anchor), html_.find("</section", anchor));
        ASSERT_NE(next, std::string::npos) << id;
        const auto headingClose = html_.find("</h", headingEnd);
        const std::string heading = VisibleText(html_, headingEnd + 1, headingClose);
        const std::string body = VisibleText(html_, headingClose, next);
        EXPECT_FALSE(heading.empty()) << "topic " << id << " has no heading";
        EXPECT_GE(body.size(), 100U) << "topic " << id << " says too little: \"" << body << "\"";
    }
}

// The help viewer is Qt's rich-text browser, whose HTML reader knows only some elements: an id on
// an element it does not know (a <section>, for one) is dropped silently and the topic could not
// be opened. So the file is read here the way the viewer reads it.
TEST_F(HelpFileTest, ViewerFindsEveryTopicAnchor) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test_help_file";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    QTextDocument document;
    document.setHtml(QString::fromUtf8(html_.data(), static_cast<qsizetype>(html_.size())));
    EXPECT_FALSE(document.metaInformation(QTextDocument::DocumentTitle).isEmpty())
        << "the viewer's window would have no title";

    std::set<std::string> anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            for (const QString& anchor : it.fragment().charFormat().anchorNames()) {
                anchors.insert(anchor.toStdString());
            }
        }
    }
    for (const std::string& id : ids_) {
        EXPECT_EQ(anchors.count(id), 1U) << "the viewer cannot open topic " << id;
    }
}

}  // namespace
