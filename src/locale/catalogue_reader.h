// KORCatalogReader: reads the product's message catalogue file "KORInit.nls" and hands out the
// numbered messages of one program in one language.
//
// The file is UTF-8 text (described in full at the top of data/KORInit.nls and in
// docs/catalogue.md):
//
//     # comment            ; comment        (first non-blank character '#' or ';')
//     [Vantrel3:1033]                       (program name and language identifier)
//     1281=Some options could not be saved:\r\n%1
//
// Message texts run from the character after "=" to the end of the line, blanks included; the
// escapes \r, \n, \t and \\ stand for CR, LF, tab and a backslash.
//
// Promises:
//  - OpenCatalog never raises for a missing, unreadable or damaged file: a file that cannot be
//    read, or that holds no section of the program, gives found = false. Every malformed line is
//    reported once, with its line number, through the diagnostics callback, and skipped; the rest
//    of the file is still read.
//  - ReadMessages fills the table with the program's texts in the requested language; a message
//    that the language lacks takes the text of the language's main variant (a German text for
//    Austrian German, 3079), and failing that the English text (1033), so an incomplete
//    translation never loses a message.
//  - Program names compare without regard to ASCII case. A message number is 0 to 2147483647; a
//    language identifier 1 to 65535. The first text of a number in a section wins; a repeated
//    number is reported.
//  - MessageTable holds only the numbers that have a text, so a catalogue whose numbers lie far
//    apart costs memory by its texts, not by the span of its numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kor {

// The language whose texts stand in for a missing translation (English, United States).
inline constexpr std::int32_t kCatalogueFallbackLanguage = 1033;
// A language identifier's low 10 bits name the language; the bits above, its variant (country).
// Sub-language 1 is the language's main variant (1031 German (Germany), 1036 French (France)).
inline constexpr std::int32_t kPrimaryLanguageMask = 0x3FF;
inline constexpr std::int32_t kPrimarySubLanguage = 0x400;

// The messages of one program: bounds from the first to the last message number, and the texts of
// the numbers that have one. Numbers inside the bounds without a text read as empty.
class MessageTable {
  public:
    // An empty table with the single index 1 (what a program without catalogue gets).
    MessageTable() = default;
    // An empty table with the given bounds; raises kw::AutomationError 9 (Subscript out of range)
    // when first > last.
    MessageTable(std::int32_t first, std::int32_t last);

    std::int32_t lowerBound() const { return first_; }
    std::int32_t upperBound() const { return last_; }
    bool inBounds(std::int32_t number) const { return number >= first_ && number <= last_; }

    // The text of the number; empty when it has none or lies outside the bounds.
    const std::string& text(std::int32_t number) const;
    // Sets the text of a number inside the bounds; raises kw::AutomationError 9 outside them.
    void set(std::int32_t number, std::string text);
    // Number of messages set (empty texts included).
    std::size_t size() const { return texts_.size(); }
    // The messages set, by number (unordered).
    const std::unordered_map<std::int32_t, std::string>& entries() const { return texts_; }

  private:
    std::int32_t first_ = 1;
    std::int32_t last_ = 1;
    std::unordered_map<std::int32_t, std::string> texts_;
};

// One problem found in the catalogue file.
struct CatalogueIssue {
    std::string file;  // the path (or the name given for a text read from memory)
    int line = 0;      // 1-based line number; 0 for a problem of the whole file
    std::string problem;
};

// Receives the problems of a catalogue as they are found. An empty callback writes them to stderr
// as "file:line: problem".
using CatalogueDiagnostics = std::function<void(const CatalogueIssue&)>;

class KORCatalogReader {
  public:
    explicit KORCatalogReader(CatalogueDiagnostics diagnostics = {});

    // Reads the catalogue at `path` and keeps the messages of `programName`. Gives back the first
    // and the last message number of the program over all its languages, the number of distinct
    // message numbers it has (the further value the loader does not use), and whether the file held
    // any section of the program. When not found, first and last are 0.
    void OpenCatalog(std::string_view programName, const std::string& path,
                     std::int32_t& firstMessage, std::int32_t& lastMessage,
                     std::int32_t& messageCount, bool& found);

    // The same for a catalogue already in memory; `sourceName` names it in the diagnostics.
    void OpenCatalogueText(std::string_view programName, std::string_view text,
                           std::string_view sourceName, std::int32_t& firstMessage,
                           std::int32_t& lastMessage, std::int32_t& messageCount, bool& found);

    // Fills `messages` (sized from the first to the last number that OpenCatalog gave) with the
    // texts of the opened program in `languageId`, the language's main variant and then English
    // standing in for missing texts.
    // `fallbackUsed` tells whether any text came from English instead of the requested language.
    // Numbers outside the table's bounds are left out. Without a successful OpenCatalog nothing is
    // filled.
    void ReadMessages(std::int32_t languageId, bool& fallbackUsed, MessageTable& messages) const;

    // The languages that the opened program has a section for, and the texts of one of them as
    // the file holds them (nothing filled in from another language; nullptr without a section).
    std::vector<std::int32_t> Languages() const;
    const std::map<std::int32_t, std::string>* SectionTexts(std::int32_t languageId) const;

    // Number of problems reported by the last OpenCatalog.
    int issueCount() const { return issueCount_; }

  private:
    using Texts = std::map<std::int32_t, std::string>;

    void Parse(std::string_view programName, std::string_view text, std::string_view sourceName);
    void Report(std::string_view sourceName, int line, std::string problem);

    CatalogueDiagnostics diagnostics_;
    // The opened program's texts by language identifier.
    std::map<std::int32_t, Texts> languages_;
    int issueCount_ = 0;
};

}  // namespace kor
