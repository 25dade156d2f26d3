#include "locale/catalogue.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "locale/locale_settings.h"
#include "platform/automation/error.h"

namespace kor {

namespace {

// The loader's module state, one copy per process.
struct CatalogueState {
    std::string path;
    std::string program{kComponentProgramName};
    MessageTable messages;
    bool loaded = false;
    bool found = false;
    std::int32_t language = kCatalogueFallbackLanguage;
    CatalogueDiagnostics diagnostics;
};

CatalogueState& State() {
    static CatalogueState state;
    return state;
}

// An object of this library: its address tells dladdr which loaded file holds this code.
const char kModuleAnchor = 0;

struct ModuleFacts {
    std::string folder;
    bool inMainProgram = false;
};

const ModuleFacts& Module() {
    static const ModuleFacts facts = [] {
        namespace fs = std::filesystem;
        ModuleFacts f;
        std::error_code ec;
        Dl_info self{};
        const bool known = dladdr(&kModuleAnchor, &self) != 0;

        // The program's own file: the module that holds the program headers of the executable.
        Dl_info program{};
        const auto phdr = getauxval(AT_PHDR);
        const bool programKnown =
            phdr != 0 && dladdr(reinterpret_cast<const void*>(phdr), &program) != 0;
        f.inMainProgram = known && programKnown && self.dli_fbase == program.dli_fbase;

        fs::path file;
        if (f.inMainProgram || !known || self.dli_fname == nullptr || *self.dli_fname == '\0') {
            file = fs::canonical("/proc/self/exe", ec);
        } else {
            file = fs::canonical(self.dli_fname, ec);
            if (ec) file = fs::path(self.dli_fname);
        }
        f.folder = file.parent_path().string();
        if (f.folder.empty()) f.folder = ".";
        return f;
    }();
    return facts;
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The text form of a parameter. Null reads as the empty text: a message that reports a missing
// database value must still come out as a message, not as an error.
std::string ParamText(const kw::Variant& value) {
    if (value.isNull()) return std::string();
    return value.toString();
}

std::string SubstituteNumbered(std::string text, std::span<const kw::Variant> params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        text = KOR_ReplaceFirst(text, ParamText(params[i]), "%" + std::to_string(i + 1), false);
    }
    return text;
}

// Characters (code points) in a UTF-8 text: every byte that does not continue a sequence.
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++n;
    }
    return n;
}

constexpr std::size_t kMaxPosition = 32767;  // the largest 16-bit signed position

}  // namespace

std::string& CatalogPath() {
    return State().path;
}
std::string& CatalogProgramName() {
    return State().program;
}
const MessageTable& Messages() {
    return State().messages;
}
bool MessagesLoaded() {
    return State().loaded;
}
bool CatalogueFound() {
    return State().found;
}
std::int32_t CatalogueLanguage() {
    return State().language;
}

void SetCatalogueDiagnostics(CatalogueDiagnostics diagnostics) {
    State().diagnostics = std::move(diagnostics);
}

const std::string& ComponentFolder() {
    return Module().folder;
}

bool KOR_IsCompiled() {
    return !Module().inMainProgram;
}

std::string ResolveCatalogPath(const std::string& componentFolder, bool compiled,
                               const std::string& sourceTree) {
    const std::string fileName(kCatalogueFileName);
    std::string path = componentFolder + "/" + fileName;
    if (IsFile(path)) return path;
    // An installed component (<prefix>/lib/keelwise) finds the product's data in
    // <prefix>/share/keelwise.
    if (std::string installed = componentFolder + "/../../share/keelwise/" + fileName;
        IsFile(installed)) {
        return installed;
    }
    if (compiled) return path;
    // Development runs: the release folder beside the build, then the catalogue of the source tree.
    std::string candidates[] = {
        componentFolder + "/../nextrelease/" + fileName,
        sourceTree.empty() ? std::string() : sourceTree + "/data/" + fileName};
    for (std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        path = std::move(candidate);
        if (IsFile(path)) break;
    }
    return path;
}

void KOR_LoadMessages() {
    CatalogueState& state = State();
    // The locale cache gives the language of the user's locale.
    KOR_LocaleInit();
    state.language = KOR_Locale().localeId;
    if (state.path.empty()) {
        const char* sourceTree = std::getenv("KEELWISE_SOURCE_DIR");
        state.path = ResolveCatalogPath(ComponentFolder(), KOR_IsCompiled(),
                                        sourceTree != nullptr ? sourceTree : "");
    }

    KORCatalogReader reader(state.diagnostics);
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t count = 0;
    bool found = false;
    reader.OpenCatalog(state.program, state.path, first, last, count, found);
    state.found = found;
    if (found) {
        MessageTable table(first, last);
        bool fallbackUsed = false;
        reader.ReadMessages(state.language, fallbackUsed, table);
        state.messages = std::move(table);
    } else {
        state.messages = MessageTable();
    }
    state.loaded = true;
}

std::string KOR_MessageV(std::int32_t number, std::span<const kw::Variant> params) {
    const std::string& entry = State().messages.text(number);
    return SubstituteNumbered(entry.empty() ? std::string(kUndefinedMessage) : entry, params);
}

std::string KOR_FormatTextV(std::string_view text, std::span<const kw::Variant> params) {
    if (text.find("%1") != std::string_view::npos) {
        return SubstituteNumbered(std::string(text), params);
    }
    std::string result(text);
    for (const kw::Variant& param : params) {
        result = KOR_ReplaceFirst(result, ParamText(param), "|", false);
    }
    return result;
}

std::string KOR_ReplaceFirst(std::string_view text, std::string_view replacement,
                             std::string_view search, bool quote) {
    if (text.empty() || search.empty()) return std::string();
    std::string inserted;
    if (quote) {
        inserted.reserve(replacement.size() + 2);
        inserted.append("'").append(replacement).append("'");
    } else {
        inserted.assign(replacement);
    }
    const std::size_t offset = text.find(search);
    if (offset == std::string_view::npos) {
        std::string result(text);
        result.append(" ").append(inserted);
        return result;
    }
    // The position was a 16-bit number: a match starting beyond character 32767 overflowed. A byte
    // offset below the limit cannot hold more characters than that, so only long texts are counted.
    if (offset >= kMaxPosition && CodePoints(text.substr(0, offset)) + 1 > kMaxPosition) {
        kw::Raise(kw::err::Overflow);
    }
    std::string result;
    result.reserve(text.size() - search.size() + inserted.size());
    result.append(text.substr(0, offset))
        .append(inserted)
        .append(text.substr(offset + search.size()));
    return result;
}

}  // namespace kor
