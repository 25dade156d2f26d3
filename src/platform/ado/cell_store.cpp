#include "platform/ado/cell_store.h"

#include "platform/ado/provider.h"

namespace kw::ado::detail {

void CellStore::AddValue(Variant v) {
    Cell& c = cells_.emplace_back();
    c.kind = Cell::Kind::Value;
    c.at = values_.size();
    values_.push_back(std::move(v));
}

Variant CellStore::PlainValue(const Cell& cell, std::string_view text, const Column& column) {
    switch (cell.kind) {
        case Cell::Kind::Integer:
            return CoerceToType(Variant(static_cast<double>(cell.integer)), column.type);
        case Cell::Kind::Real:
            return CoerceToType(Variant(cell.real), column.type);
        case Cell::Kind::Text:
            return CoerceToType(Variant(text), column.type);
        default:
            return Variant::Null();
    }
}

void CellStore::Set(std::size_t index, Variant v) {
    Cell& c = cells_[index];
    if (c.kind == Cell::Kind::Value) {
        values_[c.at] = std::move(v);
        return;
    }
    // The text a Text cell held stays in the buffer until the store is cleared: changes are few
    // next to the rows read.
    c.kind = Cell::Kind::Value;
    c.size = 0;
    c.at = values_.size();
    values_.push_back(std::move(v));
}

void CellStore::Rollback(const Mark& mark) {
    if (mark.cells > cells_.size()) return;
    // Cells kept may have been given Variants since the mark (Set appends them), so the Variants
    // after the mark go only when every one of them belonged to a dropped cell.
    std::size_t droppedValues = 0;
    for (std::size_t i = mark.cells; i < cells_.size(); ++i)
        if (cells_[i].kind == Cell::Kind::Value && cells_[i].at >= mark.values) ++droppedValues;
    cells_.resize(mark.cells);
    // Texts are only appended with new cells, so the texts after the mark are all dropped ones.
    if (mark.text < text_.size()) text_.resize(mark.text);
    if (mark.values < values_.size() && droppedValues == values_.size() - mark.values)
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(mark.values), values_.end());
}

void CellStore::Clear() {
    cells_.clear();
    text_.clear();
    values_.clear();
}

}  // namespace kw::ado::detail
