// The Desktop tab: five check boxes, each showing a per-user Boolean of the option array.
#include "component/tabs/option_tabs.h"

namespace kor {

namespace {

// Each check box is bound to an option-array element by its index (11, 12, 8, 25, 7), so the tab
// order 0 to 4 follows the screen from top to bottom, not the element order.
constexpr TabRow kRows[] = {
    {.control = Chk(1), .caption = Msg{499}, .place = {90, 90, 3360, 315}, .tab = 0, .help = 2201,
     .binding = ShowsElement(11, Shown::CheckAbs)},  // SmallButtons
    {.control = Chk(2), .caption = Msg{500}, .place = {90, 396, 3360, 315}, .tab = 1, .help = 2202,
     .binding = ShowsElement(12, Shown::CheckAbs)},  // SmallTreeIcons
    {.control = Chk(3), .caption = Msg{530}, .place = {90, 720, 3360, 315}, .tab = 2, .help = 2203,
     .binding = ShowsElement(8, Shown::CheckAbs)},  // ConfirmDelete
    {.control = Chk(4), .caption = Msg{536}, .place = {90, 1044, 3360, 315}, .tab = 3, .help = 2204,
     .binding = ShowsElement(25, Shown::CheckAbs)},  // PreviewPrompt
    {.control = Chk(5), .caption = Msg{553}, .place = {90, 1380, 3360, 315}, .tab = 4, .help = 2205,
     .binding = ShowsElement(7, Shown::CheckAbs)},  // UNCPaths
};
// A row that RowsAreSound refuses stops the build rather than the running program.
static_assert(RowsAreSound(kRows));

// Sets no beforeValues or afterValues step, so only the rows bind this tab's values.
constexpr TabDeclaration kTab{
    .key = "Desktop",
    .caption = Msg{479},
    .image = kw::StandardImage::Desktop,
    .helpContext = 2200,
    .rows = kRows,
};

}  // namespace

const TabDeclaration& DesktopTab() {
    return kTab;
}

}  // namespace kor
