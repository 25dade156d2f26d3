// The interface between the object model and one database engine: a Session is one open connection
// of a provider (the providers themselves are found through provider_registry.h). The object model (Connection, Recordset, Command) holds all cursor, edit and
// bookkeeping logic; a provider only runs SQL, calls procedures, handles transactions and
// describes tables. Internal to kw_ado.
//
// Promises every provider keeps:
//  - SQL handed to Execute uses "?" for parameters; without parameters the text may hold several
//    statements separated by ";".
//  - Rows come back in a RowSet whose cells read as the Variant type of their column's
//    DataTypeEnum; the provider's conversion runs when a cell is read, not when it is fetched.
//  - A failure clears the connection's Errors, adds one Error with the engine's native error and
//    SQL state, and raises AutomationError with that Error's number and text (Fail()).
//  - Begin/Commit/Rollback take the nesting level (1 = outermost); inner levels are savepoints.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/cell_store.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/errors.h"
#include "platform/ado/properties.h"
#include "platform/ado/types.h"
#include "platform/automation/variant.h"

namespace kw::ado::detail {

struct Column {
    std::string name;
    DataTypeEnum type = adVarWChar;
    std::int32_t definedSize = 0;
    // The table column the value comes from; empty for expressions. Providers that learn this
    // only on demand fill it in ResolveBaseColumns.
    std::string baseSchema;
    std::string baseTable;
    std::string baseColumn;
    std::uint32_t tableOid = 0;
    int tableColumn = 0;
    std::uint32_t typeOid = 0;  // the engine's own type number, where it has one
};

// The rows of a result: row r's value of column c is cell r * columns.size() + c of the store,
// converted when it is read.
struct RowSet {
    std::vector<Column> columns;
    CellStore cells;
    std::size_t rowCount = 0;  // kept apart: a result may have rows but no columns

    bool Empty() const { return rowCount == 0; }
    Variant Value(std::size_t row, std::size_t column) const {
        return cells.Get(row * columns.size() + column, columns[column]);
    }
    std::vector<Variant> RowValues(std::size_t row) const;
};

struct ExecOutcome {
    bool returnsRows = false;
    RowSet rowset;
    std::int64_t rowsAffected = -1;
};

struct OpenOptions {
    std::int32_t connectionTimeoutSeconds = 15;  // 0 = wait as long as it takes
};

class Session {
  public:
    explicit Session(Errors& errors) : errors_(errors) {}
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    virtual ProviderKind Kind() const = 0;
    virtual void Describe(Properties& props) = 0;
    virtual std::string DefaultDatabase() = 0;
    virtual ExecOutcome Execute(std::string_view sql, std::span<const Variant> params) = 0;
    virtual ExecOutcome CallProcedure(std::string_view name, std::span<const Variant> params) = 0;
    virtual void Begin(int level) = 0;
    virtual void Commit(int level) = 0;
    virtual void Rollback(int level) = 0;
    // Names of the primary-key columns of a table (empty when it has none).
    virtual std::vector<std::string> PrimaryKey(const std::string& schema,
                                                const std::string& table) = 0;
    virtual void ResolveBaseColumns(std::vector<Column>& /*columns*/) {}
    virtual void SetCommandTimeout(std::int32_t /*seconds*/) {}
    // The isolation of the transactions begun from now on (an IsolationEnum value). A provider
    // whose transactions are always serializable ignores it.
    virtual void SetIsolationLevel(std::int32_t /*level*/) {}
    // Drops what the session learnt about statements and tables (after a change of schema).
    virtual void ForgetStatements() {}
    // Quoted, schema-qualified table name for generated SQL.
    virtual std::string QualifiedName(const std::string& schema, const std::string& table) const;
    // SQL comparing a column with its original value: "col = ?" (params appended) or "col IS NULL".
    virtual std::string EqualsOriginal(const Column& c, const Variant& original,
                                       std::vector<Variant>& params) const;

    Errors& errors() { return errors_; }
    [[noreturn]] void Fail(Error e);

  protected:
    Errors& errors_;
};

std::string QuoteIdentifier(std::string_view name);
// True for NAME or SCHEMA.NAME made of letters, digits and "_" (not starting with a digit).
bool IsPlainIdentifier(std::string_view name);

// Converts a value to the Variant type that a column of the given type holds (Null stays Null).
Variant CoerceToType(const Variant& v, DataTypeEnum type);
// The data type a column of declared type text has ("INTEGER", "VARCHAR(255)", "DATETIME"...).
DataTypeEnum TypeFromDeclaration(std::string_view decl, std::int32_t& definedSize);

}  // namespace kw::ado::detail
