// Shared state of one connection, held by the Connection and by every recordset and command made
// from it. Internal to kw_ado.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/errors.h"
#include "platform/ado/properties.h"
#include "platform/ado/provider.h"

namespace kw::ado::detail {

struct ConnectionCore {
    std::unique_ptr<Session> session;
    Errors errors;
    Properties properties;
    std::string connectionString;
    ProviderKind provider = ProviderKind::None;
    std::int32_t connectionTimeout = 15;
    std::int32_t commandTimeout = 30;
    std::int32_t cursorLocation = adUseServer;
    int transactionLevel = 0;
    std::int32_t isolationLevel = adXactReadCommitted;
    std::map<std::string, std::vector<std::string>> primaryKeys;

    // The open session; raises errnum::ConnectionUnusable (3709) when the connection is closed.
    Session& Live(const char* source);
    const std::vector<std::string>& KeyOf(const std::string& schema, const std::string& table);
    // Runs a source the way Execute and Recordset::Open read it (text, table, procedure).
    ExecOutcome Run(std::string_view source, std::int32_t options,
                    std::span<const Variant> params = {});
};

}  // namespace kw::ado::detail
