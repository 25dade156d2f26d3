/*
 * Keeps the product database's connection settings. The connection string, without its password,
 * goes to the machine registry hive. The password goes to the owner-only secrets store, enciphered
 * with KORStringCipher under a key of this installation. StoreProductConnectionSettings writes
 * these settings and ReadProductConnectionSettings reads them back. OpenProductDatabase reads
 * them, takes the user id from the string and connects through KORAdoUtility. It catches every
 * std::exception, so a failure reaches the caller only as a number and a text.
 */
#include "db/product_database.h"

#include <sodium.h>

#include <cstdlib>
#include <string>

#include "db/ado_utility.h"
#include "db/string_cipher.h"
#include "platform/ado/connection_string.h"
#include "platform/automation/error.h"
#include "platform/registry/registry.h"
#include "platform/registry/secrets.h"
#include "util/registry_access.h"

namespace kor {
namespace {

// The key under which the stored password is enciphered; empty when none is stored (passwords
// of earlier versions were enciphered under the built-in key).
std::string StoredPasswordKey() {
    std::string text;
    // Any nonzero read status counts as no stored key, and PasswordKey then falls back to the
    // built-in key.
    return kw::RegReadSecret(kCipherSettingsKey, kCipherKeyPasswordValue, text) == 0
               ? text
               : std::string();
}

std::string PasswordKey() {
    std::string key = StoredPasswordKey();
    return key.empty() ? std::string(kDefaultKeyPassword) : key;
}

// A fresh random key of 32 bytes, as base64 text.
std::string NewCipherKey() {
    // sodium_init gives a negative value only on failure; a repeated call succeeds.
    if (sodium_init() < 0) kw::Raise(kw::err::OutOfMemory, "KORStringCipher", "libsodium failed.");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // For 32 bytes the original base64 variant needs 44 characters plus a terminating NUL, which
    // is 45, so the std::string built from it stops at the NUL.
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_ORIGINAL);
    // Wipes the raw key bytes from the stack once they exist only as text.
    sodium_memzero(bytes, sizeof bytes);
    return text;
}

}  // namespace

std::string DefaultProductDatabasePath() {
    std::string base;
    // XDG_DATA_HOME counts only when it is an absolute path. Otherwise HOME is used, or "." when
    // HOME is unset or empty, which gives "./.local/share/keelwise/keelwise.db".
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/keelwise/keelwise.db";
}

std::string DefaultProductConnectionString() {
    return "Provider=SQLite;Data Source=" + DefaultProductDatabasePath();
}

std::int32_t StoreProductConnectionSettings(std::string_view connectionString) {
    kw::ado::ConnectionString cs = kw::ado::ConnectionString::Parse(connectionString);
    std::string password;
    // Both key spellings are removed. When both are present, the value of Pwd wins because it is
    // read last.
    for (const char* key : {"Password", "Pwd"}) {
        if (auto value = cs.Get(key)) password = *value;
        cs.Remove(key);
    }
    // Secrets that earlier versions kept in the machine hive, which everyone may read, go to the
    // owner-only secrets file now.
    for (const std::string_view secret :
         {kCipherKeyUserIdValue, kCipherKeyPasswordValue, kDatabasePasswordValue}) {
        // The moves run before anything is written, and the first failing move returns its status
        // with the stored settings unchanged.
        if (const std::int32_t moved = kw::RegMoveSecret(kProductSettingsKey, secret); moved != 0)
            return moved;
    }
    RegistryAccess registry;
    std::int32_t status = 0;
    registry.WriteString(kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kDatabaseConnectionValue,
                         cs.ToString(), status);
    if (status != 0) return status;
    // Without a password, any stored one is deleted, so an old password is never paired with the
    // new string.
    if (password.empty()) return kw::RegDeleteSecret(kProductSettingsKey, kDatabasePasswordValue);
    // A password is enciphered under a key of this installation, never under the built-in one.
    std::string key = StoredPasswordKey();
    // A key is made only on the first stored password. Later stores reuse it, so the passwords
    // already stored still decipher.
    if (key.empty()) {
        key = NewCipherKey();
        if (const std::int32_t s =
                kw::RegWriteSecret(kCipherSettingsKey, kCipherKeyPasswordValue, key);
            s != 0)
            return s;
    }
    return kw::RegWriteSecret(kProductSettingsKey, kDatabasePasswordValue,
                              KORStringCipher().Cipher(password, KORStringCipher::kEncipher, key));
}

ProductConnectionSettings ReadProductConnectionSettings() {
    ProductConnectionSettings settings;
    RegistryAccess registry;
    std::int32_t status = 0;
    registry.ReadString(kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kDatabaseConnectionValue,
                        settings.connectionString, status);
    // When the read fails or finds an empty value, the default database is used and no password is
    // read.
    if (status != 0 || settings.connectionString.empty()) {
        settings.connectionString = DefaultProductConnectionString();
        return settings;
    }
    std::string enciphered;
    status = kw::RegReadSecret(kProductSettingsKey, kDatabasePasswordValue, enciphered);
    if (status == 0 && !enciphered.empty()) {
        // A password that will not decipher is dropped rather than raised, so the connection fails
        // with the database's own message.
        try {
            settings.password =
                KORStringCipher().Cipher(enciphered, KORStringCipher::kDecipher, PasswordKey());
        } catch (const kw::AutomationError&) {
            settings.password.clear();
        }
    }
    return settings;
}

std::shared_ptr<KORAdoUtility> OpenProductDatabase(std::int32_t* errorNumber,
                                                   std::string* errorText) {
    auto database = std::make_shared<KORAdoUtility>();
    std::int32_t number = 0;
    std::string text;
    try {
        const ProductConnectionSettings settings = ReadProductConnectionSettings();
        std::string userId;
        try {
            // A string that cannot be parsed leaves the user id empty, and the connection is still
            // tried.
            userId = kw::ado::ConnectionString::Parse(settings.connectionString).Value("User Id");
        } catch (const kw::AutomationError&) {
        }
        number = database->AdoConnect(userId, settings.password, settings.connectionString,
                                      kw::ado::adPromptNever, kw::ado::adOptionUnspecified, nullptr,
                                      &text);
    } catch (const std::exception& e) {
        // Any failure, including one in reading the settings, is reported as ProviderError with
        // the exception's text.
        number = kw::ado::errnum::ProviderError;
        text = e.what();
    }
    if (errorNumber) *errorNumber = number;
    if (errorText) *errorText = text;
    // The object is returned even when the connection failed; the number tells whether it is open.
    return database;
}

}  // namespace kor
