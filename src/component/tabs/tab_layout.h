// The one routine that lays out and fills any tab of the options window from its declaration
// (tab_declaration.h), and the look-ups that the editing code shares with it.
//
// Promises:
//  - BuildTab runs, in order: the layout of every row (LayOutRows), the form's help context, the
//    tab's beforeValues hook, the bound values (ShowValues) and the tab's afterValues hook. It has
//    no error handling of its own: an error (a tab-order overflow, a value a control refuses) ends
//    it there and leaves the tab as far as it was built, for the caller to report.
//  - Text boxes and drop-down lists are named for assistive technology by the label(s) laid out
//    just before them in tab order (two label lines are read as one caption), a text box that
//    shows a caption by that caption, and a row's explicit accessible name wins over both.
//  - ShowValues shows each bound row from the edited copies; rows bound to a priority or FTP
//    column show the entry the context names, or the defaults of a new entry when it names none.
//  - PoolElement never creates an element: a missing one raises the control list's error (340).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "component/tabs/tab_declaration.h"
#include "platform/winui/control.h"

namespace kor {

// The pooled control a row names.
kw::Control& PoolElement(FSyncOptions& form, PoolControl control);

// Calls visit(list, which) for each of the form's nine pooled control lists, in PoolList order
// (txtAsLabel is a single control, not a list). Form is FSyncOptions.
template <class Form, class Visit>
void ForEachPoolList(Form& form, Visit&& visit) {
    visit(form.lblProperty, PoolList::lblProperty);
    visit(form.txtProperty, PoolList::txtProperty);
    visit(form.comboProperty, PoolList::comboProperty);
    visit(form.frameProperty, PoolList::frameProperty);
    visit(form.radioProperty, PoolList::radioProperty);
    visit(form.chkProperty, PoolList::chkProperty);
    visit(form.vscrollProperty, PoolList::vscrollProperty);
    visit(form.cmdProperty, PoolList::cmdProperty);
    visit(form.lineProperty, PoolList::lineProperty);
}

// The text of a caption (its catalogue message or its literal; empty for none).
std::string CaptionText(const Caption& caption);

void LayOutRows(TabContext& context, std::span<const TabRow> rows);
// Shows every bound row, or only those whose binding has the source `only`.
void ShowValues(TabContext& context, std::span<const TabRow> rows,
                std::optional<BindSource> only = std::nullopt);
void ShowBoundValue(TabContext& context, const TabRow& row);
void BuildTab(TabContext& context, const TabDeclaration& tab);

// The row of `tab` whose control has the window handle `hWnd`, or nullptr.
const TabRow* FindRowByHandle(const TabDeclaration& tab, FSyncOptions& form, kw::Hwnd hWnd);
// The row of `tab` that lays out `control`, or nullptr.
const TabRow* FindRow(const TabDeclaration& tab, PoolControl control);

}  // namespace kor
