// How the PostgreSQL provider turns values into text and back: result columns by the server's
// type number (oid), parameters by their Variant type, and "?" placeholders into $1, $2, ...
// Internal to the PostgreSQL plugin.
//
// Promises:
//  - ColumnTypeOf gives the data type and defined size of a result column; built-in types the
//    provider knows are named in one table (pg_types.cpp), and every other type (citext, name,
//    uuid, ...) reads as text of 255 characters.
//  - ColumnValue converts a cell's text to the Variant its column's type holds; a numeric column
//    read as currency keeps exactly four decimals, rounding half to even beyond them.
//  - ParameterText gives the text a parameter is sent as (nullopt: SQL NULL); booleans go as -1/0,
//    as the product stores them; a Variant type that has no text raises Type mismatch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/types.h"
#include "platform/automation/variant.h"

namespace kw::ado::detail {

struct Column;
struct Cell;

DataTypeEnum ColumnTypeOf(unsigned oid, int modifier, std::int32_t& definedSize);
Variant ColumnValue(unsigned oid, DataTypeEnum type, std::string_view text);
// The CellStore conversion of the provider's result cells (kept as the server's text).
Variant CellValue(const Cell& cell, std::string_view text, const Column& column);

std::optional<std::string> ParameterText(const Variant& v, std::string_view source);

// Currency from the exact decimal text of a numeric (false when it is no number or too large).
bool ParseCurrency(std::string_view text, Currency& out);
std::string CurrencyText(Currency c);

// "?" placeholders become $1, $2, ... outside quotes, quoted names, comments and dollar quotes.
std::string NumberPlaceholders(std::string_view sql);

}  // namespace kw::ado::detail
