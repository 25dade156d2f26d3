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

std::uint32_t FoldedHash(std::string_view name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : name) h = (h ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
    return h;
}

}  // namespace

std::size_t ColumnNames::SlotOf(std::string_view name) {
    const auto at = reinterpret_cast<std::uintptr_t>(name.data());
    return static_cast<std::size_t>(((at >> 3) ^ (at >> 9) ^ name.size()) & (kRemembered - 1));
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
    Remembered& slot = remembered_[SlotOf(name)];
    if (slot.text == name.data() && slot.size == name.size() && slot.column < columns.size()) {
        // Exactly the column's name: the search would give this column, the first whose name
        // folds to the same text as the remembered one (which folds like this one).
        const std::string& known = columns[slot.column].name;
        if (known.size() == name.size() && std::memcmp(known.data(), name.data(), name.size()) == 0)
            return static_cast<std::ptrdiff_t>(slot.column);
    }
    const std::ptrdiff_t found = Search(columns, name);
    if (found >= 0) {
        slot = Remembered{name.data(), name.size(), static_cast<std::size_t>(found)};
        return found;
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (EqualsNoCase(columns[i].name, name)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace kw::ado::detail
