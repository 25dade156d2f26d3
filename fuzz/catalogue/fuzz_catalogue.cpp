// Feeds arbitrary bytes to the catalogue reader as a catalogue file and checks what it promises:
// no crash, bounds that hold every number read, and only well-formed UTF-8 texts handed out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "locale/catalogue_reader.h"

namespace {

// Structural UTF-8 check: every lead byte is followed by its continuation bytes.
bool IsValidUtf8(std::string_view s) {
    constexpr std::size_t kBad = 99;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned c = static_cast<unsigned char>(s[i]);
        const std::size_t extra = c < 0x80           ? 0
                                  : (c >> 5) == 0x6  ? 1
                                  : (c >> 4) == 0xE  ? 2
                                  : (c >> 3) == 0x1E ? 3
                                                     : kBad;
        if (extra == kBad || s.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kor::KORCatalogReader reader([](const kor::CatalogueIssue& issue) {
        if (issue.line < 0) std::abort();
    });
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t count = 0;
    bool found = false;
    reader.OpenCatalogueText("Vantrel3", text, "fuzz", first, last, count, found);
    if (!found) return 0;
    if (first > last || count < 1) std::abort();
    for (const std::int32_t language : {1033, 1031}) {
        kor::MessageTable table(first, last);
        bool fallback = false;
        reader.ReadMessages(language, fallback, table);
        if (table.size() > static_cast<std::size_t>(count)) std::abort();
        for (const auto& [number, message] : table.entries()) {
            if (number < first || number > last || !IsValidUtf8(message)) std::abort();
        }
    }
    return 0;
}
