/*
 * Tests Variant, the runtime's tagged value, and its conversions. Whole-number targets round
 * halves to even and raise Overflow outside their range, text is read and written in the user
 * locale set by LocaleGuard, and Null and objects raise TypeMismatch where a value is needed. It
 * also checks the IsNumeric and IsDate rules, ordering across types through Compare, copies that
 * share only objects, raw access by type, and ChangeType.
 */
#include "platform/automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "automation/error_of.h"
#include "automation/locale_guard.h"
#include "platform/automation/date_time.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"

namespace kw {
namespace {

using test::ErrorOf;

// An empty DispatchObject, used only for identity: two separate Thing objects are different
// values.
class Thing : public DispatchObject {};

Variant Cur(double units) {
    // Scales the units by 10000 and truncates toward zero. The test values are exact at that
    // scale, so 2.5 gives 25000.
    return Variant(Currency{static_cast<std::int64_t>(units * 10000)});
}

struct WholeCase {
    const char* what;
    Variant value;
    int expected;  // ignored when error != 0
    // The error number expected, or 0 when the conversion must succeed.
    int error;
};

TEST(VariantConversion, ToIntegerRoundsHalvesToEvenAndRaisesOverflowOrMismatch) {
    test::LocaleGuard locale("en_US.UTF-8");
    // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4 and -2.5 to -2, but 2.5000001 is above
    // half and gives 3. 32767.5 rounds to 32768, past the 16-bit range, so it overflows, while
    // -32768.5 rounds to the even -32768, which fits. Currency halves follow the same rule, and
    // text is read as a number first, so "4.5" gives 4. Null, objects, arrays and error values
    // raise TypeMismatch, and NaN raises Overflow.
    const WholeCase cases[] = {
        {"2.5", Variant(2.5), 2, 0},
        {"3.5", Variant(3.5), 4, 0},
        {"-2.5", Variant(-2.5), -2, 0},
        {"-3.5", Variant(-3.5), -4, 0},
        {"2.5000001", Variant(2.5000001), 3, 0},
        {"32767.4", Variant(32767.4), 32767, 0},
        {"32767.5 rounds to 32768", Variant(32767.5), 0, err::Overflow},
        {"-32768.5 rounds to -32768", Variant(-32768.5), -32768, 0},
        {"-32769", Variant(std::int32_t{-32769}), 0, err::Overflow},
        {"single 1.5", Variant(1.5f), 2, 0},
        {"currency 2.5", Cur(2.5), 2, 0},
        {"currency 3.5", Cur(3.5), 4, 0},
        {"currency -0.5", Cur(-0.5), 0, 0},
        {"True", Variant(true), -1, 0},
        {"False", Variant(false), 0, 0},
        {"Empty", Variant(), 0, 0},
        {"byte", Variant(std::uint8_t{200}), 200, 0},
        {"date", Variant(Date{3.5}), 4, 0},
        {"text with blanks", Variant("  12 "), 12, 0},
        {"text with thousands", Variant("1,234"), 1234, 0},
        {"text half", Variant("4.5"), 4, 0},
        {"text not a number", Variant("12a"), 0, err::TypeMismatch},
        {"empty text", Variant(""), 0, err::TypeMismatch},
        {"Null", Variant::Null(), 0, err::TypeMismatch},
        {"NaN", Variant(std::numeric_limits<double>::quiet_NaN()), 0, err::Overflow},
        {"object", Variant(std::make_shared<Thing>()), 0, err::TypeMismatch},
        {"array", Variant(VariantArray(0, 1)), 0, err::TypeMismatch},
        {"error value", Variant::ErrorValue(5), 0, err::TypeMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.error != 0) {
            EXPECT_EQ(ErrorOf([&] { (void)c.value.toInteger(); }), c.error);
        } else {
            EXPECT_EQ(c.value.toInteger(), c.expected);
        }
    }
}

TEST(VariantConversion, LongAndByteRanges) {
    // Long is 32-bit with the same rule: 2147483646.5 rounds to the even 2147483646, and
    // 2147483647.5 rounds to 2147483648, which overflows.
    EXPECT_EQ(Variant(2147483646.5).toLong(), 2147483646);
    EXPECT_EQ(Variant(-2147483648.4).toLong(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ErrorOf([] { (void)Variant(2147483647.5).toLong(); }), err::Overflow);
    EXPECT_EQ(ErrorOf([] { (void)Variant(1e300).toLong(); }), err::Overflow);
    // Currency{21474836470000} is exactly 2147483647.0000, the Long maximum; one more whole unit
    // overflows.
    EXPECT_EQ(Variant(Currency{21474836470000}).toLong(), 2147483647);
    EXPECT_EQ(ErrorOf([] { (void)Variant(Currency{21474836480000}).toLong(); }), err::Overflow);
    EXPECT_EQ(Variant(255.4).toByte(), 255);
    EXPECT_EQ(ErrorOf([] { (void)Variant(255.5).toByte(); }), err::Overflow);
    // Byte holds 0 to 255, so both -1 and True, which converts as -1, overflow.
    EXPECT_EQ(ErrorOf([] { (void)Variant(-1).toByte(); }), err::Overflow);
    EXPECT_EQ(ErrorOf([] { (void)Variant(true).toByte(); }), err::Overflow);  // -1
}

TEST(VariantConversion, CurrencyKeepsFourDecimalsAndRaisesOverflow) {
    test::LocaleGuard locale("en_US.UTF-8");
    // The fifth decimal decides: 1.23456 rounds up to 12346 units, and -1.23454 rounds toward zero
    // to -12345.
    EXPECT_EQ(Variant(1.23456).toCurrency().scaled, 12346);
    EXPECT_EQ(Variant(-1.23454).toCurrency().scaled, -12345);
    // Text reaches the int64 limit exactly because it does not pass through a double.
    EXPECT_EQ(Variant("922337203685477.5807").toCurrency().scaled, 9223372036854775807);
    EXPECT_EQ(ErrorOf([] { (void)Variant("922337203685477.5808").toCurrency(); }), err::Overflow);
    EXPECT_EQ(Variant(std::int32_t{7}).toCurrency().scaled, 70000);
    // 1e15 is 1e19 once scaled, past the int64 maximum.
    EXPECT_EQ(ErrorOf([] { (void)Variant(1e15).toCurrency(); }), err::Overflow);
    EXPECT_EQ(ErrorOf([] { (void)Variant("x").toCurrency(); }), err::TypeMismatch);
    // Whole numbers of currency round halves to even in exact arithmetic.
    EXPECT_EQ(Variant(Currency{25000}).toLong(), 2);
    EXPECT_EQ(Variant(Currency{-35000}).toLong(), -4);
    // The int64 minimum has no positive counterpart, yet its text is written in full.
    EXPECT_EQ(Variant(Currency{std::numeric_limits<std::int64_t>::min()}).toString(),
              "-922337203685477.5808");
    EXPECT_DOUBLE_EQ(Variant(Currency{15000}).toDouble(), 1.5);
}

TEST(VariantConversion, SingleOverflowsBeyondFloatRange) {
    EXPECT_FLOAT_EQ(Variant(1.5).toSingle(), 1.5f);
    // 1e39 is beyond the largest finite float.
    EXPECT_EQ(ErrorOf([] { (void)Variant(1e39).toSingle(); }), err::Overflow);
}

struct TextCase {
    const char* locale;
    Variant value;
    const char* expected;
};

TEST(VariantConversion, ToStringWritesAsTheRuntimePrints) {
    // Doubles are written with fifteen significant digits and switch to E notation when they need
    // more, so 123456789012345 stays but 1e15 gives "1E+15"; small values switch below 0.0001.
    // Singles use seven digits, so 16777216 gives "1.677722E+07", and Currency drops trailing
    // zeros. A date with no fraction writes only the date, one with day 0 only the time, and
    // others both.
    const TextCase cases[] = {
        {"en_US.UTF-8", Variant(0.1), "0.1"},
        {"en_US.UTF-8", Variant(1e20), "1E+20"},
        {"en_US.UTF-8", Variant(1.5e300), "1.5E+300"},
        {"en_US.UTF-8", Variant(123456789012345.0), "123456789012345"},
        {"en_US.UTF-8", Variant(1e15), "1E+15"},
        {"en_US.UTF-8", Variant(1.0 / 3.0), "0.333333333333333"},
        {"en_US.UTF-8", Variant(0.0001), "0.0001"},
        {"en_US.UTF-8", Variant(0.00001), "1E-05"},
        {"en_US.UTF-8", Variant(-2.5), "-2.5"},
        {"en_US.UTF-8", Variant(-0.0), "0"},
        {"en_US.UTF-8", Variant(0.1f), "0.1"},
        {"en_US.UTF-8", Variant(16777216.0f), "1.677722E+07"},
        {"en_US.UTF-8", Variant(1234567.0f), "1234567"},
        {"en_US.UTF-8", Variant(std::int16_t{-7}), "-7"},
        {"en_US.UTF-8", Variant(std::int32_t{100000}), "100000"},
        {"en_US.UTF-8", Variant(true), "True"},
        {"en_US.UTF-8", Variant(false), "False"},
        {"en_US.UTF-8", Variant(), ""},
        {"en_US.UTF-8", Variant(Currency{15000}), "1.5"},
        {"en_US.UTF-8", Variant(Currency{-1}), "-0.0001"},
        {"en_US.UTF-8", Variant(Currency{20000}), "2"},
        {"en_US.UTF-8", Variant(Date{45356.0}), "03/05/2024"},
        {"en_US.UTF-8", Variant(Date{0.5}), "12:00:00 PM"},
        {"en_US.UTF-8", Variant(Date{45356.25}), "03/05/2024 06:00:00 AM"},
        {"en_US.UTF-8", Variant::ErrorValue(5), "Error 5"},
        {"de_DE.UTF-8", Variant(1.5), "1,5"},
        {"de_DE.UTF-8", Variant(1.5e-7), "1,5E-07"},
        {"de_DE.UTF-8", Variant(Currency{15000}), "1,5"},
        {"de_DE.UTF-8", Variant(Date{45356.25}), "05.03.2024 06:00:00"},
        {"de_DE.UTF-8", Variant(Date{0.75}), "18:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.expected);
        // The guard sets the user locale for this row only and puts it back when the iteration
        // ends.
        test::LocaleGuard locale(c.locale);
        EXPECT_EQ(c.value.toString(), c.expected);
    }
    // Null has no text form, unlike Empty, which writes "".
    EXPECT_EQ(ErrorOf([] { (void)Variant::Null().toString(); }), err::TypeMismatch);
}

TEST(VariantConversion, TextToNumberReadsTheLocale) {
    struct Case {
        const char* locale;
        const char* text;
        double expected;
        int error;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "1,234.5", 1234.5, 0},
        {"en_US.UTF-8", " -0.25 ", -0.25, 0},
        {"en_US.UTF-8", "1.234,5", 0, err::TypeMismatch},
        {"en_US.UTF-8", "1e999", 0, err::Overflow},
        {"en_US.UTF-8", "&HFF", 255, 0},
        {"de_DE.UTF-8", "1.234,5", 1234.5, 0},
        {"de_DE.UTF-8", "1,5", 1.5, 0},
        {"de_DE.UTF-8", "1,234.5", 0, err::TypeMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        test::LocaleGuard locale(c.locale);
        if (c.error != 0) {
            EXPECT_EQ(ErrorOf([&] { (void)Variant(c.text).toDouble(); }), c.error);
        } else {
            EXPECT_DOUBLE_EQ(Variant(c.text).toDouble(), c.expected);
        }
    }
}

TEST(VariantConversion, ToBoolAndToDate) {
    test::LocaleGuard locale("en_US.UTF-8");
    // Text converts by the words True and False, in any case and with blanks around them, or as a
    // number where any nonzero value is True; other words raise TypeMismatch.
    EXPECT_TRUE(Variant(" true ").toBool());
    EXPECT_FALSE(Variant("FALSE").toBool());
    EXPECT_TRUE(Variant("-1").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_TRUE(Variant(0.1).toBool());
    EXPECT_FALSE(Variant().toBool());
    EXPECT_EQ(ErrorOf([] { (void)Variant("yes").toBool(); }), err::TypeMismatch);

    // Text is read as a date in the user locale, a number is taken as a date serial as it stands,
    // and True becomes -1.0.
    EXPECT_EQ(Variant("3/5/2024").toDate(), DateSerial(2024, 3, 5));
    EXPECT_EQ(Variant(45356.5).toDate().value, 45356.5);
    EXPECT_EQ(Variant(true).toDate().value, -1.0);
    // Numeric text is not taken as a serial, unlike the number itself.
    EXPECT_EQ(ErrorOf([] { (void)Variant("45356").toDate(); }), err::TypeMismatch);
    // 1e7 days is outside the range a Date may hold.
    EXPECT_EQ(ErrorOf([] { (void)Variant(1e7).toDate(); }), err::Overflow);
    EXPECT_EQ(ErrorOf([] { (void)Variant::Null().toDate(); }), err::TypeMismatch);
}

TEST(VariantPredicates, IsNumericAndIsDate) {
    struct Case {
        const char* locale;
        Variant value;
        bool numeric;
        bool date;
    };
    // Text is numeric when it reads as a number, and a date when it reads as a date, in the user
    // locale; blank and empty text is neither. Empty and Boolean count as numeric, Null as
    // neither, and a Date value as a date but not as numeric.
    const Case cases[] = {
        {"en_US.UTF-8", Variant(" 12 "), true, false},
        {"en_US.UTF-8", Variant("-1.5"), true, false},
        {"en_US.UTF-8", Variant("1,234.5"), true, false},
        {"en_US.UTF-8", Variant("12abc"), false, false},
        {"en_US.UTF-8", Variant(""), false, false},
        {"en_US.UTF-8", Variant("  "), false, false},
        {"en_US.UTF-8", Variant("3/5/2024"), false, true},
        {"en_US.UTF-8", Variant("10:30 PM"), false, true},
        {"en_US.UTF-8", Variant(Date{1.0}), false, true},
        {"en_US.UTF-8", Variant(), true, false},
        {"en_US.UTF-8", Variant::Null(), false, false},
        {"en_US.UTF-8", Variant(true), true, false},
        {"en_US.UTF-8", Variant(Currency{1}), true, false},
        {"de_DE.UTF-8", Variant("1.234,5"), true, false},
        {"de_DE.UTF-8", Variant("5.3.2024"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::string(TypeName(c.value.type())) + " " +
                     (c.value.type() == VarType::String ? c.value.rawString() : ""));
        test::LocaleGuard locale(c.locale);
        EXPECT_EQ(c.value.isNumeric(), c.numeric);
        EXPECT_EQ(c.value.isDate(), c.date);
    }
}

TEST(VariantComparison, NumbersByValueTextsAsTextsNullNeverEqual) {
    struct Case {
        const char* what;
        Variant a;
        Variant b;
        int order;
        bool comparable;
    };
    auto thing = std::make_shared<Thing>();
    // Numbers of different types compare by value, and currencies compare exactly even where two
    // values one unit apart would be the same double. Texts compare by code unit and case matters,
    // so "ABC" sorts before "abc". Empty equals both 0 and empty text, and a number sorts before a
    // text even when the text holds digits. An object equals only itself, and two different
    // objects have no order.
    const Case cases[] = {
        {"Integer 5 = Double 5", Variant(std::int16_t{5}), Variant(5.0), 0, true},
        {"True = -1", Variant(true), Variant(std::int32_t{-1}), 0, true},
        {"False = 0", Variant(false), Variant(0.0), 0, true},
        {"Long 1 = Currency 1", Variant(1), Variant(Currency{10000}), 0, true},
        {"Date = Double", Variant(Date{2.5}), Variant(2.5), 0, true},
        {"Byte 1 < Single 1.5", Variant(std::uint8_t{1}), Variant(1.5f), -1, true},
        {"currencies exactly", Variant(Currency{9007199254740993}),
         Variant(Currency{9007199254740992}), 1, true},
        {"texts", Variant("abc"), Variant("abc"), 0, true},
        {"texts by case", Variant("ABC"), Variant("abc"), -1, true},
        {"texts binary", Variant("b"), Variant("a"), 1, true},
        {"Empty = 0", Variant(), Variant(0), 0, true},
        {"Empty = empty text", Variant(), Variant(""), 0, true},
        {"Empty < text", Variant(), Variant("a"), -1, true},
        {"Empty = Empty", Variant(), Variant(), 0, true},
        {"number < text", Variant(5), Variant("5"), -1, true},
        {"text > number", Variant("1"), Variant(5), 1, true},
        {"Null with number", Variant::Null(), Variant(0), 0, false},
        {"Null with Null", Variant::Null(), Variant::Null(), 0, false},
        {"same object", Variant(thing), Variant(thing), 0, true},
        {"other object", Variant(thing), Variant(std::make_shared<Thing>()), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to the opposite of the expected flag, so the check fails if Compare never writes
        // it.
        bool comparable = !c.comparable;
        // Compare returns -1, 0 or 1 for the order, and sets the flag to false where no order
        // exists.
        EXPECT_EQ(Compare(c.a, c.b, &comparable), c.order);
        EXPECT_EQ(comparable, c.comparable);
        // operator== is true only for comparable values of equal order, so Null never equals
        // anything, not even Null.
        EXPECT_EQ(c.a == c.b, c.comparable && c.order == 0);
    }
}

TEST(VariantValue, CopiesAreDeepExceptObjects) {
    auto thing = std::make_shared<Thing>();
    Variant array(VariantArray{Variant(1), Variant(thing)});
    // Copying a Variant that holds an array copies the elements, but an object element is shared.
    Variant copy = array;
    copy.array()[0] = Variant("changed");
    EXPECT_EQ(array.array()[0].rawLong(), 1);
    EXPECT_EQ(copy.array()[1].toObject(), thing);

    Variant moved = std::move(copy);
    EXPECT_TRUE(copy.isEmpty());  // NOLINT(bugprone-use-after-move): moved-from is Empty
    EXPECT_EQ(moved.array()[0].rawString(), "changed");
    // Assignment replaces the moved array with a fresh deep copy of array, so the earlier change
    // is gone.
    moved = array;
    EXPECT_EQ(moved.array()[0].rawLong(), 1);
}

TEST(VariantValue, TypesMissingAndRawAccess) {
    EXPECT_EQ(Variant().type(), VarType::Empty);
    // True is stored as -1.
    EXPECT_EQ(Variant(true).rawBoolean(), -1);
    EXPECT_EQ(Variant(true).type(), VarType::Boolean);
    EXPECT_EQ(Variant(std::int16_t{1}).type(), VarType::Integer);
    // A plain int makes a Long, and an int16 makes an Integer.
    EXPECT_EQ(Variant(1).type(), VarType::Long);
    EXPECT_EQ(Variant("x").type(), VarType::String);
    // Missing is an Error-typed value marked as missing; an ordinary error value is not marked.
    EXPECT_TRUE(Variant::Missing().isMissing());
    EXPECT_EQ(Variant::Missing().type(), VarType::Error);
    EXPECT_FALSE(Variant::ErrorValue(5).isMissing());
    EXPECT_EQ(TypeName(VarType::Array), "Variant()");
    EXPECT_EQ(TypeName(VarType::Currency), "Currency");
    // Raw access of another type is a mismatch, not undefined behaviour.
    EXPECT_EQ(ErrorOf([] { (void)Variant(1).rawInteger(); }), err::TypeMismatch);
    EXPECT_EQ(ErrorOf([] { (void)Variant(1).array(); }), err::TypeMismatch);
}

// Every type by the runtime's name for it; a number that is no type has none of them.
TEST(VariantValue, TypeNamesAreTheRuntimes) {
    const struct {
        VarType type;
        const char* name;
    } cases[] = {
        {VarType::Empty, "Empty"},       {VarType::Null, "Null"},
        {VarType::Integer, "Integer"},   {VarType::Long, "Long"},
        {VarType::Single, "Single"},     {VarType::Double, "Double"},
        {VarType::Currency, "Currency"}, {VarType::Date, "Date"},
        {VarType::String, "String"},     {VarType::Object, "Object"},
        {VarType::Error, "Error"},       {VarType::Boolean, "Boolean"},
        {VarType::Byte, "Byte"},         {VarType::Array, "Variant()"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypeName(c.type), c.name);
    // 12 is not among the values listed, and TypeName gives "Unknown" for it.
    EXPECT_EQ(TypeName(static_cast<VarType>(12)), "Unknown");
}

TEST(VariantValue, ChangeTypeConvertsAsTheRuntime) {
    test::LocaleGuard locale("en_US.UTF-8");
    const Variant text("2.5");
    // "2.5" converts to Integer by the half-to-even rule, giving 2.
    EXPECT_EQ(text.changeType(VarType::Integer).rawInteger(), 2);
    EXPECT_EQ(text.changeType(VarType::Double).rawDouble(), 2.5);
    EXPECT_EQ(Variant(2.5).changeType(VarType::String).rawString(), "2.5");
    EXPECT_EQ(Variant(0).changeType(VarType::Boolean).rawBoolean(), 0);
    EXPECT_EQ(Variant(3).changeType(VarType::Currency).rawCurrency().scaled, 30000);
    EXPECT_EQ(ErrorOf([] { (void)Variant("x").changeType(VarType::Long); }), err::TypeMismatch);
    // 70000 is beyond the 16-bit Integer range, so it raises Overflow.
    EXPECT_EQ(ErrorOf([] { (void)Variant(70000).changeType(VarType::Integer); }), err::Overflow);
}

}  // namespace
}  // namespace kw
