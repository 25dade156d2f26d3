// The product database schema: KOR_Control, PriorityDefinitions, FtpProfiles, AlertData, JobLog
// and the procedure InsertLog, for each provider (the texts of data/schema/*.sql, built into the
// library).
//
// Promises:
//  - CreateProductSchema creates whatever is missing on an open connection, in one transaction
//    (a savepoint when the caller has one open), and returns true; on a database that already has
//    the whole schema it changes nothing and returns false. Several programs may call it at once:
//    on SQLite (outside a caller's transaction) the creation holds the file's write lock, waited
//    for up to the connection time-out, and looks for the schema again under it, so exactly one
//    of them creates the schema and the others find it made.
//  - KOR_Control.ItemName compares without regard to case on both providers.
#pragma once

#include <string_view>

#include "platform/ado/errors.h"

namespace kw::ado {

class Connection;

std::string_view ProductSchemaSql(ProviderKind provider);
bool ProductSchemaExists(Connection& connection);
bool CreateProductSchema(Connection& connection);

}  // namespace kw::ado
