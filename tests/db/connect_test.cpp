// AdoConnect on real providers: a successful open, failures that end at once, retries of a
// connection attempt that times out against a local socket that never answers, the credentials
// kept only enciphered under keys from the machine settings, and no password in any trace line or
// error text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/ado_utility.h"
#include "db/db_connector.h"
#include "db/product_database.h"
#include "db/string_cipher.h"
#include "db_fixture.h"
#include "platform/ado/errors.h"
#include "platform/automation/date_time.h"
#include "platform/registry/registry.h"
#include "platform/registry/secrets.h"

namespace kor::testing {
namespace {

constexpr const char* kPassword = "Pa55-w0rd!x";

// A TCP socket on the loopback that accepts connections into its backlog and never answers.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0)
            throw std::runtime_error("cannot listen on the loopback");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

std::string PgString(int port) {
    return "Provider=PostgreSQL;Server=127.0.0.1;Port=" + std::to_string(port) +
           ";Database=product;User Id=keelwise;Password=" + kPassword;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class ConnectTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        timing_.pause = [this](std::int32_t ms) { pauses_.push_back(ms); };
        timing_.pumpPending = [this] { ++pumps_; };
    }
    // A wall clock that moves one minute on every reading.
    void SteppingClock() {
        timing_.wallClock = [this] {
            return kw::FromMilliseconds(kw::ToMilliseconds(kw::DateSerial(2024, 5, 6)) +
                                        60'000 * clockReads_++);
        };
    }

    AdoTiming timing_;
    std::vector<std::int32_t> pauses_;
    int pumps_ = 0;
    int clockReads_ = 0;
};

TEST_F(ConnectTest, OpensAndKeepsTheCredentialsOnlyEnciphered) {
    const std::string cs =
        "Provider=SQLite;Data Source=" + (folder() / "product.db").string() + ";Create=Yes";
    OpenTrace();
    KORAdoUtility db;
    db.SetTiming(timing_);
    std::int32_t number = -1;
    std::string message = "old";
    EXPECT_EQ(db.AdoConnect("keelwise", kPassword, cs, kw::ado::adPromptComplete,
                            kw::ado::adOptionUnspecified, &number, &message, 5),
              0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(message, "");
    ASSERT_NE(db.ADOConnection(), nullptr);
    EXPECT_EQ(db.ADOConnection()->State(), kw::ado::adStateOpen);
    EXPECT_EQ(db.ADOConnection()->CommandTimeout(), 600);
    EXPECT_EQ(db.ADOConnection()->ConnectionTimeout(), 5);
    EXPECT_EQ(db.AdoIsSQLite(), -1);
    EXPECT_EQ(db.AdoDBOpenCount(), 1);
    EXPECT_EQ(db.AdoDBOpenFails(), 0);
    EXPECT_TRUE(pauses_.empty());

    EXPECT_NE(db.AdoPassConnString().find(std::string("Password=") + kPassword), std::string::npos);
    EXPECT_NE(db.AdoDSNConnString().find("User Id=keelwise"), std::string::npos);
    EXPECT_EQ(db.AdoDSNConnString().find(kPassword), std::string::npos);

    const KORStringCipher cipher;
    EXPECT_EQ(db.AdoEncryptedPassword().find(kPassword), std::string::npos);
    EXPECT_EQ(
        cipher.Cipher(db.AdoEncryptedPassword(), KORStringCipher::kDecipher, db.AdoKeyPassword()),
        kPassword);
    EXPECT_EQ(cipher.Cipher(db.AdoEncryptedUserId(), KORStringCipher::kDecipher, db.AdoKeyUserId()),
              "keelwise");

    // A second connect reuses the connection object, closing it first.
    const auto* first = db.ADOConnection().get();
    EXPECT_EQ(db.AdoConnect("", "", cs), 0);
    EXPECT_EQ(db.ADOConnection().get(), first);
    EXPECT_EQ(db.AdoDBOpenCount(), 2);

    const std::string trace = CloseTrace();
    EXPECT_EQ(Occurrences(trace, "Created new ADO connection."), 1u);
    EXPECT_NE(trace.find("Connecting to ADO database. Connection String=" + cs), std::string::npos);
    EXPECT_NE(trace.find("KOR_ADOConnect returned Error=0 "), std::string::npos);
    EXPECT_NE(trace.find("Push KORAdoUtility.AdoConnect"), std::string::npos);
}

TEST_F(ConnectTest, OtherErrorsEndTheAttemptsAtOnce) {
    SilentServer closed;
    const int refusedPort = closed.port();
    closed.Close();
    struct Case {
        const char* name;
        std::string connectionString;
    };
    const Case cases[] = {
        {"missing SQLite file",
         "Provider=SQLite;Data Source=" + (folder() / "missing" / "none.db").string() +
             ";Password=" + kPassword},
        {"refused server", PgString(refusedPort)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenTrace();
        KORAdoUtility db;
        SteppingClock();
        db.SetTiming(timing_);
        pauses_.clear();
        kw::CurrentError().Clear();
        std::int32_t number = 0;
        std::string message;
        const std::int32_t result =
            db.AdoConnect("keelwise", kPassword, c.connectionString, kw::ado::adPromptComplete,
                          kw::ado::adOptionUnspecified, &number, &message);
        EXPECT_NE(result, 0);
        EXPECT_EQ(number, result);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(db.AdoDBOpenFails(), 1);
        EXPECT_EQ(db.AdoDBOpenCount(), 0);
        EXPECT_TRUE(pauses_.empty());
        EXPECT_EQ(db.ADOConnection(), nullptr);
        // The opener left the strings empty: they take the caller's.
        EXPECT_EQ(db.AdoPassConnString(), c.connectionString);
        EXPECT_EQ(
            kw::CurrentError().description,
            message + "\r\nDatabase=" + KORAdoUtility::AdoExtractSecurity(c.connectionString));
        EXPECT_EQ(kw::CurrentError().description.find(kPassword), std::string::npos);
        EXPECT_EQ(message.find(kPassword), std::string::npos);
        const std::string trace = CloseTrace();
        EXPECT_EQ(Occurrences(trace, "Connecting to ADO database."), 1u);
        EXPECT_EQ(trace.find(kPassword), std::string::npos) << trace;
    }
}

// Which failed opens are waited out like a locked statement: the embedded database's file held
// by another process, never a server's errors (a server's lock errors end the attempts at once;
// only its time-out is retried).
TEST(ConnectFailures, OnlyTheEmbeddedFileLockedByAnotherProcessIsWaitedFor) {
    using kw::ado::ProviderKind;
    struct Case {
        ProviderKind provider;
        std::int32_t nativeError;
        const char* sqlState;
        bool waited;
    };
    const Case cases[] = {
        {ProviderKind::SQLite, 5, "", true},                // SQLITE_BUSY
        {ProviderKind::SQLite, 5 | (1 << 8), "", true},     // SQLITE_BUSY_RECOVERY
        {ProviderKind::SQLite, 6, "", true},                // SQLITE_LOCKED
        {ProviderKind::SQLite, 14, "", false},              // SQLITE_CANTOPEN
        {ProviderKind::PostgreSQL, 0, "55P03", false},      // lock not available
        {ProviderKind::PostgreSQL, 0, "40P01", false},      // deadlock detected
        {ProviderKind::PostgreSQL, 0, "40001", false},      // serialization failure
        {ProviderKind::PostgreSQL, 0, "57P03", false},      // the server is starting
        {ProviderKind::PostgreSQL, 0, "08001", false},      // no connection
        {ProviderKind::PostgreSQL, 0, "HYT00", false},      // a time-out: retried as such
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.provider)) + " " +
                     std::to_string(c.nativeError) + " " + c.sqlState);
        kw::ado::Errors errors;
        kw::ado::Error error;
        error.Number = kw::ado::errnum::ProviderError;
        error.NativeError = c.nativeError;
        error.SQLState = c.sqlState;
        error.Provider = c.provider;
        errors.Add(error);
        EXPECT_EQ(KORDbConnector::FileHeldByAnotherProcess(errors), c.waited);
    }
    EXPECT_FALSE(KORDbConnector::FileHeldByAnotherProcess(kw::ado::Errors{}));
}

TEST_F(ConnectTest, ATimeOutIsRetriedUntilTheDeadline) {
    SilentServer silent;
    // The clock moves a minute per reading: the deadline of 2.5 minutes lets the first two
    // time-outs be retried and ends after the third.
    SteppingClock();
    timing_.connectDeadlineMs = 150'000;
    OpenTrace();
    KORAdoUtility db;
    db.SetTiming(timing_);
    std::int32_t number = 0;
    std::string message;
    const std::int32_t result =
        db.AdoConnect("keelwise", kPassword, PgString(silent.port()), kw::ado::adPromptComplete,
                      kw::ado::adOptionUnspecified, &number, &message, 1);
    EXPECT_EQ(result, kw::ado::errnum::Timeout);
    EXPECT_FALSE(message.empty());
    // Each retried attempt and the final failure count.
    EXPECT_EQ(db.AdoDBOpenFails(), 3);
    EXPECT_EQ(pumps_, 2);
    // The pause runs from the second failure on, for the production length.
    EXPECT_EQ(pauses_, std::vector<std::int32_t>{10'000});
    EXPECT_EQ(db.ADOConnection(), nullptr);
    const std::string trace = CloseTrace();
    EXPECT_EQ(Occurrences(trace,
                          "Connecting to ADO database. Connection String="
                          "Provider=PostgreSQL;Server=127.0.0.1;Port=" +
                              std::to_string(silent.port()) + ";Database=product\r\n"),
              3u);
    EXPECT_EQ(Occurrences(trace, "KOR_ADOConnect returned Error=" + std::to_string(result)), 3u);
    EXPECT_EQ(trace.find(kPassword), std::string::npos);
    EXPECT_EQ(kw::CurrentError().description.find(kPassword), std::string::npos);
}

// Another process writes in the SQLite file: the open waits for the lock up to the connection
// time-out, and AdoConnect tries again after a pause (as for a locked statement) when the lock
// outlasts that wait. The file starts in rollback-journal mode, where a writer's exclusive lock
// also keeps readers out.
class LockedFile {
  public:
    explicit LockedFile(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        Exec("PRAGMA journal_mode = DELETE");
        Exec("CREATE TABLE Busy (x INTEGER)");
        Exec("BEGIN EXCLUSIVE");
        Exec("INSERT INTO Busy VALUES (1)");
    }
    ~LockedFile() {
        Release();
        sqlite3_close(db_);
    }
    void Release() {
        if (!sqlite3_get_autocommit(db_)) Exec("COMMIT");
    }

  private:
    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3* db_ = nullptr;
};

TEST_F(ConnectTest, ASQLiteFileLockedByAnotherWriterIsWaitedFor) {
    const std::string path = (folder() / "busy.db").string();
    const std::string cs = "Provider=SQLite;Data Source=" + path;
    {
        // Held past the open's own wait of one second: AdoConnect pauses and tries again; the
        // lock ends in that pause.
        LockedFile other(path);
        timing_.pause = [&](std::int32_t ms) {
            pauses_.push_back(ms);
            other.Release();
        };
        KORAdoUtility db;
        db.SetTiming(timing_);
        std::int32_t number = -1;
        std::string message;
        EXPECT_EQ(db.AdoConnect("", "", cs, kw::ado::adPromptNever, kw::ado::adOptionUnspecified,
                                &number, &message, 1),
                  0)
            << message;
        EXPECT_EQ(pauses_.size(), 1u);
        EXPECT_EQ(db.AdoLockRetries(), 1);
        EXPECT_EQ(db.AdoDBOpenCount(), 1);
        ASSERT_NE(db.ADOConnection(), nullptr);
        auto rs = db.ADOConnection()->Execute("PRAGMA journal_mode");
        EXPECT_EQ(rs->Fields().Item(0).Value().toString(), "wal");
    }
    {
        // Held for a moment: the open itself waits.
        const std::string second = (folder() / "busy2.db").string();
        LockedFile other(second);
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            other.Release();
        });
        kw::ado::Connection c;
        EXPECT_NO_THROW(c.Open("Provider=SQLite;Data Source=" + second));
        release.join();
    }
}

TEST_F(ConnectTest, ProductionClocksAreTheDocumentedOnes) {
    const AdoTiming production;
    EXPECT_EQ(production.connectDeadlineMs, 7 * 60 * 1000);
    EXPECT_EQ(production.connectRetryPauseMs, 10'000);
    EXPECT_EQ(production.lockRetryWindowMs, 300'000);
    EXPECT_EQ(production.transMaxMs, 5'000);
    const double now = kw::Now().value;
    EXPECT_NEAR(production.wallClock().value, now, 1.0 / 86400.0);
}

TEST_F(ConnectTest, CipherKeysComeFromTheMachineSettings) {
    {
        KORAdoUtility db;
        EXPECT_EQ(db.AdoKeyUserId(), kDefaultKeyUserId);
        EXPECT_EQ(db.AdoKeyPassword(), kDefaultKeyPassword);
    }
    EXPECT_EQ(kDefaultKeyUserId.size(), 14u);
    EXPECT_EQ(kDefaultKeyPassword.size(), 13u);
    for (char c : std::string(kDefaultKeyUserId) + std::string(kDefaultKeyPassword))
        EXPECT_TRUE(c > ' ' && c < 127) << c;

    kw::RegKey key;
    ASSERT_EQ(kw::RegCreateKey(kw::HKEY_LOCAL_MACHINE, kCipherSettingsKey, kw::KEY_ALL_ACCESS, key),
              kw::regerr::Success);
    ASSERT_EQ(key.setString(kCipherKeyUserIdValue, "site-user-key"), kw::regerr::Success);
    ASSERT_EQ(key.setString(kCipherKeyPasswordValue, "site-password-key"), kw::regerr::Success);

    KORAdoUtility db;
    EXPECT_EQ(db.AdoKeyUserId(), "site-user-key");
    EXPECT_EQ(db.AdoKeyPassword(), "site-password-key");
    const std::string cs =
        "Provider=SQLite;Data Source=" + (folder() / "product.db").string() + ";Create=Yes";
    ASSERT_EQ(db.AdoConnect("keelwise", kPassword, cs), 0);
    const KORStringCipher cipher;
    EXPECT_EQ(
        cipher.Cipher(db.AdoEncryptedPassword(), KORStringCipher::kDecipher, "site-password-key"),
        kPassword);
    EXPECT_EQ(ErrorOf([&] {
                  cipher.Cipher(db.AdoEncryptedPassword(), KORStringCipher::kDecipher,
                                kDefaultKeyPassword);
              }),
              kErrCipherText);
}

}  // namespace
}  // namespace kor::testing

namespace kor::testing {
namespace {

// Passwords and cipher keys are kept only in the owner-only secrets file beside the machine hive:
// values that an earlier version left in the machine hive (which every user may read) move
// there on the first store, and a new installation enciphers under a key of its own.
TEST_F(ConnectTest, SecretsLiveInAnOwnerOnlyFileBesideTheMachineHive) {
    const auto registry = folder() / "registry";
    const KORStringCipher cipher;
    {
        // As an earlier version left them.
        kw::RegKey key;
        ASSERT_EQ(
            kw::RegCreateKey(kw::HKEY_LOCAL_MACHINE, kProductSettingsKey, kw::KEY_ALL_ACCESS, key),
            kw::regerr::Success);
        ASSERT_EQ(key.setString(kDatabaseConnectionValue, "Provider=PostgreSQL;Server=db1"), 0);
        ASSERT_EQ(key.setString(kCipherKeyPasswordValue, "site-password-key"), 0);
        ASSERT_EQ(key.setString(
                      kDatabasePasswordValue,
                      cipher.Cipher("old-secret", KORStringCipher::kEncipher, "site-password-key")),
                  0);
    }
    EXPECT_EQ(ReadProductConnectionSettings().password, "old-secret");
    EXPECT_EQ(KORAdoUtility().AdoKeyPassword(), "site-password-key");

    ASSERT_EQ(StoreProductConnectionSettings("Provider=PostgreSQL;Server=db1;Password=new-secret"),
              0);
    const std::string machine = ReadText(registry / "machine.reg");
    EXPECT_EQ(machine.find(kCipherKeyPasswordValue), std::string::npos) << machine;
    EXPECT_EQ(machine.find(kDatabasePasswordValue), std::string::npos) << machine;
    EXPECT_NE(machine.find(kDatabaseConnectionValue), std::string::npos) << machine;
    const auto secrets = registry / "secrets.reg";
    ASSERT_TRUE(std::filesystem::exists(secrets));
    EXPECT_EQ(std::filesystem::status(secrets).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(ReadText(secrets).find("site-password-key"), std::string::npos);
    EXPECT_EQ(ReadText(secrets).find("new-secret"), std::string::npos);
    EXPECT_EQ(ReadProductConnectionSettings().password, "new-secret");
    EXPECT_EQ(KORAdoUtility().AdoKeyPassword(), "site-password-key");

    // A new installation: no key stored anywhere. The password goes under a fresh key.
    std::filesystem::remove(secrets);
    std::filesystem::remove(registry / "machine.reg");
    ASSERT_EQ(StoreProductConnectionSettings("Provider=PostgreSQL;Server=db1;Password=third"), 0);
    std::string key;
    ASSERT_EQ(kw::RegReadSecret(kCipherSettingsKey, kCipherKeyPasswordValue, key), 0);
    EXPECT_NE(key, kDefaultKeyPassword);
    EXPECT_GE(key.size(), 40u);
    std::string enciphered;
    ASSERT_EQ(kw::RegReadSecret(kProductSettingsKey, kDatabasePasswordValue, enciphered), 0);
    EXPECT_EQ(cipher.Cipher(enciphered, KORStringCipher::kDecipher, key), "third");
    EXPECT_EQ(ReadProductConnectionSettings().password, "third");
    EXPECT_EQ(ReadText(registry / "machine.reg").find("third"), std::string::npos);

    // No password: none stored anywhere.
    ASSERT_EQ(StoreProductConnectionSettings("Provider=PostgreSQL;Server=db1"), 0);
    EXPECT_NE(kw::RegReadSecret(kProductSettingsKey, kDatabasePasswordValue, enciphered), 0);
    EXPECT_EQ(ReadProductConnectionSettings().password, "");
}

}  // namespace
}  // namespace kor::testing
