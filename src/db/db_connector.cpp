#include "db/db_connector.h"

#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/errors.h"
#include "platform/automation/error.h"

namespace kor {

bool KORDbConnector::FileHeldByAnotherProcess(const kw::ado::Errors& errors) {
    // Only the embedded database is a file that another process can hold while it is opened; a
    // server's lock errors belong to statements, never to a connection attempt.
    for (const kw::ado::Error& e : errors)
        if (e.Provider == kw::ado::ProviderKind::SQLite &&
            kw::ado::ClassifyError(e) == kw::ado::ErrorMeaning::LockedRetry)
            return true;
    return false;
}

std::int32_t KORDbConnector::KOR_ADOConnect(kw::ado::Connection& connection,
                                            std::string_view userId, std::string_view password,
                                            std::int32_t& /*prompt*/, bool completeStrings,
                                            std::string& dsnConnString, std::string& passConnString,
                                            std::int32_t connectOption) {
    lastErrorText_.clear();
    lastSqlState_.clear();
    lastErrorLocked_ = false;
    dsnConnString.clear();
    passConnString.clear();
    std::int32_t number = 0;
    try {
        connection.Errors().Clear();
        connection.Open({}, userId, password, connectOption);
        if (completeStrings) {
            // The string as given (its own credentials included), with the given ones filled in.
            kw::ado::ConnectionString cs =
                kw::ado::ConnectionString::Parse(connection.ConnectionString());
            if (!userId.empty()) cs.Set("User Id", userId);
            if (!password.empty()) cs.Set("Password", password);
            passConnString = cs.ToString();
            for (const char* secret : {"Password", "Pwd"}) cs.Remove(secret);
            dsnConnString = cs.ToString();
        }
        return 0;
    } catch (const kw::AutomationError& e) {
        number = e.number();
        lastErrorText_ = e.description();
    } catch (const std::exception& e) {
        number = kw::ado::errnum::ProviderError;
        lastErrorText_ = e.what();
    }
    // The provider leaves the failure in the connection's Errors; its SQL state tells a time-out.
    for (const kw::ado::Error& e : connection.Errors()) {
        if (!e.SQLState.empty()) lastSqlState_ = e.SQLState;
        if (lastErrorText_.empty()) lastErrorText_ = e.Description;
    }
    lastErrorLocked_ = FileHeldByAnotherProcess(connection.Errors());
    if (number == 0) number = kw::ado::errnum::ProviderError;
    if (lastErrorText_.empty()) lastErrorText_ = kw::StandardErrorText(number);
    return number;
}

}  // namespace kor
