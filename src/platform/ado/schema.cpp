#include "platform/ado/schema.h"

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

namespace kw::ado {

namespace schema_text {
extern const char* const kSQLite;
extern const char* const kPostgreSQL;
}  // namespace schema_text

namespace {

// A count that must come out as `expected` when the schema is all there.
struct SchemaCheck {
    const char* sql;
    std::int32_t expected;
};

// The product schema on one provider: its text, and the checks that show it is there, asked in
// turn (a later check may read a table that an earlier one found).
struct ProviderSchema {
    ProviderKind provider;
    const char* const* text;
    SchemaCheck checks[2];  // an empty sql ends the list
};

const ProviderSchema kSchemas[] = {
    {ProviderKind::SQLite,
     &schema_text::kSQLite,
     {{"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('KOR_Control', "
       "'PriorityDefinitions', 'FtpProfiles', 'AlertData', 'JobLog', 'KOR_SavedQueries')",
       6},
      {"SELECT count(*) FROM KOR_SavedQueries WHERE QueryName = 'InsertLog'", 1}}},
    {ProviderKind::PostgreSQL,
     &schema_text::kPostgreSQL,
     {{"SELECT (SELECT count(*) FROM pg_class WHERE relkind = 'r' AND relname IN "
       "('kor_control', 'prioritydefinitions', 'ftpprofiles', 'alertdata', 'joblog') AND "
       "relnamespace = current_schema()::regnamespace) + (SELECT count(*) FROM pg_proc WHERE "
       "proname = 'insertlog' AND pronamespace = current_schema()::regnamespace)",
       6},
      {nullptr, 0}}},
};

const ProviderSchema* SchemaOf(ProviderKind provider) {
    for (const auto& schema : kSchemas)
        if (schema.provider == provider) return &schema;
    return nullptr;
}

}  // namespace

std::string_view ProductSchemaSql(ProviderKind provider) {
    const ProviderSchema* schema = SchemaOf(provider);
    return schema != nullptr ? *schema->text : std::string_view();
}

bool ProductSchemaExists(Connection& connection) {
    const ProviderSchema* schema = SchemaOf(connection.Provider());
    if (schema == nullptr) return false;
    for (const SchemaCheck& check : schema->checks) {
        if (check.sql == nullptr) break;
        auto rs = connection.Execute(check.sql);
        if (rs->Fields().Item(0).Value().toLong() != check.expected) return false;
    }
    return true;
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
