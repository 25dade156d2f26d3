// SQL dialects of the product database and the rewriting of SQL templates into them.
//
// The component writes each statement once, as a template with dialect markers ("<N>",
// "<LEFTJOIN>", "<DATEQUOTE>", "<&>", "<DELETE *>", "<.*>", "<True>") and numbered placeholders
// ("<1>", "<2>", ...), and rewrites it for the engine it talks to just before it runs. The
// dialect is recognised from the connection's "DBMS Name"; KORAdoUtility asks it afresh each time.
//
// Promises:
//  - The forms of Jet, SQL Server and Oracle are the product's historical ones; SQLite and
//    PostgreSQL have forms of their own that their engines accept (no "DELETE *", no #dates#).
//    A name that matches no dialect gets the Jet forms.
//  - Markers are matched exactly (case-sensitive), every occurrence is replaced, in the order of
//    the marker table, before the placeholders.
//  - Placeholders are filled in one pass from left to right: the text of an inserted value is
//    never scanned again, so a value holding "<2>" is written as it stands. Outside stored
//    procedure calls every single quote of a value is doubled.
//  - The SQL text never follows the user's locale: numbers, currency and dates placed into a
//    template are written in the one form SQL reads (SqlValueText). A date placeholder between
//    quotes or hash signs ('<1>', #<1>#, <DATEQUOTE><1><DATEQUOTE>) receives the literal's
//    content, a bare one the dialect's whole literal.
//  - Date-time literals of SQLite and PostgreSQL compare equal to the value their providers store
//    for the same time ('yyyy-mm-dd hh:nn:ss', 'yyyy-mm-dd' without time of day).
//  - Nothing here touches a database; all routines are pure functions of their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"

namespace kor {

enum class AdoDialect { Jet, SqlServer, Oracle, SQLite, PostgreSQL, Other };

// The dialect a "DBMS Name" names: "Oracle", "Microsoft SQL", "MS JET", "SQLite", "PostgreSQL"
// found anywhere in the name without regard to case (checked in that order); Other otherwise.
AdoDialect DialectFromDbmsName(std::string_view dbmsName);

// True when `part` occurs in `text`, comparing ASCII letters without regard to case (an empty
// part occurs everywhere).
bool ContainsNoCase(std::string_view text, std::string_view part);

// Short name of a dialect for messages and test names ("Jet", "SqlServer", ...).
std::string_view DialectName(AdoDialect dialect);

// The template with its markers replaced for the dialect and its placeholders filled from
// params (a single value, an array, or an array whose element is an array: see the .cpp). A
// Missing params leaves every placeholder in the text. A value without a text form (an Object)
// raises Type mismatch (13).
std::string FormatSqlTemplate(std::string_view completeString, const kw::Variant& params,
                              bool forStoredProcedure, AdoDialect dialect);

// The text of one value in SQL, the same under every locale: numbers with a point as decimal
// separator and no grouping, as the shortest text that reads back as the same number (on SQLite
// a Single as the double its provider stores), currency with
// its decimals (on SQLite as the exact count of ten-thousandths its columns hold), booleans as
// the dialect writes them (the forms of "<True>", and zero or False), and dates as the dialect's
// date-time literal (see SqlDateTimeLiteral), or with `quoted` only the text between its quotes.
// Texts are returned as they stand (no quote doubling); other types take their text form.
std::string SqlValueText(const kw::Variant& value, AdoDialect dialect, bool quoted);

// Only the dialect markers replaced (the first step of FormatSqlTemplate).
std::string ReplaceDialectMarkers(std::string_view completeString, bool forStoredProcedure,
                                  AdoDialect dialect);

// The date-time literal of the dialect (see AdoSQLDateTime). Dates outside 1 January 100 to
// 31 December 9999 raise Overflow (6).
std::string SqlDateTimeLiteral(kw::Date dateAndTime, bool forceTime, bool forParam,
                               AdoDialect dialect);

}  // namespace kor
