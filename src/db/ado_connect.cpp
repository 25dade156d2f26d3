// KORAdoUtility: opening and closing the instance's own connection.
#include <string>

#include "db/ado_utility.h"
#include "db/db_connector.h"
#include "db/string_cipher.h"
#include "diag/message_box.h"
#include "diag/routine_stack.h"
#include "diag/trace_log.h"
#include "platform/ado/errors.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"

namespace kor {

std::int32_t KORAdoUtility::AdoConnect(std::string_view Register1, std::string_view Register2,
                                       std::string_view ConnectionString, std::int32_t Prompt,
                                       std::int32_t ConnectOption, std::int32_t* WarnErrNumber,
                                       std::string* WarnErrMessage,
                                       std::int32_t ConnectionTimeout) {
    RoutineGuard routine("KORAdoUtility.AdoConnect");
    // Without a user to answer, the provider is never allowed to prompt, whatever the caller
    // asked.
    if (Unattended()) Prompt = kw::ado::adPromptNever;
    KORDbConnector connector;
    // One deadline covers every timeout retry; it is fixed before the first attempt and checked
    // against the same wall clock inside the loop.
    const std::int64_t deadline =
        kw::ToMilliseconds(timing_.wallClock()) + timing_.connectDeadlineMs;
    // The only form of the string that goes to the trace and into error texts.
    const std::string shownString = AdoExtractSecurity(ConnectionString);
    // A file that other processes hold locked is tried again like a locked statement.
    const FixedMs lockStop = lockRetry_.WindowEndFromNow();

    std::int32_t errorNumber = 0;
    std::string errorText;
    // Each pass sets the connection up again: an open connection is closed first, so a retry never
    // reuses a half-opened session.
    for (;;) {
        try {
            if (!adoConnection_) {
                adoConnection_ = std::make_shared<kw::ado::Connection>();
                TraceLine("Created new ADO connection.");
            } else if (adoConnection_->State() != kw::ado::adStateClosed) {
                adoConnection_->Close();
            }
            // A timeout of 0 or less leaves the connection's current timeout as it is.
            if (ConnectionTimeout > 0) adoConnection_->SetConnectionTimeout(ConnectionTimeout);
            adoConnection_->SetConnectionString(ConnectionString);
            adoConnection_->SetCommandTimeout(600);
        } catch (const kw::AutomationError& e) {
            errorNumber = e.number();
            errorText =
                e.description().empty() ? kw::StandardErrorText(e.number()) : e.description();
            // A failure while setting the connection up is not retried. The error description
            // carries only the masked string, never ConnectionString itself.
            kw::CurrentError().description = errorText + "\r\n" + "Database=" + shownString;
            break;
        }
        TraceLine("Connecting to ADO database. Connection String=" + shownString);
        errorNumber =
            connector.KOR_ADOConnect(*adoConnection_, Register1, Register2, Prompt, true,
                                     adoDSNConnString_, adoPassConnString_, ConnectOption);
        errorText = connector.LastErrorText();
        TraceLine("KOR_ADOConnect returned Error=" + std::to_string(errorNumber) + " " + errorText);
        // Success is judged by an empty error text, not by the returned number.
        if (errorText.empty()) break;

        // A timeout is retried until the deadline, after pumping pending work. The pause applies
        // only while dbOpenFails exceeds 1, and that counter is not reset by this method, so
        // earlier calls' failures count too.
        if (connector.LastSqlState() == kw::ado::kSqlStateTimeout &&
            kw::ToMilliseconds(timing_.wallClock()) < deadline) {
            AdoStatistics::Add(statistics_.dbOpenFails, 1);
            timing_.pumpPending();
            if (statistics_.dbOpenFails > 1) timing_.pause(timing_.connectRetryPauseMs);
            continue;
        }
        // A database file locked by others is retried within the lock-retry window, using the same
        // pause as statements.
        if (connector.LastErrorLocked() && Now() < lockStop) {
            AdoStatistics::Add(statistics_.lockRetries, 1);
            TraceLine("Retrying AdoConnect after error=" + std::to_string(errorNumber) + ", " +
                      errorText);
            timing_.pumpPending();
            AdoRetryPause();
            continue;
        }
        // Any other error ends the loop with the masked string added to the description.
        kw::CurrentError().description = errorText + "\r\n" + "Database=" + shownString;
        break;
    }

    if (errorNumber != 0) {
        // The transaction of the connection that was replaced or closed has ended.
        adoConnection_.reset();
        adoTransNestLevel_ = 0;
        inUnitOfWork_ = false;
        AdoStatistics::Add(statistics_.dbOpenFails, 1);
        // The passed string fills these only while they are still empty, so an earlier value is
        // kept.
        if (adoPassConnString_.empty()) adoPassConnString_ = std::string(ConnectionString);
        if (adoDSNConnString_.empty()) adoDSNConnString_ = std::string(ConnectionString);
    } else {
        // A new session: whatever transaction the connection had before has ended.
        adoTransNestLevel_ = 0;
        AdoStatistics::Add(statistics_.dbOpenCount, 1);
        // The command timeout is set again after a successful open.
        adoConnection_->SetCommandTimeout(600);
    }

    // Both credentials are enciphered after every attempt, failed or not, so the stored pair
    // always matches the last call.
    const KORStringCipher cipher;
    adoEncryptedUserId_ = cipher.Cipher(Register1, KORStringCipher::kEncipher, adoKeyUserId_);
    adoEncryptedPassword_ = cipher.Cipher(Register2, KORStringCipher::kEncipher, adoKeyPassword_);

    // Both out-parameters are optional; the returned number is the same as *WarnErrNumber.
    if (WarnErrNumber) *WarnErrNumber = errorNumber;
    if (WarnErrMessage) *WarnErrMessage = errorText;
    return errorNumber;
}

void KORAdoUtility::AdoClose() {
    RoutineGuard routine("KORAdoUtility.AdoClose");
    // Closing without a connection does nothing, and the counters below keep their values.
    if (!adoConnection_) return;
    try {
        // Errors on close are swallowed; the reference is dropped and the transaction state is
        // reset regardless.
        adoConnection_->Close();
    } catch (...) {
    }
    adoConnection_.reset();
    // The connection's transaction ended with it.
    adoTransNestLevel_ = 0;
    inUnitOfWork_ = false;
    // Only the per-connection db* counters are zeroed; the running totals such as addCount and
    // dbOpenCount carry on.
    statistics_.dbAddCount = 0;
    statistics_.dbUpdAddCount = 0;
    statistics_.dbDeleteCount = 0;
}

}  // namespace kor
