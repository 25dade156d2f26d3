// Hive files from anywhere (hand edits, foreign export files, damaged disks) through the decoder
// and parser. Whatever parses must write back to text that parses to the same tree, and writing
// that tree again must give the same text.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/registry/reg_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text;
    kw::RegTextError error;
    if (!kw::DecodeRegFile(std::span(data, size), text, error)) return 0;
    std::vector<kw::RegTextOp> ops;
    if (!kw::ParseRegText(text, ops, error)) {
        if (error.line <= 0 || error.message.empty()) std::abort();
        return 0;
    }
    for (kw::RegRoot root : {kw::HKEY_CURRENT_USER, kw::HKEY_LOCAL_MACHINE}) {
        kw::RegNode tree;
        if (!kw::ApplyRegOps(tree, root, ops, error)) continue;
        const std::string written = kw::SerializeHive(tree, root);
        std::vector<kw::RegTextOp> again;
        kw::RegNode back;
        if (!kw::ParseRegText(written, again, error)) std::abort();
        if (!kw::ApplyRegOps(back, root, again, error)) std::abort();
        if (!(back == tree)) std::abort();
        if (kw::SerializeHive(back, root) != written) std::abort();
    }
    return 0;
}
