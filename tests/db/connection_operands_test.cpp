// Connection-string operands: reading and removing them, and removing the credentials.
#include <gtest/gtest.h>

#include <string>

#include "db/ado_utility.h"

namespace kor::testing {
namespace {

// Each case runs AdoExtractOperand twice on fresh copies of the same string: with the flag false
// it must return the value and leave the string as it was, and with the flag true it must return
// the same value and leave the string without that operand. Two rows describe edge cases: a
// keyword at the very start of the string, such as Provider, is not found, and a keyword that only
// begins a longer one (Data Source in Data Source2) does not match.
TEST(ExtractOperand, ReadAndRemove) {
    struct Case {
        const char* name;
        const char* full;
        const char* keyword;
        // The value keeps any quotes as written, so the quoted password comes back as 'a;b' and
        // not a;b, and an empty value comes back as "".
        const char* value;
        // Removal takes the semicolon in front of the operand with it, so "X=1;K=a;K=b" becomes
        // "X=1;K=b". Inside Extended Properties, removing the only operand leaves an empty pair of
        // quotes.
        const char* afterRemoval;
    };
    const Case cases[] = {
        {"middle operand", "Provider=SQLOLEDB;Data Source=srv;User Id=sa", "Data Source", "srv",
         "Provider=SQLOLEDB;User Id=sa"},
        {"last operand", "Provider=SQLOLEDB;Data Source=srv;User Id=sa", "User Id", "sa",
         "Provider=SQLOLEDB;Data Source=srv"},
        {"keyword without regard to case", "Provider=P;DATA SOURCE=srv", "data source", "srv",
         "Provider=P"},
        {"the first operand is not found", "Provider=P;Data Source=d", "Provider", "",
         "Provider=P;Data Source=d"},
        {"absent keyword", "Provider=P;Data Source=d", "Password", "", "Provider=P;Data Source=d"},
        {"a keyword is matched whole", "Provider=P;Data Source2=d", "Data Source", "",
         "Provider=P;Data Source2=d"},
        {"empty value is still removed", "Provider=P;Password=;Data Source=d", "Password", "",
         "Provider=P;Data Source=d"},
        {"only the first occurrence", "X=1;K=a;K=b", "K", "a", "X=1;K=b"},
        {"a quoted value keeps its semicolons", "Provider=P;Password='a;b';Data Source=d",
         "Password", "'a;b'", "Provider=P;Data Source=d"},
        {"doubled quote inside a quoted value", "A=1;B=\"x\"\";y\";C=3", "B", "\"x\"\";y\"",
         "A=1;C=3"},
        {"Extended Properties stays whole",
         "Provider=MSDASQL;Extended Properties=\"DSN=Sync;UID=admin;PWD=pw\";Persist=1",
         "Extended Properties", "\"DSN=Sync;UID=admin;PWD=pw\"", "Provider=MSDASQL;Persist=1"},
        {"operand inside Extended Properties",
         "Provider=MSDASQL;Extended Properties=\"DSN=Sync;UID=admin;PWD=pw\";Persist=1", "UID",
         "admin", "Provider=MSDASQL;Extended Properties=\"DSN=Sync;PWD=pw\";Persist=1"},
        {"last operand inside Extended Properties",
         "Provider=MSDASQL;Extended Properties=\"DSN=Sync;PWD=pw\"", "PWD", "pw",
         "Provider=MSDASQL;Extended Properties=\"DSN=Sync\""},
        {"operand right after the opening quote",
         "Provider=MSDASQL;Extended Properties=\"DSN=Sync;UID=admin\"", "DSN", "Sync",
         "Provider=MSDASQL;Extended Properties=\"UID=admin\""},
        {"the only operand inside the quotes", "Provider=MSDASQL;Extended Properties=\"DSN=Sync\"",
         "DSN", "Sync", "Provider=MSDASQL;Extended Properties=\"\""},
        {"unclosed quote runs to the end", "Provider=P;Password='a;b", "Password", "'a;b",
         "Provider=P"},
        {"empty string", "", "Password", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string kept = c.full;
        EXPECT_EQ(KORAdoUtility::AdoExtractOperand(kept, c.keyword, false), c.value);
        // Even when the keyword is found, a false flag must not touch the string.
        EXPECT_EQ(kept, c.full);
        // A new copy, so the removing call starts from the original string and not from a string
        // left over from the first call.
        std::string full = c.full;
        EXPECT_EQ(KORAdoUtility::AdoExtractOperand(full, c.keyword, true), c.value);
        EXPECT_EQ(full, c.afterRemoval);
    }
}

// AdoExtractSecurity must drop user and password operands however they are written: as User
// Id/Password or UID/PWD, in any case, first or last, given twice, quoted, or inside Extended
// Properties.
TEST(ExtractSecurity, CredentialsNeverSurvive) {
    constexpr const char* kSecret = "S3cr3tPw";
    struct Case {
        const char* name;
        std::string input;
        // A null expected value is for inputs with blanks around the keyword or an unclosed quote.
        // The exact output is not fixed for those, and only the absence of the secret is checked.
        const char* expected;  // nullptr: only that the secret is gone
    };
    // The secret is held as a std::string so that the case inputs can be built by joining it to
    // string literals with +.
    const std::string s = kSecret;
    const Case cases[] = {
        {"provider, user, empty password, data source",
         "Provider=SQLOLEDB;User Id=sa;Password=;Data Source=srv",
         "Provider=SQLOLEDB;Data Source=srv"},
        {"user id and password", "Provider=P;User Id=me;Password=" + s + ";Data Source=d",
         "Provider=P;Data Source=d"},
        {"UID and PWD", "Provider=MSDASQL;DSN=x;UID=me;PWD=" + s, "Provider=MSDASQL;DSN=x"},
        {"password in first place", "Password=" + s + ";Provider=SQLite", "Provider=SQLite"},
        {"user id in first place", "User Id=me;Provider=P", "Provider=P"},
        {"password given twice", "Provider=P;Password=a" + s + ";Password=b" + s, "Provider=P"},
        {"lower-case keyword", "Provider=P;password=" + s, "Provider=P"},
        {"quoted password with a semicolon", "Provider=P;Password='x;" + s + "';Data Source=d",
         "Provider=P;Data Source=d"},
        {"PWD first inside Extended Properties",
         "Provider=MSDASQL;Extended Properties=\"PWD=" + s + ";DSN=x\"",
         "Provider=MSDASQL;Extended Properties=\"DSN=x\""},
        {"nothing to remove", "Provider=SQLite;Data Source=/tmp/x.db",
         "Provider=SQLite;Data Source=/tmp/x.db"},
        {"blanks around the keyword", "Provider=P; Password = " + s + " ;Data Source=d", nullptr},
        {"Pwd with blanks", "Provider=P;Pwd =" + s, nullptr},
        {"unreadable string", "Provider=P;Password=\"" + s + ";Data Source=d", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = KORAdoUtility::AdoExtractSecurity(c.input);
        // This check runs for every case, including the rows whose exact output is compared on the
        // next lines.
        EXPECT_EQ(out.find(kSecret), std::string::npos) << out;
        if (c.expected) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

}  // namespace
}  // namespace kor::testing
