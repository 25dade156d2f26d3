// Variant: the automation runtime's tagged value, as the product's settings, database fields,
// option arrays and host callbacks carry it.
//
// Promises:
//  - A Variant holds exactly one of the types of VarType; type() tells which. A default Variant is
//    Empty; Null is a distinct value ("no data"), as database columns give it.
//  - Conversions (toInteger, toLong, ...) follow the automation runtime: integers round halves to
//    even, values out of range raise AutomationError 6 (Overflow), and a value with no conversion
//    (an Object to a number, a non-numeric text to a number, Null to anything but Variant) raises
//    AutomationError 13 (Type mismatch). Texts are read and written in the user's locale.
//  - Booleans are stored as the runtime stores them: true is -1, false 0, and convert to numbers as
//    such.
//  - Arrays are one-dimensional arrays of Variant with any lower bound (VariantArray).
//  - Copies are value copies, except Object, which shares its Dispatch.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kw {

// The type numbers are the runtime's own (VarType of the original), so they can be stored and
// compared as numbers.
enum class VarType : std::uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,    // 16-bit signed
    Long = 3,       // 32-bit signed
    Single = 4,     // float
    Double = 5,     // double
    Currency = 6,   // 64-bit fixed point, four decimals
    Date = 7,       // automation date
    String = 8,     // UTF-8 text
    Object = 9,     // Dispatch
    Error = 10,     // an error code (SCODE), e.g. a missing optional argument
    Boolean = 11,   // -1 / 0
    Byte = 17,      // 8-bit unsigned
    Array = 0x200C  // array of Variant
};

// Name of a type as the runtime's TypeName gives it ("Empty", "Null", "Integer", "Long", "Single",
// "Double", "Currency", "Date", "String", "Object", "Error", "Boolean", "Byte", "Variant()").
std::string_view TypeName(VarType type);

// Currency: value × 10,000 in a signed 64-bit integer.
struct Currency {
    std::int64_t scaled = 0;
    static Currency FromScaled(std::int64_t s) { return Currency{s}; }
    auto operator<=>(const Currency&) const = default;
};

// Automation date: days since 30 December 1899 00:00, time of day as the fraction. Negative values
// count days before that date, with the fraction still adding time of day (as the runtime does).
struct Date {
    double value = 0.0;
    auto operator<=>(const Date&) const = default;
};

class Dispatch;      // late-bound object interface (dispatch.h)
class VariantArray;  // one-dimensional array (variant_array.h)

class Variant {
  public:
    Variant() = default;  // Empty
    static Variant Null();
    static Variant ErrorValue(std::int32_t scode);
    // The "missing optional argument" marker: Error with DISP_E_PARAMNOTFOUND.
    static Variant Missing();

    Variant(std::int16_t v);
    Variant(std::int32_t v);
    Variant(float v);
    Variant(double v);
    Variant(Currency v);
    Variant(Date v);
    Variant(bool v);  // stored as -1 / 0
    Variant(std::uint8_t v);
    Variant(std::string v);
    Variant(std::string_view v);
    Variant(const char* v);
    Variant(std::shared_ptr<Dispatch> v);
    Variant(VariantArray v);

    Variant(const Variant&);
    Variant(Variant&&) noexcept;
    Variant& operator=(const Variant&);
    Variant& operator=(Variant&&) noexcept;
    ~Variant();

    VarType type() const { return type_; }
    bool isEmpty() const { return type_ == VarType::Empty; }
    bool isNull() const { return type_ == VarType::Null; }
    bool isMissing() const;
    bool isArray() const { return type_ == VarType::Array; }
    bool isObject() const { return type_ == VarType::Object; }
    // The runtime's IsNumeric: numeric types, Boolean, Empty, and texts that read as numbers.
    bool isNumeric() const;
    // The runtime's IsDate: Date, or a text that reads as a date or time.
    bool isDate() const;

    // Conversions (CInt, CLng, CSng, CDbl, CCur, CDate, CStr, CBool, CByte). Raise AutomationError
    // 6 or 13 as described at the top of this file.
    std::int16_t toInteger() const;
    std::int32_t toLong() const;
    float toSingle() const;
    double toDouble() const;
    Currency toCurrency() const;
    Date toDate() const;
    std::string toString() const;
    bool toBool() const;
    std::uint8_t toByte() const;
    std::shared_ptr<Dispatch> toObject() const;  // 13 unless Object
    const VariantArray& array() const;           // 13 unless Array
    VariantArray& array();                       // 13 unless Array

    // Raw access without conversion; only valid for the matching type().
    std::int16_t rawInteger() const;
    std::int32_t rawLong() const;
    float rawSingle() const;
    double rawDouble() const;
    Currency rawCurrency() const;
    Date rawDate() const;
    const std::string& rawString() const;
    std::int16_t rawBoolean() const;  // -1 or 0
    std::uint8_t rawByte() const;
    std::int32_t rawError() const;

    // Converts to the given type as the runtime's VariantChangeType does (same errors).
    Variant changeType(VarType to) const;

  private:
    using Storage = std::variant<std::monostate, std::int16_t, std::int32_t, float, double,
                                 Currency, Date, std::string, std::shared_ptr<Dispatch>,
                                 std::unique_ptr<VariantArray>, std::uint8_t>;
    VarType type_ = VarType::Empty;
    Storage value_;
};

// Comparison as the product's code uses "=" and "<>" on Variants: numbers (and Booleans, true =
// -1, and Dates) by value across types; texts as texts (binary compare); Empty equals 0 and "";
// Null equals nothing (Equal gives false). Arrays and Objects compare by identity.
bool Equal(const Variant& a, const Variant& b);
// -1, 0 or 1; a Null on either side gives std::nullopt-like behaviour through the `comparable`
// flag.
int Compare(const Variant& a, const Variant& b, bool* comparable = nullptr);

inline bool operator==(const Variant& a, const Variant& b) {
    return Equal(a, b);
}

}  // namespace kw

// Every user of Variant gets the complete array type: Variant's members (even its default
// constructor) need it.
#include "platform/automation/variant_array.h"  // IWYU pragma: export
