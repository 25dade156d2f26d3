/*
 * Finds a column index by name, caching answers by the address of the asked text. Find builds one
 * folded hash per column on its first call after Reset, probes up to kProbes slots from the text's
 * home slot for a remembered answer, otherwise searches by hash and ASCII-folded comparison and
 * stores the result; a last pass uses full case folding and is not remembered.
 */
#include "platform/ado/recordset_names.h"

#include <cstring>

#include "platform/ado/provider.h"
#include "platform/ado/text_fold.h"

namespace kw::ado::detail {
namespace {

constexpr char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsFoldingAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Letters are folded before hashing, so names differing only in ASCII case hash alike and the
// comparison decides.
std::uint32_t FoldedHash(std::string_view name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : name) h = (h ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
    return h;
}

}  // namespace

// Hashes where the text lies and its length, not its characters, so one constant asked again lands
// on the same slot; the top six bits give a slot from 0 to 63.
std::size_t ColumnNames::HomeOf(std::string_view name) {
    const auto at = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name.data()));
    return static_cast<std::size_t>(((at ^ name.size()) * 0x9e3779b97f4a7c15u) >> 58);
}

std::ptrdiff_t ColumnNames::Search(const std::vector<Column>& columns,
                                   std::string_view name) const {
    const std::uint32_t h = FoldedHash(name);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (hashes_[i] == h && EqualsFoldingAscii(columns[i].name, name))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

std::ptrdiff_t ColumnNames::Find(const std::vector<Column>& columns, std::string_view name) {
    if (!learnt_) {
        hashes_.clear();
        hashes_.reserve(columns.size());
        for (const Column& c : columns) hashes_.push_back(FoldedHash(c.name));
        remembered_.fill(Remembered{});
        learnt_ = true;
    }
    const std::size_t home = HomeOf(name);
    Remembered* spare = nullptr;
    for (std::size_t k = 0; k < kProbes; ++k) {
        Remembered& slot = remembered_[(home + k) & (kRemembered - 1)];
        // An empty slot is kept as a place to store, but probing goes on since this text may sit
        // further along.
        if (slot.text == nullptr) {
            if (!spare) spare = &slot;
            continue;
        }
        if (slot.text != name.data() || slot.size != name.size()) continue;
        // An answer beyond the current columns is stale; its slot is reused.
        if (slot.column >= columns.size()) {
            spare = &slot;
            break;
        }
        // Exactly the column's name: the search would give this column, the first whose name
        // folds to the same text as the remembered one (which folds like this one).
        const std::string& known = columns[slot.column].name;
        if (known.size() == name.size() && std::memcmp(known.data(), name.data(), name.size()) == 0)
            return static_cast<std::ptrdiff_t>(slot.column);
        spare = &slot;  // the text there changed: its answer is renewed below
        break;
    }
    const std::ptrdiff_t found = Search(columns, name);
    if (found >= 0) {
        // With every probed slot held by other texts, the home slot is overwritten.
        if (!spare) spare = &remembered_[home];
        *spare = Remembered{name.data(), name.size(), static_cast<std::size_t>(found)};
        return found;
    }
    // Names matching only under full case folding are searched each time, never remembered.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (EqualsNoCase(columns[i].name, name)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace kw::ado::detail
