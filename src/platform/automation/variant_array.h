// VariantArray: the runtime's one-dimensional array of Variant with any lower bound, as option
// arrays (0 to 28), parameter lists and host callbacks carry it.
//
// Promises:
//  - Elements are addressed by index from lbound() to ubound(); any other index raises
//    AutomationError 9 (Subscript out of range). An array without elements has ubound() =
//    lbound() - 1.
//  - ReDim replaces all elements by Empty; ReDim Preserve keeps the elements that remain inside the
//    new bounds (the lower bound stays, as the runtime allows only the upper bound to change).
//  - Copies are value copies of every element.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/automation/variant.h"

namespace kw {

class VariantArray {
  public:
    VariantArray() = default;  // no elements, lower bound 0
    // Elements lbound..ubound, all Empty. Raises 9 when ubound < lbound - 1.
    VariantArray(std::int32_t lbound, std::int32_t ubound);
    // The given values at lbound, lbound + 1, ...
    static VariantArray FromValues(std::vector<Variant> values, std::int32_t lbound = 0);
    VariantArray(std::initializer_list<Variant> values);

    std::int32_t lbound() const { return lbound_; }
    std::int32_t ubound() const { return lbound_ + static_cast<std::int32_t>(items_.size()) - 1; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    // Element access by index; raises 9 outside lbound..ubound.
    Variant& operator[](std::int32_t index);
    const Variant& operator[](std::int32_t index) const;
    Variant& at(std::int32_t index) { return (*this)[index]; }
    const Variant& at(std::int32_t index) const { return (*this)[index]; }

    // ReDim a(lbound To ubound): new bounds, every element Empty.
    void redim(std::int32_t lbound, std::int32_t ubound);
    // ReDim Preserve a(lbound() To ubound): keeps the elements inside the new bounds.
    void redimPreserve(std::int32_t ubound);

    // The elements in index order.
    const std::vector<Variant>& values() const { return items_; }
    std::vector<Variant>::iterator begin() { return items_.begin(); }
    std::vector<Variant>::iterator end() { return items_.end(); }
    std::vector<Variant>::const_iterator begin() const { return items_.begin(); }
    std::vector<Variant>::const_iterator end() const { return items_.end(); }

  private:
    std::size_t offset(std::int32_t index) const;

    std::int32_t lbound_ = 0;
    std::vector<Variant> items_;
};

}  // namespace kw
