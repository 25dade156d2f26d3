// The control-value table KOR_Control (see control_value_table.h for its promises).
#include "db/control_value_table.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/routines.h"
#include "db/ado_utility.h"
#include "diag/error_record.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "diag/trace_log.h"
#include "platform/ado/command.h"
#include "platform/ado/recordset.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

constexpr std::string_view kUnableToRead = "Unable to get value from KOR_Control table. ";

// The value columns, in the order the point read returns them.
enum class Column { Integer, Float, Currency, Date, String };
constexpr Column kColumns[] = {Column::Integer, Column::Float, Column::Currency, Column::Date,
                               Column::String};
constexpr std::string_view kColumnNames[] = {"IntegerValue", "FloatValue", "CurrencyValue",
                                             "DateValue", "StringValue"};

constexpr std::size_t Index(Column c) {
    return static_cast<std::size_t>(c);
}

std::string_view ColumnName(Column c) {
    return kColumnNames[Index(c)];
}

constexpr std::string_view kPointRead = "SELECT * FROM KOR_Control WHERE ItemName = ?";

// The point read as the trace shows it: the statement with the name in its place, as a quoted
// SQL text.
std::string ShownPointRead(std::string_view itemName) {
    return "SELECT * FROM KOR_Control WHERE ItemName = '" + ReplaceAll(itemName, "'", "''") + "'";
}

// The column that holds an item of this value's type.
Column ColumnOf(kw::VarType type) {
    switch (type) {
        case kw::VarType::Integer:
        case kw::VarType::Long:
        case kw::VarType::Boolean:
            return Column::Integer;
        case kw::VarType::Single:
        case kw::VarType::Double:
            return Column::Float;
        case kw::VarType::Currency:
            return Column::Currency;
        case kw::VarType::Date:
            return Column::Date;
        default:
            return Column::String;
    }
}

// A currency as SQL text: whole units, a point and the decimals that are not zero; or, for an
// engine that keeps currency as an integer count of ten-thousandths (SQLite), that integer.
std::string CurrencyText(kw::Currency c, bool asTenThousandths) {
    if (asTenThousandths) return std::to_string(c.scaled);
    const bool negative = c.scaled < 0;
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(c.scaled)
                                                  : static_cast<unsigned long long>(c.scaled);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    unsigned long long fraction = magnitude % 10000;
    if (fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04llu", fraction);
        std::string f(digits);
        while (!f.empty() && f.back() == '0') f.pop_back();
        text += "." + f;
    }
    return text;
}

std::string Quoted(std::string_view text) {
    return "'" + ReplaceAll(text, "'", "''") + "'";
}

// The five value columns of a row, each of its column's type; a NULL column reads as the zero
// of its type.
class RowValues {
  public:
    // Sets one column from a value of any type; Null leaves the zero of the column's type.
    void Assign(Column c, const kw::Variant& v) {
        static constexpr kw::VarType kTypes[] = {kw::VarType::Long, kw::VarType::Double,
                                                 kw::VarType::Currency, kw::VarType::Date,
                                                 kw::VarType::String};
        cells_[Index(c)] = v.isNull() ? Zero(c) : v.changeType(kTypes[Index(c)]);
    }
    const kw::Variant& Value(Column c) const { return cells_[Index(c)]; }

  private:
    static kw::Variant Zero(Column c) {
        const kw::Variant zeros[] = {kw::Variant(std::int32_t{0}), kw::Variant(0.0),
                                     kw::Variant(kw::Currency{}), kw::Variant(kw::Date{}),
                                     kw::Variant(std::string())};
        return zeros[Index(c)];
    }
    std::array<kw::Variant, std::size(kColumns)> cells_ = {
        Zero(Column::Integer), Zero(Column::Float), Zero(Column::Currency), Zero(Column::Date),
        Zero(Column::String)};
};

RowValues ReadRowValues(kw::ado::Recordset& rs) {
    RowValues row;
    for (Column c : kColumns) row.Assign(c, rs.Fields().Item(ColumnName(c)).Value());
    return row;
}

constexpr std::string_view kStoredForm = "KorStoredForm";

// The condition that the column still holds what was read: its stored form as text, or NULL.
std::string StoredFormCondition(std::string_view column, const kw::Variant& storedForm) {
    const std::string name(column);
    if (storedForm.isNull()) return " And " + name + " IS NULL";
    return " And CAST(" + name + " AS VARCHAR(255))=" + Quoted(storedForm.toString());
}

// An insert that lost the race against another process's insert of the same item: a unique
// violation (PostgreSQL's 23505; SQLite's primary-key and unique constraint codes), not any
// other broken constraint (a text too long, a missing value), which is raised.
bool IsDuplicateKey(std::int32_t errorState, const std::string& sqlState, std::int32_t number) {
    constexpr std::int32_t kSQLitePrimaryKey = 1555;  // SQLITE_CONSTRAINT_PRIMARYKEY
    constexpr std::int32_t kSQLiteUnique = 2067;      // SQLITE_CONSTRAINT_UNIQUE
    return errorState == 23505 || sqlState == "23505" ||
           (errorState == kw::ado::errnum::IntegrityViolation &&
            (number == kSQLitePrimaryKey || number == kSQLiteUnique));
}

kw::Date UtcNow() {
    return kw::FromTimeT(std::time(nullptr), true);
}

// Raises a failed read of the table as kErrAdoUtility, with the database's texts.
[[noreturn]] void RaiseUnableToRead(const kw::AutomationError& e) {
    kw::CurrentError().Catch(e);
    KOR_ErrAttach(kErrAdoUtility, std::string(kUnableToRead) + LastError().description);
    KOR_ErrRaiseAgain();
}

}  // namespace

AdoControlValueTable::AdoControlValueTable(KORAdoUtility& db) : db_(db) {}

AdoControlValueTable::~AdoControlValueTable() = default;

FixedMs AdoControlValueTable::WriteRoundsStopTime() const {
    return db_.lockRetry_.WindowEndFromNow();
}

void AdoControlValueTable::EndWriteRoundOrRaise(std::string_view itemName, FixedMs stopTime) {
    // A change that met no row: someone changed the row since it was read. Another round reads
    // it again, for as long as statements are retried after a lock.
    ++db_.statistics_.lockRetries;
    if (db_.Now() < stopTime) return;
    KOR_ErrRaise(kErrAdoUtility, "The KOR_Control item '" + std::string(itemName) +
                                     "' was changed by another user at every attempt to write "
                                     "it; it was not written. Try again later.");
}

bool AdoControlValueTable::InsertRow(const std::string& sql, std::string_view itemName,
                                     FixedMs stopTime) {
    try {
        db_.AdoExecute(sql, kw::ado::adExecuteNoRecords, true);
    } catch (const kw::AutomationError& e) {
        if (!IsDuplicateKey(db_.AdoErrorState(), db_.AdoSQLState(), e.number())) throw;
        KOR_ErrClear(true);
        EndWriteRoundOrRaise(itemName, stopTime);
        return false;
    }
    return true;
}

std::shared_ptr<kw::ado::Recordset> AdoControlValueTable::ReadPoint(std::string_view itemName,
                                                                    std::string& shown) {
    const FixedMs started = db_.Now();
    shown = ShownPointRead(itemName);
    std::shared_ptr<kw::ado::Recordset> rs;
    try {
        try {
            const std::shared_ptr<kw::ado::Connection>& connection = db_.ADOConnection();
            if (!connection)
                kw::ado::RaiseAdo(kw::ado::errnum::ConnectionUnusable, "KORAdoUtility");
            // The statement is made once per connection and kept; a connection handed over
            // later gets its own.
            if (!pointRead_ || pointReadConnection_.lock() != connection) {
                pointRead_ = std::make_unique<kw::ado::Command>();
                pointRead_->SetCommandType(kw::ado::adCmdText);
                pointRead_->SetCommandText(kPointRead);
                pointRead_->SetActiveConnection(*connection);
                pointReadConnection_ = connection;
            }
            db_.ClearErrors();
            // Traced as the server-side recordset it is; the name goes to the server as a
            // parameter, never inside the statement.
            if (KOR_TraceActive()) db_.TraceLine("Server cursor. Recordset=" + shown);
            const kw::Variant name{std::string(itemName)};
            rs = pointRead_->Execute(nullptr, std::span<const kw::Variant>(&name, 1));
        } catch (const std::exception& e) {
            kw::CurrentError().Catch(e);
            db_.AdoErrAttach(0, {}, {}, true, false, -1, false, kPointRead);
            KOR_ErrRaiseAgain();
        }
    } catch (const kw::AutomationError& e) {
        RaiseUnableToRead(e);
    }
    if (!rs || rs->State() == kw::ado::adStateClosed) KOR_ErrRaise(kErrAdoUtility, kUnableToRead);
    AdoStatistics::Add(db_.statistics_.openCount, 1);
    db_.CountQuery(*rs, started);
    return rs;
}

std::shared_ptr<kw::ado::Recordset> AdoControlValueTable::ReadForWrite(std::string_view itemName,
                                                                       std::string_view column) {
    // The name is quoted like the writing statements quote it: it never changes what the
    // statement does.
    const std::string sql = db_.FormatSQLCommands(
        "SELECT *, CAST(" + std::string(column) + " AS VARCHAR(255)) AS " +
            std::string(kStoredForm) + " FROM KOR_Control WHERE ItemName = '<1>'",
        kw::Variant(itemName));
    std::shared_ptr<kw::ado::Recordset> rs;
    try {
        rs = db_.AdoOpenRecordset(sql, kw::ado::adOpenForwardOnly, kw::ado::adUseServer,
                                  kw::ado::adLockReadOnly, 50, kw::ado::adCmdText);
    } catch (const kw::AutomationError& e) {
        RaiseUnableToRead(e);
    }
    if (!rs || rs->State() == kw::ado::adStateClosed) {
        db_.AdoCloseRecordset(rs);
        KOR_ErrRaise(kErrAdoUtility, kUnableToRead);
    }
    return rs;
}

kw::Variant AdoControlValueTable::Get(std::string_view itemName, const kw::Variant& defaultValue) {
    RoutineGuard routine("KORAdoUtility.AdoControlValueGet");
    std::string shown;
    std::shared_ptr<kw::ado::Recordset> rs = ReadPoint(itemName, shown);
    kw::Variant value = defaultValue;
    try {
        if (!rs->Eof()) {
            const kw::VarType type = defaultValue.type();
            const Column column = ColumnOf(type);
            const kw::Variant& stored = rs->Fields().Item(ColumnName(column)).Value();
            if (column == Column::String)
                value = stored.isNull() ? kw::Variant(std::string())
                                        : stored.changeType(kw::VarType::String);
            else if (!stored.isNull())
                value = stored.changeType(type);
        }
    } catch (const std::exception& e) {
        try {
            db_.CloseRecordsetShownAs(rs, shown);
        } catch (const std::exception&) {
            // The read's own error is the one to report.
        }
        kw::CurrentError().Catch(e);
        KOR_ErrAttach(0, kUnableToRead);
        KOR_ErrRaiseAgain();
    }
    db_.CloseRecordsetShownAs(rs, shown);
    return value;
}

std::int16_t AdoControlValueTable::Set(std::string_view itemName, const kw::Variant& newValue,
                                       kw::Variant* originalValue, std::string_view netUserId) {
    RoutineGuard routine("KORAdoUtility.AdoControlValueSet");
    const std::string user = netUserId.empty() ? KOR_UserName() : std::string(netUserId);
    const Column column = ColumnOf(newValue.type());
    const bool checkOriginal = originalValue != nullptr && !originalValue->isMissing();
    const bool tenThousandths = db_.AdoIsSQLite() != 0;
    const FixedMs stopTime = WriteRoundsStopTime();
    for (;;) {
        std::shared_ptr<kw::ado::Recordset> rs = ReadForWrite(itemName, ColumnName(column));
        const bool exists = !rs->Eof();
        RowValues current;
        kw::Variant storedForm;
        if (exists) {
            current = ReadRowValues(*rs);
            storedForm = rs->Fields().Item(kStoredForm).Value();
        }
        db_.AdoCloseRecordset(rs);

        if (exists && checkOriginal) {
            const kw::Variant stored = current.Value(column);
            const bool same =
                column == Column::String
                    ? (originalValue->isNull() ? std::string() : originalValue->toString()) ==
                          current.Value(Column::String).rawString()
                    : kw::Equal(stored, *originalValue);
            if (!same) {
                // Someone else changed the item since the caller read it.
                *originalValue =
                    column == Column::String ? stored : stored.changeType(newValue.type());
                return 0;
            }
        }

        // The row as it is to be written: the columns not written keep what was read.
        RowValues write = exists ? current : RowValues{};
        write.Assign(column, newValue);
        const std::pair<std::string_view, std::string> cells[] = {
            {"IntegerValue", std::to_string(write.Value(Column::Integer).rawLong())},
            {"CurrencyValue",
             CurrencyText(write.Value(Column::Currency).rawCurrency(), tenThousandths)},
            {"FloatValue", SqlValueText(write.Value(Column::Float), db_.Dialect(), false)},
            {"DateValue", db_.AdoSQLDateTime(write.Value(Column::Date).rawDate())},
            {"StringValue", "<N>'<1>'"},
            {"LastUser", "<N>'<2>'"},
            {"LastAltered", db_.AdoSQLDateTime(UtcNow(), true)}};
        const kw::Variant params(kw::VariantArray{write.Value(Column::String), kw::Variant(user),
                                                  kw::Variant(itemName)});

        std::int32_t affected = 0;
        if (exists) {
            // The condition: the row still holds what was read in the column written.
            std::string assignments;
            for (const auto& [name, value] : cells)
                assignments += (assignments.empty() ? "" : ",") + std::string(name) + "=" + value;
            const std::string sql = db_.FormatSQLCommands(
                "Update KOR_Control Set " + assignments + " Where ItemName=<N>'<3>' " +
                    StoredFormCondition(ColumnName(column), storedForm),
                params);
            db_.AdoExecute(sql, kw::ado::adExecuteNoRecords, true, &affected);
        } else {
            std::string names = "ItemName";
            std::string values = "<N>'<3>'";
            for (const auto& [name, value] : cells) {
                names += "," + std::string(name);
                values += "," + value;
            }
            const std::string sql = db_.FormatSQLCommands(
                "Insert Into KOR_Control (" + names + ") Values(" + values + ")", params);
            // Another process inserted the item first: read it again and write over it (or
            // report the conflict to a caller that gave the original value).
            if (!InsertRow(sql, itemName, stopTime)) continue;
            affected = 1;
        }
        if (affected > 0) return -1;
        EndWriteRoundOrRaise(itemName, stopTime);
    }
}

std::int64_t AdoControlValueTable::TakeCounterBlock(std::string_view itemName,
                                                    std::int32_t increment,
                                                    const CounterColumn& column) {
    RoutineGuard routine(column.routine);
    if (increment < 1)
        kw::Raise(kw::err::InvalidProcedureCall, column.routine,
                  "The increment must be at least 1.");
    if (db_.AdoIsPostgreSQL() != 0)
        return TakeCounterBlockInOneStatement(itemName, increment, column);
    const std::string item = Quoted(itemName);
    const std::string user = Quoted(KOR_UserName());
    const std::string columnName(column.name);
    const bool tenThousandths = db_.AdoIsSQLite() != 0;
    const FixedMs stopTime = WriteRoundsStopTime();
    for (;;) {
        std::shared_ptr<kw::ado::Recordset> rs = ReadForWrite(itemName, columnName);
        const bool exists = !rs->Eof();
        std::int64_t stored = 0;
        kw::Variant storedForm;
        if (exists) {
            const kw::Variant& v = rs->Fields().Item(columnName).Value();
            if (!v.isNull()) stored = column.read(v);
            storedForm = rs->Fields().Item(kStoredForm).Value();
        }
        db_.AdoCloseRecordset(rs);

        std::int32_t affected = 0;
        const std::string now = db_.AdoSQLDateTime(UtcNow(), true);
        if (!exists) {
            const std::string sql = "Insert Into KOR_Control (ItemName," + columnName +
                                    ",LastUser,LastAltered) Values(" + item + "," +
                                    column.text(increment * column.unit, tenThousandths) + "," +
                                    user + "," + now + ")";
            // Another process created the counter first: take numbers from its row.
            if (!InsertRow(sql, itemName, stopTime)) continue;
            return column.unit;
        }
        // Wraps to 1 before the counter would pass the largest number its column holds.
        const std::int64_t first = stored >= (column.largestWhole - increment) * column.unit
                                       ? column.unit
                                       : stored + column.unit;
        const std::int64_t last = first + std::int64_t{increment - 1} * column.unit;
        const std::string sql = "Update KOR_Control Set " + columnName + "=" +
                                column.text(last, tenThousandths) + ",LastUser=" + user +
                                ",LastAltered=" + now + " Where ItemName=" + item + " " +
                                StoredFormCondition(columnName, storedForm);
        db_.AdoExecute(sql, kw::ado::adExecuteNoRecords, true, &affected);
        if (affected == 1) return first;
        // Another process took numbers in between: read the counter again.
        EndWriteRoundOrRaise(itemName, stopTime);
    }
}

std::int64_t AdoControlValueTable::TakeCounterBlockInOneStatement(std::string_view itemName,
                                                                  std::int32_t increment,
                                                                  const CounterColumn& column) {
    const std::string item = Quoted(itemName);
    const std::string user = Quoted(KOR_UserName());
    const std::string name(column.name);
    const std::string block = column.text(std::int64_t{increment} * column.unit, false);
    // The same wrap as above, as the statement applies it to the number it finds: a counter at
    // or past this number starts again at 1.
    const std::string wrapAt = column.text((column.largestWhole - increment) * column.unit, false);
    const std::string stored = "COALESCE(" + name + ",0)";
    const FixedMs stopTime = WriteRoundsStopTime();
    // The number the statement returns is the last of the block.
    auto runForLast = [&](const std::string& sql, std::int64_t& last) {
        std::shared_ptr<kw::ado::Recordset> rs = db_.AdoExecute(sql, 0, true);
        const bool got = rs && rs->State() != kw::ado::adStateClosed && !rs->Eof();
        if (got) last = column.read(rs->Fields().Item(0).Value());
        db_.AdoCloseRecordset(rs);
        return got;
    };
    for (;;) {
        const std::string now = db_.AdoSQLDateTime(UtcNow(), true);
        std::int64_t last = 0;
        if (runForLast("UPDATE KOR_Control SET " + name + "=CASE WHEN " + stored + ">=" + wrapAt +
                           " THEN " + block + " ELSE " + stored + "+" + block +
                           " END,LastUser=" + user + ",LastAltered=" + now +
                           " WHERE ItemName=" + item + " RETURNING " + name,
                       last))
            return last - std::int64_t{increment - 1} * column.unit;
        // No row: create the counter with the first block, unless another process has just
        // created it; then the next round takes numbers from its row.
        if (runForLast("INSERT INTO KOR_Control (ItemName," + name +
                           ",LastUser,LastAltered) VALUES (" + item + "," + block + "," + user +
                           "," + now + ") ON CONFLICT (ItemName) DO NOTHING RETURNING " + name,
                       last))
            return column.unit;
        EndWriteRoundOrRaise(itemName, stopTime);
    }
}

std::int32_t AdoControlValueTable::NumIncrement(std::string_view itemName, std::int32_t increment) {
    static constexpr CounterColumn kIntegerCounter{
        "KORAdoUtility.AdoControlNumIncrement",
        "IntegerValue",
        1,
        2147483647,
        [](const kw::Variant& v) -> std::int64_t { return v.toLong(); },
        [](std::int64_t n, bool) { return std::to_string(n); }};
    return static_cast<std::int32_t>(TakeCounterBlock(itemName, increment, kIntegerCounter));
}

kw::Currency AdoControlValueTable::NumIncrCur(std::string_view itemName, std::int32_t increment) {
    static constexpr CounterColumn kCurrencyCounter{
        "KORAdoUtility.AdoControlNumIncrCur",
        "CurrencyValue",
        10'000,
        922337203685477,
        [](const kw::Variant& v) { return v.toCurrency().scaled; },
        [](std::int64_t scaled, bool tenThousandths) {
            return CurrencyText(kw::Currency{scaled}, tenThousandths);
        }};
    return kw::Currency{TakeCounterBlock(itemName, increment, kCurrencyCounter)};
}

}  // namespace kor
