// Msg: a message number of the product's message catalogue, written where code keeps message
// numbers in tables (tab captions, level lists, failure texts of saved items).
//
// Promises:
//  - Msg{NNN} is a constexpr value that carries the 32-bit number and nothing else; it converts to
//    nothing implicitly, so a table column of Msg cannot be filled with a help id or a level by
//    mistake.
//  - Every message number in the source is written either as Msg{NNN} with a literal number or as
//    the literal first argument of KOR_Message(NNN, ...). The catalogue check among the tests scans
//    the source for exactly these two forms and fails when the shipped catalogue lacks a number, so
//    no window of the component ever shows "Undefined Message".
#pragma once

#include <cstdint>

namespace kor {

struct Msg {
    std::int32_t id = 0;

    friend constexpr bool operator==(Msg a, Msg b) { return a.id == b.id; }
};

}  // namespace kor
