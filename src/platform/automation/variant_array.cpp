/*
 * Keeps the elements in one vector with only the lower bound beside it, so the upper bound follows
 * from the size. Every index becomes a vector position through offset, which raises 9 outside the
 * bounds.
 */
#include "platform/automation/variant_array.h"

#include <algorithm>
#include <utility>

#include "platform/automation/error.h"

namespace kw {

namespace {

// Counts in 64 bits so extreme bounds cannot overflow. lbound 1 with ubound 0 gives 0 elements;
// lbound 1 with ubound -1 gives -1 and raises 9.
std::size_t CountFor(std::int32_t lbound, std::int32_t ubound) {
    const std::int64_t count = static_cast<std::int64_t>(ubound) - lbound + 1;
    if (count < 0) Raise(err::SubscriptOutOfRange);
    return static_cast<std::size_t>(count);
}

}  // namespace

VariantArray::VariantArray(std::int32_t lbound, std::int32_t ubound)
    : lbound_(lbound), items_(CountFor(lbound, ubound)) {}

VariantArray VariantArray::FromValues(std::vector<Variant> values, std::int32_t lbound) {
    VariantArray array;
    array.lbound_ = lbound;
    array.items_ = std::move(values);
    return array;
}

VariantArray::VariantArray(std::initializer_list<Variant> values) : items_(values) {}

std::size_t VariantArray::offset(std::int32_t index) const {
    // Index 5 with lbound 3 gives position 2.
    const std::int64_t at = static_cast<std::int64_t>(index) - lbound_;
    if (at < 0 || at >= static_cast<std::int64_t>(items_.size())) Raise(err::SubscriptOutOfRange);
    return static_cast<std::size_t>(at);
}

Variant& VariantArray::operator[](std::int32_t index) {
    return items_[offset(index)];
}

const Variant& VariantArray::operator[](std::int32_t index) const {
    return items_[offset(index)];
}

void VariantArray::redim(std::int32_t lbound, std::int32_t ubound) {
    // The new vector is sized before anything is assigned, so when CountFor raises, the old bounds
    // and elements stay.
    std::vector<Variant> fresh(CountFor(lbound, ubound));
    lbound_ = lbound;
    items_ = std::move(fresh);
}

void VariantArray::redimPreserve(std::int32_t ubound) {
    items_.resize(CountFor(lbound_, ubound));
}

}  // namespace kw
