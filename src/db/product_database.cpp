#include "db/product_database.h"

#include <cstdlib>
#include <string>

#include "db/ado_utility.h"
#include "db/string_cipher.h"
#include "platform/ado/connection_string.h"
#include "platform/automation/error.h"
#include "platform/registry/registry.h"
#include "util/registry_access.h"

namespace kor {
namespace {

std::string PasswordKey() {
    RegistryAccess registry;
    std::string text;
    std::int32_t status = 0;
    registry.readString(kw::HKEY_LOCAL_MACHINE, kCipherSettingsKey, kCipherKeyPasswordValue, text,
                        status);
    return status == 0 && !text.empty() ? text : std::string(kDefaultKeyPassword);
}

}  // namespace

std::string DefaultProductDatabasePath() {
    std::string base;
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
    for (const char* key : {"Password", "Pwd"}) {
        if (auto value = cs.Get(key)) password = *value;
        cs.Remove(key);
    }
    RegistryAccess registry;
    std::int32_t status = 0;
    registry.writeString(kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kDatabaseConnectionValue,
                         cs.ToString(), status);
    if (status != 0) return status;
    if (password.empty()) {
        std::int32_t ignored = 0;
        registry.deleteValue(kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kDatabasePasswordValue,
                             ignored);
        return 0;
    }
    const KORStringCipher cipher;
    registry.writeString(kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kDatabasePasswordValue,
                         cipher.Cipher(password, KORStringCipher::kEncipher, PasswordKey()),
                         status);
    return status;
}

ProductConnectionSettings ReadProductConnectionSettings() {
    ProductConnectionSettings settings;
    RegistryAccess registry;
    std::int32_t status = 0;
    registry.readString(kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kDatabaseConnectionValue,
                        settings.connectionString, status);
    if (status != 0 || settings.connectionString.empty()) {
        settings.connectionString = DefaultProductConnectionString();
        return settings;
    }
    std::string enciphered;
    registry.readString(kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kDatabasePasswordValue,
                        enciphered, status);
    if (status == 0 && !enciphered.empty()) {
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
            userId = kw::ado::ConnectionString::Parse(settings.connectionString).Value("User Id");
        } catch (const kw::AutomationError&) {
        }
        number = database->AdoConnect(userId, settings.password, settings.connectionString,
                                      kw::ado::adPromptNever, kw::ado::adOptionUnspecified, nullptr,
                                      &text);
    } catch (const std::exception& e) {
        number = kw::ado::errnum::ProviderError;
        text = e.what();
    }
    if (errorNumber) *errorNumber = number;
    if (errorText) *errorText = text;
    return database;
}

}  // namespace kor
