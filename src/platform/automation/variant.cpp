#include "platform/automation/variant.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/automation/date_text.h"
#include "platform/automation/date_time.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"
#include "platform/automation/format.h"
#include "platform/automation/number_text.h"
#include "platform/automation/variant_array.h"
#include "platform/system/ascii.h"

namespace kw {

namespace {

// DISP_E_PARAMNOTFOUND: the marker of an optional argument that was not given.
constexpr std::int32_t kParamNotFound = static_cast<std::int32_t>(0x80020004u);
// Currency keeps four decimal places in an integer: 1.5 is stored as 15000.
constexpr double kCurrencyScale = 10000.0;

// Both helpers are [[noreturn]], so a non-void function may end with a call to them without
// returning a value.
[[noreturn]] void Mismatch() {
    Raise(err::TypeMismatch);
}
[[noreturn]] void Overflow() {
    Raise(err::Overflow);
}

// Nearest whole number, halves to the even neighbour (the runtime's integer conversion).
double RoundHalfEven(double x) {
    // Example: 2.5 gives floor 2 and diff 0.5; fmod(2,2) is 0, so the result is 2. For 3.5 the
    // result is 4. For -2.5, floor is -3, fmod(-3,2) is -1, so the result is -2.
    const double floor = std::floor(x);
    const double diff = x - floor;
    if (diff < 0.5) return floor;
    if (diff > 0.5) return floor + 1;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Scaled currency to a whole number, halves to even, in exact integer arithmetic.
std::int64_t CurrencyToWhole(std::int64_t scaled) {
    // Integer division truncates toward zero and `rest` keeps the sign, so each sign gets its own
    // rounding test. Example: 25000 gives 2 (even) and 35000 gives 4. With -25000, whole is -2 and
    // rest is -5000, so the result stays -2; -35000 goes to -4.
    std::int64_t whole = scaled / 10000;
    const std::int64_t rest = scaled % 10000;  // same sign as scaled
    if (rest > 5000 || (rest == 5000 && whole % 2 != 0)) ++whole;
    if (rest < -5000 || (rest == -5000 && whole % 2 != 0)) --whole;
    return whole;
}

// Reads in the user's locale. Text too large for a double raises Overflow; any other unreadable
// text raises a type mismatch.
double ReadNumberOrRaise(const std::string& text) {
    double value = 0;
    switch (ReadNumberText(text, value)) {
        case NumberRead::Ok:
            return value;
        case NumberRead::Overflow:
            Overflow();
        case NumberRead::NotNumber:
            break;
    }
    Mismatch();
}

// Strips spaces, tabs, CR and LF from both ends. Text that is empty or all blanks gives an empty
// view. The result points into `text`, so it lives only as long as `text` does.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Whole number in [lo, hi] from any numeric Variant, as CInt/CLng/CByte do.
template <class T>
T ToWhole(const Variant& v, std::int64_t lo, std::int64_t hi) {
    std::int64_t whole = 0;
    switch (v.type()) {
        case VarType::Empty:
            return 0;
        case VarType::Integer:
            whole = v.rawInteger();
            break;
        case VarType::Long:
            whole = v.rawLong();
            break;
        case VarType::Boolean:
            whole = v.rawBoolean();
            break;
        case VarType::Byte:
            whole = v.rawByte();
            break;
        case VarType::Currency:
            whole = CurrencyToWhole(v.rawCurrency().scaled);
            break;
        default: {
            double x = 0;
            if (v.type() == VarType::String)
                x = ReadNumberOrRaise(v.rawString());
            else
                x = v.toDouble();
            // NaN and infinities are rejected before rounding, because the range test below is
            // false for NaN and would let it through.
            if (!std::isfinite(x)) Overflow();
            x = RoundHalfEven(x);
            // Rounding comes before the range test. For Integer, 32766.5 rounds to 32766 and
            // passes, but 32767.5 rounds to 32768 and overflows. The int32 and int16 bounds are
            // exact in a double.
            if (x < static_cast<double>(lo) || x > static_cast<double>(hi)) Overflow();
            return static_cast<T>(x);
        }
    }
    if (whole < lo || whole > hi) Overflow();
    return static_cast<T>(whole);
}

// Unlike isNumeric, this counts Date and leaves out Empty and String; Compare uses it to choose
// numeric comparison.
bool IsNumberType(VarType t) {
    switch (t) {
        case VarType::Integer:
        case VarType::Long:
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
        case VarType::Date:
        case VarType::Boolean:
        case VarType::Byte:
            return true;
        default:
            return false;
    }
}

// Uses only `<`, so NaN on either side gives 0; Compare screens out NaN before using this on
// doubles.
template <class T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

namespace {

struct TypeNameRow {
    VarType type;
    std::string_view name;
};
// One row per VarType.
constexpr TypeNameRow kTypeNames[] = {
    {VarType::Empty, "Empty"},       {VarType::Null, "Null"},       {VarType::Integer, "Integer"},
    {VarType::Long, "Long"},         {VarType::Single, "Single"},   {VarType::Double, "Double"},
    {VarType::Currency, "Currency"}, {VarType::Date, "Date"},       {VarType::String, "String"},
    {VarType::Object, "Object"},     {VarType::Error, "Error"},     {VarType::Boolean, "Boolean"},
    {VarType::Byte, "Byte"},         {VarType::Array, "Variant()"},
};

}  // namespace

// Linear search over the table. A VarType value that is not in the table, such as one cast from a
// number, gives "Unknown".
std::string_view TypeName(VarType type) {
    for (const TypeNameRow& row : kTypeNames) {
        if (row.type == type) return row.name;
    }
    return "Unknown";
}

Variant Variant::Null() {
    Variant v;
    v.type_ = VarType::Null;
    return v;
}

// The code goes in the int32 alternative, the same one Long uses; only `type_` separates the two.
Variant Variant::ErrorValue(std::int32_t scode) {
    Variant v;
    v.type_ = VarType::Error;
    v.value_ = scode;
    return v;
}

Variant Variant::Missing() {
    return ErrorValue(kParamNotFound);
}

Variant::Variant(std::int16_t v) : type_(VarType::Integer), value_(v) {}
Variant::Variant(std::int32_t v) : type_(VarType::Long), value_(v) {}
Variant::Variant(float v) : type_(VarType::Single), value_(v) {}
Variant::Variant(double v) : type_(VarType::Double), value_(v) {}
Variant::Variant(Currency v) : type_(VarType::Currency), value_(v) {}
Variant::Variant(Date v) : type_(VarType::Date), value_(v) {}
// Stored in the int16 alternative shared with Integer, as -1 or 0.
Variant::Variant(bool v) : type_(VarType::Boolean), value_(static_cast<std::int16_t>(v ? -1 : 0)) {}
Variant::Variant(std::uint8_t v) : type_(VarType::Byte), value_(v) {}
Variant::Variant(std::string v) : type_(VarType::String), value_(std::move(v)) {}
Variant::Variant(std::string_view v) : type_(VarType::String), value_(std::string(v)) {}
// A null pointer becomes an empty String rather than being dereferenced.
Variant::Variant(const char* v) : type_(VarType::String), value_(std::string(v ? v : "")) {}
Variant::Variant(std::shared_ptr<Dispatch> v) : type_(VarType::Object), value_(std::move(v)) {}
// The array is owned through unique_ptr, so copying a Variant must build a new VariantArray.
Variant::Variant(VariantArray v)
    : type_(VarType::Array), value_(std::make_unique<VariantArray>(std::move(v))) {}

// An Array is deep-copied element by element. Every other payload is assigned as it is, so an
// Object copy shares the same Dispatch through shared_ptr.
Variant::Variant(const Variant& other) : type_(other.type_) {
    if (const auto* array = std::get_if<std::unique_ptr<VariantArray>>(&other.value_)) {
        value_ = std::make_unique<VariantArray>(**array);
    } else {
        std::visit(
            [this](const auto& held) {
                using T = std::decay_t<decltype(held)>;
                // unique_ptr cannot be copied, so this branch must be compiled out for it even
                // though the array case is handled above.
                if constexpr (!std::is_same_v<T, std::unique_ptr<VariantArray>>) value_ = held;
            },
            other.value_);
    }
}

Variant::Variant(Variant&& other) noexcept
    : type_(std::exchange(other.type_, VarType::Empty)), value_(std::move(other.value_)) {
    // Resetting to monostate keeps the moved-from object a consistent Empty, with tag and payload
    // agreeing.
    other.value_ = std::monostate{};
}

// The copy is made first, so if copying throws (for example while copying an array), *this is left
// unchanged.
Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    // The self-check matters: without it, the reset below would wipe the value just moved into
    // itself.
    if (this != &other) {
        type_ = std::exchange(other.type_, VarType::Empty);
        value_ = std::move(other.value_);
        other.value_ = std::monostate{};
    }
    return *this;
}

Variant::~Variant() = default;

// Only the DISP_E_PARAMNOTFOUND code counts; other Error values are not Missing.
bool Variant::isMissing() const {
    return type_ == VarType::Error && std::get<std::int32_t>(value_) == kParamNotFound;
}

// Empty counts as numeric and Date does not. Text counts only when it reads as Ok, so text that
// overflows a double gives false.
bool Variant::isNumeric() const {
    switch (type_) {
        case VarType::Empty:
        case VarType::Integer:
        case VarType::Long:
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
        case VarType::Boolean:
        case VarType::Byte:
            return true;
        case VarType::String: {
            double ignored = 0;
            return ReadNumberText(rawString(), ignored) == NumberRead::Ok;
        }
        default:
            return false;
    }
}

bool Variant::isDate() const {
    if (type_ == VarType::Date) return true;
    if (type_ != VarType::String) return false;
    Date ignored;
    return ReadDateText(rawString(), ignored);
}

// Range -32768..32767. Halves round to even, so -32768.5 becomes -32768 and passes.
std::int16_t Variant::toInteger() const {
    return ToWhole<std::int16_t>(*this, -32768, 32767);
}

std::int32_t Variant::toLong() const {
    return ToWhole<std::int32_t>(*this, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
}

// Example: 255.5 rounds to 256 and overflows, while -0.5 rounds to 0 and is accepted.
std::uint8_t Variant::toByte() const {
    return ToWhole<std::uint8_t>(*this, 0, 255);
}

double Variant::toDouble() const {
    switch (type_) {
        case VarType::Empty:
            return 0;
        case VarType::Integer:
            return rawInteger();
        case VarType::Long:
            return rawLong();
        case VarType::Single:
            return rawSingle();
        case VarType::Double:
            return rawDouble();
        case VarType::Currency:
            // Converted through a double, so currency values whose scaled integer exceeds 2^53
            // lose their lowest digits here.
            return static_cast<double>(rawCurrency().scaled) / kCurrencyScale;
        case VarType::Date:
            return rawDate().value;
        case VarType::Boolean:
            return rawBoolean();
        case VarType::Byte:
            return rawByte();
        case VarType::String:
            return ReadNumberOrRaise(rawString());
        default:
            Mismatch();
    }
}

// NaN passes through as a float NaN. Infinity and anything above FLT_MAX in size, such as 1e39,
// raise Overflow.
float Variant::toSingle() const {
    if (type_ == VarType::Single) return rawSingle();
    const double x = toDouble();
    if (std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(x) > static_cast<double>(FLT_MAX)) Overflow();
    return static_cast<float>(x);
}

// Integer kinds are exact: the largest Long times 10000 is about 2.1e13, well inside int64. Text
// is read straight into scaled form, so long decimals keep all four places. Single, Double and
// Date go through a double.
Currency Variant::toCurrency() const {
    switch (type_) {
        case VarType::Currency:
            return rawCurrency();
        case VarType::Empty:
            return Currency{};
        case VarType::Integer:
        case VarType::Long:
        case VarType::Boolean:
        case VarType::Byte:
            return Currency{static_cast<std::int64_t>(toLong()) * 10000};
        case VarType::String: {
            std::int64_t scaled = 0;
            switch (ReadCurrencyText(rawString(), scaled, UserLocale())) {
                case NumberRead::Ok:
                    return Currency{scaled};
                case NumberRead::Overflow:
                    Overflow();
                case NumberRead::NotNumber:
                    Mismatch();
            }
            // Reached only if ReadCurrencyText returns a value outside the three handled above.
            Mismatch();
        }
        default:
            break;
    }
    // Example: 1.23456 scales to 12345.6, which rounds to 12346, that is 1.2346.
    const double scaled = RoundHalfEven(toDouble() * kCurrencyScale);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 ||
        scaled < -9223372036854775808.0) {
        Overflow();
    }
    return Currency{static_cast<std::int64_t>(scaled)};
}

Date Variant::toDate() const {
    switch (type_) {
        case VarType::Date:
            return rawDate();
        case VarType::String: {
            Date date;
            if (!ReadDateText(rawString(), date)) Mismatch();
            return date;
        }
        case VarType::Null:
        case VarType::Object:
        case VarType::Error:
        case VarType::Array:
            Mismatch();
        default: {
            const double x = toDouble();
            if (!std::isfinite(x) || x < kMinDateValue || x >= kMaxDateValue) Overflow();
            return Date{x};
        }
    }
}

// Integer, Long and Byte use std::to_string with no locale. Single and Double use 7 and 15
// significant digits. Null, Object and Array raise a type mismatch.
std::string Variant::toString() const {
    switch (type_) {
        case VarType::Empty:
            return {};
        case VarType::String:
            return rawString();
        case VarType::Boolean:
            return rawBoolean() != 0 ? "True" : "False";
        case VarType::Integer:
            return std::to_string(rawInteger());
        case VarType::Long:
            return std::to_string(rawLong());
        case VarType::Byte:
            return std::to_string(rawByte());
        case VarType::Single:
            return NumberToText(rawSingle(), 7);
        case VarType::Double:
            return NumberToText(rawDouble(), 15);
        case VarType::Currency: {
            const std::int64_t scaled = rawCurrency().scaled;
            const bool negative = scaled < 0;
            // Magnitude in unsigned arithmetic: the most negative value has no positive twin.
            const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(scaled)
                                                     : static_cast<std::uint64_t>(scaled);
            std::string text = negative ? "-" : "";
            text += std::to_string(magnitude / 10000);
            // Adding 10000 and dropping the first digit pads the fraction to four places: 50
            // becomes "10050" and then "0050". Trailing zeros are then trimmed, so -125000 prints
            // as "-12" plus the separator and "5".
            std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
            while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
            if (!fraction.empty()) text += UserLocale().decimalSeparator + fraction;
            return text;
        }
        case VarType::Date:
            return GeneralDateText(rawDate(), UserLocale());
        case VarType::Error:
            return "Error " + std::to_string(rawError());
        default:
            Mismatch();
    }
}

bool Variant::toBool() const {
    switch (type_) {
        case VarType::Empty:
            return false;
        case VarType::Boolean:
            return rawBoolean() != 0;
        case VarType::Currency:
            return rawCurrency().scaled != 0;
        case VarType::String: {
            // "True" and "false" match in any ASCII case, with blanks around them. Any other text
            // must read as a number, and the untrimmed text is passed on because the number reader
            // accepts blanks itself.
            const std::string word = AsciiLower(Trimmed(rawString()));
            if (word == "true") return true;
            if (word == "false") return false;
            return ReadNumberOrRaise(rawString()) != 0;
        }
        default:
            return toDouble() != 0;
    }
}

std::shared_ptr<Dispatch> Variant::toObject() const {
    if (type_ != VarType::Object) Mismatch();
    return std::get<std::shared_ptr<Dispatch>>(value_);
}

const VariantArray& Variant::array() const {
    if (type_ != VarType::Array) Mismatch();
    return *std::get<std::unique_ptr<VariantArray>>(value_);
}

VariantArray& Variant::array() {
    if (type_ != VarType::Array) Mismatch();
    return *std::get<std::unique_ptr<VariantArray>>(value_);
}

// Each accessor checks the tag first, so a Boolean cannot be read through rawInteger even though
// both use the same int16 alternative.
std::int16_t Variant::rawInteger() const {
    if (type_ != VarType::Integer) Mismatch();
    return std::get<std::int16_t>(value_);
}
std::int32_t Variant::rawLong() const {
    if (type_ != VarType::Long) Mismatch();
    return std::get<std::int32_t>(value_);
}
float Variant::rawSingle() const {
    if (type_ != VarType::Single) Mismatch();
    return std::get<float>(value_);
}
double Variant::rawDouble() const {
    if (type_ != VarType::Double) Mismatch();
    return std::get<double>(value_);
}
Currency Variant::rawCurrency() const {
    if (type_ != VarType::Currency) Mismatch();
    return std::get<Currency>(value_);
}
Date Variant::rawDate() const {
    if (type_ != VarType::Date) Mismatch();
    return std::get<Date>(value_);
}
const std::string& Variant::rawString() const {
    if (type_ != VarType::String) Mismatch();
    return std::get<std::string>(value_);
}
std::int16_t Variant::rawBoolean() const {
    if (type_ != VarType::Boolean) Mismatch();
    return std::get<std::int16_t>(value_);
}
std::uint8_t Variant::rawByte() const {
    if (type_ != VarType::Byte) Mismatch();
    return std::get<std::uint8_t>(value_);
}
std::int32_t Variant::rawError() const {
    if (type_ != VarType::Error) Mismatch();
    return std::get<std::int32_t>(value_);
}

// The same type returns a copy, even for Null and Array. Targets Empty and Null always succeed.
// Other targets use the matching to* conversion and raise its errors.
Variant Variant::changeType(VarType to) const {
    if (to == type_) return *this;
    switch (to) {
        case VarType::Empty:
            return Variant();
        case VarType::Null:
            return Null();
        case VarType::Integer:
            return Variant(toInteger());
        case VarType::Long:
            return Variant(toLong());
        case VarType::Single:
            return Variant(toSingle());
        case VarType::Double:
            return Variant(toDouble());
        case VarType::Currency:
            return Variant(toCurrency());
        case VarType::Date:
            return Variant(toDate());
        case VarType::String:
            return Variant(toString());
        case VarType::Boolean:
            return Variant(toBool());
        case VarType::Byte:
            return Variant(toByte());
        case VarType::Object:
            return Variant(toObject());
        case VarType::Error:
            if (type_ == VarType::Error) return *this;
            // A non-Error value becomes an error code through toLong, with the same range and
            // mismatch rules.
            return ErrorValue(toLong());
        case VarType::Array:
            Mismatch();
    }
    Mismatch();
}

// The checks run in order, and each one returns, so later steps never see Null, Object, Array or
// Error. `comparable` is false for Null, mixed or non-identical Objects and Arrays, Error against
// a non-Error, and NaN.
int Compare(const Variant& a, const Variant& b, bool* comparable) {
    auto result = [comparable](int order, bool ok = true) {
        if (comparable != nullptr) *comparable = ok;
        return order;
    };
    const VarType ta = a.type();
    const VarType tb = b.type();
    if (ta == VarType::Null || tb == VarType::Null) return result(0, false);
    if (ta == VarType::Object || tb == VarType::Object || ta == VarType::Array ||
        tb == VarType::Array) {
        // Different kinds are ordered by their VarType number, though the result is still marked
        // not comparable.
        if (ta != tb) return result(ta < tb ? -1 : 1, false);
        const bool same =
            ta == VarType::Object ? a.toObject() == b.toObject() : &a.array() == &b.array();
        return result(0, same);
    }
    if (ta == VarType::Error || tb == VarType::Error) {
        // Two Errors compare by code; an Error against anything else sorts after it.
        if (ta == tb) return result(Sign(a.rawError(), b.rawError()));
        return result(ta == VarType::Error ? 1 : -1, false);
    }
    // Empty takes the other side's kind: "" beside a text, 0 beside a number.
    if (ta == VarType::Empty && tb == VarType::Empty) return result(0);
    // Example: Empty beside "a" compares "" with "a" and gives -1. The comparison is byte-wise and
    // case-sensitive.
    if (ta == VarType::String || tb == VarType::String) {
        const bool aText = ta == VarType::String || ta == VarType::Empty;
        const bool bText = tb == VarType::String || tb == VarType::Empty;
        if (aText && bText) {
            const std::string_view sa =
                ta == VarType::String ? std::string_view(a.rawString()) : "";
            const std::string_view sb =
                tb == VarType::String ? std::string_view(b.rawString()) : "";
            const int order = sa.compare(sb);
            return result(order < 0 ? -1 : (order > 0 ? 1 : 0));
        }
        // A number is less than a text.
        return result(aText ? 1 : -1);
    }
    // Two Currency values are compared exactly in int64, avoiding the precision loss of going
    // through a double.
    if (ta == VarType::Currency && tb == VarType::Currency) {
        return result(Sign(a.rawCurrency().scaled, b.rawCurrency().scaled));
    }
    // Mixed numeric kinds compare as doubles, with Empty as 0 and True as -1, so True equals
    // Integer -1.
    if ((IsNumberType(ta) || ta == VarType::Empty) && (IsNumberType(tb) || tb == VarType::Empty)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        if (std::isnan(x) || std::isnan(y)) return result(0, false);
        return result(Sign(x, y));
    }
    // Any type not handled by the steps above is reported as not comparable.
    return result(0, false);
}

// Gives false whenever Compare marks the pair not comparable, so Null never equals anything, not
// even Null.
bool Equal(const Variant& a, const Variant& b) {
    bool comparable = false;
    const int order = Compare(a, b, &comparable);
    return comparable && order == 0;
}

}  // namespace kw
