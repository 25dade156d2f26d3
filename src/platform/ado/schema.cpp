#include "platform/ado/schema.h"

#include <string>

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

namespace {

// The connection's wait for locks (PRAGMA busy_timeout) set for the life of the object and put
// back afterwards.
class LockWait {
  public:
    LockWait(Connection& connection, std::int32_t milliseconds) : connection_(connection) {
        auto rs = connection_.Execute("PRAGMA busy_timeout");
        own_ = rs->Fields().Item(0).Value().toLong();
        Set(milliseconds);
    }
    ~LockWait() {
        try {
            Set(own_);
        } catch (...) {
            // A connection that can no longer run a statement has no wait left to put back.
        }
    }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

  private:
    void Set(std::int32_t milliseconds) {
        connection_.Execute("PRAGMA busy_timeout = " + std::to_string(milliseconds), nullptr,
                            adExecuteNoRecords);
    }
    Connection& connection_;
    std::int32_t own_ = 0;
};

// A new SQLite file opened by two programs at once (the scheduler and the options window of a
// fresh installation, two "keelwise-db init"): both find no schema. The creation therefore holds
// the file's write lock (an exclusive transaction), waiting for it up to the connection time-out
// as the open does, and looks again under the lock: the program that comes second finds the
// schema the first one made and changes nothing. A file that has its schema costs no lock. The
// connection's own wait for locks (none: its statements report a lock at once) is put back
// afterwards.
bool CreateSQLiteSchemaAlone(Connection& connection) {
    const std::int32_t seconds = connection.ConnectionTimeout();
    LockWait wait(connection, seconds > 0 && seconds < 2'000'000 ? seconds * 1000 : 2'000'000'000);
    if (ProductSchemaExists(connection)) return false;
    connection.Execute("BEGIN EXCLUSIVE", nullptr, adExecuteNoRecords);
    bool created = false;
    try {
        if (!ProductSchemaExists(connection)) {
            connection.Execute(ProductSchemaSql(ProviderKind::SQLite), nullptr,
                               adCmdText | adExecuteNoRecords);
            created = true;
        }
        connection.Execute(created ? "COMMIT" : "ROLLBACK", nullptr, adExecuteNoRecords);
    } catch (...) {
        try {
            connection.Execute("ROLLBACK", nullptr, adExecuteNoRecords);
        } catch (...) {
            // The failed statement may have ended the transaction already.
        }
        throw;
    }
    return created;
}

}  // namespace

bool CreateProductSchema(Connection& connection) {
    if (connection.Provider() == ProviderKind::SQLite && connection.TransactionLevel() == 0) {
        return CreateSQLiteSchemaAlone(connection);
    }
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
