// Finding a column of a result by name, as Fields::Item and Find's criteria do, once per name
// rather than once per row. Internal to kw_ado.
//
// A caller that reads a list usually asks for the same few names on every row, each time with
// the same text (a constant of its own). The first look-up of a name compares folded hashes of
// the column names; its answer is then remembered by where the asked text lies (in one of a few
// slots from the text's home slot), so the next asking with that text costs one exact comparison
// of the name.
//
// Promises:
//  - Find gives the first column whose name equals the text with ASCII letters compared without
//    regard to case; failing that, the first equal when every letter is folded (EqualsNoCase);
//    -1 when no column has the name. A remembered answer is used only when the asked text is
//    exactly the column's name, so a text that moved or changed is never answered wrongly.
//  - Reset() forgets everything; it is called whenever the columns change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kw::ado::detail {

struct Column;

class ColumnNames {
  public:
    void Reset() { learnt_ = false; }
    std::ptrdiff_t Find(const std::vector<Column>& columns, std::string_view name);

  private:
    struct Remembered {
        const char* text = nullptr;
        std::size_t size = 0;
        std::size_t column = 0;
    };
    static constexpr std::size_t kRemembered = 64;  // a power of two
    static constexpr std::size_t kProbes = 4;       // slots tried from a text's home slot

    static std::size_t HomeOf(std::string_view name);
    std::ptrdiff_t Search(const std::vector<Column>& columns, std::string_view name) const;

    bool learnt_ = false;
    std::vector<std::uint32_t> hashes_;  // one per column, of its name folded
    std::array<Remembered, kRemembered> remembered_{};
};

}  // namespace kw::ado::detail
