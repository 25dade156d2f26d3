// Where the product database is and how the product's programs reach it without the host's
// connection: the default embedded database, and the connection settings kept in the machine
// settings of the registry.
//
// Promises:
//  - DefaultProductConnectionString() is the database the host program opens when it is given no
//    other: "Provider=SQLite;Data Source=" + $XDG_DATA_HOME/keelwise/keelwise.db (XDG_DATA_HOME
//    defaults to ~/.local/share).
//  - The stored settings live under HKEY_LOCAL_MACHINE\Software\Quorvane\Keelwise\4.1: the
//    connection string without any password (value "DatabaseConnection") in the machine hive, and
//    the password, when there is one, only enciphered with KORStringCipher (value
//    "DatabasePassword") in the owner-only secrets file beside it (kw::RegWriteSecret), under the
//    installation's own password key kept there too (made at random on the first stored
//    password). Secrets that earlier versions kept in the machine hive move to the secrets file on
//    the first store. No password is ever stored, traced or shown in the clear; leaving it out
//    altogether (PostgreSQL peer or certificate authentication, or its password file) works as
//    well.
//  - OpenProductDatabase never raises: it returns a database object, connected when the result
//    is 0, and the error number and text of a failed connection otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kor {

class KORAdoUtility;

inline constexpr std::string_view kProductSettingsKey = "Software\\Quorvane\\Keelwise\\4.1";
inline constexpr std::string_view kDatabaseConnectionValue = "DatabaseConnection";
inline constexpr std::string_view kDatabasePasswordValue = "DatabasePassword";

// The product's own database file (the folder is not created here).
std::string DefaultProductDatabasePath();
std::string DefaultProductConnectionString();

struct ProductConnectionSettings {
    std::string connectionString;  // without a password
    std::string password;          // deciphered; empty when none is stored
};

// Stores a connection string: its password (if any) enciphered apart from it. Returns the
// registry status (0 = stored).
std::int32_t StoreProductConnectionSettings(std::string_view connectionString);
// The stored settings; the default database when none are stored. A password that does not
// decipher (another machine's key) is dropped, leaving the connection to fail with the
// database's own message.
ProductConnectionSettings ReadProductConnectionSettings();

// A database object connected from the stored settings.
std::shared_ptr<KORAdoUtility> OpenProductDatabase(std::int32_t* errorNumber = nullptr,
                                                   std::string* errorText = nullptr);

}  // namespace kor
