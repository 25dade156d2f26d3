// The edit handlers of the options window (PropertyClick, PropertyValueChange, PropertyKeyPress):
// what a click, a change or a key does at once on the tab on show, before the quiet validation
// decides whether Apply is enabled. Each tab's reactions are a table (control -> reaction); the
// common frame (ignore program-made events, find the control by its window handle on the tab on
// show, react with the handlers switched off, then PropertyChanged) is written once, in
// KORSyncOptions.
//
// Promises:
//  - The up-down fields (kStepFields) step with "+" and "-" and with their up-down bars; the bar is
//    back at rest (50) after each step, and the quiet validation hears of the text box, not the bar.
//  - A locked or disabled up-down field swallows every key but Tab.
//  - Deleting the last priority definition is refused (message 439); deleting asks first when the
//    per-user "ConfirmDelete" is on; deleting the only FTP profile leaves the tab offering a new one.
//  - Delete and QoS on the entry for a new definition, and delete with no profile, do nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "component/step_value.h"
#include "component/tabs/tab_declaration.h"
#include "platform/winui/types.h"

namespace kw {
class ScrollBar;
class TextBox;
}  // namespace kw

namespace kor {

class KORSyncOptions;

// An up-down field: its text box, its bar and its kind.
struct StepFieldRow {
    std::string_view tab;
    PoolControl text;
    PoolControl bar;
    StepKind kind;
};
std::span<const StepFieldRow> StepFields();

// The tab's reaction to a click on a control, if any.
struct ClickReaction {
    std::string_view tab;
    PoolControl control;
    // May name another control for the quiet check that follows (hWnd).
    void (*react)(KORSyncOptions& options, kw::Hwnd& hWnd);
};
std::span<const ClickReaction> ClickReactions();

// One step of a text box's value (with its bar, the bar's position gives the direction).
void StepValue(kw::TextBox& box, kw::ScrollBar* bar, StepKind kind, std::string_view format = {},
               std::int32_t lowerLimit = 0, int direction = +1);
// The key routines of the up-down fields; set keyAscii to 0 to swallow a key.
void StepKey(StepKind kind, kw::TextBox& box, int& keyAscii, kw::ScrollBar* bar = nullptr,
             std::int32_t lowerLimit = 0);
void StepKeyHoursMinutes(kw::TextBox& box, int& keyAscii, kw::ScrollBar* bar);
void StepKeyHoursMinutesSeconds(kw::TextBox& box, int& keyAscii, kw::ScrollBar* bar);

// The reactions of the three handlers on the tab `tab`; `hWnd` names the control and, after a
// step, becomes the stepped text box's handle.
void ReactToClick(KORSyncOptions& options, std::string_view tab, kw::Hwnd& hWnd);
void ReactToValueChange(KORSyncOptions& options, std::string_view tab, kw::Hwnd& hWnd);
void ReactToKeyPress(KORSyncOptions& options, std::string_view tab, kw::Hwnd hWnd, int& keyAscii);

}  // namespace kor
