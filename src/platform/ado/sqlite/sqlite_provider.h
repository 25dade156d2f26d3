// The SQLite provider (sqlite_session.cpp): the embedded product database, linked into kw_ado and
// named in its registry of providers (provider_registry.cpp). Internal to kw_ado.
#pragma once

#include <memory>

#include "platform/ado/provider.h"

namespace kw::ado::detail {

std::unique_ptr<Session> OpenSQLite(const ConnectionString& cs, Errors& errors,
                                    const OpenOptions& options);

}  // namespace kw::ado::detail
