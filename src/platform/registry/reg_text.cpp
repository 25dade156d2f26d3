// The hive's text form: the key tree, names and paths, parsing and writing. Parsing and writing
// stay in one file: they are the two directions of one format and share its private escaping and
// name rules, so a value written is always read back as it was.
#include "platform/registry/reg_text.h"

#include <fmt/format.h>

#include <algorithm>

namespace kw {

// ---- key tree ------------------------------------------------------------------------------

const RegNode* RegNode::child(std::string_view foldedName) const {
    // Looks up an already folded name; each caller here folds with FoldName first. The index gives
    // a position in children, so the pointer aims into that vector and holds only until children
    // next changes.
    const auto it = childIndex_.find(foldedName);
    return it == childIndex_.end() ? nullptr : &children[it->second];
}

RegNode* RegNode::child(std::string_view foldedName) {
    const auto it = childIndex_.find(foldedName);
    return it == childIndex_.end() ? nullptr : &children[it->second];
}

// The one place where children grow; key is the folded name. With inOrder and the children still
// sorted, a name that sorts before the last child goes in its place: for folded children
// "a","c","d" and key "b", lower_bound gives 1, the entries of "c" and "d" go from 1 and 2 to 2
// and 3, and "b" lands at 1. Otherwise the child is appended.
RegNode& RegNode::addChild(std::string_view childName, std::string key, bool inOrder) {
    std::size_t at = children.size();
    if (inOrder && childrenInOrder_ && !children.empty() && children.back().folded > key) {
        // In its place by name: the children after it move up one, and so do their positions.
        at = static_cast<std::size_t>(std::lower_bound(children.begin(), children.end(), key,
                                                       [](const RegNode& n, std::string_view k) {
                                                           return n.folded.compare(k) < 0;
                                                       }) -
                                      children.begin());
        for (std::size_t k = at; k < children.size(); ++k)
            ++childIndex_.find(children[k].folded)->second;
    } else if (!children.empty() && children.back().folded > key) {
        childrenInOrder_ = false;
    }
    RegNode node;
    node.name = std::string(childName);
    node.folded = key;
    // The index entry is added before the insert; node.folded took a copy of key above, so key can
    // be moved here.
    childIndex_.emplace(std::move(key), at);
    return *children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
}

// Folds the name once and uses it for both the look-up and a new child; an existing child keeps
// the spelling it was first given.
RegNode& RegNode::ensureChild(std::string_view childName, bool* created) {
    std::string key = FoldName(childName);
    if (const auto it = childIndex_.find(key); it != childIndex_.end()) {
        if (created) *created = false;
        return children[it->second];
    }
    if (created) *created = true;
    return addChild(childName, std::move(key), true);
}

// Unlike ensureChild, finding an existing child leaves `created` untouched, so ApplyRegOps can
// pass one flag through every path of every operation and read it as "anything created".
RegNode& RegNode::appendChild(std::string_view childName, bool& disordered, bool& created) {
    std::string key = FoldName(childName);
    if (const auto it = childIndex_.find(key); it != childIndex_.end()) return children[it->second];
    RegNode& added = addChild(childName, std::move(key), false);
    // OR-ing keeps disordered set once any node in the run has lost its order.
    disordered = disordered || !childrenInOrder_;
    created = true;
    return added;
}

// Walks with an explicit work list, not recursion. A node's children are sorted before pointers to
// them are pushed, and each sort touches only the visited node's vector, so no pointer on the list
// is moved by a later sort.
void RegNode::sortChildrenBelow() {
    std::vector<RegNode*> work{this};
    while (!work.empty()) {
        RegNode* node = work.back();
        work.pop_back();
        if (!node->childrenInOrder_) {
            std::sort(node->children.begin(), node->children.end(),
                      [](const RegNode& a, const RegNode& b) { return a.folded < b.folded; });
            // After the sort every index entry gets its child's new position; folded names are
            // unique through the index, so the order is total.
            for (std::size_t k = 0; k < node->children.size(); ++k)
                node->childIndex_.find(node->children[k].folded)->second = k;
            node->childrenInOrder_ = true;
        }
        for (RegNode& c : node->children) work.push_back(&c);
    }
}

// Erasing shifts later children down one place, so their index entries drop by one: removing "b"
// from "a","b","c" moves "c" from 2 to 1. An absent name returns false and changes nothing.
bool RegNode::removeChild(std::string_view foldedName) {
    const auto it = childIndex_.find(foldedName);
    if (it == childIndex_.end()) return false;
    const std::size_t at = it->second;
    childIndex_.erase(it);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t k = at; k < children.size(); ++k)
        --childIndex_.find(children[k].folded)->second;
    return true;
}

const RegNamedValue* RegNode::value(std::string_view foldedName) const {
    const auto it = valueIndex_.find(foldedName);
    return it == valueIndex_.end() ? nullptr : &values[it->second];
}

// A name already present in folded form has its value replaced in place, so its position and
// first-given spelling stay; a new name goes at the end.
void RegNode::setValue(std::string_view valueName, RegValue v) {
    std::string key = FoldName(valueName);
    if (const auto it = valueIndex_.find(key); it != valueIndex_.end()) {
        values[it->second].value = std::move(v);
        return;
    }
    // key is copied into the index, then moved into the stored value's folded field.
    valueIndex_.emplace(key, values.size());
    values.push_back(RegNamedValue{std::string(valueName), std::move(key), std::move(v)});
}

// Same shifting as removeChild: values after the erased one move down one place, in the vector and
// in the index.
bool RegNode::removeValue(std::string_view foldedName) {
    const auto it = valueIndex_.find(foldedName);
    if (it == valueIndex_.end()) return false;
    const std::size_t at = it->second;
    valueIndex_.erase(it);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t k = at; k < values.size(); ++k) --valueIndex_.find(values[k].folded)->second;
    return true;
}

RegNode::~RegNode() {
    // Children are moved onto a work list before they die, so each destructor frees one level.
    if (children.empty()) return;
    // Each popped node has its children moved onto the list before it is destroyed, so its own
    // destructor finds no children and returns at once; the tree's depth never reaches the call
    // stack.
    std::vector<RegNode> work = std::move(children);
    while (!work.empty()) {
        RegNode last = std::move(work.back());
        work.pop_back();
        for (RegNode& c : last.children) work.push_back(std::move(c));
        last.children.clear();
    }
}

// Compares name, folded name, values in order and children by position, pair by pair from a work
// list. The indexes and childrenInOrder_ are not compared, so trees built in different orders are
// equal only once their children stand in the same order.
bool RegNode::operator==(const RegNode& other) const {
    // Pairs of nodes still to compare; the values' index follows from the values.
    std::vector<std::pair<const RegNode*, const RegNode*>> work{{this, &other}};
    while (!work.empty()) {
        const auto [a, b] = work.back();
        work.pop_back();
        if (a->name != b->name || a->folded != b->folded || a->values != b->values ||
            a->children.size() != b->children.size())
            return false;
        for (std::size_t k = 0; k < a->children.size(); ++k)
            work.emplace_back(&a->children[k], &b->children[k]);
    }
    return true;
}

// ---- names and paths -----------------------------------------------------------------------

namespace {

// Each known root with its full and short section name; RootFromName accepts either, RootName
// gives the full one.
struct RootEntry {
    RegRoot root;
    std::string_view name;
    std::string_view shortName;
};
constexpr RootEntry kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
};

// Folds only ASCII letters: every other byte, including each byte of a multi-byte UTF-8 character,
// must match exactly.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so only single-byte controls and
// DEL count.
bool HasControlChar(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

}  // namespace

// A name matching no entry gives 0, which section() reports as an unknown root.
RegRoot RootFromName(std::string_view name) {
    for (const auto& r : kRoots) {
        if (EqualsAsciiNoCase(name, r.name) || EqualsAsciiNoCase(name, r.shortName)) return r.root;
    }
    return 0;
}

// An unknown root gives an empty view.
std::string_view RootName(RegRoot root) {
    for (const auto& r : kRoots) {
        if (r.root == root) return r.name;
    }
    return {};
}

// Example: "Software\Foo\" loses its one trailing backslash and gives "Software","Foo";
// "Software\\Foo" fails on the empty part between the backslashes; an empty path succeeds with no
// parts. On failure parts is left empty.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        const std::string_view part = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || !IsValidUtf8(part) || HasControlChar(part) ||
            Utf8Length(part) > kMaxKeyNameChars) {
            parts.clear();
            return false;
        }
        // The depth test comes before the push, so at most kMaxKeyDepth parts are ever kept.
        if (parts.size() == kMaxKeyDepth) {
            parts.clear();
            return false;
        }
        parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

// The empty name passes; it is the default value.
bool ValidValueName(std::string_view name) {
    return IsValidUtf8(name) && !HasControlChar(name) && Utf8Length(name) <= kMaxValueNameChars;
}

// ---- parsing -------------------------------------------------------------------------------

namespace {

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Unlike TrimLeft, this also drops '\r', so a CR at a line's end counts as space.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 1 to maxDigits hexadecimal digits that make up all of s.
bool ParseHexNumber(std::string_view s, std::size_t maxDigits, std::uint32_t& out) {
    if (s.empty() || s.size() > maxDigits) return false;
    out = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        out = (out << 4) | static_cast<std::uint32_t>(d);
    }
    return true;
}

class Parser {
  public:
    // Splits at '\n' into views of the caller's text, which must outlive the parser. Because the
    // loop runs while start <= size, text ending in '\n' gives a last empty line: "a\nb\n" becomes
    // "a", "b", "". One '\r' is then cut from each line for CR LF files.
    Parser(std::string_view text, std::vector<RegTextOp>& ops, RegTextError& error)
        : ops_(ops), error_(error) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                lines_.push_back(text.substr(start));
                break;
            }
            lines_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        for (auto& l : lines_) {
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        }
    }

    // Leading blank lines are skipped; if nothing else remains, the text parses to no operations.
    // Otherwise the first non-blank line must be the header.
    bool run() {
        ops_.clear();
        std::size_t i = 0;
        while (i < lines_.size() && TrimLeft(TrimRight(lines_[i])).empty()) ++i;
        if (i == lines_.size()) return true;
        const std::string_view header = TrimLeft(TrimRight(lines_[i]));
        if (header != kRegFileHeader) {
            if (header == "REGEDIT4") return fail(i, "REGEDIT4 files are not supported");
            return fail(i, fmt::format("the first line must be \"{}\"", kRegFileHeader));
        }
        // Comment lines start with ';' after leading spaces. valueLine takes i by reference, so a
        // hex list continued over several lines moves i to its last piece and the loop resumes
        // after it.
        for (++i; i < lines_.size(); ++i) {
            const std::string_view s = TrimLeft(lines_[i]);
            if (TrimRight(s).empty() || s.front() == ';') continue;
            if (s.front() == '[') {
                if (!section(i, TrimRight(s))) return false;
            } else if (!valueLine(i, s)) {
                return false;
            }
        }
        return true;
    }

  private:
    // lineIndex is 0-based; the error holds the 1-based number. Returns false so callers can
    // return its result directly.
    bool fail(std::size_t lineIndex, std::string message) {
        error_.line = static_cast<int>(lineIndex + 1);
        error_.message = std::move(message);
        return false;
    }

    // Example: "[-HKCU\Software\Foo]" gives a DeleteKey for HKEY_CURRENT_USER with path
    // "Software","Foo"; "[HKCU]" gives a Key with an empty path; "[HKCU\]" fails as an empty path.
    // The root is the text before the first backslash.
    bool section(std::size_t i, std::string_view s) {
        if (s.size() < 2 || s.back() != ']') return fail(i, "a key line must end with ']'");
        std::string_view inner = s.substr(1, s.size() - 2);
        const bool del = !inner.empty() && inner.front() == '-';
        if (del) inner.remove_prefix(1);
        const std::size_t slash = inner.find('\\');
        const std::string_view rootName = inner.substr(0, slash);
        RegTextOp op;
        op.kind = del ? RegTextOp::Kind::DeleteKey : RegTextOp::Kind::Key;
        op.root = RootFromName(rootName);
        op.line = static_cast<int>(i + 1);
        if (op.root == 0) return fail(i, fmt::format("unknown root key \"{}\"", rootName));
        if (slash != std::string_view::npos) {
            const std::string_view rest = inner.substr(slash + 1);
            // Counting backslashes first gives an over-deep path the depth message rather than
            // SplitKeyPath's general one.
            if (!rest.empty() && static_cast<std::size_t>(
                                     std::count(rest.begin(), rest.end(), '\\')) >= kMaxKeyDepth) {
                return fail(i, fmt::format("key path deeper than {} levels", kMaxKeyDepth));
            }
            if (rest.empty() || !SplitKeyPath(rest, op.path)) {
                return fail(i, "invalid key path (empty, over-long or control-character name)");
            }
        }
        // Root and path are kept for the value lines that follow; deletedSection_ makes those
        // lines be dropped.
        inSection_ = true;
        deletedSection_ = del;
        root_ = op.root;
        path_ = op.path;
        ops_.push_back(std::move(op));
        return true;
    }

    // Reads a quoted text starting at s[pos] == '"'; leaves pos after the closing quote.
    bool quoted(std::size_t i, std::string_view s, std::size_t& pos, std::string& out) {
        out.clear();
        ++pos;
        while (pos < s.size()) {
            const char c = s[pos++];
            if (c == '"') {
                if (!IsValidUtf8(out)) return fail(i, "text is not valid UTF-8");
                return true;
            }
            if (c == '\\') {
                if (pos >= s.size()) break;
                const char e = s[pos++];
                if (e != '\\' && e != '"') {
                    return fail(i, fmt::format("unknown escape \"\\{}\" in a text", e));
                }
                out += e;
            } else {
                out += c;
            }
        }
        return fail(i, "text without its closing quote");
    }

    // i is a reference only so hexBytes can move it past continued lines. '@' leaves the name
    // empty; a quoted "" is refused, since the default value is written as @.
    bool valueLine(std::size_t& i, std::string_view s) {
        if (!inSection_) return fail(i, "a value line before the first key");
        RegTextOp op;
        op.root = root_;
        op.path = path_;
        op.line = static_cast<int>(i + 1);
        std::size_t pos = 0;
        if (s.front() == '@') {
            pos = 1;
        } else if (s.front() == '"') {
            if (!quoted(i, s, pos, op.name)) return false;
            if (op.name.empty()) return fail(i, "an empty value name is written as @");
        } else {
            return fail(i, "expected \"name\"= or @=");
        }
        if (!ValidValueName(op.name)) return fail(i, "invalid value name");
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        // Spaces or tabs may stand between the name and '='.
        if (pos >= s.size() || s[pos] != '=') return fail(i, "expected '=' after the value name");
        ++pos;
        const std::string_view data = TrimLeft(s.substr(pos));
        const std::string_view dataTrimmed = TrimRight(data);
        // "name"=- deletes the value; all other data sets it.
        if (dataTrimmed == "-") {
            op.kind = RegTextOp::Kind::DeleteValue;
        } else if (!data.empty() && data.front() == '"') {
            std::size_t p = 0;
            std::string text;
            if (!quoted(i, data, p, text)) return false;
            // Only white space may follow a text value's closing quote.
            if (!TrimRight(data.substr(p)).empty()) return fail(i, "text after the closing quote");
            op.kind = RegTextOp::Kind::SetValue;
            op.value = RegValue::String(text);
        } else if (dataTrimmed.size() >= 6 &&
                   EqualsAsciiNoCase(dataTrimmed.substr(0, 6), "dword:")) {
            // The "dword:" prefix matches in any case: "dword:1f" and "DWORD:0000001F" both give
            // 31.
            std::uint32_t v = 0;
            if (!ParseHexNumber(dataTrimmed.substr(6), 8, v)) {
                return fail(i, "dword: needs 1 to 8 hexadecimal digits");
            }
            op.kind = RegTextOp::Kind::SetValue;
            op.value = RegValue::Dword(v);
        } else if (dataTrimmed.size() >= 3 && EqualsAsciiNoCase(dataTrimmed.substr(0, 3), "hex")) {
            // Taken from the untrimmed data; hexBytes trims each line itself and looks for a
            // continuing backslash at its end.
            std::string_view rest = data.substr(3);
            RegType type = REG_BINARY;
            if (!rest.empty() && rest.front() == '(') {
                const std::size_t close = rest.find(')');
                if (close == std::string_view::npos ||
                    !ParseHexNumber(rest.substr(1, close - 1), 8, type)) {
                    return fail(i, "hex(N): needs a hexadecimal type number");
                }
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != ':') return fail(i, "expected ':' after hex");
            rest.remove_prefix(1);
            op.kind = RegTextOp::Kind::SetValue;
            op.value.type = type;
            if (!hexBytes(i, rest, op.value.data)) return false;
        } else {
            return fail(i, "unrecognised value data");
        }
        // Value lines in a [-key] section are still checked but produce no operation.
        if (!deletedSection_) ops_.push_back(std::move(op));
        return true;
    }

    // Comma-separated bytes, continued on following lines while a line ends with a backslash.
    bool hexBytes(std::size_t& i, std::string_view rest, std::vector<std::uint8_t>& out) {
        while (true) {
            std::string_view t = TrimRight(rest);
            const bool more = !t.empty() && t.back() == '\\';
            if (more) t.remove_suffix(1);
            std::size_t start = 0;
            while (true) {
                const std::size_t comma = t.find(',', start);
                const bool last = comma == std::string_view::npos;
                const std::string_view token = TrimLeft(
                    TrimRight(t.substr(start, last ? std::string_view::npos : comma - start)));
                if (token.empty()) {
                    if (!last) return fail(i, "empty byte in a hex list");
                } else {
                    std::uint32_t b = 0;
                    if (!ParseHexNumber(token, 2, b)) {
                        return fail(i, fmt::format("\"{}\" is not a hexadecimal byte", token));
                    }
                    out.push_back(static_cast<std::uint8_t>(b));
                }
                if (last) break;
                start = comma + 1;
            }
            if (!more) return true;
            // A backslash before a blank line or the end of the file continues nothing: the
            // list is cut short, which is an error rather than a shorter value.
            if (i + 1 >= lines_.size() ||
                (i + 2 >= lines_.size() && TrimLeft(TrimRight(lines_[i + 1])).empty())) {
                return fail(i, "continued line at the end of the file");
            }
            // A blank line after a continuing backslash is refused here. The end-of-file test
            // above has already taken a blank last line, which is what a file ending in '\n'
            // splits into.
            if (TrimLeft(TrimRight(lines_[i + 1])).empty()) {
                return fail(i, "a continued line is followed by a blank line");
            }
            // The caller's index now names the continuation line, so errors in its bytes report
            // that line, and run resumes after it.
            ++i;
            rest = TrimLeft(lines_[i]);
        }
    }

    // Views into the constructor's text, each with one trailing '\r' removed.
    std::vector<std::string_view> lines_;
    std::vector<RegTextOp>& ops_;
    RegTextError& error_;
    // Set by the first section line; value lines before it are refused.
    bool inSection_ = false;
    bool deletedSection_ = false;
    RegRoot root_ = 0;
    std::vector<std::string> path_;
};

int LineAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t unit) {
    int line = 1;
    for (std::size_t k = 0; k + unit <= offset; k += unit) {
        if (bytes[k] == '\n' && (unit == 1 || bytes[k + 1] == 0)) ++line;
    }
    return line;
}

}  // namespace

// ops is cleared on entry and again on failure, so the caller never gets the operations of part of
// a text. The size limit is checked before the byte-order mark is removed.
bool ParseRegText(std::string_view text, std::vector<RegTextOp>& ops, RegTextError& error) {
    ops.clear();
    if (text.size() > kMaxRegTextBytes) {
        error = {0, fmt::format("registry text larger than {} MiB", kMaxRegTextBytes >> 20)};
        return false;
    }
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Parser parser(text, ops, error);
    if (!parser.run()) {
        ops.clear();
        return false;
    }
    return true;
}

// The first bytes choose the format: FE FF is refused, FF FE is UTF-16LE, anything else is UTF-8
// with an optional EF BB BF mark, which is removed. Errors carry the line where decoding stopped.
bool DecodeRegFile(std::span<const std::uint8_t> bytes, std::string& utf8, RegTextError& error) {
    utf8.clear();
    // UTF-16 takes at most twice the bytes of the same text in UTF-8 (for the characters that
    // registry text uses, at most as many): larger files cannot hold text the parser accepts.
    if (bytes.size() > 2 * kMaxRegTextBytes + 2) {
        error = {0, fmt::format("registry text larger than {} MiB", kMaxRegTextBytes >> 20)};
        return false;
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        error = {1, "UTF-16 big-endian files are not supported"};
        return false;
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        const auto body = bytes.subspan(2);
        // An odd body leaves half a unit; the error points at the line of the last byte.
        if (body.size() % 2 != 0) {
            error = {LineAt(body, body.size() - 1, 2), "UTF-16 file with an odd number of bytes"};
            return false;
        }
        // Decode pair by pair so that an unpaired surrogate is reported with its line.
        const std::size_t units = body.size() / 2;
        // A high surrogate followed by a low one is skipped as a pair (d83d de00 is one
        // character); a lone low surrogate, or a high one without a low after it, stops with that
        // unit's line. Only after this pass is the body converted.
        for (std::size_t k = 0; k < units; ++k) {
            const unsigned u = body[2 * k] | (body[2 * k + 1] << 8);
            if (u >= 0xD800 && u <= 0xDBFF) {
                const unsigned next =
                    k + 1 < units ? (body[2 * k + 2] | (body[2 * k + 3] << 8)) : 0;
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    ++k;
                    continue;
                }
            }
            if (u >= 0xD800 && u <= 0xDFFF) {
                error = {LineAt(body, 2 * k, 2), "unpaired UTF-16 surrogate"};
                return false;
            }
        }
        utf8 = *Utf16leToUtf8(body, true);
        return true;
    }
    // Error offsets count the removed mark: bytes.size() - text.size() is 3 after a mark and 0
    // without, so with a mark and 10 valid bytes the bad byte is at 13.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!IsValidUtf8(text)) {
        const std::size_t good = Utf8ValidPrefix(text);
        error = {LineAt(bytes, bytes.size() - text.size() + good, 1), "text is not valid UTF-8"};
        return false;
    }
    utf8.assign(text);
    return true;
}

namespace {
// Where sections of HKEY_CLASSES_ROOT are kept in the HKEY_LOCAL_MACHINE hive.
const std::vector<std::string> kClassesPath = {"Software", "Classes"};
}  // namespace

// ApplyRegOps checks every operation here before changing anything, so a refused text leaves the
// tree as it was. A HKEY_CLASSES_ROOT path counts two extra levels for Software\Classes, so its
// sections may be two levels shallower than the others.
bool CheckRegOps(RegRoot hiveRoot, const std::vector<RegTextOp>& ops, RegTextError& error) {
    const std::vector<std::string>& kClasses = kClassesPath;
    for (const auto& op : ops) {
        if (op.root != hiveRoot &&
            !(op.root == HKEY_CLASSES_ROOT && hiveRoot == HKEY_LOCAL_MACHINE)) {
            error = {op.line, fmt::format("a key of {} does not belong in the {} hive",
                                          RootName(op.root), RootName(hiveRoot))};
            return false;
        }
        if (op.path.size() + (op.root == HKEY_CLASSES_ROOT ? kClasses.size() : 0) > kMaxKeyDepth) {
            error = {op.line, fmt::format("key path deeper than {} levels", kMaxKeyDepth)};
            return false;
        }
        // "[-HKEY_CLASSES_ROOT]" is allowed, since it maps to deleting Software\Classes in the
        // HKEY_LOCAL_MACHINE hive; any other empty-path delete would remove the hive's root.
        if (op.kind == RegTextOp::Kind::DeleteKey && op.path.empty() &&
            op.root != HKEY_CLASSES_ROOT) {
            error = {op.line, "a root key cannot be deleted"};
            return false;
        }
    }
    return true;
}

// Operations run in text order, so a later line overrides an earlier one. any becomes true for a
// created key, a value set to something different, or a removal that found its target; applying
// the same text a second time leaves it false.
bool ApplyRegOps(RegNode& hive, RegRoot hiveRoot, const std::vector<RegTextOp>& ops,
                 RegTextError& error, bool* changed) {
    if (!CheckRegOps(hiveRoot, ops, error)) return false;
    const std::vector<std::string>& kClasses = kClassesPath;
    bool any = false;
    // New keys go at the end of their parent's children, found through the index; each parent
    // that got them out of name order is sorted once at the end (a key with many subkeys, in
    // any order, costs no quadratic time).
    bool disordered = false;
    for (const auto& op : ops) {
        std::vector<std::string> path;
        // HKEY_CLASSES_ROOT paths get Software\Classes in front: [HKCR\.txt] becomes
        // Software\Classes\.txt.
        if (op.root == HKEY_CLASSES_ROOT) path = kClasses;
        path.insert(path.end(), op.path.begin(), op.path.end());
        if (op.kind == RegTextOp::Kind::Key || op.kind == RegTextOp::Kind::SetValue) {
            RegNode* node = &hive;
            for (const auto& part : path) node = &node->appendChild(part, disordered, any);
            if (op.kind == RegTextOp::Kind::SetValue) {
                const RegNamedValue* existing = node->value(FoldName(op.name));
                // RegValue equality decides: setting a value to what it already holds is no
                // change.
                if (!existing || existing->value != op.value) {
                    node->setValue(op.name, op.value);
                    any = true;
                }
            }
            continue;
        }
        RegNode* node = &hive;
        // DeleteKey walks to the key's parent, DeleteValue to the key itself. For DeleteKey path
        // is never empty here: CheckRegOps refused an empty root delete and HKEY_CLASSES_ROOT adds
        // two parts, so size() - 1 does not wrap.
        const std::size_t depth =
            op.kind == RegTextOp::Kind::DeleteKey ? path.size() - 1 : path.size();
        for (std::size_t k = 0; k < depth && node; ++k) node = node->child(FoldName(path[k]));
        // A key missing on the way makes the delete do nothing, without error.
        if (!node) continue;
        if (op.kind == RegTextOp::Kind::DeleteKey) {
            any = node->removeChild(FoldName(path.back())) || any;
        } else {
            any = node->removeValue(FoldName(op.name)) || any;
        }
    }
    // Sorts once, only when some append broke the order, before the caller sees the tree.
    if (disordered) hive.sortChildrenBelow();
    if (changed) *changed = any;
    return true;
}

// ---- writing -------------------------------------------------------------------------------

namespace {

// Escapes exactly the two characters quoted() unescapes, so the text reads back unchanged.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// The REG_SZ bytes as "text" when the text gives back exactly these bytes and fits on a line.
bool AsPlainText(const RegValue& v, std::string& text) {
    const auto& d = v.data;
    if (d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0) {
        return false;
    }
    auto decoded = Utf16leToUtf8(std::span(d).first(d.size() - 2), true);
    if (!decoded) return false;
    if (std::any_of(decoded->begin(), decoded->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return false;
    }
    text = std::move(*decoded);
    return true;
}

// lineStart lets the byte layout count columns from the start of the line, name included.
void AppendValue(std::string& out, const RegNamedValue& nv) {
    const std::size_t lineStart = out.size();
    if (nv.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, nv.name);
    }
    out += '=';
    const RegValue& v = nv.value;
    std::string text;
    if (v.type == REG_SZ && AsPlainText(v, text)) {
        AppendQuoted(out, text);
        out += '\n';
        return;
    }
    // Only 4-byte DWORD data gets the dword: form; any other size falls through to hex(4):.
    if (v.type == REG_DWORD && v.data.size() == 4) {
        out += fmt::format("dword:{:08x}\n", *v.dword());
        return;
    }
    if (v.type == REG_BINARY) {
        out += "hex:";
    } else {
        // The type is written in hexadecimal, as the parser reads it: type 11 gives "hex(b):".
        out += fmt::format("hex({:x}):", v.type);
    }
    // Bytes as export tools lay them out: lines of at most 80 columns, continued with a
    // backslash and indented by two spaces.
    std::size_t column = out.size() - lineStart;
    // Each byte takes three columns with its comma, the last byte two. A byte that would pass
    // column 77 starts a new line after a backslash, at column 2 behind the two-space indent.
    for (std::size_t k = 0; k < v.data.size(); ++k) {
        const bool last = k + 1 == v.data.size();
        const std::size_t width = last ? 2 : 3;
        if (column + width > 77) {
            out += "\\\n  ";
            column = 2;
        }
        out += fmt::format("{:02x}", v.data[k]);
        if (!last) out += ',';
        column += width;
    }
    out += '\n';
}

}  // namespace

// path holds the section name of the key being visited; each frame records its length above that
// key so it can be cut back when the key's children are done.
void SerializeKey(std::string& out, const RegNode& key, std::string_view sectionName,
                  bool writeEmptySection) {
    std::string path(sectionName);
    auto section = [&](const RegNode& node, bool always) {
        // A key without values is written only when asked: the starting key when writeEmptySection
        // is set, any other key when it has no subkeys.
        if (!always && node.values.empty()) return;
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& v : node.values) AppendValue(out, v);
        out += '\n';
    };
    section(key, writeEmptySection);
    // Depth first with a stack of (key, next child, length of the path above the key's name).
    struct Frame {
        const RegNode* node;
        std::size_t next;
        std::size_t pathLength;
    };
    std::vector<Frame> stack{{&key, 0, path.size()}};
    while (!stack.empty()) {
        // top refers into the stack and is read only before the push_back below, which may move
        // the stack.
        Frame& top = stack.back();
        if (top.next == top.node->children.size()) {
            path.resize(top.pathLength);
            stack.pop_back();
            continue;
        }
        const RegNode& child = top.node->children[top.next++];
        const std::size_t above = path.size();
        path += '\\';
        path += child.name;
        // A key with subkeys is made by their sections; it needs one of its own for values.
        section(child, child.children.empty());
        stack.push_back({&child, 0, above});
    }
}

// The root key gets a section only when it has values; a blank line follows the header.
std::string SerializeHive(const RegNode& hive, RegRoot hiveRoot) {
    std::string out(kRegFileHeader);
    out += "\n\n";
    SerializeKey(out, hive, RootName(hiveRoot), false);
    return out;
}

}  // namespace kw
