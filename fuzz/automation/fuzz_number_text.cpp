// Reads arbitrary text as a number (double and currency) and formats values with arbitrary
// patterns. A number that reads must write back to text that reads as nearly the same number;
// nothing may crash, and the only errors are Overflow and Type mismatch.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_facts.h"
#include "platform/automation/error.h"
#include "platform/automation/format.h"
#include "platform/automation/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const kw::LocaleFacts& facts = kw::fuzz::FactsFor(data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    // The input is "number text" or "number text\npattern".
    const auto newline = input.find('\n');
    const std::string_view text = input.substr(0, newline);
    const std::string_view pattern =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    double value = 0;
    const kw::NumberRead read = kw::ReadNumberText(text, value, facts);
    if (read == kw::NumberRead::Ok) {
        if (!std::isfinite(value)) std::abort();
        const std::string written = kw::NumberToText(value, 15, facts.decimalSeparator);
        double back = 0;
        if (kw::ReadNumberText(written, back, facts) != kw::NumberRead::Ok) std::abort();
        if (std::fabs(back - value) > std::fabs(value) * 1e-14) std::abort();
    }
    std::int64_t scaled = 0;
    const kw::NumberRead currency = kw::ReadCurrencyText(text, scaled, facts);
    // Both readers accept the same texts; only the range differs.
    if ((currency == kw::NumberRead::NotNumber) != (read == kw::NumberRead::NotNumber))
        std::abort();

    try {
        const kw::Variant number =
            read == kw::NumberRead::Ok ? kw::Variant(value) : kw::Variant(std::string(text));
        (void)kw::Format(number, pattern, facts);
    } catch (const kw::AutomationError& e) {
        if (e.number() != kw::err::Overflow && e.number() != kw::err::TypeMismatch) std::abort();
    }
    return 0;
}
