/*
 * Runs the product's numbered database procedures. ExecuteDBProc checks the number, counts the
 * call and turns the parameters into a list. It then hands them to RunProcedure, which picks how
 * to run the procedure from the special-handling table or falls back to the catalogue template.
 * Failures that the database object calls retryable are tried again within a window measured from
 * the first failure. Any other failure is reported and raised again. Call counts and elapsed time
 * for each number build up in one static array, which DBProcStatistics reads; all work needs the
 * shared database object to hold a connection.
 */
#include "common/named_statements.h"

#include <array>
#include <string>
#include <vector>

#include "common/job_log.h"
#include "db/ado_utility.h"
#include "diag/error_record.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "diag/trace_log.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

// Numbers missing from this table, and the entries marked Catalogue, run from the catalogue
// template. FindProcHandling returns the first match, so each number must appear once. The two
// entries with empty names are Catalogue entries, so their name is never read.
constexpr ProcHandling kSpecialHandlings[] = {
    {9, "ScheduleClearBusy", ProcRun::ConnectionMethod},
    {13, "DelHistoryByFileId", ProcRun::StoredProcedure},
    {14, "DelJobLogByExecId", ProcRun::ConnectionMethod},
    {15, "DelActionsObsolete", ProcRun::StoredProcedure},
    {16, "", ProcRun::Catalogue},
    {17, "DelJobLogObsolete", ProcRun::ConnectionMethod},
    {18, "DelNodesObsolete", ProcRun::StoredProcedure},
    {19, "DelQueue", ProcRun::TruncateOnSqlServer},
    {29, "DelQueueDups", ProcRun::StoredProcedure},
    {39, "DelJobDefsForSchedule", ProcRun::ConnectionMethod},
    {45, "DelJobLog", ProcRun::ConnectionMethod},
    {46, "DelJobLogAndUnsched", ProcRun::ConnectionMethod},
    {47, "DelJobLogForFilter", ProcRun::ConnectionMethod},
    {64, "DelJobLogStartLines", ProcRun::ConnectionMethod},
    {67, "DelAgentsForRelation", ProcRun::ConnectionMethod},
    {68, "DelAliasesForServer", ProcRun::ConnectionMethod},
    {74, "DelServersForServerId", ProcRun::ConnectionMethod},
    {77, "InsertQueue", ProcRun::BatchedOnSqlServer},
    {80, "DelFileActionsByFileId", ProcRun::StoredProcedure},
    {81, "DelObsoleteJobStatistics", ProcRun::ConnectionMethod},
    {82, "DelQueueDupsSubFolders", ProcRun::StoredProcedure},
    {83, "DelQueueDupsFolder", ProcRun::StoredProcedure},
    {84, "InsertLog", ProcRun::StoredProcedure},
    {85, "InsertNode", ProcRun::StoredProcedure},
    {86, "InsertFileActions", ProcRun::Batched},
    {87, "InsertFileHistory", ProcRun::Batched},
    {88, "UpdateFileActions", ProcRun::Batched},
    {89, "UpdateFileHistory", ProcRun::Batched},
    {90, "", ProcRun::Catalogue},
    {91, "UpdateNodesNodeName", ProcRun::StoredProcedure},
    {92, "DeleteFileHistoryOldFileName", ProcRun::StoredProcedure},
    {94, "AlertsRemoveMissing", ProcRun::StoredProcedure},
};

// Pairs a procedure number with its SQL text. FormatSQLCommands fills placeholders such as <1>
// from the parameter array.
struct CatalogueEntry {
    std::int32_t procId;
    std::string_view text;
};

// The catalogue texts this component carries. The product's other programs own the rest.
constexpr CatalogueEntry kCatalogue[] = {
    {19, "DELETE FROM Queue<1>"},
    {41, "Select * From Schedules Where ScheduleId = <1>"},
    {42, "Select * From RelationRoots Where RelationId = <1>"},
    {49, "Select * From Schedules Where ScheduleName=<N>'<1>'"},
    {71, "SELECT * FROM Servers WHERE ServerName=<N>'<1>' "},
    {72, "SELECT * FROM Servers WHERE ServerId = <1>"},
    {kProcInsertLog,
     "Insert Into JobLog (EventNum,ExecId,ScheduleId,JobStep,RelationId,"
     "EventTime,EventClass,EventSubClass,BytesCopied,Duration,"
     "AgentName,FileName,FileName2,EventSource,ErrNum,"
     "UserId,EventDesc,EventDesc2, Flags ) Values (<1>,<2>,<3>,<4>,<5>,<6>,<7>,<8>,<9>,<10>,"
     "<N>'<11>',<N>'<12>',<N>'<13>',<N>'<14>',<15>,<N>'<16>',<N>'<17>',<N>'<18>',0)"},
};

// A function-local static, created on first use and indexed by procedure number. ExecuteDBProc
// rejects numbers below kFirstProcId, so element 0 stays zero.
std::array<ProcStatistics, kLastProcId + 1>& Statistics() {
    static std::array<ProcStatistics, kLastProcId + 1> stats{};
    return stats;
}

// A missing argument gives no parameters, and an array is spread into its elements. Any other
// value, Null included, becomes a list of one.
std::vector<kw::Variant> ParameterList(const kw::Variant& params) {
    if (params.isMissing()) return {};
    if (params.isArray()) return params.array().values();
    return {params};
}

kw::Variant AsArray(const std::vector<kw::Variant>& values) {
    return kw::Variant(kw::VariantArray::FromValues(values));
}

// Raises ConnectionUnusable before anything is sent when there is no shared object or it has no
// connection, so callers can use the returned reference directly.
KORAdoUtility& Database() {
    const std::shared_ptr<KORAdoUtility>& db = SharedDatabase();
    if (!db || !db->ADOConnection())
        kw::ado::RaiseAdo(kw::ado::errnum::ConnectionUnusable, "MKORSyncCommon.ExecuteDBProc",
                          "no product database is open");
    return *db;
}

// One run of a procedure (step 3); raises what the database raises.
void RunProcedure(KORAdoUtility& db, std::int32_t procId, const std::vector<kw::Variant>& values,
                  std::shared_ptr<kw::ado::Command>& command) {
    // With no special handling the procedure runs from the catalogue. TruncateOnSqlServer becomes
    // a stored-procedure call here, and the SQL Server case is caught below by testing the table's
    // own run value. BatchedOnSqlServer becomes a cache append on SQL Server and a
    // stored-procedure call elsewhere.
    const ProcHandling* handling = FindProcHandling(procId);
    ProcRun run = handling ? handling->run : ProcRun::Catalogue;
    const bool sqlServer = db.AdoIsSqlServer() != 0;
    if (run == ProcRun::TruncateOnSqlServer) run = ProcRun::StoredProcedure;
    if (run == ProcRun::BatchedOnSqlServer)
        run = sqlServer ? ProcRun::Batched : ProcRun::StoredProcedure;

    // On SQL Server the first parameter, if there is one, is appended to the table name. For
    // example, the value 2 gives "Truncate Table Queue2"; with no parameters the text is "Truncate
    // Table Queue".
    if (handling && handling->run == ProcRun::TruncateOnSqlServer && sqlServer) {
        const std::string suffix = values.empty() ? std::string() : values[0].toString();
        db.AdoExecute("Truncate Table Queue" + suffix, kw::ado::adExecuteNoRecords, false, nullptr,
                      nullptr, kw::ado::adCmdText);
        return;
    }
    switch (run) {
        case ProcRun::ConnectionMethod: {
            // Only the procedure name is traced, not the parameter values.
            KOR_TraceWrite("SQL=" + std::string(handling->name), true);
            db.ADOConnection()->CallProcedure(handling->name, values);
            return;
        }
        case ProcRun::StoredProcedure:
            // The command carries the timeout that ExecuteDBProc set on it, and the same object is
            // passed on every retry.
            db.AdoExecute(handling->name, kw::ado::adExecuteNoRecords, false, nullptr, &command,
                          kw::ado::adCmdStoredProc, 0, 0, AsArray(values));
            return;
        case ProcRun::Batched:
            // Puts the built exec text into the statement cache instead of running a command with
            // typed parameters.
            db.StmtCacheAdd(BatchedCallText(handling->name, values));
            return;
        default:
            break;
    }
    // An empty template means kCatalogue has no entry for the number; for example, 41 has text and
    // 16 has none. Raising here means no SQL is sent.
    const std::string_view tmpl = StatementTemplate(procId);
    if (tmpl.empty())
        kw::Raise(kErrProcedureUnavailable, "MKORSyncCommon.ExecuteDBProc",
                  "Procedure " + std::to_string(procId) +
                      " belongs to the product's other programs and is not available here.");
    db.AdoExecute(db.FormatSQLCommands(std::string(tmpl), AsArray(values)),
                  kw::ado::adExecuteNoRecords, false, nullptr, nullptr, kw::ado::adCmdText);
}

}  // namespace

std::span<const ProcHandling> SpecialProcHandlings() {
    return kSpecialHandlings;
}

// Linear search. A Catalogue entry is found but reported as nullptr, just like a number that is
// not in the table, so callers get one answer meaning "use the catalogue".
const ProcHandling* FindProcHandling(std::int32_t procId) {
    for (const ProcHandling& h : kSpecialHandlings)
        if (h.procId == procId) return h.run == ProcRun::Catalogue ? nullptr : &h;
    return nullptr;
}

// Linear search; gives an empty view when nothing matches.
std::string_view StatementTemplate(std::int32_t procId) {
    for (const CatalogueEntry& e : kCatalogue)
        if (e.procId == procId) return e.text;
    return {};
}

// For example, name "X" with the values "O'Hara" and Null gives "exec X N'O''Hara',NULL". Dates
// use the shared object's date literal, or a generic literal when there is no shared object.
std::string BatchedCallText(std::string_view name, std::span<const kw::Variant> values) {
    std::string text = "exec " + std::string(name) + " ";
    const std::shared_ptr<KORAdoUtility>& db = SharedDatabase();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ",";
        const kw::Variant& v = values[i];
        if (v.type() == kw::VarType::String) {
            text += "N'" + ReplaceAll(v.rawString(), "'", "''") + "'";
        } else if (v.type() == kw::VarType::Date) {
            text += db ? db->AdoSQLDateTime(v.rawDate())
                       : SqlDateTimeLiteral(v.rawDate(), false, false, AdoDialect::Other);
        } else if (v.isNull() || v.isEmpty()) {
            text += "NULL";
        } else {
            // Numbers with "." as decimal separator, whatever the locale says.
            text += SqlValueText(v, db ? db->Dialect() : AdoDialect::Other, false);
        }
    }
    return text;
}

void ExecuteDBProc(std::int32_t ProcId, const kw::Variant& Params, std::int32_t CommandTimeout) {
    RoutineGuard routine("MKORSyncCommon.ExecuteDBProc" + std::to_string(ProcId));
    // The range check comes before the statistics array is indexed, so the index is always inside
    // the array.
    if (ProcId < kFirstProcId || ProcId > kLastProcId)
        kw::Raise(kErrProcedureUnavailable, "MKORSyncCommon.ExecuteDBProc",
                  "There is no procedure " + std::to_string(ProcId) + ".");
    ProcStatistics& stats = Statistics()[static_cast<std::size_t>(ProcId)];
    // The call is counted before the database is looked up, so calls that then fail or raise are
    // counted too.
    ++stats.calls;
    const FixedMs started = KOR_TimerValue();
    // Clearing first means that, after a catch, LastError describes only this call.
    KOR_ErrClear();
    KORAdoUtility& db = Database();
    db.ADOConnection()->Errors().Clear();

    std::vector<kw::Variant> values = ParameterList(Params);
    // For InsertLog the values at zero-based positions 5 and 9 (template placeholders <6> and
    // <10>) are converted to dates. Null values and positions past the end are left alone.
    if (ProcId == kProcInsertLog) {
        // The event time and the duration travel as dates.
        for (std::size_t i : {std::size_t{5}, std::size_t{9}})
            if (i < values.size() && !values[i].isNull())
                values[i] = values[i].changeType(kw::VarType::Date);
    }

    // A new command is made for each call, starting with the connection's timeout.
    auto command = std::make_shared<kw::ado::Command>();
    command->SetCommandTimeout(db.ADOConnection()->CommandTimeout());
    // Zero and any positive value override both the command and the connection. The connection
    // keeps the new timeout after this call.
    if (CommandTimeout >= 0) {
        command->SetCommandTimeout(CommandTimeout);
        db.ADOConnection()->SetCommandTimeout(CommandTimeout);
    }

    const AdoTiming& timing = db.Timing();
    // Uses the database object's timer when it has one; otherwise it uses the process timer.
    auto now = [&] { return timing.timer ? timing.timer() : KOR_TimerValue(); };
    bool failedBefore = false;
    FixedMs firstFailure = 0;
    // The loop ends by break on success or by KOR_ErrRaiseAgain on failure.
    for (;;) {
        try {
            RunProcedure(db, ProcId, values, command);
            break;
        } catch (const std::exception& e) {
            // Errors that did not pass through AdoExecute are folded in here.
            kw::CurrentError().Catch(e);
            // When LastError has no number after the catch, the details are attached from the
            // database object. Otherwise the current error state is cleared and LastError is kept.
            if (LastError().number == 0)
                db.AdoErrAttach(0, {}, {}, true);
            else
                kw::CurrentError().Clear();
            if (db.AdoErrorIsRetryable()) {
                if (!failedBefore) {
                    failedBefore = true;
                    firstFailure = now();
                }
                // The window is given in milliseconds and converted to FixedMs units. For example,
                // with a 1000 ms window, failures at 0 and 400 ms are retried, but one at 1000 ms
                // or later is raised.
                if (now() - firstFailure <
                    FixedMs{timing.procRetryWindowMs} * kFixedMsPerMillisecond) {
                    KOR_TraceWrite("Retrying after error=" + std::to_string(db.AdoErrorState()) +
                                       ", " + LastError().description,
                                   true);
                    // Pauses, counts one lock retry and clears the error so the next try starts
                    // clean.
                    db.AdoRetryPause();
                    AdoStatistics::Add(db.Statistics().lockRetries, 1);
                    KOR_ErrClear();
                    continue;
                }
            }
            // The recorded time covers every retry and pause since the call began.
            stats.time += KOR_TimerValue() - started;
            // The report writes a job-log event, which needs the record itself: keep a copy to
            // raise.
            const ErrorRecord failure = LastError();
            ReportRoutineError({}, 16, false, false);
            LastError() = failure;
            KOR_ErrRaiseAgain();
        }
    }
    stats.time += KOR_TimerValue() - started;
}

// Reads AlertData forward-only and read-only. A Null AlertName becomes an empty string, so there
// is still one name for each row.
std::vector<std::string> GetAlertNames() {
    RoutineGuard routine("MKORSyncCommon.GetAlertNames");
    KORAdoUtility& db = Database();
    std::vector<std::string> names;
    std::shared_ptr<kw::ado::Recordset> rs =
        db.AdoOpenRecordset("AlertData", kw::ado::adOpenForwardOnly, 0, kw::ado::adLockReadOnly, 50,
                            kw::ado::adCmdTableDirect);
    try {
        while (!rs->Eof()) {
            const kw::Variant& v = rs->Fields().Item("AlertName").Value();
            names.push_back(v.isNull() ? std::string() : v.toString());
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        // The recordset is closed before the error is raised again, and the database error details
        // are attached to the record.
        kw::CurrentError().Catch(e);
        db.AdoCloseRecordset(rs);
        db.AdoErrAttach(0, {}, {}, true);
        KOR_ErrRaiseAgain();
    }
    db.AdoCloseRecordset(rs);
    return names;
}

// Numbers outside 0 to kLastProcId give zeros. The result is a copy of the counters.
ProcStatistics DBProcStatistics(std::int32_t procId) {
    if (procId < 0 || procId > kLastProcId) return {};
    return Statistics()[static_cast<std::size_t>(procId)];
}

}  // namespace kor
