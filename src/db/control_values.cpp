// KORAdoUtility: the control-value table KOR_Control: typed reads with defaults, optimistic writes
// and counters shared by several processes.
//
// No lock or transaction is taken: every change is an update conditioned on the values that were
// read, so a change made by someone else in between makes the update find no row, and the row is
// read again (counters, plain writes) or the conflict is handed to the caller (writes with an
// original value). The condition compares the column's stored form as the database itself renders
// it as text (read together with the row), never a value converted on the way: a date stored as
// '2006-03-01 00:00:00', a fraction in the integer column or a currency beyond a double's four
// decimals still matches a row nobody changed. A NULL column is matched as NULL. The rounds are
// bounded by the statement retry window; a row that keeps changing ends with a clear error.
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/routines.h"
#include "db/ado_utility.h"
#include "diag/error_record.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "platform/ado/recordset.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

constexpr std::string_view kUnableToRead = "Unable to get value from KOR_Control table. ";

enum class Column { Integer, Float, Currency, Date, String };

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

std::string_view ColumnName(Column c) {
    switch (c) {
        case Column::Integer:
            return "IntegerValue";
        case Column::Float:
            return "FloatValue";
        case Column::Currency:
            return "CurrencyValue";
        case Column::Date:
            return "DateValue";
        case Column::String:
            break;
    }
    return "StringValue";
}

std::string DoubleText(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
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

// The five value columns of a row, a NULL column read as the zero of its type.
struct RowValues {
    std::int32_t integer = 0;
    kw::Currency currency{};
    double floating = 0.0;
    kw::Date date{};
    std::string text;

    kw::Variant Value(Column c) const {
        switch (c) {
            case Column::Integer:
                return kw::Variant(integer);
            case Column::Float:
                return kw::Variant(floating);
            case Column::Currency:
                return kw::Variant(currency);
            case Column::Date:
                return kw::Variant(date);
            case Column::String:
                break;
        }
        return kw::Variant(text);
    }
};

RowValues ReadRowValues(kw::ado::Recordset& rs) {
    RowValues row;
    auto field = [&](Column c) -> const kw::Variant& {
        return rs.Fields().Item(ColumnName(c)).Value();
    };
    if (const kw::Variant& v = field(Column::Integer); !v.isNull()) {
        row.integer = v.toLong();
    }
    if (const kw::Variant& v = field(Column::Float); !v.isNull()) {
        row.floating = v.toDouble();
    }
    if (const kw::Variant& v = field(Column::Currency); !v.isNull()) {
        row.currency = v.toCurrency();
    }
    if (const kw::Variant& v = field(Column::Date); !v.isNull()) {
        row.date = v.toDate();
    }
    if (const kw::Variant& v = field(Column::String); !v.isNull()) {
        row.text = v.toString();
    }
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

}  // namespace

FixedMs KORAdoUtility::WriteRoundsStopTime() const {
    return Now() + FixedMs{timing_.lockRetryWindowMs} * kFixedMsPerMillisecond;
}

void KORAdoUtility::EndWriteRoundOrRaise(std::string_view itemName, FixedMs stopTime) {
    // An update that met no row: someone changed the row since it was read. Another round reads
    // it again, for as long as statements are retried after a lock.
    ++adoLockRetries_;
    if (Now() < stopTime) return;
    KOR_ErrRaise(kErrAdoUtility, "The KOR_Control item '" + std::string(itemName) +
                                     "' was changed by another user at every attempt to write "
                                     "it; it was not written. Try again later.");
}

std::shared_ptr<kw::ado::Recordset> KORAdoUtility::ReadControlRow(std::string_view itemName,
                                                                  std::int32_t cursorType,
                                                                  std::string_view storedFormOf) {
    // The name is quoted like the writing statements quote it: it never changes what the
    // statement does. A writer also reads the stored form of the column it conditions on.
    const std::string columns = storedFormOf.empty()
                                    ? std::string("*")
                                    : "*, CAST(" + std::string(storedFormOf) +
                                          " AS VARCHAR(255)) AS " + std::string(kStoredForm);
    const std::string sql = FormatSQLCommands(
        "SELECT " + columns + " FROM KOR_Control WHERE ItemName = '<1>'", kw::Variant(itemName));
    std::shared_ptr<kw::ado::Recordset> rs;
    try {
        rs = AdoOpenRecordset(sql, cursorType, kw::ado::adUseServer, kw::ado::adLockReadOnly, 50,
                              kw::ado::adCmdText);
    } catch (const kw::AutomationError& e) {
        kw::CurrentError().Catch(e);
        KOR_ErrAttach(kErrAdoUtility, std::string(kUnableToRead) + LastError().description);
        KOR_ErrRaiseAgain();
    }
    if (!rs || rs->State() == kw::ado::adStateClosed) {
        AdoCloseRecordset(rs);
        KOR_ErrRaise(kErrAdoUtility, kUnableToRead);
    }
    return rs;
}

kw::Variant KORAdoUtility::AdoControlValueGet(std::string_view ItemName,
                                              const kw::Variant& DefaultValue) {
    RoutineGuard routine("KORAdoUtility.AdoControlValueGet");
    std::shared_ptr<kw::ado::Recordset> rs = ReadControlRow(ItemName, kw::ado::adOpenDynamic);
    kw::Variant result = DefaultValue;
    try {
        if (!rs->Eof()) {
            const kw::VarType type = DefaultValue.type();
            const Column column = ColumnOf(type);
            const kw::Variant& stored = rs->Fields().Item(ColumnName(column)).Value();
            if (column == Column::String) {
                result = stored.isNull() ? kw::Variant(std::string())
                                         : stored.changeType(kw::VarType::String);
            } else if (!stored.isNull()) {
                result = stored.changeType(type);
            }
        }
    } catch (const std::exception& e) {
        kw::CurrentError().Catch(e);
        AdoCloseRecordset(rs);
        KOR_ErrAttach(0, kUnableToRead);
        KOR_ErrRaiseAgain();
    }
    AdoCloseRecordset(rs);
    return result;
}

std::int16_t KORAdoUtility::AdoControlValueSet(std::string_view ItemName,
                                               const kw::Variant& NewValue,
                                               kw::Variant* OriginalValue,
                                               std::string_view NetUserId) {
    RoutineGuard routine("KORAdoUtility.AdoControlValueSet");
    const std::string user = NetUserId.empty() ? KOR_UserName() : std::string(NetUserId);
    const Column column = ColumnOf(NewValue.type());
    const bool checkOriginal = OriginalValue != nullptr && !OriginalValue->isMissing();
    const std::string newText = column == Column::String
                                    ? (NewValue.isNull() ? std::string() : NewValue.toString())
                                    : std::string();

    const bool tenThousandths = AdoIsSQLite() != 0;
    const FixedMs stopTime = WriteRoundsStopTime();
    for (;;) {
        std::shared_ptr<kw::ado::Recordset> rs =
            ReadControlRow(ItemName, kw::ado::adOpenForwardOnly, ColumnName(column));
        const bool exists = !rs->Eof();
        RowValues current;
        kw::Variant storedForm;
        if (exists) {
            current = ReadRowValues(*rs);
            storedForm = rs->Fields().Item(kStoredForm).Value();
        }
        AdoCloseRecordset(rs);

        std::int32_t affected = 0;
        if (exists) {
            // The condition: the row still holds what was read in the column written.
            const std::string condition =
                "Where ItemName=<N>'<3>' " + StoredFormCondition(ColumnName(column), storedForm);
            RowValues write = current;
            switch (column) {
                case Column::Integer:
                    write.integer = NewValue.toLong();
                    break;
                case Column::Float:
                    write.floating = NewValue.toDouble();
                    break;
                case Column::Currency:
                    write.currency = NewValue.toCurrency();
                    break;
                case Column::Date:
                    write.date = NewValue.toDate();
                    break;
                case Column::String:
                    write.text = newText;
                    break;
            }

            if (checkOriginal) {
                const kw::Variant stored = current.Value(column);
                const bool same =
                    column == Column::String
                        ? (OriginalValue->isNull() ? std::string() : OriginalValue->toString()) ==
                              current.text
                        : kw::Equal(stored, *OriginalValue);
                if (!same) {
                    // Someone else changed the item since the caller read it.
                    *OriginalValue =
                        column == Column::String ? stored : stored.changeType(NewValue.type());
                    return 0;
                }
            }

            const std::string sql = FormatSQLCommands(
                "Update KOR_Control Set IntegerValue=" + std::to_string(write.integer) +
                    ",CurrencyValue=" + CurrencyText(write.currency, tenThousandths) +
                    ",FloatValue=" + DoubleText(write.floating) +
                    ",DateValue=" + AdoSQLDateTime(write.date) +
                    ",StringValue=<N>'<1>',LastUser=<N>'<2>',LastAltered=" +
                    AdoSQLDateTime(UtcNow(), true) + " " + condition,
                kw::Variant(kw::VariantArray{kw::Variant(write.text), kw::Variant(user),
                                             kw::Variant(ItemName)}));
            AdoExecute(sql, kw::ado::adExecuteNoRecords, true, &affected);
        } else {
            RowValues write;
            switch (column) {
                case Column::Integer:
                    write.integer = NewValue.toLong();
                    break;
                case Column::Float:
                    write.floating = NewValue.toDouble();
                    break;
                case Column::Currency:
                    write.currency = NewValue.toCurrency();
                    break;
                case Column::Date:
                    write.date = NewValue.toDate();
                    break;
                case Column::String:
                    write.text = newText;
                    break;
            }
            const std::string sql = FormatSQLCommands(
                "Insert Into KOR_Control "
                "(ItemName,IntegerValue,CurrencyValue,FloatValue,DateValue,StringValue,LastUser,"
                "LastAltered) Values(<N>'<1>'," +
                    std::to_string(write.integer) + "," +
                    CurrencyText(write.currency, tenThousandths) + "," +
                    DoubleText(write.floating) + "," + AdoSQLDateTime(write.date) +
                    ",<N>'<2>',<N>'<3>'," + AdoSQLDateTime(UtcNow(), true) + ")",
                kw::Variant(kw::VariantArray{kw::Variant(ItemName), kw::Variant(write.text),
                                             kw::Variant(user)}));
            try {
                AdoExecute(sql, kw::ado::adExecuteNoRecords, true, &affected);
            } catch (const kw::AutomationError& e) {
                // Another process inserted the item first: read it again and write over it (or
                // report the conflict to a caller that gave the original value).
                if (!IsDuplicateKey(adoErrorState_, adoSQLState_, e.number())) throw;
                KOR_ErrClear(true);
                EndWriteRoundOrRaise(ItemName, stopTime);
                continue;
            }
            affected = affected > 0 ? affected : 1;
        }
        if (affected > 0) return -1;
        EndWriteRoundOrRaise(ItemName, stopTime);
    }
}

std::int64_t KORAdoUtility::TakeCounterBlock(std::string_view itemName, std::int32_t increment,
                                             const CounterColumn& column) {
    const std::string item = Quoted(itemName);
    const std::string user = Quoted(KOR_UserName());
    const std::string columnName(column.name);
    const bool tenThousandths = AdoIsSQLite() != 0;
    const FixedMs stopTime = WriteRoundsStopTime();
    for (;;) {
        std::shared_ptr<kw::ado::Recordset> rs =
            ReadControlRow(itemName, kw::ado::adOpenForwardOnly, columnName);
        const bool exists = !rs->Eof();
        std::int64_t stored = 0;
        kw::Variant storedForm;
        if (exists) {
            const kw::Variant& v = rs->Fields().Item(columnName).Value();
            if (!v.isNull()) stored = column.read(v);
            storedForm = rs->Fields().Item(kStoredForm).Value();
        }
        AdoCloseRecordset(rs);

        std::int32_t affected = 0;
        const std::string now = AdoSQLDateTime(UtcNow(), true);
        if (!exists) {
            const std::string sql = "Insert Into KOR_Control (ItemName," + columnName +
                                    ",LastUser,LastAltered) Values(" + item + "," +
                                    column.text(increment * column.unit, tenThousandths) + "," +
                                    user + "," + now + ")";
            try {
                AdoExecute(sql, kw::ado::adExecuteNoRecords, true, &affected);
            } catch (const kw::AutomationError& e) {
                // Another process created the counter first: take numbers from its row.
                if (!IsDuplicateKey(adoErrorState_, adoSQLState_, e.number())) throw;
                KOR_ErrClear(true);
                EndWriteRoundOrRaise(itemName, stopTime);
                continue;
            }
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
        AdoExecute(sql, kw::ado::adExecuteNoRecords, true, &affected);
        if (affected == 1) return first;
        // Another process took numbers in between: read the counter again.
        EndWriteRoundOrRaise(itemName, stopTime);
    }
}

std::int32_t KORAdoUtility::AdoControlNumIncrement(std::string_view ItemName,
                                                   std::int32_t Increment) {
    RoutineGuard routine("KORAdoUtility.AdoControlNumIncrement");
    if (Increment < 1)
        kw::Raise(kw::err::InvalidProcedureCall, "KORAdoUtility.AdoControlNumIncrement",
                  "The increment must be at least 1.");
    static constexpr CounterColumn kIntegerCounter{
        "IntegerValue", 1, 2147483647,
        [](const kw::Variant& v) -> std::int64_t { return v.toLong(); },
        [](std::int64_t n, bool) { return std::to_string(n); }};
    return static_cast<std::int32_t>(TakeCounterBlock(ItemName, Increment, kIntegerCounter));
}

kw::Currency KORAdoUtility::AdoControlNumIncrCur(std::string_view ItemName,
                                                 std::int32_t Increment) {
    RoutineGuard routine("KORAdoUtility.AdoControlNumIncrCur");
    if (Increment < 1)
        kw::Raise(kw::err::InvalidProcedureCall, "KORAdoUtility.AdoControlNumIncrCur",
                  "The increment must be at least 1.");
    static constexpr CounterColumn kCurrencyCounter{
        "CurrencyValue", 10'000, 922337203685477,
        [](const kw::Variant& v) { return v.toCurrency().scaled; },
        [](std::int64_t scaled, bool tenThousandths) {
            return CurrencyText(kw::Currency{scaled}, tenThousandths);
        }};
    return kw::Currency{TakeCounterBlock(ItemName, Increment, kCurrencyCounter)};
}

}  // namespace kor
