#include "platform/ado/schema.h"

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

namespace kw::ado {

namespace schema_text {
extern const char* const kSQLite;
extern const char* const kPostgreSQL;
}  // namespace schema_text

std::string_view ProductSchemaSql(ProviderKind provider) {
    switch (provider) {
        case ProviderKind::SQLite:
            return schema_text::kSQLite;
        case ProviderKind::PostgreSQL:
            return schema_text::kPostgreSQL;
        default:
            return {};
    }
}

bool ProductSchemaExists(Connection& connection) {
    auto count = [&](const char* sql) {
        auto rs = connection.Execute(sql);
        return rs->Fields().Item(0).Value().toLong();
    };
    switch (connection.Provider()) {
        case ProviderKind::SQLite:
            // The saved query is looked at only once its table is known to exist.
            return count(
                       "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                       "('KOR_Control', 'PriorityDefinitions', 'FtpProfiles', 'AlertData', "
                       "'JobLog', 'KOR_SavedQueries')") == 6 &&
                   count(
                       "SELECT count(*) FROM KOR_SavedQueries WHERE QueryName = "
                       "'InsertLog'") == 1;
        case ProviderKind::PostgreSQL:
            return count(
                       "SELECT (SELECT count(*) FROM pg_class WHERE relkind = 'r' AND relname "
                       "IN ('kor_control', 'prioritydefinitions', 'ftpprofiles', 'alertdata', "
                       "'joblog') AND relnamespace = current_schema()::regnamespace) + "
                       "(SELECT count(*) FROM pg_proc WHERE proname = 'insertlog' AND "
                       "pronamespace = current_schema()::regnamespace)") == 6;
        default:
            return false;
    }
}

bool CreateProductSchema(Connection& connection) {
    if (ProductSchemaExists(connection)) return false;
    const std::string_view text = ProductSchemaSql(connection.Provider());
    connection.BeginTrans();
    try {
        connection.Execute(text, nullptr, adCmdText | adExecuteNoRecords);
        connection.CommitTrans();
    } catch (...) {
        try {
            if (connection.TransactionLevel() > 0) connection.RollbackTrans();
        } catch (...) {
        }
        throw;
    }
    return true;
}

}  // namespace kw::ado
