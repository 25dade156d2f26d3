// KORAdoUtility: statement execution with retries on locking errors, recordsets opened and closed
// with their statistics, rows added, updated and deleted through recordsets, the statement cache
// and the unexpected-error report.
//
// The retry loop: every attempt starts with a cleared error record; a failed attempt is folded
// into the record (AdoErrAttach). An error that a retry can outlive (another user's lock, a
// conflict, a lost connection) is retried after a random pause until the retry window has passed;
// any other error, or an expired window, is raised with the database's texts and the statement.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "db/ado_utility.h"
#include "diag/error_record.h"
#include "diag/message_box.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "diag/trace_log.h"
#include "platform/ado/command.h"
#include "platform/ado/recordset.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

using kw::ado::Recordset;

// The first six characters of the left-trimmed statement, in upper case ("SELECT", "INSERT").
std::string StatementKind(std::string_view source) {
    std::size_t i = 0;
    while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    // substr stops at the end, so a statement shorter than six characters gives a shorter kind.
    // For example, "  del" gives "DEL", which matches no kind tested below.
    std::string kind(source.substr(i, 6));
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return kind;
}

// A statement as a trace line shows it: one line, or each ";" followed by a line break.
std::string TraceStatement(std::string_view prefix, std::string_view source) {
    if (source.find(';') == std::string_view::npos)
        return std::string(prefix) + "=" + std::string(source);
    // For example, prefix "SQL" with "a;b" gives "SQL:\r\na;\r\nb".
    return std::string(prefix) + ":\r\n" + ReplaceAll(source, ";", ";\r\n");
}

// A value or an array of values as a list of values.
std::vector<kw::Variant> ValueList(const kw::Variant& values) {
    if (values.isArray()) return values.array().values();
    // A single value, whatever its type, becomes a one-element list.
    return {values};
}

// The parameter type of a value, chosen by its variant type; 0 for a type no parameter takes.
std::int32_t ParameterType(const kw::Variant& v) {
    struct TypePair {
        kw::VarType variant;
        std::int32_t parameter;
    };
    // Only these eight variant types map; any other type gives 0, which AdoExecute raises as an
    // unknown parameter type before sending anything.
    static constexpr TypePair kTypes[] = {
        {kw::VarType::Integer, kw::ado::adSmallInt},  {kw::VarType::Long, kw::ado::adInteger},
        {kw::VarType::Single, kw::ado::adSingle},     {kw::VarType::Double, kw::ado::adDouble},
        {kw::VarType::Currency, kw::ado::adCurrency}, {kw::VarType::Date, kw::ado::adDate},
        {kw::VarType::String, kw::ado::adVarWChar},   {kw::VarType::Boolean, kw::ado::adBoolean},
    };
    for (const TypePair& pair : kTypes)
        if (pair.variant == v.type()) return pair.parameter;
    return 0;
}

}  // namespace

// ---- Retry helpers ----

FixedMs KORAdoUtility::Now() const {
    return lockRetry_.Now();
}

void KORAdoUtility::StartRetryWindow() {
    // Also marks operationStart_, from which CountStatement, CountQuery and the row methods
    // measure busy and query time.
    operationStart_ = lockRetry_.StartWindow();
}

void KORAdoUtility::ClearErrors() {
    // Resets all three places an error can linger: the process error record, the classification
    // read by AdoErrorIsRetryable and the connection's Errors collection.
    KOR_ErrClear();
    lastErrorMeaning_ = kw::ado::ErrorMeaning::Other;
    if (adoConnection_) adoConnection_->Errors().Clear();
}

bool KORAdoUtility::MayRetry() {
    // Depends on AdoErrAttach having just classified the current failure; the window is the one
    // set by the last StartRetryWindow.
    return AdoErrorIsRetryable() && lockRetry_.WithinWindow();
}

void KORAdoUtility::AdoRetryPause() {
    lockRetry_.Pause();
}

void KORAdoUtility::CountStatement(std::string_view source, std::int32_t recordsAffected) {
    const std::string kind = StatementKind(source);
    // Fewer than two affected rows (0, 1 or a negative count) counts as one row, so an UPDATE of 0
    // rows adds 1 and one of 5 rows adds 5.
    const std::int32_t rows = recordsAffected >= 2 ? recordsAffected : 1;
    // An INSERT counts one add and one update whatever the row count; any other kind, SELECT
    // included, returns here without adding busy time.
    if (kind == "INSERT") {
        AdoStatistics::Add(statistics_.addCount, 1);
        AdoStatistics::Add(statistics_.dbAddCount, 1);
        AdoStatistics::Add(statistics_.updateCount, 1);
        AdoStatistics::Add(statistics_.dbUpdAddCount, 1);
    } else if (kind == "UPDATE") {
        AdoStatistics::Add(statistics_.updateCount, rows);
        AdoStatistics::Add(statistics_.dbUpdAddCount, rows);
    } else if (kind == "DELETE") {
        AdoStatistics::Add(statistics_.deleteCount, rows);
        AdoStatistics::Add(statistics_.dbDeleteCount, rows);
    } else {
        return;
    }
    AdoStatistics::Add(statistics_.busyTime, Now() - operationStart_);
}

void KORAdoUtility::CountQuery(const Recordset& recordset, FixedMs started) {
    // The time since started is filed under the recordset's cursor location, server or client.
    const FixedMs elapsed = Now() - started;
    if (recordset.CursorLocation() == kw::ado::adUseServer) {
        AdoStatistics::Add(statistics_.serverQueryCount, 1);
        AdoStatistics::Add(statistics_.serverQueryTime, elapsed);
    } else {
        AdoStatistics::Add(statistics_.clientQueryCount, 1);
        AdoStatistics::Add(statistics_.clientQueryTime, elapsed);
    }
}

// ---- AdoExecute ----

std::shared_ptr<Recordset> KORAdoUtility::AdoExecute(
    std::string_view Source, std::int32_t Options, bool AllowInterrupts,
    std::int32_t* RecordsAffected, std::shared_ptr<kw::ado::Command>* AdoCommand,
    std::int32_t CommandType, std::int32_t CursorLocation, std::int32_t /*reserved*/,
    const kw::Variant& Params) {
    RoutineGuard routine("KORAdoUtility.AdoExecute");
    std::int32_t affected = 0;
    if (RecordsAffected) *RecordsAffected = 0;
    // A negative Options means no options: it never selects NoRecords and is sent as 0.
    const bool noRecords = Options >= 0 && (Options & kw::ado::adExecuteNoRecords) != 0;
    const bool hasParams = !Params.isMissing();

    // A command made for this call when parameters come without one; released on every way out.
    std::shared_ptr<kw::ado::Command> ownCommand;
    std::shared_ptr<kw::ado::Command>* command = AdoCommand;
    // A caller's command is used even without parameters; a command is made here only when
    // parameters come without one. ownCommand lives until the return.
    if ((command == nullptr || !*command) && hasParams) {
        ownCommand = std::make_shared<kw::ado::Command>();
        command = &ownCommand;
    }
    const bool withCommand = command != nullptr && *command;
    std::string statement(Source);
    // With a command and an empty Source, the command's own text is run, traced and counted.
    if (withCommand && statement.empty()) statement = (*command)->CommandText();

    // The window starts once for the whole call, and all retries share it.
    StartRetryWindow();
    std::shared_ptr<Recordset> rs;
    for (;;) {
        // Each attempt starts clean, so AdoErrAttach sees only this attempt's errors.
        ClearErrors();
        rs.reset();
        // Rebuilt on every pass, so adAsyncFetch added or removed on an earlier pass does not
        // carry over.
        std::int32_t options = Options < 0 ? 0 : Options;
        try {
            // Raised inside the try, so a missing connection is folded and tested for retry like
            // any other failure.
            if (!adoConnection_)
                kw::ado::RaiseAdo(kw::ado::errnum::ConnectionUnusable, "KORAdoUtility");
            kw::ado::Connection& connection = *adoConnection_;
            // Statements that only change data need no rows: a server cursor builds none.
            if (CursorLocation != 0) {
                connection.SetCursorLocation(CursorLocation);
            } else {
                connection.SetCursorLocation(noRecords ? kw::ado::adUseServer
                                                       : kw::ado::adUseClient);
            }
            bool clientCursor = connection.CursorLocation() == kw::ado::adUseClient;
            // On a client cursor, SELECT and any other statement expecting rows fetch
            // asynchronously, and CREATE is moved to a server cursor. The SELECT test comes first,
            // so a NoRecords SELECT on an explicit client cursor still gets adAsyncFetch.
            if (clientCursor) {
                const std::string kind = StatementKind(statement);
                if (kind == "SELECT") {
                    options |= kw::ado::adAsyncFetch;
                } else if (kind == "CREATE") {
                    connection.SetCursorLocation(kw::ado::adUseServer);
                    clientCursor = false;
                    options &= ~kw::ado::adAsyncFetch;
                } else if (noRecords) {
                    options &= ~kw::ado::adAsyncFetch;
                } else {
                    options |= kw::ado::adAsyncFetch;
                }
            } else {
                options &= ~kw::ado::adAsyncFetch;
            }

            if (!withCommand) {
                TraceLine(TraceStatement(clientCursor ? "Client cursor. SQL" : "Server cursor. SQL",
                                         statement));
                // CommandType is ORed into the execute options.
                rs = connection.Execute(statement, &affected, options | CommandType);
            } else {
                kw::ado::Command& cmd = **command;
                // Text, type and connection are set on every attempt, so a reused caller's command
                // is left pointing at this statement and connection.
                cmd.SetCommandText(statement);
                cmd.SetCommandType(CommandType);
                cmd.SetActiveConnection(connection);
                if (hasParams) {
                    // Every value's type is checked before anything is sent.
                    const std::vector<kw::Variant> values = ValueList(Params);
                    // Old parameters are removed first, so a reused command never sends a previous
                    // call's values.
                    cmd.Parameters().Clear();
                    for (std::size_t i = 0; i < values.size(); ++i) {
                        const std::int32_t type = ParameterType(values[i]);
                        if (type == 0)
                            kw::Raise(kErrAdoUtility, "KORAdoUtility.AdoExecute",
                                      "Unknown variable type parameter=" +
                                          std::to_string(static_cast<int>(values[i].type())) +
                                          " for parameter=" + std::to_string(i));
                        // A string's size is its code points plus one, so "abc" gets 4; other
                        // types pass 0.
                        const std::int32_t size =
                            type == kw::ado::adVarWChar
                                ? static_cast<std::int32_t>(CodePointCount(values[i].rawString())) +
                                      1
                                : 0;
                        cmd.Parameters().Append(
                            cmd.CreateParameter({}, type, kw::ado::adParamInput, size, values[i]));
                    }
                }
                // Any command with parameters, including a caller's command that already had them,
                // runs on a server cursor without adAsyncFetch.
                if (cmd.Parameters().Count() > 0) {
                    connection.SetCursorLocation(kw::ado::adUseServer);
                    clientCursor = false;
                    options &= ~kw::ado::adAsyncFetch;
                }
                TraceLine(TraceStatement(
                    clientCursor ? "Client cursor. Command" : "Server cursor. Command", statement));
                if (cmd.Parameters().Count() > 0 && KOR_TraceActive()) {
                    std::string line = "Parameters=(";
                    bool first = true;
                    for (const kw::ado::Parameter& p : cmd.Parameters()) {
                        // A null parameter is shown as "", just like an empty string.
                        line += (first ? "\"" : ",\"") +
                                (p.Value().isNull() ? std::string() : p.Value().toString()) + "\"";
                        first = false;
                    }
                    TraceLine(line + ")");
                }
                rs = cmd.Execute(&affected, {}, options);
            }
            // A NoRecords call never returns a recordset, even when the provider made one; it is
            // closed here.
            if (noRecords && rs) {
                if (rs->State() != kw::ado::adStateClosed) rs->Close();
                rs.reset();
            }
        } catch (const std::exception& e) {
            kw::CurrentError().Catch(e);
            rs.reset();
            // The error is folded with ClearIt set and RaiseIt clear, and the statement is
            // appended; adoErrorState_ and the classification that MayRetry reads come from this
            // call.
            AdoErrAttach(0, {}, {}, true, false, -1, false, statement);
            if (MayRetry()) {
                AdoStatistics::Add(statistics_.lockRetries, 1);
                TraceLine("Retrying AdoExecute after error=" + std::to_string(adoErrorState_) +
                          ", " + LastError().description);
                AdoRetryPause();
                continue;
            }
            // When the error is not retryable or the window is over, the folded error is raised to
            // the caller.
            KOR_ErrRaiseAgain();
        }
        break;
    }

    // openCount counts recordsets handed out; CloseRecordsetShownAs lowers it again.
    if (rs) AdoStatistics::Add(statistics_.openCount, 1);
    if (RecordsAffected) *RecordsAffected = affected;
    TraceLine("RecordsAffected=" + std::to_string(affected));
    CountStatement(statement, affected);
    // Query time runs from the start of the window, so pauses between retries are included.
    if (rs) CountQuery(*rs, operationStart_);
    // pumpPending is tested because it may be unset; it is called only when the caller allows
    // interrupts.
    if (AllowInterrupts && timing_.pumpPending) timing_.pumpPending();
    return rs;
}

// ---- Recordsets ----

std::shared_ptr<Recordset> KORAdoUtility::AdoOpenRecordset(
    std::string_view Source, std::int32_t CursorType, std::int32_t CursorLocation,
    std::int32_t LockType, std::int32_t CacheSize, std::int32_t Options,
    const kw::Variant& Params) {
    RoutineGuard routine("KORAdoUtility.AdoOpenRecordset");
    const FixedMs started = Now();
    operationStart_ = started;
    ClearErrors();
    // The default is a server cursor for adCmdTableDirect and a client cursor otherwise; a
    // negative Options counts as no flags.
    if (CursorLocation == 0)
        CursorLocation = (Options >= 0 && (Options & kw::ado::adCmdTableDirect) != 0)
                             ? kw::ado::adUseServer
                             : kw::ado::adUseClient;
    TraceLine((CursorLocation == kw::ado::adUseServer ? "Server cursor. Recordset="
                                                      : "Client cursor. Recordset=") +
              std::string(Source));
    auto rs = std::make_shared<Recordset>();
    try {
        if (!adoConnection_)
            kw::ado::RaiseAdo(kw::ado::errnum::ConnectionUnusable, "KORAdoUtility");
        rs->SetCursorLocation(CursorLocation);
        if (CacheSize > 0) rs->SetCacheSize(CacheSize);
        const bool storedProc = Options >= 0 && (Options & kw::ado::adCmdStoredProc) != 0;
        // CallProcedure is used only when parameters are given and adCmdStoredProc is set; a
        // procedure without parameters goes through Open.
        if (Params.isMissing() || !storedProc) {
            // Not every provider keeps rows across commits by request; rows that it keeps anyway
            // need no asking, so a provider without these properties is asked nothing.
            for (const char* keep : {"Preserve On Commit", "Preserve On Abort"}) {
                kw::ado::Property* property = rs->Properties().Find(keep);
                if (property && property->Writable()) property->SetValue(kw::Variant(true));
            }
            rs->Open(Source, *adoConnection_, CursorType, LockType,
                     Options < 0 ? Options : (Options & ~kw::ado::adAsyncFetch));
            AdoStatistics::Add(statistics_.openCount, 1);
        } else {
            rs->SetCursorType(CursorType);
            rs->SetLockType(LockType);
            const std::vector<kw::Variant> args = ValueList(Params);
            adoConnection_->CallProcedure(Source, args, rs.get());
            AdoStatistics::Add(statistics_.openCount, 1);
        }
    } catch (const std::exception& e) {
        kw::CurrentError().Catch(e);
        AdoErrAttach(0, {}, {}, true, false, -1, false, Source);
        // Unlike AdoExecute, there is no retry: the first failure is folded with Source and
        // raised.
        KOR_ErrRaiseAgain();
    }
    CountQuery(*rs, started);
    if (timing_.pumpPending) timing_.pumpPending();
    return rs;
}

void KORAdoUtility::AdoCloseRecordset(std::shared_ptr<Recordset>& Recordset) {
    if (!Recordset) return;
    // A null reference is ignored; otherwise the recordset's own Source is what the trace shows.
    CloseRecordsetShownAs(Recordset, Recordset->Source());
}

void KORAdoUtility::CloseRecordsetShownAs(std::shared_ptr<Recordset>& Recordset,
                                          const std::string& shownSource) {
    RoutineGuard routine("KORAdoUtility.AdoCloseRecordset");
    try {
        // Without a connection nothing is closed, but the reference is still dropped and openCount
        // lowered below.
        if (adoConnection_) {
            ClearErrors();
            if (Recordset->State() != kw::ado::adStateClosed) {
                TraceLine("  (Closing) " + shownSource);
                const FixedMs started = Now();
                Recordset->Close();
                const FixedMs elapsed = Now() - started;
                if (Recordset->CursorLocation() == kw::ado::adUseServer)
                    AdoStatistics::Add(statistics_.serverQueryTime, elapsed);
                else
                    AdoStatistics::Add(statistics_.clientQueryTime, elapsed);
            } else {
                TraceLine("  (Already closed) " + shownSource);
            }
        }
    } catch (const std::exception& e) {
        // The reference is released and the count lowered even when closing failed.
        kw::CurrentError().Catch(e);
        Recordset.reset();
        // openCount never drops below 0, even when more recordsets are closed than were counted as
        // open.
        if (statistics_.openCount > 0) --statistics_.openCount;
        AdoErrAttach(0, {}, {}, true);
        KOR_ErrRaiseAgain();
    }
    Recordset.reset();
    if (statistics_.openCount > 0) --statistics_.openCount;
}

// ---- Rows through recordsets ----

void KORAdoUtility::FailRecordsetChange(Recordset& recordset, bool rollbackOnError) {
    try {
        // Errors from cancelling are ignored; the error being reported is the one that started
        // this.
        recordset.CancelUpdate();
    } catch (const std::exception&) {
    }
    if (rollbackOnError && adoTransNestLevel_ > 0) {
        // The caller's transaction level stays as it was, but its work so far is undone.
        const ErrorRecord kept = LastError();
        AdoRollback();
        try {
            AdoBeginTrans();
        } catch (const std::exception&) {
        }
        LastError() = kept;
    }
    KOR_ErrRaiseAgain();
}

bool KORAdoUtility::RereadCurrentRow(Recordset& recordset, std::int32_t editMode, bool resync) {
    if (timing_.pumpPending) timing_.pumpPending();
    // Only the runtime's current error is cleared; the trace below still reads the failure from
    // LastError().
    kw::CurrentError().Clear();
    try {
        if (editMode == kw::ado::adEditInProgress && resync) {
            if (adoConnection_) adoConnection_->Errors().Clear();
            recordset.Resync(kw::ado::adAffectCurrent, kw::ado::adResyncAllValues);
        }
        // Move(0) stays on the current row. A failure is traced, not raised, and the returned
        // false makes the caller give up through FailRecordsetChange.
        recordset.Move(0);
    } catch (const std::exception& e) {
        kw::ErrorState now;
        now.Catch(e);
        TraceLine("Error on Move 0 after AdoErrorState=" + std::to_string(adoErrorState_) + ", " +
                  LastError().description + ". New error=" + std::to_string(now.number) + ", " +
                  now.description);
        return false;
    }
    return true;
}

void KORAdoUtility::AdoAddNew(Recordset& AdoRecordset, const kw::Variant& FieldNames,
                              const kw::Variant& FieldValues, bool /*CommitOnError*/,
                              bool RollbackOnError) {
    // With no names, AddNew is called alone; values are read only when names are given.
    const std::vector<kw::Variant> names = FieldNames.isEmpty() || FieldNames.isMissing()
                                               ? std::vector<kw::Variant>{}
                                               : ValueList(FieldNames);
    const std::vector<kw::Variant> values =
        names.empty() ? std::vector<kw::Variant>{} : ValueList(FieldValues);
    StartRetryWindow();
    for (;;) {
        ClearErrors();
        try {
            AdoRecordset.AddNew();
            for (std::size_t i = 0; i < names.size(); ++i) {
                // More names than values raises SubscriptOutOfRange inside the try, so it is
                // folded like a database error; any extra values are ignored.
                if (i >= values.size())
                    kw::Raise(kw::err::SubscriptOutOfRange, "KORAdoUtility.AdoAddNew");
                AdoRecordset.Fields().Item(names[i].toString()).SetValue(values[i]);
            }
        } catch (const std::exception& e) {
            kw::CurrentError().Catch(e);
            AdoErrAttach(0, {}, {}, true);
            // With RollbackOnError, no retry is tried. Before a retry, the pending row is
            // cancelled, so the next AddNew starts a fresh row.
            if (!RollbackOnError && MayRetry()) {
                try {
                    AdoRecordset.CancelUpdate();
                } catch (const std::exception&) {
                }
                AdoStatistics::Add(statistics_.lockRetries, 1);
                TraceLine("Retrying AdoAddNew after error=" + std::to_string(adoErrorState_) +
                          ", " + LastError().description);
                AdoRetryPause();
                continue;
            }
            FailRecordsetChange(AdoRecordset, RollbackOnError);
        }
        break;
    }
    // Counted once, after the loop, however many attempts it took.
    AdoStatistics::Add(statistics_.addCount, 1);
    AdoStatistics::Add(statistics_.dbAddCount, 1);
    AdoStatistics::Add(statistics_.busyTime, Now() - operationStart_);
}

std::int16_t KORAdoUtility::AdoUpdateNeedsRetry(Recordset& AdoRecordset,
                                                const kw::Variant& FieldNames,
                                                const kw::Variant& FieldValues,
                                                bool /*CommitOnError*/, bool RollbackOnError) {
    // The retry window runs from the first call of a sequence, not from each call.
    if (!updateRetryPending_) StartRetryWindow();
    updateRetryPending_ = false;
    const FixedMs started = Now();
    // Read before Update, so the recovery below acts on the mode the row was in when the call
    // began.
    const std::int32_t editMode = AdoRecordset.EditMode();
    ClearErrors();
    try {
        if (FieldNames.isEmpty() || FieldNames.isMissing()) {
            AdoRecordset.Update();
        } else {
            const std::vector<kw::Variant> nameValues = ValueList(FieldNames);
            std::vector<std::string> names;
            names.reserve(nameValues.size());
            for (const kw::Variant& n : nameValues) names.push_back(n.toString());
            const std::vector<kw::Variant> values = ValueList(FieldValues);
            AdoRecordset.Update(names, values);
        }
    } catch (const std::exception& e) {
        kw::CurrentError().Catch(e);
        AdoErrAttach(0, {}, {}, true);
        // With RollbackOnError, or an error that no retry can outlive, FailRecordsetChange raises
        // and nothing below runs.
        if (RollbackOnError || !MayRetry()) FailRecordsetChange(AdoRecordset, RollbackOnError);
        if (editMode == kw::ado::adEditAdd) {
            // A new row stays pending: cancelling it would leave the caller's next values to
            // land on whatever row is current, changing a row nobody meant to change.
            if (timing_.pumpPending) timing_.pumpPending();
            kw::CurrentError().Clear();
        } else {
            try {
                AdoRecordset.CancelUpdate();
            } catch (const std::exception&) {
            }
            // The row is resynced on SQL Server always, and elsewhere only once
            // statistics_.lockRetries has reached 2.
            if (!RereadCurrentRow(
                    AdoRecordset, editMode,
                    Dialect() == AdoDialect::SqlServer || statistics_.lockRetries >= 2))
                FailRecordsetChange(AdoRecordset, RollbackOnError);
        }
        AdoStatistics::Add(statistics_.lockRetries, 1);
        // statistics_.lockRetries is not reset here, so once it reaches 500 the error is raised
        // even inside the window.
        if (statistics_.lockRetries >= 500) FailRecordsetChange(AdoRecordset, RollbackOnError);
        TraceLine("Retrying update after error=" + std::to_string(adoErrorState_) + ", " +
                  LastError().description);
        AdoRetryPause();
        updateRetryPending_ = true;
        // -1 tells the caller to call again; 0 means the update went through.
        return -1;
    }
    AdoStatistics::Add(statistics_.updateCount, 1);
    AdoStatistics::Add(statistics_.dbUpdAddCount, 1);
    AdoStatistics::Add(statistics_.busyTime, Now() - started);
    if (timing_.pumpPending) timing_.pumpPending();
    return 0;
}

void KORAdoUtility::AdoDeleteRecord(Recordset& AdoRecordset, std::int32_t AffectRecords,
                                    bool /*CommitOnError*/, bool RollbackOnError) {
    StartRetryWindow();
    for (;;) {
        // The edit mode is read afresh before each attempt.
        const std::int32_t editMode = AdoRecordset.EditMode();
        ClearErrors();
        try {
            AdoRecordset.Delete(AffectRecords);
        } catch (const std::exception& e) {
            kw::CurrentError().Catch(e);
            AdoErrAttach(0, {}, {}, true);
            if (RollbackOnError || !MayRetry()) FailRecordsetChange(AdoRecordset, RollbackOnError);
            try {
                AdoRecordset.CancelUpdate();
            } catch (const std::exception&) {
            }
            // Unlike AdoUpdateNeedsRetry, the row is resynced only on SQL Server.
            if (!RereadCurrentRow(AdoRecordset, editMode, Dialect() == AdoDialect::SqlServer))
                FailRecordsetChange(AdoRecordset, RollbackOnError);
            AdoStatistics::Add(statistics_.lockRetries, 1);
            TraceLine("Retrying AdoDeleteRecord after error=" + std::to_string(adoErrorState_) +
                      ", " + LastError().description);
            AdoRetryPause();
            continue;
        }
        break;
    }
    AdoStatistics::Add(statistics_.deleteCount, 1);
    AdoStatistics::Add(statistics_.dbDeleteCount, 1);
    AdoStatistics::Add(statistics_.busyTime, Now() - operationStart_);
    if (timing_.pumpPending) timing_.pumpPending();
}

// ---- Statement cache ----

void KORAdoUtility::StmtCacheAdd(std::string_view Statement) {
    RoutineGuard routine("KORAdoUtility.StmtCacheAdd");
    // Each statement ends with exactly one ";", added when missing, so "DELETE FROM t" is cached
    // as "DELETE FROM t;". stmtCacheChars_ counts code points, not bytes.
    stmtCache_ += Statement;
    stmtCacheChars_ += CodePointCount(Statement);
    if (Statement.empty() || Statement.back() != ';') {
        stmtCache_ += ';';
        ++stmtCacheChars_;
    }
    // The flush comes only after the total exceeds kStmtCacheLimit, so one statement can carry the
    // batch past the limit.
    if (stmtCacheChars_ > kStmtCacheLimit) StmtCacheFlush();
}

void KORAdoUtility::StmtCacheFlush() {
    RoutineGuard routine("KORAdoUtility.StmtCacheFlush");
    if (stmtCache_.empty()) return;
    // The cache is emptied before executing, so a failing batch is not run again by the next
    // flush.
    const std::string batch = std::exchange(stmtCache_, std::string());
    stmtCacheChars_ = 0;
    // Runs as one text batch with no records and interrupts allowed, with retries handled by
    // AdoExecute.
    AdoExecute(batch, kw::ado::adExecuteNoRecords, true, nullptr, nullptr, kw::ado::adCmdText, 0);
}

// ---- Unexpected errors ----

void KORAdoUtility::AdoGenericErrorHandler(bool CallErrAttach) {
    // With CallErrAttach false, the report shows whatever the error record already holds.
    if (CallErrAttach) AdoErrAttach(0, {}, {}, true);
    KOR_ErrorReport({}, mb::Critical);
}

}  // namespace kor
