// Identifiers in their registry text form: exact parsing, upper-case formatting, ordering and
// fresh random identifiers.
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <set>

using kw::Guid;

namespace {

TEST(Guid, ParsesOnlyTheExactRegistryForm) {
    const Guid expected{
        0x6F1C2B9A, 0x3D4E, 0x4F50, {0x8A, 0x61, 0x7B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60}};
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F60}", true},
        {"{6f1c2b9a-3d4e-4f50-8a61-7b2c3d4e5f60}", true},
        {"{6f1C2b9A-3D4e-4F50-8a61-7B2c3D4e5F60}", true},
        {"6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F60", false},     // no braces
        {"{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F60", false},    // no closing brace
        {"(6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F60)", false},   // wrong brackets
        {"{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F6}", false},    // one digit short
        {"{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F600}", false},  // one digit long
        {"{6F1C2B9A3-D4E-4F50-8A61-7B2C3D4E5F60}", false},   // dash moved
        {"{6F1C2B9A-3D4E-4F50-8A617B2C-3D4E5F60}", false},   // dash moved in the last groups
        {"{6F1C2B9A-3D4E-4F50-8A61+7B2C3D4E5F60}", false},   // not a dash
        {"{6F1C2B9G-3D4E-4F50-8A61-7B2C3D4E5F60}", false},   // not hexadecimal
        {"{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F6 }", false},   // space
        {"{ 6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F6}", false},
        {"{0x1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F60}", false},
        {"", false},
        {"{}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = Guid::Parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*parsed, expected);
        }
    }
    // A NUL inside the text is not part of an identifier.
    std::string withNul = "{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F60}";
    withNul[5] = '\0';
    EXPECT_FALSE(Guid::Parse(withNul).has_value());
}

TEST(Guid, FormatsInUpperCaseWithTheFieldsInTheirGroups) {
    const Guid g{0x0000ABCD, 0x00EF, 0x0102, {0x03, 0x04, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xFA}};
    EXPECT_EQ(g.ToString(), "{0000ABCD-00EF-0102-0304-A5B6C7D8E9FA}");
    EXPECT_EQ(Guid{}.ToString(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_TRUE(Guid{}.isNull());
    EXPECT_FALSE(g.isNull());
    const auto lower = Guid::Parse("{0000abcd-00ef-0102-0304-a5b6c7d8e9fa}");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->ToString(), g.ToString());
}

TEST(Guid, OrdersByItsFieldsInOrder) {
    const Guid a{1, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
    const Guid b{2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    const Guid c{2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(b, c);
    EXPECT_EQ(c, *Guid::Parse(c.ToString()));
}

TEST(Guid, NewIdentifiersAreRandomVersionFourAndDistinct) {
    std::set<Guid> seen;
    for (int i = 0; i < 500; ++i) {
        const Guid g = kw::NewGuid();
        ASSERT_EQ(g.data3 >> 12, 4) << g.ToString();
        ASSERT_EQ(g.data4[0] & 0xC0, 0x80) << g.ToString();
        ASSERT_EQ(*Guid::Parse(g.ToString()), g);
        ASSERT_TRUE(seen.insert(g).second) << "repeated " << g.ToString();
    }
    // Random bits reach every field: over 500 identifiers no field stays constant.
    std::set<std::uint32_t> firsts;
    std::set<std::uint8_t> lasts;
    for (const auto& g : seen) {
        firsts.insert(g.data1);
        lasts.insert(g.data4[7]);
    }
    EXPECT_GT(firsts.size(), 490u);
    EXPECT_GT(lasts.size(), 100u);
}

}  // namespace
