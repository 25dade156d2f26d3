// CellStore: the values of a result held as the engine delivered them (null, 64-bit integer,
// double or text), and turned into Variants only when they are read. Internal to kw_ado.
//
// A provider appends the cells of each row in column order and names the conversion that makes
// the Variant a cell of a given column holds. A recordset keeps its rows in one such store, so
// fetching a result costs a 16-byte record per cell and one shared text buffer, and a column that
// is never read is never converted.
//
// Promises:
//  - Get(i, column) gives the Variant the provider's conversion makes of cell i for that column,
//    every time it is asked; a cell given a Variant by Set (or AddValue) gives that Variant back.
//  - Appending a cell never allocates on its own: cells live in one vector, texts in one buffer.
//  - Rollback(mark) drops every cell appended after Checkpoint() returned mark, with the texts and
//    Variants they held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace kw::ado::detail {

struct Column;

struct Cell {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Value };
    Kind kind = Kind::Null;
    std::uint32_t size = 0;  // length of a Text
    union {
        std::int64_t integer = 0;
        double real;
        std::size_t at;  // Text: offset in the text buffer; Value: index of the Variant
    };
};

class CellStore {
  public:
    // Makes the Variant of a Null, Integer, Real or Text cell; text is the cell's text (empty
    // for the other kinds).
    using Converter = Variant (*)(const Cell& cell, std::string_view text, const Column& column);

    explicit CellStore(Converter convert = &PlainValue) : convert_(convert) {}
    // The conversion of a store that no provider filled (rows a recordset adds itself): numbers
    // and texts coerced to the column's type.
    static Variant PlainValue(const Cell& cell, std::string_view text, const Column& column);

    void Reserve(std::size_t cells, std::size_t textBytes = 0) {
        cells_.reserve(cells);
        text_.reserve(textBytes);
    }
    void AddNull() { cells_.emplace_back(); }
    void AddInteger(std::int64_t v) {
        Cell& c = cells_.emplace_back();
        c.kind = Cell::Kind::Integer;
        c.integer = v;
    }
    void AddReal(double v) {
        Cell& c = cells_.emplace_back();
        c.kind = Cell::Kind::Real;
        c.real = v;
    }
    void AddText(std::string_view text) {
        if (text.size() > kLongestText) {
            AddValue(Variant(text));
            return;
        }
        Cell& c = cells_.emplace_back();
        c.kind = Cell::Kind::Text;
        c.size = static_cast<std::uint32_t>(text.size());
        c.at = text_.size();
        text_.append(text);
    }
    void AddValue(Variant v);

    std::size_t Size() const { return cells_.size(); }
    std::size_t TextSize() const { return text_.size(); }
    Variant Get(std::size_t index, const Column& column) const {
        const Cell& c = cells_[index];
        if (c.kind == Cell::Kind::Value) return values_[c.at];
        return convert_(c, c.kind == Cell::Kind::Text ? TextOf(c) : std::string_view(), column);
    }
    // Cell index holds v from now on.
    void Set(std::size_t index, Variant v);

    struct Mark {
        std::size_t cells = 0, text = 0, values = 0;
    };
    Mark Checkpoint() const { return {cells_.size(), text_.size(), values_.size()}; }
    void Rollback(const Mark& mark);
    void Clear();

  private:
    // Longer texts than a cell's length field holds are kept as Variants of their own.
    static constexpr std::size_t kLongestText = 0xffffffffu;

    std::string_view TextOf(const Cell& c) const { return {text_.data() + c.at, c.size}; }

    std::vector<Cell> cells_;
    std::string text_;
    std::vector<Variant> values_;
    Converter convert_;
};

}  // namespace kw::ado::detail
