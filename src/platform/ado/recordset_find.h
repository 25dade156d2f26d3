// The criteria of Recordset::Find: "Column op value", where op is one of = <> < > <= >= LIKE and
// value a number, a 'text' (with '' for a quote; "text" alike), a #date# or NULL. Internal to
// kw_ado.
//
// Promises:
//  - ParseCriterion raises errnum::InvalidArgument (3001) for text of any other form and for a
//    column the result does not have; a column name may be written in [brackets].
//  - Matches compares texts without regard to case (LIKE with "%"/"*" and "_"/"?"), numbers and
//    dates by value; Null equals only NULL ("= NULL", "<> NULL"); a value that cannot be
//    compared with the criterion matches nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace kw::ado::detail {

struct Column;
class ColumnNames;

struct Criterion {
    std::size_t column = 0;
    std::string op;  // = <> < > <= >= LIKE
    Variant value;
};

Criterion ParseCriterion(std::string_view text, const std::vector<Column>& columns,
                         ColumnNames& names);
bool Matches(const Variant& v, const Criterion& c);

}  // namespace kw::ado::detail
