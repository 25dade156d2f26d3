// KORAdoUtility::AdoErrAttach: folds the connection's Errors collection into the process-wide
// last-error record, with the database's native numbers, texts and SQL states, and the statement
// that failed.
#include <string>

#include "db/ado_utility.h"
#include "db/sql_dialect.h"
#include "diag/error_record.h"
#include "locale/catalogue.h"
#include "platform/ado/errors.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

// The SQL state of a change refused because the server or the transaction is read-only.
constexpr std::string_view kSqlStateReadOnly = "25006";
// The catalogue's plain words for it.
constexpr std::int32_t kMsgReadOnlyServer = 1740;

std::string RightTrimmed(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' ||
                     text[n - 1] == '\n'))
        --n;
    return std::string(text.substr(0, n));
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The value of an all-digit SQL state ("40001"), or nothing for one with letters ("HY000").
bool NumericState(std::string_view state, std::int32_t& value) {
    if (state.empty() || state.size() > 9) return false;
    std::int32_t v = 0;
    for (char c : state) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

}  // namespace

bool IsRetryableErrorState(std::int32_t errorState) {
    static constexpr std::int32_t kRetryable[] = {
        3043, 3046, 3158, 3164, 3186,
        3187, 3188, 3197, 3202, 3218,
        3260, 3624, 3709, 1001, kw::ado::errnum::RowChangedOrDeleted};
    for (std::int32_t n : kRetryable)
        if (n == errorState) return true;
    return false;
}

bool KORAdoUtility::AdoErrorIsRetryable() const {
    using kw::ado::ErrorMeaning;
    const bool inTransaction = adoTransNestLevel_ > 0 ||
                               (adoConnection_ && adoConnection_->TransactionLevel() > 0);
    switch (lastErrorMeaning_) {
        case ErrorMeaning::TransactionConflict:
            // Outside a transaction the statement alone is the unit: it may run again.
            return !inTransaction;
        case ErrorMeaning::LockedRetry:
            // A unit of work starts again instead, giving up the locks it holds meanwhile.
            return !(inTransaction && inUnitOfWork_);
        case ErrorMeaning::ConnectionLost:
            return true;
        case ErrorMeaning::Other:
            break;
    }
    return IsRetryableErrorState(adoErrorState_);
}

void KORAdoUtility::AdoErrAttach(std::int32_t Number, std::string_view Desc,
                                 std::string_view Source, bool ClearIt, bool RaiseIt,
                                 std::int32_t DLLErrorCode, bool Assert,
                                 std::string_view StatementText) {
    adoErrorState_ = 0;
    adoSQLState_.clear();
    // Read before the collection is cleared: the provider's own word on lock conflicts.
    lastErrorMeaning_ = adoConnection_ ? kw::ado::ClassifyErrors(adoConnection_->Errors())
                                       : kw::ado::ErrorMeaning::Other;
    if (inUnitOfWork_ && (lastErrorMeaning_ == kw::ado::ErrorMeaning::LockedRetry ||
                          lastErrorMeaning_ == kw::ado::ErrorMeaning::TransactionConflict))
        unitMetConflict_ = true;
    std::int32_t number = Number != 0 ? Number : kw::CurrentError().number;
    const bool errorExists = number != 0;

    std::string text;
    if (!Desc.empty()) text = RightTrimmed(Desc) + " ";
    if (errorExists) text += kw::CurrentError().description + " ";
    std::string source(Source);

    if (adoConnection_) {
        for (const kw::ado::Error& e : adoConnection_->Errors()) {
            if (e.NativeError != 0) {
                if (e.NativeError == e.Number) {
                    if (e.NativeError != number)
                        text += "(Error " + std::to_string(e.NativeError) + ") ";
                } else {
                    text += "(Error " + std::to_string(e.NativeError) + ", " +
                            std::to_string(e.Number) + ") ";
                }
                if (errorExists) number = e.NativeError;
            }
            if (!ContainsNoCase(text, e.Description)) text += e.Description + " ";
            if (!e.SQLState.empty()) {
                adoSQLState_ = e.SQLState;
                std::int32_t state = 0;
                if (NumericState(e.SQLState, state)) adoErrorState_ = state;
                text += "SQLError=" + e.SQLState + " ";
            }
            if (adoErrorState_ == 0) adoErrorState_ = e.Number;
            if (!e.Source.empty() && !EndsWith(source, e.Source))
                source += (source.empty() ? "" : ",") + e.Source;
        }
        text = RightTrimmed(text);
        if (ClearIt) adoConnection_->Errors().Clear();
    } else {
        text = RightTrimmed(text);
    }
    // A server that takes no changes (a standby, or one set to read-only) says so in its own
    // terms; the user is told in plain words first.
    if (adoSQLState_ == kSqlStateReadOnly) text = KOR_Message(kMsgReadOnlyServer) + " " + text;
    if (!StatementText.empty() && errorExists)
        text += (text.empty() ? "" : "\r\n") + std::string("SQL=") + std::string(StatementText);

    kw::CurrentError().Clear();
    KOR_ErrAttach(number, text, source, ClearIt, RaiseIt, DLLErrorCode, Assert);
}

}  // namespace kor
