// Connection strings come from settings and command lines: parsing any text must either succeed
// or raise AutomationError, a parsed string must render and read back to the same operands, and
// masking must leave no password readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ado/connection_string.h"
#include "platform/automation/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string masked = kw::ado::MaskConnectionString(text);
    kw::ado::ConnectionString cs;
    try {
        cs = kw::ado::ConnectionString::Parse(text);
    } catch (const kw::AutomationError&) {
        return 0;
    }
    const auto again = kw::ado::ConnectionString::Parse(cs.ToString());
    if (again.Operands() != cs.Operands()) std::abort();
    const auto hidden = kw::ado::ConnectionString::Parse(cs.Masked());
    if (hidden.Operands().size() != cs.Operands().size()) std::abort();
    for (const auto& [key, value] : hidden.Operands())
        if (kw::ado::IsSecretKey(key) && value != "********") std::abort();
    if (masked != cs.Masked()) std::abort();
    return 0;
}
