// The control-value table KOR_Control, as KORAdoUtility offers it (AdoControlValueGet,
// AdoControlValueSet, AdoControlNumIncrement, AdoControlNumIncrCur): typed reads with defaults,
// optimistic writes and counters shared by several processes. One table object belongs to one
// KORAdoUtility and works through its connection, statement execution and statistics.
//
// Promises:
//  - A read is one point read by item name, a statement with the name as its one parameter that
//    is made once and run again for every read; the name never changes what the statement does.
//  - No lock or transaction is taken for a write: every change is an update conditioned on what
//    was read, so a change made by someone else in between makes the update find no row, and the
//    row is read again (counters, plain writes) or the conflict is handed to the caller (writes
//    with an original value). The condition compares the column's stored form as the database
//    itself renders it as text (read together with the row), never a value converted on the way:
//    a date stored as '2006-03-01 00:00:00', a fraction in the integer column or a currency beyond
//    a double's four decimals still matches a row nobody changed. A NULL column is matched as NULL.
//  - On PostgreSQL a counter block is one statement that adds to the stored number, wrapping to 1
//    before the largest number the column holds, and returns the result: the server orders
//    concurrent updates of the row, so every number is handed out once. A missing counter is
//    created by an insert that does nothing when another process created it first.
//  - The rounds of a write are bounded by the statement retry window; a row that keeps changing
//    ends with a clear error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "diag/timer.h"
#include "platform/automation/variant.h"

namespace kw::ado {
class Command;
class Connection;
class Recordset;
}  // namespace kw::ado

namespace kor {

class KORAdoUtility;

class AdoControlValueTable {
  public:
    explicit AdoControlValueTable(KORAdoUtility& db);
    ~AdoControlValueTable();
    AdoControlValueTable(const AdoControlValueTable&) = delete;
    AdoControlValueTable& operator=(const AdoControlValueTable&) = delete;

    // The value of an item, of the type of defaultValue; defaultValue when the item has no row.
    kw::Variant Get(std::string_view itemName, const kw::Variant& defaultValue);
    // Writes an item (-1 = written). With originalValue the write happens only while the row
    // still holds it; otherwise originalValue receives the stored value and the result is 0.
    std::int16_t Set(std::string_view itemName, const kw::Variant& newValue,
                     kw::Variant* originalValue, std::string_view netUserId);
    // The first number of a block of `increment` numbers of a counter in IntegerValue.
    std::int32_t NumIncrement(std::string_view itemName, std::int32_t increment);
    // The same in CurrencyValue, counting whole units.
    kw::Currency NumIncrCur(std::string_view itemName, std::int32_t increment);

    // The counter kept in one numeric column, as whole numbers scaled by `unit`.
    struct CounterColumn {
        const char* routine;  // the routine that takes numbers from it
        const char* name;
        std::int64_t unit;
        std::int64_t largestWhole;
        std::int64_t (*read)(const kw::Variant&);
        // The SQL text of a scaled number; the flag: currency goes as ten-thousandths (SQLite).
        std::string (*text)(std::int64_t scaled, bool tenThousandths);
    };

  private:
    // The item's row through the point read, an open recordset (at its end when the item has no
    // row) that the caller closes, named `shown` in the trace. Raises kErrAdoUtility with the
    // database's texts when the read fails.
    std::shared_ptr<kw::ado::Recordset> ReadPoint(std::string_view itemName, std::string& shown);
    // The row of an item with that column's stored form as the database renders it as text, in
    // the field KorStoredForm (what a conditioned write compares with).
    std::shared_ptr<kw::ado::Recordset> ReadForWrite(std::string_view itemName,
                                                     std::string_view column);
    // The end of the rounds of a write (the retry window), and the step after a round whose
    // change met no row: counts it, and raises once the window is over.
    FixedMs WriteRoundsStopTime() const;
    void EndWriteRoundOrRaise(std::string_view itemName, FixedMs stopTime);
    // Runs the insert of an item's row; false when another process inserted the item first (the
    // round is then ended as by EndWriteRoundOrRaise).
    bool InsertRow(const std::string& sql, std::string_view itemName, FixedMs stopTime);
    // Takes a block of `increment` numbers: the first one, scaled by the column's unit.
    std::int64_t TakeCounterBlock(std::string_view itemName, std::int32_t increment,
                                  const CounterColumn& column);
    // The same in one statement per round (PostgreSQL).
    std::int64_t TakeCounterBlockInOneStatement(std::string_view itemName, std::int32_t increment,
                                                const CounterColumn& column);

    KORAdoUtility& db_;
    // The point read, bound to the connection it was made for.
    std::unique_ptr<kw::ado::Command> pointRead_;
    std::weak_ptr<kw::ado::Connection> pointReadConnection_;
};

}  // namespace kor
