/*
 * Tests VariantArray, a bounded array of Variant with a chosen lower bound. Indexing outside the
 * bounds raises SubscriptOutOfRange, redim clears the elements, and redimPreserve keeps the lower
 * bound and the leading elements. Copies, including arrays nested in elements, do not share
 * storage.
 */
#include "platform/automation/variant_array.h"

#include <gtest/gtest.h>

#include "automation/error_of.h"
#include "platform/automation/error.h"

namespace kw {
namespace {

using test::ErrorOf;

TEST(VariantArray, BoundsAndSubscriptOutOfRange) {
    struct Case {
        std::int32_t lbound;
        std::int32_t ubound;
    };
    // {10, 9} is allowed and makes an empty array, with the upper bound one below the lower. A gap
    // of two, as in (5, 3) further down, raises.
    const Case cases[] = {{0, 28}, {1, 3}, {-5, 5}, {7, 7}, {10, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lbound) + " To " + std::to_string(c.ubound));
        VariantArray a(c.lbound, c.ubound);
        EXPECT_EQ(a.lbound(), c.lbound);
        EXPECT_EQ(a.ubound(), c.ubound);
        EXPECT_EQ(a.size(), static_cast<std::size_t>(c.ubound - c.lbound + 1));
        for (std::int32_t i = c.lbound; i <= c.ubound; ++i) {
            // Elements start as Empty until they are assigned.
            EXPECT_TRUE(a[i].isEmpty());
            a[i] = Variant(i);
        }
        for (std::int32_t i = c.lbound; i <= c.ubound; ++i) EXPECT_EQ(a[i].rawLong(), i);
        EXPECT_EQ(ErrorOf([&] { (void)a[c.lbound - 1]; }), err::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { (void)a[c.ubound + 1]; }), err::SubscriptOutOfRange);
    }
    EXPECT_EQ(ErrorOf([] { VariantArray(5, 3); }), err::SubscriptOutOfRange);
    VariantArray empty;
    // A default-constructed array has no elements and an upper bound of -1.
    EXPECT_EQ(empty.ubound(), -1);
    EXPECT_EQ(ErrorOf([&] { (void)empty[0]; }), err::SubscriptOutOfRange);
}

TEST(VariantArray, RedimClearsAndRedimPreserveKeeps) {
    VariantArray a = VariantArray::FromValues({Variant(10), Variant(11), Variant(12)}, 1);
    EXPECT_EQ(a.ubound(), 3);
    EXPECT_EQ(a[2].rawLong(), 11);

    // Growing keeps index 1 to 3 as they were and adds Empty elements up to 5.
    a.redimPreserve(5);
    EXPECT_EQ(a.lbound(), 1);
    EXPECT_EQ(a.ubound(), 5);
    EXPECT_EQ(a[3].rawLong(), 12);
    EXPECT_TRUE(a[5].isEmpty());

    // Shrinking drops the elements beyond the new upper bound.
    a.redimPreserve(1);
    EXPECT_EQ(a.ubound(), 1);
    EXPECT_EQ(a[1].rawLong(), 10);
    EXPECT_EQ(ErrorOf([&] { (void)a[2]; }), err::SubscriptOutOfRange);

    a.redim(0, 28);
    EXPECT_EQ(a.lbound(), 0);
    EXPECT_EQ(a.size(), 29u);
    EXPECT_TRUE(a[0].isEmpty());
    // With lower bound 0, an upper bound of -2 would give a negative size, so it is refused.
    EXPECT_EQ(ErrorOf([&] { a.redimPreserve(-2); }), err::SubscriptOutOfRange);
    EXPECT_EQ(a.size(), 29u);  // a refused ReDim leaves the array as it was
}

TEST(VariantArray, NestedArraysCopyDeep) {
    VariantArray inner{Variant(1), Variant(2)};
    VariantArray outer{Variant(inner)};
    VariantArray copy = outer;
    copy[0].array()[1] = Variant("x");
    EXPECT_EQ(outer[0].array()[1].rawLong(), 2);
    EXPECT_EQ(copy[0].array()[1].rawString(), "x");
}

}  // namespace
}  // namespace kw
