// SQL templates as text: dialect markers, placeholders, date-time literals, LIKE patterns and the
// splitting of long texts, for every dialect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ado_utility.h"
#include "db/sql_dialect.h"
#include "db_fixture.h"
#include "platform/ado/recordset.h"
#include "platform/automation/date_time.h"
#include "automation/locale_guard.h"
#include "platform/automation/dispatch.h"

namespace kor::testing {
namespace {

using kw::Variant;
using kw::VariantArray;

// Every `AdoDialect` value, for the tests that must hold in each dialect.
constexpr AdoDialect kAllDialects[] = {AdoDialect::Jet,        AdoDialect::SqlServer,
                                       AdoDialect::Oracle,     AdoDialect::SQLite,
                                       AdoDialect::PostgreSQL, AdoDialect::Other};

// One template holds each marker and is formatted without parameters, both plainly and for a
// stored-procedure call. The " ~ " separators make each replacement readable in the expected text.
TEST(DialectMarkers, EveryMarkerInEveryDialect) {
    const std::string tmpl = "<LEFTJOIN> ~ <DATEQUOTE> ~ <&> ~ <DELETE *> ~ <.*> ~ <True> ~ <N>";
    struct Case {
        AdoDialect dialect;
        const char* plain;
        const char* storedProcedure;
    };
    // Jet and Other leave `<LEFTJOIN>` as it is. SqlServer and Oracle turn `<True>` into 1, SQLite
    // and PostgreSQL into -1. `<N>` gives "N" only for SqlServer and Oracle, and only outside a
    // stored-procedure call, which is the one place the two columns differ.
    const Case cases[] = {
        {AdoDialect::Jet, "<LEFTJOIN> ~ # ~ & ~ DELETE * ~ .* ~ True ~ ",
         "<LEFTJOIN> ~ # ~ & ~ DELETE * ~ .* ~ True ~ "},
        {AdoDialect::Other, "<LEFTJOIN> ~ # ~ & ~ DELETE * ~ .* ~ True ~ ",
         "<LEFTJOIN> ~ # ~ & ~ DELETE * ~ .* ~ True ~ "},
        {AdoDialect::SqlServer, "* ~ ' ~ + ~ DELETE ~  ~ 1 ~ N", "* ~ ' ~ + ~ DELETE ~  ~ 1 ~ "},
        {AdoDialect::Oracle, "(+) ~ ' ~ | ~ DELETE * ~ .* ~ 1 ~ N",
         "(+) ~ ' ~ | ~ DELETE * ~ .* ~ 1 ~ "},
        {AdoDialect::SQLite, "<LEFTJOIN> ~ ' ~ || ~ DELETE ~  ~ -1 ~ ",
         "<LEFTJOIN> ~ ' ~ || ~ DELETE ~  ~ -1 ~ "},
        {AdoDialect::PostgreSQL, "<LEFTJOIN> ~ ' ~ || ~ DELETE ~  ~ -1 ~ ",
         "<LEFTJOIN> ~ ' ~ || ~ DELETE ~  ~ -1 ~ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(DialectName(c.dialect)));
        // `Variant::Missing()` means no parameters, so only markers change.
        EXPECT_EQ(FormatSqlTemplate(tmpl, Variant::Missing(), false, c.dialect), c.plain);
        EXPECT_EQ(FormatSqlTemplate(tmpl, Variant::Missing(), true, c.dialect), c.storedProcedure);
    }
}

// Statement templates keep their `<1>` placeholders because no value is given. Only the markers
// change, per dialect.
TEST(DialectMarkers, TemplatesOfTheNamedStatements) {
    struct Case {
        const char* tmpl;
        AdoDialect dialect;
        const char* expected;
    };
    const Case cases[] = {
        {" <DELETE *> FROM Queue<1>", AdoDialect::Jet, " DELETE * FROM Queue<1>"},
        {" <DELETE *> FROM Queue<1>", AdoDialect::SqlServer, " DELETE FROM Queue<1>"},
        {" <DELETE *> FROM Queue<1>", AdoDialect::SQLite, " DELETE FROM Queue<1>"},
        {"DELETE JobLog<.*> ", AdoDialect::Oracle, "DELETE JobLog.* "},
        {"DELETE JobLog<.*> ", AdoDialect::SqlServer, "DELETE JobLog "},
        {"DELETE JobLog<.*> ", AdoDialect::PostgreSQL, "DELETE JobLog "},
        {"WHERE EventTime < <DATEQUOTE><1><DATEQUOTE> ", AdoDialect::Jet,
         "WHERE EventTime < #<1># "},
        {"WHERE EventTime < <DATEQUOTE><1><DATEQUOTE> ", AdoDialect::Oracle,
         "WHERE EventTime < '<1>' "},
        {" SELECT ISNULL(ScheduleName, RelationName <&> ' (Relation)')", AdoDialect::SqlServer,
         " SELECT ISNULL(ScheduleName, RelationName + ' (Relation)')"},
        {" SELECT ISNULL(ScheduleName, RelationName <&> ' (Relation)')", AdoDialect::Jet,
         " SELECT ISNULL(ScheduleName, RelationName & ' (Relation)')"},
        {" SELECT ISNULL(ScheduleName, RelationName <&> ' (Relation)')", AdoDialect::PostgreSQL,
         " SELECT ISNULL(ScheduleName, RelationName || ' (Relation)')"},
        // Markers are case-sensitive and every occurrence is replaced.
        {"<true> <True> <True>", AdoDialect::SqlServer, "<true> 1 1"},
        {"<DATEQUOTE><DATEQUOTE>", AdoDialect::SQLite, "''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tmpl) + " / " + std::string(DialectName(c.dialect)));
        EXPECT_EQ(FormatSqlTemplate(c.tmpl, Variant::Missing(), false, c.dialect), c.expected);
    }
}

// A dialect is found when its name appears anywhere in the DBMS name, in any case, so "ms jet 4.0"
// is Jet. Anything unmatched, the empty name included, is Other.
TEST(DialectNames, RecognisedAnywhereWithoutRegardToCase) {
    struct Case {
        const char* dbmsName;
        AdoDialect dialect;
    };
    const Case cases[] = {
        {"MS Jet", AdoDialect::Jet},
        {"ms jet 4.0", AdoDialect::Jet},
        {"Microsoft SQL Server", AdoDialect::SqlServer},
        {"Oracle", AdoDialect::Oracle},
        {"The ORACLE database", AdoDialect::Oracle},
        {"SQLite", AdoDialect::SQLite},
        {"PostgreSQL", AdoDialect::PostgreSQL},
        {"MySQL", AdoDialect::Other},
        {"", AdoDialect::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(DialectFromDbmsName(c.dbmsName), c.dialect) << c.dbmsName;
}

// Inside quotes, the value's own quote is doubled, so O'Brien becomes O''Brien.
TEST(Placeholders, WorkedExamplesInEveryDialect) {
    const std::string tmpl = "WHERE Name=<N>'<1>'";
    for (AdoDialect d : kAllDialects) {
        SCOPED_TRACE(std::string(DialectName(d)));
        // Only SqlServer and Oracle give `<N>` a Unicode prefix, matching the marker table above.
        const bool unicodePrefix = d == AdoDialect::SqlServer || d == AdoDialect::Oracle;
        EXPECT_EQ(FormatSqlTemplate(tmpl, Variant("O'Brien"), false, d),
                  unicodePrefix ? "WHERE Name=N'O''Brien'" : "WHERE Name='O''Brien'");
        // In a stored procedure call the quotes around the placeholder go and the value's own
        // quote is not doubled.
        EXPECT_EQ(FormatSqlTemplate(tmpl, Variant("O'Brien"), true, d), "WHERE Name=O'Brien");
        // A single non-array value fills only `<1>`. `<10>` is a placeholder of its own, not `<1>`
        // followed by a 0, so it stays.
        EXPECT_EQ(FormatSqlTemplate("WHERE a=<1> AND b=<10>", Variant(std::int32_t{7}), false, d),
                  "WHERE a=7 AND b=<10>");
    }
}

// Each case runs in Jet. An array's first element fills `<1>` whatever its lower bound. When the
// first element is itself an array, that inner array fills instead, so "z" is never used. An inner
// array later on fills the next numbers and ends the walk, so "d" is dropped and `<4>` stays.
// Empty `Variant()` gives "".
TEST(Placeholders, ValueShapes) {
    struct Case {
        const char* name;
        const char* tmpl;
        Variant params;
        bool forStoredProcedure;
        const char* expected;
    };
    // Substituted values are never rescanned, so "<2>" taken in for `<1>` stays literal. Quotes
    // are doubled even around a bare placeholder: a'b''c becomes a''b''''c.
    const Case cases[] = {
        {"no parameters leaves every placeholder", "<DELETE *> FROM Queue<1> WHERE a=<2>",
         Variant::Missing(), false, "DELETE * FROM Queue<1> WHERE a=<2>"},
        {"a single value fills <1>", "a=<1>", Variant(std::int32_t{42}), false, "a=42"},
        {"Empty given is one empty value", "a='<1>' b=<2>", Variant(), false, "a='' b=<2>"},
        {"every occurrence of a placeholder", "<1>,<1>", Variant("x"), false, "x,x"},
        {"any lower bound", "<1>-<2>",
         Variant(VariantArray::FromValues({Variant("a"), Variant("b")}, 5)), false, "a-b"},
        {"first element an array: the inner array fills", "<1>,<2>,<3>",
         Variant(VariantArray{Variant(VariantArray{Variant("x"), Variant("y")}), Variant("z")}),
         false, "x,y,<3>"},
        {"an inner array ends the outer walk, numbering goes on", "<1><2><3><4>",
         Variant(VariantArray{Variant("a"), Variant(VariantArray{Variant("b"), Variant("c")}),
                              Variant("d")}),
         false, "abc<4>"},
        {"leading zeros are not placeholders", "<01> <1> <0>", Variant("v"), false, "<01> v <0>"},
        {"a value is never scanned for placeholders", "'<1>' <2>",
         Variant(VariantArray{Variant("<2>"), Variant(std::int32_t{5})}), false, "'<2>' 5"},
        {"a value is never scanned for markers", "<1>", Variant("<True>"), false, "<True>"},
        {"procedure call: quotes and hashes go", "EXEC P '<1>', #<2>#, <3>",
         Variant(VariantArray{Variant("it's"), Variant("2006-03-01"), Variant(std::int32_t{4})}),
         true, "EXEC P it's, 2006-03-01, 4"},
        {"outside a procedure call hashes stay", "#<1>#", Variant("2006-03-01"), false,
         "#2006-03-01#"},
        {"quotes doubled in bare placeholders too", "x=<1>", Variant("a'b''c"), false,
         "x=a''b''''c"},
        {"a Boolean's text", "<1>", Variant(true), false, "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatSqlTemplate(c.tmpl, c.params, c.forStoredProcedure, AdoDialect::Jet),
                  c.expected);
    }
}

// The locales whose texts of numbers and dates differ most from SQL's: a decimal comma (de_DE,
// fr_FR, fi_FI, with a blank or a point for thousands), day-month dates with points (de_DE,
// fi_FI), year-first dates with their own signs (ja_JP), a 12-hour clock (en_US).
constexpr const char* kLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "fi_FI.UTF-8", "en_US.UTF-8",
                                    "ja_JP.UTF-8"};

// Each locale below is set in turn, and every case must give the same text in all of them: SQL
// literals never take the locale's decimal comma or date order.
TEST(Placeholders, ValuesAreWrittenAlikeInEveryLocale) {
    const kw::Date noon = kw::CombineDateTime(kw::DateSerial(2006, 3, 1), kw::TimeSerial(12, 0, 0));
    const kw::Date day = kw::DateSerial(2006, 3, 1);
    const kw::Date time = kw::TimeSerial(14, 5, 9);
    struct Case {
        const char* tmpl;
        Variant value;
        AdoDialect dialect;
        const char* expected;
    };
    // A Currency is scaled by 10000 in Jet and PostgreSQL: 199900 becomes 19.99 and -5 becomes
    // -0.0005. SQLite writes the raw 199900. 0.1+0.2 is written with all 17 digits needed to give
    // the same double back.
    const Case cases[] = {
        {"F=<1>", Variant(3.5), AdoDialect::Jet, "F=3.5"},
        {"F=<1>", Variant(3.5), AdoDialect::SQLite, "F=3.5"},
        {"F=<1>", Variant(3.5), AdoDialect::PostgreSQL, "F=3.5"},
        {"F=<1>", Variant(19.99), AdoDialect::SqlServer, "F=19.99"},
        {"F=<1>", Variant(-1234567.125), AdoDialect::Oracle, "F=-1234567.125"},
        {"F=<1>", Variant(0.1 + 0.2), AdoDialect::PostgreSQL, "F=0.30000000000000004"},
        {"F=<1>", Variant(2.5f), AdoDialect::SQLite, "F=2.5"},
        // A Single is written as its provider stores it: SQLite as the double it becomes.
        {"F=<1>", Variant(19.99f), AdoDialect::PostgreSQL, "F=19.99"},
        {"F=<1>", Variant(19.99f), AdoDialect::SQLite, "F=19.989999771118164"},
        {"C=<1>", Variant(kw::Currency{199900}), AdoDialect::Jet, "C=19.99"},
        {"C=<1>", Variant(kw::Currency{-5}), AdoDialect::PostgreSQL, "C=-0.0005"},
        {"C=<1>", Variant(kw::Currency{199900}), AdoDialect::SQLite, "C=199900"},
        {"I=<1>", Variant(std::int32_t{1234567}), AdoDialect::Jet, "I=1234567"},
        {"B=<1>", Variant(true), AdoDialect::Jet, "B=True"},
        {"B=<1>", Variant(false), AdoDialect::Other, "B=False"},
        {"B=<1>", Variant(true), AdoDialect::SqlServer, "B=1"},
        {"B=<1>", Variant(true), AdoDialect::SQLite, "B=-1"},
        {"B=<1>", Variant(false), AdoDialect::PostgreSQL, "B=0"},
        {"D=#<1>#", Variant(noon), AdoDialect::Jet, "D=#2006-03-01 12:00:00#"},
        {"D=<DATEQUOTE><1><DATEQUOTE>", Variant(noon), AdoDialect::Jet, "D=#2006-03-01 12:00:00#"},
        {"D=<DATEQUOTE><1><DATEQUOTE>", Variant(noon), AdoDialect::SqlServer,
         "D='2006-03-01 12:00:00'"},
        {"D='<1>'", Variant(day), AdoDialect::SQLite, "D='2006-03-01'"},
        {"D='<1>'", Variant(time), AdoDialect::SQLite, "D='14:05:09'"},
        {"D='<1>'", Variant(time), AdoDialect::PostgreSQL, "D='1899-12-30 14:05:09'"},
        // A bare placeholder takes the dialect's whole literal.
        {"D=<1>", Variant(noon), AdoDialect::Jet, "D=#2006-03-01 12:00:00#"},
        {"D=<1>", Variant(noon), AdoDialect::SQLite, "D='2006-03-01 12:00:00'"},
        {"D=<1>", Variant(day), AdoDialect::PostgreSQL, "D='2006-03-01'"},
        {"D=<1>", Variant(noon), AdoDialect::SqlServer,
         "D=Convert(DateTime,'2006-03-01 12:00:00',120)"},
        {"D=<1> OR E='<1>'", Variant(time), AdoDialect::SQLite, "D='14:05:09' OR E='14:05:09'"},
        // A text stays the text it is, in every locale.
        {"S='<1>'", Variant("3,5"), AdoDialect::SQLite, "S='3,5'"},
    };
    for (const char* locale : kLocales) {
        // The guard's scope is one pass of the loop, so each locale applies only to the checks of
        // its own pass.
        kw::test::LocaleGuard guard(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.tmpl + " " +
                         std::string(DialectName(c.dialect)));
            EXPECT_EQ(FormatSqlTemplate(c.tmpl, c.value, false, c.dialect), c.expected);
        }
        // In a stored procedure call the quotes and hash signs go; the values stay as above.
        const Variant values(VariantArray{Variant(noon), Variant(3.5), Variant(time)});
        // The same values in one stored-procedure call lose their surrounding quotes and hash
        // signs but keep the locale-free text.
        EXPECT_EQ(FormatSqlTemplate("EXEC P #<1>#, <2>, '<3>'", values, true, AdoDialect::Jet),
                  "EXEC P 2006-03-01 12:00:00, 3.5, 14:05:09");
    }
}

// A `Dispatch` object whose every call returns an empty `Variant`, so it has no text to give.
class NoText : public kw::Dispatch {
  public:
    Variant Invoke(std::string_view, std::vector<Variant>&, kw::CallKind) override { return {}; }
};

// An object among the values makes formatting fail with `TypeMismatch` instead of writing empty
// text for `<2>`.
TEST(Placeholders, AnObjectHasNoTextForm) {
    const Variant params(VariantArray{Variant("a"), Variant(std::make_shared<NoText>())});
    EXPECT_EQ(ErrorOf([&] { FormatSqlTemplate("<1> <2>", params, false, AdoDialect::Jet); }),
              kw::err::TypeMismatch);
}

TEST(DateTimeLiterals, EveryDialectAndFlag) {
    const kw::Date day = kw::DateSerial(2006, 3, 1);
    const kw::Date time = kw::TimeSerial(14, 5, 9);
    const kw::Date both = kw::CombineDateTime(day, time);
    // Day 0 with no time. Jet writes it as the time 00:00:00 whether or not time is forced.
    const kw::Date zero{0.0};
    struct Case {
        AdoDialect dialect;
        kw::Date value;
        bool forceTime;
        bool forParam;
        const char* expected;
    };
    // In Jet, `forParam` changes nothing, and `forceTime` adds 00:00:00 to a date that has no
    // time.
    std::vector<Case> cases = {
        {AdoDialect::Jet, day, false, false, "#2006-03-01#"},
        {AdoDialect::Jet, day, false, true, "#2006-03-01#"},
        {AdoDialect::Jet, both, false, false, "#2006-03-01 14:05:09#"},
        {AdoDialect::Jet, time, false, false, "#14:05:09#"},
        {AdoDialect::Jet, zero, false, false, "#00:00:00#"},
        {AdoDialect::Jet, zero, true, false, "#00:00:00#"},
        {AdoDialect::Jet, day, true, false, "#2006-03-01 00:00:00#"},
    };
    // SqlServer, Oracle and Other share one set of forms. For a parameter they use ODBC escapes,
    // with a time alone placed on 1900-01-01. Otherwise they use `Convert(...,120)`, and a time
    // alone stays a bare time.
    for (AdoDialect d : {AdoDialect::SqlServer, AdoDialect::Oracle, AdoDialect::Other}) {
        const std::vector<Case> nonJet = {
            {d, day, false, true, "{d'2006-03-01'}"},
            {d, day, false, false, "Convert(DateTime,'2006-03-01',120)"},
            {d, time, false, true, "{ts'1900-01-01 14:05:09'}"},
            {d, time, false, false, "Convert(DateTime,'14:05:09',120)"},
            {d, both, false, true, "{ts'2006-03-01 14:05:09'}"},
            {d, both, false, false, "Convert(DateTime,'2006-03-01 14:05:09',120)"},
            {d, zero, false, true, "{ts'1900-01-01 00:00:00'}"},
            {d, zero, false, false, "Convert(DateTime,'00:00:00',120)"},
            {d, zero, true, true, "{ts'1900-01-01 00:00:00'}"},
            {d, day, true, true, "{ts'2006-03-01 00:00:00'}"},
        };
        cases.insert(cases.end(), nonJet.begin(), nonJet.end());
    }
    // SQLite and PostgreSQL write the same literal with or without `forParam`. PostgreSQL puts a
    // time alone, or zero, on 1899-12-30, while SQLite writes the time only.
    for (bool forParam : {false, true}) {
        const std::vector<Case> ours = {
            {AdoDialect::SQLite, day, false, forParam, "'2006-03-01'"},
            {AdoDialect::SQLite, both, false, forParam, "'2006-03-01 14:05:09'"},
            {AdoDialect::SQLite, time, false, forParam, "'14:05:09'"},
            {AdoDialect::SQLite, zero, false, forParam, "'00:00:00'"},
            {AdoDialect::SQLite, day, true, forParam, "'2006-03-01 00:00:00'"},
            {AdoDialect::PostgreSQL, day, false, forParam, "'2006-03-01'"},
            {AdoDialect::PostgreSQL, both, false, forParam, "'2006-03-01 14:05:09'"},
            {AdoDialect::PostgreSQL, time, false, forParam, "'1899-12-30 14:05:09'"},
            {AdoDialect::PostgreSQL, zero, false, forParam, "'1899-12-30 00:00:00'"},
            {AdoDialect::PostgreSQL, day, true, forParam, "'2006-03-01 00:00:00'"},
        };
        cases.insert(cases.end(), ours.begin(), ours.end());
    }
    for (const Case& c : cases) {
        // `std::to_string` of the two flags gives 0 or 1 in the trace.
        SCOPED_TRACE(
            std::string(DialectName(c.dialect)) + " value=" + std::to_string(c.value.value) +
            " force=" + std::to_string(c.forceTime) + " param=" + std::to_string(c.forParam));
        EXPECT_EQ(SqlDateTimeLiteral(c.value, c.forceTime, c.forParam, c.dialect), c.expected);
    }
}

TEST(DateTimeLiterals, RoundToTheSecondAndRejectDatesOutOfRange) {
    // The day's fraction is seconds past midnight over 86400: (50400 + 300 + 9.6) / 86400 is
    // 14:05:09.6, which rounds to 14:05:10.
    const kw::Date almost{kw::DateSerial(2006, 3, 1).value + (14 * 3600 + 5 * 60 + 9.6) / 86400.0};
    EXPECT_EQ(SqlDateTimeLiteral(almost, false, false, AdoDialect::SQLite),
              "'2006-03-01 14:05:10'");
    // A date 1e9 days from day 0 is out of range and raises `Overflow`.
    EXPECT_EQ(ErrorOf([] { SqlDateTimeLiteral(kw::Date{1e9}, false, false, AdoDialect::Jet); }),
              kw::err::Overflow);
}

// `SqlLike` turns * into % and ? into _ and leaves any %, _ or [ already present.
// `SqlRemoveLikeCharacters` brackets %, _ and [ so they match literally and leaves * and ? alone.
// Multi-byte UTF-8 passes through unchanged.
TEST(LikePatterns, WildcardsAndLiteralText) {
    struct Case {
        const char* input;
        const char* like;
        const char* literal;
    };
    const Case cases[] = {
        {"a*b?", "a%b_", "a*b?"},
        {"50%_[x]", "50%_[x]", "50[%][_][[]x]"},
        {"", "", ""},
        {"**??", "%%__", "**??"},
        {"\xC3\xA9_\xE2\x82\xAC", "\xC3\xA9_\xE2\x82\xAC", "\xC3\xA9[_]\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KORAdoUtility::SqlLike(c.input), c.like) << c.input;
        EXPECT_EQ(KORAdoUtility::SqlRemoveLikeCharacters(c.input), c.literal) << c.input;
    }
}

// Returns n copies of `unit` joined together; n of 0 gives "".
std::string Repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// Text is cut into four parts of at most 255 code points each, not bytes. Parts left over become
// "", and anything past 1020 code points is dropped. For 600 characters that gives 255, 255, 90
// and "".
TEST(SplitString, PartsOf255CodePoints) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> parts;
    };
    // Byte sizes are noted because the split counts characters. 300 é are 600 bytes, yet they
    // split as 255 and 45. 254 x plus the clef are exactly 255 code points, so the four-byte
    // character stays whole in the first part.
    const std::string e = "\xC3\xA9";             // 2 bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // 4 bytes
    const Case cases[] = {
        {"600 characters",
         Repeat("a", 600),
         {Repeat("a", 255), Repeat("a", 255), Repeat("a", 90), ""}},
        {"exactly 255", Repeat("b", 255), {Repeat("b", 255), "", "", ""}},
        {"empty", "", {"", "", "", ""}},
        {"beyond 1020 dropped",
         Repeat("c", 1100),
         {Repeat("c", 255), Repeat("c", 255), Repeat("c", 255), Repeat("c", 255)}},
        {"two-byte characters", Repeat(e, 300), {Repeat(e, 255), Repeat(e, 45), "", ""}},
        {"a four-byte character on the border",
         Repeat("x", 254) + clef + "yz",
         {Repeat("x", 254) + clef, "yz", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each output at "old" shows that all four are overwritten, the unused ones with
        // "".
        std::string p1 = "old", p2 = "old", p3 = "old", p4 = "old";
        KORAdoUtility::AdoSplitString(c.input, p1, p2, p3, p4);
        EXPECT_EQ(p1, c.parts[0]);
        EXPECT_EQ(p2, c.parts[1]);
        EXPECT_EQ(p3, c.parts[2]);
        EXPECT_EQ(p4, c.parts[3]);
    }
}

class SplitStringFields : public DbTest {};

TEST_F(SplitStringFields, FieldsGivenReceiveTheirParts) {
    auto db = OpenSQLite();
    db->Execute(
        "CREATE TABLE Paths (Id INTEGER PRIMARY KEY, P1 VARCHAR(255), P2 VARCHAR(255), "
        "P3 VARCHAR(255), P4 VARCHAR(255))",
        nullptr, kw::ado::adExecuteNoRecords);
    // P4 is preset so the test can show that a field not handed over is left unwritten.
    db->Execute("INSERT INTO Paths (Id, P4) VALUES (1, 'untouched')", nullptr,
                kw::ado::adExecuteNoRecords);
    // 300 ASCII and 300 two-byte characters are 600 code points. They give 255 p, then 45 p with
    // 210 é, then 90 é.
    const std::string text = Repeat("p", 300) + Repeat("\xC3\xA9", 300);
    {
        kw::ado::Recordset rs;
        // A keyset cursor with optimistic locking lets the fields be assigned and then saved by
        // `Update`.
        rs.Open("SELECT * FROM Paths WHERE Id = 1", *db, kw::ado::adOpenKeyset,
                kw::ado::adLockOptimistic, kw::ado::adCmdText);
        std::string p1, p2, p3, p4;
        // Fields 1 to 3 given, the fourth not: its column keeps its value.
        KORAdoUtility::AdoSplitString(text, p1, p2, p3, p4, &rs["P1"], &rs["P2"], &rs["P3"]);
        rs.Update();
    }
    // The first recordset closed at the end of the block, so this read-only one reads back what
    // `Update` stored.
    kw::ado::Recordset check;
    check.Open("SELECT * FROM Paths WHERE Id = 1", *db, kw::ado::adOpenStatic,
               kw::ado::adLockReadOnly, kw::ado::adCmdText);
    EXPECT_EQ(check["P1"].Value().toString(), Repeat("p", 255));
    // The second part crosses from ASCII into two-byte characters and still counts 255 characters:
    // 45 + 210.
    EXPECT_EQ(check["P2"].Value().toString(), Repeat("p", 45) + Repeat("\xC3\xA9", 210));
    EXPECT_EQ(check["P3"].Value().toString(), Repeat("\xC3\xA9", 90));
    EXPECT_EQ(check["P4"].Value().toString(), "untouched");
}

}  // namespace
}  // namespace kor::testing
