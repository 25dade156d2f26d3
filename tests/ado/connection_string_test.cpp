// Connection-string parsing, rendering and masking, the stored date form, and the table of
// provider errors that mean "locked" or "connection lost".
#include "platform/ado/connection_string.h"

#include <gtest/gtest.h>

#include "platform/ado/datetime.h"
#include "platform/ado/errors.h"
#include "platform/automation/error.h"

namespace kw::ado {
namespace {

// One parsing example: the input text and the operands expected from it, in order.
struct ParseCase {
    const char* text;
    std::vector<std::pair<std::string, std::string>> operands;
};

// The cases show the parsing rules. Blanks around keys and values are trimmed. Double or single
// quotes protect ";" and "=". A doubled quote inside quotes stands for one quote. "==" in a key is
// a literal "=". Empty segments are skipped. For a repeated key (case ignored), the first spelling
// is kept with the last value, so "key=1;KEY=2" gives key=2.
TEST(ConnectionStringTest, ParsesOperandsWithQuotingAndBlanks) {
    const ParseCase cases[] = {
        {"Provider=SQLite;Data Source=/tmp/a.db",
         {{"Provider", "SQLite"}, {"Data Source", "/tmp/a.db"}}},
        {"  Provider = PostgreSQL ; Port = 5432 ;", {{"Provider", "PostgreSQL"}, {"Port", "5432"}}},
        {"Password=\"a;b=c\";User Id=x", {{"Password", "a;b=c"}, {"User Id", "x"}}},
        {"Password='it''s';X=1", {{"Password", "it's"}, {"X", "1"}}},
        {"Password=\"say \"\"hi\"\"\"", {{"Password", "say \"hi\""}}},
        {"A==B=1", {{"A=B", "1"}}},
        {";;Key=;;Other=v", {{"Key", ""}, {"Other", "v"}}},
        {"key=1;KEY=2", {{"key", "2"}}},
        {"Extended Properties=\"Driver=x;Opt=1\"", {{"Extended Properties", "Driver=x;Opt=1"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConnectionString::Parse(c.text).Operands(), c.operands);
    }
}

TEST(ConnectionStringTest, MalformedTextRaisesWithoutEchoingIt) {
    // The bad inputs are: a key without "=", an empty key, an unterminated quote, text after a
    // closing quote, and a trailing key without a value.
    for (const char* text :
         {"Provider", "=x", "Password=\"secret;X=1", "Password='secret' trailing", "A=1;B"}) {
        SCOPED_TRACE(text);
        try {
            ConnectionString::Parse(text);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), errnum::BadConnectionString);
            // The description must not contain the quoted secret, so a failed parse cannot put a
            // password into an error message.
            EXPECT_EQ(e.description().find("secret"), std::string::npos);
        }
    }
}

TEST(ConnectionStringTest, KeysIgnoreCaseAndSetKeepsPlace) {
    auto cs = ConnectionString::Parse("Provider=SQLite;data source=x.db");
    EXPECT_EQ(cs.Value("DATA SOURCE"), "x.db");
    EXPECT_FALSE(cs.Has("Password"));
    // Set on an existing key replaces only its value: the stored spelling "data source" and its
    // place are kept, while a new key such as Create is appended at the end.
    cs.Set("Data Source", "y.db");
    cs.Set("Create", "Yes");
    EXPECT_EQ(cs.ToString(), "Provider=SQLite;data source=y.db;Create=Yes");
    // Remove matches keys ignoring case, like Value and Has.
    cs.Remove("PROVIDER");
    EXPECT_EQ(cs.ToString(), "data source=y.db;Create=Yes");
}

TEST(ConnectionStringTest, RenderingReadsBackToTheSameOperands) {
    for (const char* text :
         {"A=x;B= spaced ;C=\"semi;colon\"", "P='has \"double\"';Q=\"has 'single'\"", "K==ey=v",
          "E=\"both ' and \"\"\"", "V= =starts with equals"}) {
        SCOPED_TRACE(text);
        const auto cs = ConnectionString::Parse(text);
        // Only the operands are compared, so ToString may quote differently from the input as long
        // as re-parsing gives the same keys and values; for example, a value with both quote kinds
        // must survive.
        EXPECT_EQ(ConnectionString::Parse(cs.ToString()).Operands(), cs.Operands());
    }
}

// Both Password and PWD are masked, in any case, whether quoted, escaped or plain.
TEST(ConnectionStringTest, MaskingHidesEveryPasswordForm) {
    struct Case {
        const char* text;
        const char* secret;
    } cases[] = {
        {"Provider=PostgreSQL;User Id=bob;Password=hunter2;Server=h", "hunter2"},
        {"PWD=\"semi;colon\";UID=bob", "semi;colon"},
        {"password='it''s'", "it's"},
        // Not parsable: still masked.
        {"Server=h;Password=\"unterminated;secret", "secret"},
        {"Server=h;Pwd=plain;Broken", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string masked = MaskConnectionString(c.text);
        EXPECT_EQ(masked.find(c.secret), std::string::npos) << masked;
        EXPECT_NE(masked.find("********"), std::string::npos) << masked;
    }
    // A text without a password comes back exactly as given.
    EXPECT_EQ(MaskConnectionString("Provider=SQLite;Data Source=a.db"),
              "Provider=SQLite;Data Source=a.db");
}

// StoredDateText gives the date alone at midnight, the time alone on day zero (30 December 1899),
// and both otherwise; TimestampText always gives both. ParseDateText must read either form back to
// the same value.
TEST(StoredDateTest, TextFormsRoundTrip) {
    struct Case {
        CivilTime time;
        const char* stored;
        const char* timestamp;
    } cases[] = {
        {{2006, 3, 1, 14, 5, 9}, "2006-03-01 14:05:09", "2006-03-01 14:05:09"},
        {{2006, 3, 1, 0, 0, 0}, "2006-03-01", "2006-03-01 00:00:00"},
        {{1899, 12, 30, 0, 0, 30}, "00:00:30", "1899-12-30 00:00:30"},
        {{1899, 12, 30, 0, 0, 0}, "00:00:00", "1899-12-30 00:00:00"},
        {{1800, 6, 15, 6, 0, 0}, "1800-06-15 06:00:00", "1800-06-15 06:00:00"},
        {{2000, 2, 29, 23, 59, 59}, "2000-02-29 23:59:59", "2000-02-29 23:59:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Date d = FromCivil(c.time);
        EXPECT_EQ(StoredDateText(d), c.stored);
        EXPECT_EQ(TimestampText(d), c.timestamp);
        ASSERT_TRUE(ParseDateText(c.stored).has_value());
        EXPECT_DOUBLE_EQ(ParseDateText(c.stored)->value, d.value);
        EXPECT_DOUBLE_EQ(ParseDateText(c.timestamp)->value, d.value);
    }
    // Automation dates: 2 = 1 January 1900; -1.25 = 29 December 1899 06:00.
    EXPECT_EQ(StoredDateText(Date{2.0}), "1900-01-01");
    // The fraction counts forward from the start of the day even for a negative value, so -1.25 is
    // day -1 plus a quarter day, 06:00.
    EXPECT_EQ(StoredDateText(Date{-1.25}), "1899-12-29 06:00:00");
    // Rejected inputs are: an impossible day, month 13, hour 24, trailing text, a non-date and an
    // empty string.
    for (const char* bad : {"2006-02-30", "2006-13-01", "24:00:00", "2006-03-01x", "abc", ""})
        EXPECT_FALSE(ParseDateText(bad).has_value()) << bad;
}

// SQLite errors are classified by native number and PostgreSQL errors by SQLState; the last two
// cases check that a code given in the other provider's field is not used.
TEST(ProviderErrorTableTest, ClassifiesLockAndConnectionErrors) {
    struct Case {
        ProviderKind provider;
        std::int32_t native;
        const char* state;
        ErrorMeaning meaning;
    } cases[] = {
        {ProviderKind::SQLite, 5, "", ErrorMeaning::LockedRetry},
        {ProviderKind::SQLite, 517, "", ErrorMeaning::TransactionConflict},  // BUSY_SNAPSHOT
        {ProviderKind::SQLite, 261, "", ErrorMeaning::LockedRetry},  // SQLITE_BUSY_RECOVERY
        {ProviderKind::SQLite, 6, "", ErrorMeaning::LockedRetry},
        {ProviderKind::SQLite, 19, "", ErrorMeaning::Other},  // constraint
        {ProviderKind::SQLite, 1, "", ErrorMeaning::Other},
        {ProviderKind::PostgreSQL, 0, "40001", ErrorMeaning::TransactionConflict},
        {ProviderKind::PostgreSQL, 0, "40P01", ErrorMeaning::TransactionConflict},
        {ProviderKind::PostgreSQL, 0, "55P03", ErrorMeaning::LockedRetry},
        {ProviderKind::PostgreSQL, 0, "08006", ErrorMeaning::ConnectionLost},
        {ProviderKind::PostgreSQL, 0, "57P01", ErrorMeaning::ConnectionLost},
        {ProviderKind::PostgreSQL, 0, "23505", ErrorMeaning::Other},
        {ProviderKind::PostgreSQL, 5, "", ErrorMeaning::Other},  // native numbers are SQLite's
        {ProviderKind::SQLite, 0, "40001", ErrorMeaning::Other},
    };
    for (const auto& c : cases) {
        // Only the provider, native number and SQLState are set; the classification must not
        // depend on any other field.
        Error e;
        e.Provider = c.provider;
        e.NativeError = c.native;
        e.SQLState = c.state;
        EXPECT_EQ(ClassifyError(e), c.meaning) << c.native << " " << c.state;
    }
}

}  // namespace
}  // namespace kw::ado
