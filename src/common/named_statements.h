// Named statements of the product (module MKORSyncCommon): every standard database operation of
// the product's programs has a fixed procedure number, and ExecuteDBProc runs it in one of four
// ways: as a stored procedure, as a procedure called on the connection, as a batched call through
// the statement cache, or as an SQL template from the statement catalogue. One retry policy and
// one way of reporting failure serve them all.
//
// Promises:
//  - Procedure 84, "InsertLog", writes one job-log row from 18 values on SQLite and PostgreSQL.
//    Catalogue entries that belong to the product's other programs, and have no text here, raise
//    kErrProcedureUnavailable naming the number; nothing is sent for them.
//  - Parameter values travel as typed parameters, or, in templates and batched calls, quoted
//    with their quotes doubled: a value never changes what a statement does.
//  - Errors that a retry can outlive (locks, conflicts, lost connections) are retried for the
//    procedure retry window (ten minutes; AdoTiming::procRetryWindowMs) from the first failure;
//    anything else becomes a class-90 job-log event (ReportRoutineError) and is raised.
//  - GetAlertNames lists the AlertName of every row of AlertData in the table's order.
//  - Single-threaded: the statistics and the shared database object are per process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diag/timer.h"
#include "platform/automation/variant.h"

namespace kor {

inline constexpr std::int32_t kProcInsertLog = 84;
inline constexpr std::int32_t kFirstProcId = 1;
inline constexpr std::int32_t kLastProcId = 94;

// A catalogue entry that this component does not carry (it belongs to the product's other
// programs), or a procedure number outside 1 to 94: the component's object-error base + 1013.
inline constexpr std::int32_t kErrProcedureUnavailable =
    static_cast<std::int32_t>(0x80040000u) + 1013;

// How a procedure with a special handling runs.
enum class ProcRun {
    ConnectionMethod,     // called by name on the connection
    StoredProcedure,      // AdoExecute of the procedure with typed parameters
    Batched,              // "exec Name values" appended to the statement cache
    Catalogue,            // the catalogue template
    TruncateOnSqlServer,  // SQL Server: "Truncate Table Queue<suffix>"; else stored procedure
    BatchedOnSqlServer,   // SQL Server: batched call; else stored procedure
};

struct ProcHandling {
    std::int32_t procId;
    std::string_view name;
    ProcRun run;
};

// The procedures with a special handling, by number.
std::span<const ProcHandling> SpecialProcHandlings();
// The special handling of a number; nullptr when it runs from the catalogue.
const ProcHandling* FindProcHandling(std::int32_t procId);

// The catalogue template of a procedure number; empty when this component has no text for it.
std::string_view StatementTemplate(std::int32_t procId);

// Runs a named procedure with its parameters (one value or an array). CommandTimeout in seconds;
// negative keeps the connection's. Uses the shared database object (SharedDatabase()).
void ExecuteDBProc(std::int32_t ProcId, const kw::Variant& Params = kw::Variant::Missing(),
                   std::int32_t CommandTimeout = -1);

// The text of a batched call: "exec Name v1,v2,..." with texts as N'...' (quotes doubled) and
// dates as date literals of the database's dialect.
std::string BatchedCallText(std::string_view name, std::span<const kw::Variant> values);

// The names of the defined alerts.
std::vector<std::string> GetAlertNames();

struct ProcStatistics {
    std::int32_t calls = 0;
    FixedMs time = 0;
};
ProcStatistics DBProcStatistics(std::int32_t procId);

}  // namespace kor
