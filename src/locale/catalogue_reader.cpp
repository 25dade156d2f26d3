/*
 * Parses catalogue text into one map of message texts per language for the requested program, then
 * fills a MessageTable from those maps, letting other languages stand in for missing texts.
 * OpenCatalog reads the file into memory and passes it to OpenCatalogueText. OpenCatalogueText
 * runs Parse and takes the bounds and the count from all languages together. ReadMessages,
 * Languages and SectionTexts then read the languages_ that the last Parse built. Each parse clears
 * languages_ and issueCount_, so a reader holds only its latest catalogue. Problems go through
 * Report, which stops printing after kMaxReportedIssues; Parse then adds one summary line.
 */
#include "locale/catalogue_reader.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <set>
#include <system_error>

#include "platform/automation/error.h"
#include "platform/system/ascii.h"

namespace kor {

namespace {

// A damaged file (say, a binary file given by mistake) would otherwise print a line for each of its
// lines; after this many problems only the count is reported.
constexpr int kMaxReportedIssues = 50;

// ReadNumber stops as soon as the value passes this cap, so a long run of digits in a header
// cannot overflow.
constexpr std::int32_t kMaxLanguageId = 65535;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF. Texts go to the window toolkit and the event log as UTF-8, so
// a broken sequence is stopped here rather than shown as garbage.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        // Lead bytes 0xC0 and 0xC1 fall through to the rejecting branch because they could only
        // start overlong two-byte forms; 0xF5 and above would exceed U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // All continuation bytes must lie inside s: with i = 5, extra = 2 and size 7, the test 7
        // >= 7 rejects the truncated sequence before any byte past the end is read.
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0u) != 0x80u) return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // Overlong three- and four-byte forms and surrogates can only be detected after decoding,
        // because their lead bytes also begin valid characters.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Reads a run of decimal digits at the start of s into value (at most `limit`). Gives the number of
// digits read, 0 when s does not start with a digit, or -1 when the value exceeds the limit.
int ReadNumber(std::string_view s, std::int64_t limit, std::int64_t& value) {
    value = 0;
    int digits = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // The check follows each digit, so value never grows past limit * 10 + 9; with limit
        // 65535, "70000" returns -1 at its fifth digit.
        if (value > limit) return -1;
        ++digits;
    }
    return digits;
}

// Decodes the escapes of a message text. Gives false, with the problem, for an unknown escape or a
// backslash at the end of the line.
bool DecodeText(std::string_view raw, std::string& out, std::string& problem) {
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // The end of the text is checked before the escape is read, so raw[++i] below never reads
        // past the end.
        if (i + 1 == raw.size()) {
            problem = "the text ends with a lone backslash (write \\\\ for a backslash)";
            return false;
        }
        // Advancing i consumes the escape letter. The four raw characters a\nb therefore become a,
        // LF, b.
        const char e = raw[++i];
        switch (e) {
            case 'r':
                out.push_back('\r');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                problem = std::string("unknown escape \\") + e + " (known: \\r, \\n, \\t and \\\\)";
                return false;
        }
    }
    return true;
}

}  // namespace

// The bounds are fixed here, and set rejects any number outside them, so entries only ever holds
// numbers within them.
MessageTable::MessageTable(std::int32_t first, std::int32_t last) : first_(first), last_(last) {
    if (first > last) kw::Raise(kw::err::SubscriptOutOfRange, "MessageTable");
}

const std::string& MessageTable::text(std::int32_t number) const {
    // A reference must outlive the call, so out-of-bounds numbers and numbers without a text both
    // return this one static empty string.
    static const std::string kEmpty;
    if (!inBounds(number)) return kEmpty;
    const auto it = texts_.find(number);
    return it == texts_.end() ? kEmpty : it->second;
}

void MessageTable::set(std::int32_t number, std::string text) {
    if (!inBounds(number)) kw::Raise(kw::err::SubscriptOutOfRange, "MessageTable");
    texts_[number] = std::move(text);
}

KORCatalogReader::KORCatalogReader(CatalogueDiagnostics diagnostics)
    : diagnostics_(std::move(diagnostics)) {}

void KORCatalogReader::Report(std::string_view sourceName, int line, std::string problem) {
    // Every problem is counted, including those no longer printed, so Parse can later say how many
    // were hidden.
    ++issueCount_;
    if (issueCount_ > kMaxReportedIssues) return;
    CatalogueIssue issue{std::string(sourceName), line, std::move(problem)};
    if (diagnostics_) {
        diagnostics_(issue);
    } else {
        std::cerr << issue.file << ':' << issue.line << ": " << issue.problem << '\n';
    }
}

void KORCatalogReader::OpenCatalog(std::string_view programName, const std::string& path,
                                   std::int32_t& firstMessage, std::int32_t& lastMessage,
                                   std::int32_t& messageCount, bool& found) {
    std::error_code ec;
    std::string text;
    // The error_code form does not throw; a missing path or a directory gives false here.
    bool readable = std::filesystem::is_regular_file(path, ec);
    if (readable) {
        const auto size = std::filesystem::file_size(path, ec);
        std::ifstream in(path, std::ios::binary);
        readable = !ec && static_cast<bool>(in);
        if (readable) {
            text.resize(static_cast<std::size_t>(size));
            in.read(text.data(), static_cast<std::streamsize>(size));
            readable = !in.bad();
            // Shrinking to gcount keeps only the bytes actually read, in case the file got shorter
            // after its size was queried.
            text.resize(static_cast<std::size_t>(in.gcount()));
        }
    }
    if (!readable) {
        // Parse does not run on this path, so languages_ and issueCount_ are cleared here;
        // otherwise ReadMessages would still serve an earlier catalogue's texts.
        languages_.clear();
        issueCount_ = 0;
        Report(path, 0,
               "the catalogue file cannot be read; every message reads \"Undefined Message\"");
        firstMessage = lastMessage = messageCount = 0;
        found = false;
        return;
    }
    OpenCatalogueText(programName, text, path, firstMessage, lastMessage, messageCount, found);
}

void KORCatalogReader::OpenCatalogueText(std::string_view programName, std::string_view text,
                                       std::string_view sourceName, std::int32_t& firstMessage,
                                       std::int32_t& lastMessage, std::int32_t& messageCount,
                                       bool& found) {
    Parse(programName, text, sourceName);
    firstMessage = lastMessage = messageCount = 0;
    found = false;
    // The numbers of all languages are merged. English 1 to 500 plus German 1 to 480 and 600 give
    // first 1, last 600 and a count of 501.
    std::set<std::int32_t> numbers;
    for (const auto& [language, texts] : languages_) {
        for (const auto& entry : texts) numbers.insert(entry.first);
    }
    // A file without the program, or whose program sections hold no message lines, ends up with
    // found false and all three numbers 0.
    if (numbers.empty()) return;
    firstMessage = *numbers.begin();
    lastMessage = *numbers.rbegin();
    messageCount = static_cast<std::int32_t>(numbers.size());
    found = true;
}

void KORCatalogReader::Parse(std::string_view programName, std::string_view text,
                             std::string_view sourceName) {
    languages_.clear();
    issueCount_ = 0;

    // Lines in OtherProgram and Broken sections are dropped without a report; lines met in None
    // are reported.
    enum class Section { None, Program, OtherProgram, Broken };
    Section section = Section::None;
    Texts* current = nullptr;

    std::size_t pos = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte-order mark some editors write
    int lineNo = 0;
    std::string decoded;
    std::string problem;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // pos skips the newline; after a final line with no newline, pos becomes size + 1 and the
        // loop ends.
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Encoding is checked before anything else, so a bad byte inside a header is reported as a
        // UTF-8 problem, not as a malformed header.
        if (!IsValidUtf8(line)) {
            Report(sourceName, lineNo, "the line is not valid UTF-8 text");
            continue;
        }
        std::string_view body = line;
        while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
        // Only leading blanks are stripped from body; trailing blanks stay, since they belong to a
        // message text.
        if (TrimBlanks(body).empty() || body.front() == '#' || body.front() == ';') continue;

        if (body.front() == '[') {
            const std::string_view header = TrimBlanks(body);
            // The last colon separates the name from the language, so "[A:B:1031]" gives the name
            // "A:B" and language 1031.
            const std::size_t colon = header.rfind(':');
            std::int64_t language = 0;
            std::string_view name;
            std::string_view languageText;
            bool good =
                header.size() >= 2 && header.back() == ']' && colon != std::string_view::npos;
            if (good) {
                name = TrimBlanks(header.substr(1, colon - 1));
                // The length size - colon - 2 leaves out the closing "]". For "[Vantrel3:1033]"
                // (size 15, colon at 9) this takes substr(10, 4), which is "1033".
                languageText = TrimBlanks(header.substr(colon + 1, header.size() - colon - 2));
                const int digits = ReadNumber(languageText, kMaxLanguageId, language);
                // Requiring digits to equal the length rejects trailing text such as "1033x";
                // requiring language >= 1 rejects 0.
                good = !name.empty() && digits > 0 &&
                       static_cast<std::size_t>(digits) == languageText.size() && language >= 1 &&
                       name.find_first_of("[]") == std::string_view::npos;
            }
            if (!good) {
                Report(sourceName, lineNo,
                       "malformed section header; expected [Program:Language] with a language "
                       "identifier from 1 to 65535; its messages are skipped");
                // Broken, rather than None, makes the section's message lines drop silently
                // instead of each being reported as coming before the first header.
                section = Section::Broken;
                current = nullptr;
                continue;
            }
            if (kw::EqualsAsciiNoCase(name, programName)) {
                section = Section::Program;
                // A repeated header with the same program and language reuses the same map, so the
                // two sections merge and repeats across them are reported.
                current = &languages_[static_cast<std::int32_t>(language)];
            } else {
                section = Section::OtherProgram;
                current = nullptr;
            }
            continue;
        }

        // A message line: number, optional blanks, "=", text.
        std::int64_t number = 0;
        const int digits = ReadNumber(body, std::numeric_limits<std::int32_t>::max(), number);
        if (digits < 0) {
            Report(sourceName, lineNo, "message number out of range (0 to 2147483647)");
            continue;
        }
        std::string_view rest = body.substr(static_cast<std::size_t>(digits));
        while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
        // digits == 0 catches lines that start with something other than a digit; a number without
        // "=" after optional blanks is rejected as well.
        if (digits == 0 || rest.empty() || rest.front() != '=') {
            Report(sourceName, lineNo,
                   "expected a message line (number=text), a section header, a comment or a "
                   "blank line");
            continue;
        }
        // Only the "=" is dropped; blanks after it stay part of the text.
        rest.remove_prefix(1);
        // Decoding happens before the section test, so escape errors are reported even in other
        // programs' sections.
        if (!DecodeText(rest, decoded, problem)) {
            Report(sourceName, lineNo, problem);
            continue;
        }
        if (section == Section::None) {
            Report(sourceName, lineNo, "message line before the first section header");
            continue;
        }
        if (section != Section::Program) continue;  // another program's, or a broken section's
        const auto key = static_cast<std::int32_t>(number);
        // emplace leaves an existing entry alone, which keeps the first text of a repeated number.
        if (!current->emplace(key, decoded).second) {
            Report(sourceName, lineNo,
                   "message " + std::to_string(key) +
                       " appears again in this section; the first text is kept");
        }
    }
    // The summary goes straight to the diagnostics, not through Report, so it is neither counted
    // nor suppressed by the cap.
    if (issueCount_ > kMaxReportedIssues) {
        const int hidden = issueCount_ - kMaxReportedIssues;
        CatalogueIssue issue{std::string(sourceName), 0,
                           std::to_string(hidden) + " further problems not shown"};
        if (diagnostics_) {
            diagnostics_(issue);
        } else {
            std::cerr << issue.file << ':' << issue.line << ": " << issue.problem << '\n';
        }
    }
}

std::vector<std::int32_t> KORCatalogReader::Languages() const {
    std::vector<std::int32_t> ids;
    ids.reserve(languages_.size());
    // languages_ is an ordered map, so the identifiers come out in ascending order.
    for (const auto& entry : languages_) ids.push_back(entry.first);
    return ids;
}

const std::map<std::int32_t, std::string>* KORCatalogReader::SectionTexts(
    std::int32_t languageId) const {
    const auto it = languages_.find(languageId);
    // The pointer refers into languages_ and stays usable until the next open clears that map.
    return it == languages_.end() ? nullptr : &it->second;
}

void KORCatalogReader::ReadMessages(std::int32_t languageId, bool& fallbackUsed,
                                    MessageTable& messages) const {
    fallbackUsed = false;
    // Without a parsed section, the table keeps whatever it held before the call.
    if (languages_.empty()) return;

    // The sections asked, in turn, for each message: the user's language; the main section of the
    // same language (Austrian German reads German, Canadian French reads French) when the user's
    // variant has none or lacks the text; English.
    const Texts* wanted = nullptr;
    if (const auto it = languages_.find(languageId); it != languages_.end()) wanted = &it->second;
    const Texts* related = nullptr;
    // For Austrian German, 3079 & 0x3FF is 7, and the main section looked up next is 7 | 0x400,
    // which is 1031.
    const std::int32_t primary = languageId & kPrimaryLanguageMask;
    if (primary != 0) {
        // The language's main section (sub-language 1) first, else its lowest-numbered one.
        if (const auto it = languages_.find(primary | kPrimarySubLanguage);
            it != languages_.end()) {
            related = &it->second;
        } else {
            // languages_ is ordered, so the first match is the lowest identifier with the same
            // primary language.
            for (const auto& [id, texts] : languages_) {
                if ((id & kPrimaryLanguageMask) == primary) {
                    related = &texts;
                    break;
                }
            }
        }
    }
    // When the user asks for the main variant itself, wanted and related are the same map, and one
    // pass over it is enough.
    if (related == wanted) related = nullptr;
    const Texts* english = nullptr;
    if (const auto it = languages_.find(kCatalogueFallbackLanguage); it != languages_.end()) {
        english = &it->second;
    }
    // Neither the user's language nor English: any language is better than no text at all.
    if (wanted == nullptr && related == nullptr && english == nullptr) {
        // languages_ is known to be non-empty here (see the return above), so begin() names the
        // section with the lowest identifier.
        english = &languages_.begin()->second;
    }
    // This keeps a map that is already wanted or related from being walked a second time as the
    // English pass.
    if (english == wanted || english == related) english = nullptr;

    const auto has = [](const Texts* texts, std::int32_t number) {
        if (texts == nullptr) return false;
        const auto it = texts->find(number);
        return it != texts->end() && !it->second.empty();
    };
    // A later map only fills numbers that the earlier maps lack as non-empty texts. For a 3079
    // user, message 1281 comes from 3079 if present, else from 1031, else from 1033.
    for (const Texts* texts : {wanted, related, english}) {
        if (texts == nullptr) continue;
        for (const auto& [number, text] : *texts) {
            // Empty texts are skipped in this loop so that a non-empty text from a later language
            // can take the number.
            if (text.empty() || !messages.inBounds(number)) continue;
            if (texts != wanted && has(wanted, number)) continue;
            if (texts == english && has(related, number)) continue;
            messages.set(number, text);
            // A text of another language than the one asked for stands in.
            if (texts != wanted) fallbackUsed = true;
        }
    }
    // An English message whose text is empty still counts as present (it reads as empty).
    if (english != nullptr) {
        // An empty English text is set only when neither the wanted nor the related section has a
        // non-empty text for that number.
        for (const auto& [number, text] : *english) {
            if (text.empty() && messages.inBounds(number) && !has(wanted, number) &&
                !has(related, number)) {
                messages.set(number, text);
                fallbackUsed = true;
            }
        }
    }
}

}  // namespace kor
