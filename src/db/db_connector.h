// KORDbConnector: the product's connection opener. It opens a database connection from the
// connection string already set on it, with an optional user id and password, and says what went
// wrong when it could not.
//
// Promises:
//  - KOR_ADOConnect never raises: it returns 0 when the connection is open, else the error number
//    of the failure, with LastErrorText() (never empty after a failure) and LastSqlState() ("HYT00"
//    when the attempt ran out of time) describing it, and LastErrorLocked() true when the
//    embedded database's file is locked by another process (worth another attempt after a
//    pause). A server's errors never count as such: a failed connection to a server is retried
//    only after a time-out.
//  - On success dsnConnString receives the connection string with the user id filled in and
//    without any password; passConnString the string with the credentials, for reopening. On
//    failure both are left empty.
//  - No text it produces (LastErrorText) contains the password: provider texts carry connection
//    strings only masked.
//  - There is no prompting here: the prompt mode is accepted and handed back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw::ado {
class Connection;
class Errors;
}

namespace kor {

class KORDbConnector {
  public:
    std::int32_t KOR_ADOConnect(kw::ado::Connection& connection, std::string_view userId,
                                std::string_view password, std::int32_t& prompt,
                                bool completeStrings, std::string& dsnConnString,
                                std::string& passConnString, std::int32_t connectOption);

    const std::string& LastErrorText() const { return lastErrorText_; }
    const std::string& LastSqlState() const { return lastSqlState_; }
    bool LastErrorLocked() const { return lastErrorLocked_; }

    // Whether the errors a failed open left say that another process holds the embedded
    // database's file (SQLite busy or locked); errors of a server's provider never do.
    static bool FileHeldByAnotherProcess(const kw::ado::Errors& errors);

  private:
    std::string lastErrorText_;
    std::string lastSqlState_;
    bool lastErrorLocked_ = false;
};

}  // namespace kor
