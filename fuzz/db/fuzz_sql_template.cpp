// SQL templates and connection strings reach the database object from settings, the catalogue of
// named statements and the user's own values. For any input: templating never fails except for
// the runtime's conversion errors, a template without "<" comes back unchanged, removing an
// operand only ever shortens the string, and the credential-free form shows no password.
//
// Input: byte 0 chooses the dialect and the flags, the rest is a template (or connection string)
// and parameter values separated by 0x1F.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/ado_utility.h"
#include "db/sql_dialect.h"
#include "platform/ado/connection_string.h"
#include "platform/automation/error.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

void CheckTemplate(const std::vector<std::string>& parts, std::uint8_t mode) {
    const auto dialect = static_cast<kor::AdoDialect>(mode % 6);
    const bool forStoredProcedure = (mode & 0x08) != 0;
    const std::string& tmpl = parts[0];
    kw::Variant params = kw::Variant::Missing();
    if (parts.size() == 2) {
        params = kw::Variant(parts[1]);
    } else if (parts.size() > 2) {
        std::vector<kw::Variant> values;
        for (std::size_t i = 1; i < parts.size(); ++i) values.emplace_back(parts[i]);
        // Bit 4 nests the values after the first inside an inner array.
        if ((mode & 0x10) != 0) {
            std::vector<kw::Variant> inner(values.begin() + 1, values.end());
            values.resize(1);
            values.emplace_back(kw::VariantArray::FromValues(std::move(inner), 1));
        }
        params = kw::Variant(kw::VariantArray::FromValues(std::move(values), mode >> 6));
    }
    const std::string out = kor::FormatSqlTemplate(tmpl, params, forStoredProcedure, dialect);
    if (tmpl.find('<') == std::string::npos && out != tmpl) std::abort();
    if (params.isMissing() && out != kor::ReplaceDialectMarkers(tmpl, forStoredProcedure, dialect))
        std::abort();
}

void CheckOperands(const std::vector<std::string>& parts) {
    std::string full = parts[0];
    const std::string keyword = parts.size() > 1 ? parts[1] : "Password";
    const std::size_t before = full.size();
    kor::KORAdoUtility::AdoExtractOperand(full, keyword, true);
    if (full.size() > before) std::abort();

    const std::string safe = kor::KORAdoUtility::AdoExtractSecurity(parts[0]);
    try {
        const auto cs = kw::ado::ConnectionString::Parse(safe);
        for (const auto& [key, value] : cs.Operands())
            if (kw::ado::IsSecretKey(key) && value != "********") std::abort();
    } catch (const kw::AutomationError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::vector<std::string> parts =
        Split(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), '\x1f');
    if ((mode & 0x20) != 0) {
        CheckOperands(parts);
    } else {
        CheckTemplate(parts, mode);
    }
    return 0;
}
