// The hive file format: every value type written by the store, read back from the file text, and
// laid out as registry export files lay it out; hand-written and foreign files; malformed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"
#include "registry/registry_fixture.h"

using namespace kw;

namespace {

// Key path shared by the round-trip and import tests; SplitKeyPath cuts it at each backslash into
// four names, which Find then walks one level at a time.
constexpr std::string_view kKey = "Software\\Quorvane\\Keelwise\\Options";

// Parses hive text into a tree of the user hive; fails the test on a parse error.
RegNode ParseUserHive(std::string_view text) {
    std::vector<RegTextOp> ops;
    RegTextError error;
    RegNode tree;
    // EXPECT rather than ASSERT, so a parse error is reported but the function still returns; the
    // tree may then be empty or partial, and the caller's own null checks stop the test.
    EXPECT_TRUE(ParseRegText(text, ops, error)) << "line " << error.line << ": " << error.message;
    // Ops are applied under the user root, so a section of another root makes this fail, as
    // KeysOfAnotherRootDoNotBelongInAHive shows.
    EXPECT_TRUE(ApplyRegOps(tree, HKEY_CURRENT_USER, ops, error)) << error.message;
    return tree;
}

// Looks up a key below the root of a parsed tree, one path part at a time; gives nullptr when any
// part is missing.
const RegNode* Find(const RegNode& tree, std::string_view path) {
    std::vector<std::string> parts;
    // A path SplitKeyPath refuses is treated like a missing key, so callers need only one null
    // check.
    if (!SplitKeyPath(path, parts)) return nullptr;
    const RegNode* node = &tree;
    for (const auto& p : parts) {
        // Children are looked up by folded name, so the search ignores case:
        // "SOFTWARE\\classes\\.TXT" finds a key stored with other capitals.
        node = node->child(FoldName(p));
        if (!node) return nullptr;
    }
    return node;
}

// Lets byte lists be written as plain ints; each int is converted to uint8_t, so values outside
// 0..255 wrap modulo 256.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// One value for the round-trip test: label is only used in failure messages, name may be empty for
// the default value, and line is the exact first line of the value in the file.
struct RoundTripCase {
    const char* label;
    std::string name;
    RegValue value;
    std::string line;  // the value's line as the file must show it (first line only)
};

std::vector<RoundTripCase> RoundTripCases() {
    // 300 bytes counting 0..255 and wrapping, so the blob spans several lines and byte values
    // repeat.
    std::vector<std::uint8_t> counting(300);
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
    // The expected lines encode the rules of the writer. Text that a quoted line cannot hold, such
    // as a line break, and REG_SZ data without its terminating zero are written as hex(1) with
    // their exact bytes. A dword of the wrong size becomes hex(4), and a qword is hex(b) in
    // little-endian order. Unknown types show their number in hex(...). For the blob, "Blob"=hex:
    // takes 11 columns, 22 bytes at three columns each take 66, and the backslash takes one: 78
    // columns, so a 23rd byte would pass 80.
    return {
        {"plain text", "Text", RegValue::String("hello"), "\"Text\"=\"hello\""},
        {"escapes", "Esc", RegValue::String("C:\\Dir\\\"q\""), R"("Esc"="C:\\Dir\\\"q\"")"},
        {"unicode text", "Grüße", RegValue::String("Grüße – 日本 😀"),
         "\"Grüße\"=\"Grüße – 日本 😀\""},
        {"empty text", "Empty", RegValue::String(""), "\"Empty\"=\"\""},
        {"default value", "", RegValue::String("dflt"), "@=\"dflt\""},
        {"name with escapes", "na\"me\\", RegValue::String("x"), R"("na\"me\\"="x")"},
        {"text with a line break", "Lines", RegValue::String("a\nb"),
         "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00"},
        {"text without its zero", "Raw", RegValue{REG_SZ, Bytes({0x61, 0x00})},
         "\"Raw\"=hex(1):61,00"},
        {"dword", "Count", RegValue::Dword(10), "\"Count\"=dword:0000000a"},
        {"dword all ones", "Neg", RegValue::Dword(0xFFFFFFFFu), "\"Neg\"=dword:ffffffff"},
        {"dword of odd size", "Odd", RegValue{REG_DWORD, Bytes({1, 2, 3})},
         "\"Odd\"=hex(4):01,02,03"},
        {"qword", "Big", RegValue::Qword(0x0102030405060708ull),
         "\"Big\"=hex(b):08,07,06,05,04,03,02,01"},
        {"expandable text", "Exp", RegValue::String("%T%\\x", REG_EXPAND_SZ),
         "\"Exp\"=hex(2):25,00,54,00,25,00,5c,00,78,00,00,00"},
        {"multi-string", "Multi", RegValue::MultiString({"a", "bc"}),
         "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00"},
        {"empty multi-string", "NoText", RegValue::MultiString({}), "\"NoText\"=hex(7):00,00"},
        {"empty binary", "Nothing", RegValue::Binary({}), "\"Nothing\"=hex:"},
        {"long binary", "Blob", RegValue::Binary(counting),
         "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\"},
        {"none type", "None", RegValue{REG_NONE, Bytes({1})}, "\"None\"=hex(0):01"},
        {"unknown type", "Odd type", RegValue{0x12345, Bytes({0xff})},
         "\"Odd type\"=hex(12345):ff"},
    };
}

TEST(RegistryFormat, EveryValueTypeSurvivesTheFileAndIsWrittenAsExportFilesWriteIt) {
    kwtest::ScratchRegistry scratch;
    const auto cases = RoundTripCases();
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, key), regerr::Success);
    // Values are set in list order; the order check at the end of the test relies on it.
    for (const auto& c : cases) {
        ASSERT_EQ(key.setValue(c.name, c.value), regerr::Success) << c.label;
    }
    const std::string text = kwtest::ReadFile(scratch.userHive());
    // rfind with position 0 is a prefix test: the file must begin with the header line.
    ASSERT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    // The section header must be a whole line, hence the newlines on both sides.
    EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Keelwise\\Options]\n"),
              std::string::npos);

    // The text parsed afresh, independently of the store's cache.
    const RegNode tree = ParseUserHive(text);
    const RegNode* options = Find(tree, kKey);
    ASSERT_NE(options, nullptr);
    // An equal count shows no value was lost or doubled, the default value included.
    ASSERT_EQ(options->values.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Matched as a whole line; for the blob this is only its first line, which ends in the
        // continuation backslash.
        EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << text;
        const RegNamedValue* v = options->value(FoldName(c.name));
        ASSERT_NE(v, nullptr);
        // The stored name keeps its spelling, capitals and non-ASCII letters included, though
        // lookup goes by the folded name.
        EXPECT_EQ(v->name, c.name);
        EXPECT_EQ(v->value, c.value);
    }
    // Values keep the order in which they were first set.
    EXPECT_EQ(options->values.front().name, "Text");
    // The last case's name; together with the first, this shows values stay in insertion order
    // rather than being sorted.
    EXPECT_EQ(options->values.back().name, "Odd type");
}

TEST(RegistryFormat, LongBinaryIsWrappedOnContinuationLinesOfAtMost80Columns) {
    std::vector<std::uint8_t> bytes(1000);
    // i * 7 is truncated to a byte, so the data is not a simple run and exercises every digit
    // pair.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    RegNode tree;
    tree.ensureChild("K").setValue("A rather long value name for wrapping",
                                   RegValue::Binary(bytes));
    // Serialized straight from the tree, with no store or file involved.
    const std::string text = SerializeHive(tree, HKEY_CURRENT_USER);
    std::istringstream lines(text);
    std::string line;
    int continued = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 80u) << line;
        // Continuation lines start with two spaces.
        if (line.rfind("  ", 0) == 0) ++continued;
    }
    // 1000 bytes at three columns each need 3000 columns, so at most 80 columns a line gives well
    // over ten lines for any wrapping.
    EXPECT_GT(continued, 10);
    const RegNode back = ParseUserHive(text);
    // Whole-tree equality: parsing the wrapped text must give back the same key and value exactly.
    EXPECT_EQ(back, tree);
}

TEST(RegistryFormat, HandWrittenAndForeignSpellingsAreRead) {
    // CR LF line ends, comments, blank lines, upper-case hex, short dword, spaces around bytes,
    // continuation lines, abbreviated root, deletions of a key and a value.
    const std::string text =
        "\xEF\xBB\xBF"
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; settings of one user\r\n"
        "[HKCU\\Software\\A]\r\n"
        "\"Short\"=dword:A\r\n"
        "\"Spaced\" = \"x\"  \r\n"
        "\"Bytes\"=hex:DE, AD ,\\\r\n"
        "    BE,EF\r\n"
        "\"Gone\"=\"soon\"\r\n"
        "\"Gone\"=-\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\B]\r\n"
        "[-HKEY_CURRENT_USER\\Software\\B]\r\n"
        "\"Ignored\"=\"inside a deleted key\"\r\n";
    // The text starts with a UTF-8 byte-order mark, which ParseRegText must skip.
    const RegNode tree = ParseUserHive(text);
    const RegNode* a = Find(tree, "Software\\A");
    ASSERT_NE(a, nullptr);
    // "dword:A" has a single hex digit and reads as 10; lower-case lookups show that names match
    // regardless of case.
    EXPECT_EQ(a->value("short")->value, RegValue::Dword(10));
    EXPECT_EQ(a->value("spaced")->value, RegValue::String("x"));
    // Spaces around the bytes and the line break after the backslash are dropped, joining the four
    // bytes into one value.
    EXPECT_EQ(a->value("bytes")->value, RegValue::Binary(Bytes({0xde, 0xad, 0xbe, 0xef})));
    // A value set and then deleted with =- in the same section is gone.
    EXPECT_EQ(a->value("gone"), nullptr);
    // The value line after the deletion of B does not bring the key back.
    EXPECT_EQ(Find(tree, "Software\\B"), nullptr);
    // Only Short, Spaced and Bytes remain.
    EXPECT_EQ(a->values.size(), 3u);
}

TEST(RegistryFormat, MalformedTextIsReportedWithItsLine) {
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n";
    struct Case {
        std::string text;
        int line;
        std::string what;
    };
    const Case cases[] = {
        {"REGEDIT4\n", 1, "REGEDIT4"},
        {"Some other file\n", 1, "first line"},
        {"Windows Registry Editor Version 5.00\n\"v\"=\"x\"\n", 2, "before the first key"},
        {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\S]\n", 2, "unknown root"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K\n", 2, "']'"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a\\\\b]\n", 2, "key path"},
        {head + "\"v\"=\"no end\n", 4, "closing quote"},
        {head + "\"v\"=\"bad \\n escape\"\n", 4, "escape"},
        {head + "\"v\"=\"x\" trailing\n", 4, "after the closing quote"},
        {head + "\"v\"=dword:123456789\n", 4, "dword"},
        {head + "\"v\"=dword:xyz\n", 4, "dword"},
        {head + "\"v\"=hex:01,zz\n", 4, "\"zz\""},
        {head + "\"v\"=hex:01,,02\n", 4, "empty byte"},
        {head + "\"v\"=hex(q):01\n", 4, "type number"},
        {head + "\"v\"=hex:01,\\\n  02,\\\n  1ff\n", 6, "\"1ff\""},
        {head + "\"v\"=hex:01,\\\n", 4, "end of the file"},
        {head + "\"v\"=str\n", 4, "unrecognised"},
        {head + "v=\"x\"\n", 4, "expected"},
        {head + "\"v\" \"x\"\n", 4, "'='"},
        {head + "\"\"=\"x\"\n", 4, "@"},
        {head + "\"v\"=\"\xC3\x28\"\n", 4, "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<RegTextOp> ops;
        RegTextError error;
        EXPECT_FALSE(ParseRegText(c.text, ops, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.what), std::string::npos) << error.message;
        // A failed parse leaves no partial list of operations behind.
        EXPECT_TRUE(ops.empty());
    }
}

TEST(RegistryFormat, KeysOfAnotherRootDoNotBelongInAHive) {
    std::vector<RegTextOp> ops;
    RegTextError error;
    // The parser accepts any known root; only applying the ops to a hive checks which root it may
    // hold.
    ASSERT_TRUE(ParseRegText("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\X]\n",
                             ops, error));
    RegNode tree;
    EXPECT_FALSE(ApplyRegOps(tree, HKEY_CURRENT_USER, ops, error));
    // The line number of the section header is carried through the ops into the apply error.
    EXPECT_EQ(error.line, 3);
    // The classes root lives in the machine hive.
    ASSERT_TRUE(ParseRegText(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\.txt]\n@=\"txtfile\"\n", ops,
        error));
    // Applied to the machine hive, a classes-root key lands under SOFTWARE\classes, which Find
    // reaches with other capitals.
    ASSERT_TRUE(ApplyRegOps(tree, HKEY_LOCAL_MACHINE, ops, error));
    const RegNode* ext = Find(tree, "SOFTWARE\\classes\\.TXT");
    ASSERT_NE(ext, nullptr);
    // The empty name is the default value, written @ in the file.
    EXPECT_EQ(ext->value("")->value, RegValue::String("txtfile"));
}

// A registry editor's export: UTF-16LE with byte-order mark and CR LF line ends.
std::vector<std::uint8_t> AsExportFile(std::string_view utf8) {
    // The UTF-16LE byte-order mark; the CR LF line ends must already be in the text passed in.
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    const auto body = Utf8ToUtf16le(utf8, false);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

TEST(RegistryFormat, ExportFileInUtf16WithByteOrderMarkIsImportedIntoBothHives) {
    kwtest::ScratchRegistry scratch;
    // Multi-string "Zürich","東京" and expandable "%P%\ü" as UTF-16LE hex, as exports show them.
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quorvane\\Keelwise\\Options]\r\n"
        "\"ConfirmCancel\"=dword:ffffffff\r\n"
        "\"DefaultTime\"=\"08:30 – früh\"\r\n"
        "\"Cities\"=hex(7):5a,00,fc,00,72,00,69,00,63,00,68,00,00,00,71,67,ac,4e,00,00,\\\r\n"
        "  00,00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Keelwise\\4.1]\r\n"
        "\"MaxWarnErrors\"=dword:000001f4\r\n"
        "\"Path\"=hex(2):25,00,50,00,25,00,5c,00,fc,00,00,00\r\n"
        "\r\n"
        "[HKEY_CLASSES_ROOT\\KORKeelwiseSched3.KORScheduler\\CLSID]\r\n"
        "@=\"{0E2A4C1B-0000-0000-0000-000000000001}\"\r\n";
    const auto bytes = AsExportFile(text);
    const auto file = scratch.path() / "export.reg";
    kwtest::WriteFile(file, std::string(bytes.begin(), bytes.end()));

    // Import must detect the UTF-16 encoding from its byte-order mark and send each section to the
    // hive of its root.
    ASSERT_EQ(RegImportFile(file), regerr::Success) << RegLastErrorMessage();

    RegKey options;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kKey, KEY_READ, options), regerr::Success);
    std::uint32_t d = 0;
    // Looked up in lower case while the file spells ConfirmCancel, so value names on import also
    // match regardless of case.
    EXPECT_EQ(options.queryDword("confirmcancel", d), regerr::Success);
    EXPECT_EQ(d, 0xFFFFFFFFu);
    std::string s;
    EXPECT_EQ(options.queryString("DefaultTime", s), regerr::Success);
    EXPECT_EQ(s, "08:30 – früh");
    RegValue cities;
    ASSERT_EQ(options.queryValue("Cities", cities), regerr::Success);
    // strings() splits the multi-string at its zero terminators and converts each part to UTF-8.
    EXPECT_EQ(cities.strings(), (std::vector<std::string>{"Zürich", "東京"}));

    RegKey machine;
    ASSERT_EQ(
        RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Keelwise\\4.1", KEY_READ, machine),
        regerr::Success);
    EXPECT_EQ(machine.queryDword("MaxWarnErrors", d), regerr::Success);
    // dword:000001f4 is 500.
    EXPECT_EQ(d, 500u);
    EXPECT_EQ(machine.queryString("Path", s), regerr::Success);
    // Expandable text is returned as stored; %P% is not expanded.
    EXPECT_EQ(s, "%P%\\ü");

    RegKey clsid;
    ASSERT_EQ(
        RegOpenKey(HKEY_CLASSES_ROOT, "KORKeelwiseSched3.KORScheduler\\CLSID", KEY_READ, clsid),
        regerr::Success);
    EXPECT_EQ(clsid.queryString("", s), regerr::Success);
    EXPECT_EQ(s, "{0E2A4C1B-0000-0000-0000-000000000001}");
    // The user's values went to the user hive and nowhere else.
    EXPECT_NE(kwtest::ReadFile(scratch.userHive()).find("ConfirmCancel"), std::string::npos);
    // The machine hive must not get a copy of the user's values.
    EXPECT_EQ(kwtest::ReadFile(scratch.machineHive()).find("ConfirmCancel"), std::string::npos);
}

TEST(RegistryFormat, ImportWithAnErrorChangesNothing) {
    kwtest::ScratchRegistry scratch;
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Imported]\r\n"
        "\"Good\"=dword:00000001\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Imported]\r\n"
        "\"Bad\"=dword:nothex\r\n";
    const auto bytes = AsExportFile(text);
    const auto file = scratch.path() / "broken.reg";
    kwtest::WriteFile(file, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(RegImportFile(file), regerr::InvalidParameter);
    EXPECT_NE(RegLastErrorMessage().find("broken.reg, line 6"), std::string::npos)
        << RegLastErrorMessage();
    RegKey key;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Imported", KEY_READ, key),
              regerr::FileNotFound);
    // Not even the user hive file is created.
    EXPECT_FALSE(std::filesystem::exists(scratch.userHive()));

    // An unpaired surrogate in a UTF-16 file is an error on its line, not a silent replacement.
    std::vector<std::uint8_t> bad = AsExportFile("Windows Registry Editor Version 5.00\r\n\r\n");
    bad.push_back(0x00);
    bad.push_back(0xD8);
    kwtest::WriteFile(file, std::string(bad.begin(), bad.end()));
    EXPECT_EQ(RegImportFile(file), regerr::InvalidParameter);
    EXPECT_NE(RegLastErrorMessage().find("line 3"), std::string::npos) << RegLastErrorMessage();
}

TEST(RegistryFormat, ExportedKeyImportsBackToTheSameValues) {
    kwtest::ScratchRegistry scratch;
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "CLSID\\{X}\\Sub", KEY_ALL_ACCESS, key),
              regerr::Success);
    ASSERT_EQ(key.setString("AppId", "{Y}"), regerr::Success);
    ASSERT_EQ(key.setValue("Bin", RegValue::Binary(Bytes({1, 2, 3}))), regerr::Success);
    std::string text;
    // The path is given with other capitals; the export in the next line uses the stored spelling
    // and includes the subkey Sub.
    ASSERT_EQ(RegExportKey(HKEY_CLASSES_ROOT, "clsid\\{x}", text), regerr::Success);
    EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\CLSID\\{X}\\Sub]"), std::string::npos) << text;
    // Deletes the whole CLSID tree so that the import below must rebuild it from the text alone.
    ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID"), regerr::Success);
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "CLSID\\{X}\\Sub", KEY_READ, key),
              regerr::FileNotFound);
    const auto file = scratch.path() / "back.reg";
    kwtest::WriteFile(file, text);
    // The exported text is plain UTF-8 without a byte-order mark, and import must accept it as
    // well.
    ASSERT_EQ(RegImportFile(file), regerr::Success) << RegLastErrorMessage();
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "CLSID\\{X}\\Sub", KEY_READ, key), regerr::Success);
    std::string s;
    EXPECT_EQ(key.queryString("appid", s), regerr::Success);
    EXPECT_EQ(s, "{Y}");
    RegValue bin;
    EXPECT_EQ(key.queryValue("BIN", bin), regerr::Success);
    EXPECT_EQ(bin, RegValue::Binary(Bytes({1, 2, 3})));
}

TEST(RegistryFormat, TextConversionsAreExactForValidTextAndStrictWhereAsked) {
    const std::string samples[] = {"", "a", "ü", "€", "😀", "mixed ascii ü € 😀 end"};
    for (const auto& s : samples) {
        const auto utf16 = Utf8ToUtf16le(s, false);
        // With true the conversion back is strict and gives an optional; every sample must come
        // back unchanged.
        EXPECT_EQ(Utf16leToUtf8(utf16, true), s);
    }
    // U+1F600 is the surrogate pair D83D DE00, each unit stored low byte first.
    EXPECT_EQ(Utf8ToUtf16le("😀", false), Bytes({0x3d, 0xd8, 0x00, 0xde}));
    // A lone high surrogate has no code point, so strict conversion yields no value.
    EXPECT_FALSE(Utf16leToUtf8(Bytes({0x3d, 0xd8}), true).has_value());
    // Non-strict conversion replaces it with U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(Utf16leToUtf8(Bytes({0x3d, 0xd8}), false), "\xEF\xBF\xBD");
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    // Folding covers Latin, Greek and Cyrillic capitals, not just ASCII.
    EXPECT_EQ(FoldName("ToolBar ÄÖÜ ΣΑ ЖЁ Ÿ"), FoldName("toolbar äöü σα жё ÿ"));
    EXPECT_NE(FoldName("a"), FoldName("b"));
}

}  // namespace

namespace {

// A key path of `levels` one-letter names.
std::string DeepPath(std::size_t levels) {
    // Names cycle through a..z, so three levels give "a\\b\\c"; zero levels give an empty string.
    std::string path;
    for (std::size_t k = 0; k < levels; ++k) {
        if (k) path += '\\';
        path += static_cast<char>('a' + k % 26);
    }
    return path;
}

}  // namespace

// Keys as deep as the limit are stored and read back; deeper ones are refused with a clear
// message, by the store's calls and by an import, however deep they are; the hive stays usable.
TEST(RegistryFormat, KeysDeeperThanTheLimitAreRefusedWithoutHarm) {
    kwtest::ScratchRegistry scratch;
    RegKey key;
    // A path exactly at the limit is still accepted.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, DeepPath(kMaxKeyDepth), KEY_ALL_ACCESS, key),
              regerr::Success);
    ASSERT_EQ(key.setDword("Bottom", 7), regerr::Success);
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, DeepPath(kMaxKeyDepth + 1), KEY_ALL_ACCESS, key),
              regerr::InvalidParameter);
    // A path one level over and one far over must fail in the same way with the same message.
    for (const std::size_t levels : {kMaxKeyDepth + 1, std::size_t{100'000}}) {
        SCOPED_TRACE(levels);
        const auto file = scratch.path() / "deep.reg";
        kwtest::WriteFile(file, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" +
                                    DeepPath(levels) + "]\n\"V\"=dword:00000001\n");
        EXPECT_EQ(RegImportFile(file), regerr::InvalidParameter);
        EXPECT_NE(RegLastErrorMessage().find("line 3: key path deeper than 512 levels"),
                  std::string::npos)
            << RegLastErrorMessage();
    }
    // A hive file that holds such a line (written by hand or by an older version) is reported
    // as damaged, and the next write keeps it aside and goes on.
    kwtest::WriteFile(scratch.userHive(),
                      "Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_CURRENT_USER\\" +
                          DeepPath(100'000) + "]\n");
    // The damaged hive is reported when it is next read, even for a key unrelated to the deep one.
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software", KEY_READ, key), regerr::RegistryCorrupt);
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\After", KEY_ALL_ACCESS, key),
              regerr::Success);
    EXPECT_EQ(key.setDword("Works", 1), regerr::Success);
}

// Trees far deeper than any hive holds are copied, compared, written and freed without
// recursion, and written as one section for the one key that needs it.
TEST(RegistryFormat, ATreeOfAnyDepthIsWrittenComparedAndFreedWithoutRecursion) {
    constexpr std::size_t kLevels = 200'000;
    RegNode tree;
    RegNode* node = &tree;
    // Each step adds a single child "k" below the last one, making a chain of 200,000 keys.
    for (std::size_t k = 0; k < kLevels; ++k) node = &node->ensureChild("k");
    node->setValue("V", RegValue::Dword(1));
    const std::string text = SerializeHive(tree, HKEY_CURRENT_USER);
    // Only the deepest key holds a value, so it alone gets a section; keys that are just on its
    // path get none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 1);
    // The one header repeats "k\\" per level, two characters each, so the text stays near 2 *
    // kLevels.
    EXPECT_LT(text.size(), 2 * kLevels + 100);
    RegNode other;
    other.ensureChild("k");
    // The trees first differ two levels down; the comparison must still end, and so must the
    // destruction of the deep tree when it leaves scope.
    EXPECT_FALSE(tree == other);
}

// A text or a hive beyond the size limit is refused with a clear message; a change that would
// make the hive that large is not written, and the hive keeps its last content.
TEST(RegistryFormat, TextsAndHivesBeyondTheSizeLimitAreRefused) {
    std::vector<RegTextOp> ops;
    RegTextError error;
    std::string huge = "Windows Registry Editor Version 5.00\n;";
    // The header plus the semicolon push the text just past the limit; the comment line itself is
    // well formed.
    huge.append(kMaxRegTextBytes, ' ');
    EXPECT_FALSE(ParseRegText(huge, ops, error));
    EXPECT_EQ(error.message, "registry text larger than 32 MiB");
    huge.clear();
    // Frees the 32 MiB string before the store work below.
    huge.shrink_to_fit();

    kwtest::ScratchRegistry scratch;
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Big", KEY_ALL_ACCESS, key),
              regerr::Success);
    ASSERT_EQ(key.setDword("Kept", 1), regerr::Success);
    // Each byte of binary data takes about three in the file: the third block of 4 MiB is one
    // too many.
    const std::vector<std::uint8_t> block(4 << 20, 0xAB);
    EXPECT_EQ(key.setValue("Blob1", RegValue::Binary(block)), regerr::Success);
    EXPECT_EQ(key.setValue("Blob2", RegValue::Binary(block)), regerr::Success);
    const std::string before = kwtest::ReadFile(scratch.userHive());
    EXPECT_EQ(key.setValue("Blob3", RegValue::Binary(block)), regerr::CantWrite);
    EXPECT_NE(RegLastErrorMessage().find("would grow larger than 32 MiB"), std::string::npos)
        << RegLastErrorMessage();
    // The refused save leaves the file byte for byte as before.
    EXPECT_EQ(kwtest::ReadFile(scratch.userHive()), before);
    EXPECT_LE(std::filesystem::file_size(scratch.userHive()), kMaxRegTextBytes);
    std::uint32_t v = 0;
    EXPECT_EQ(key.queryDword("Kept", v), regerr::Success);
    RegValue blob;
    // The refused value is not kept in the store either, so a later read finds nothing.
    EXPECT_EQ(key.queryValue("Blob3", blob), regerr::FileNotFound);
}
