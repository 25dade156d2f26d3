// The Priorities tab: the list of priority definitions (with an entry for a new one) and the
// fields of the definition chosen: name, process priority class, delay after a file event,
// maximum network load, whether it is the default for new jobs, and its QoS settings.
#include "component/tabs/option_tabs.h"

#include "component/tabs/entry_list.h"
#include "component/tabs/tab_binding.h"
#include "component/tabs/tab_layout.h"
#include "locale/catalogue.h"
#include "ui/fsync_options.h"

namespace kor {

namespace {

// The process priority classes, with the system's class value as item data.
constexpr ListEntry kPriorityClasses[] = {
    {Msg{1649}, 128},    // high
    {Msg{1650}, 32768},  // above normal
    {Msg{1651}, 32},     // normal
    {Msg{1652}, 16384},  // below normal
    {Msg{1653}, 64},     // idle
};

// The etched rule between the list and the fields: button shadow over button highlight.
constexpr RowStyle kShadowLine{.lineColor = 0x80000010u};
constexpr RowStyle kHighlightLine{.lineColor = 0x80000014u};

constexpr TabRow kRows[] = {
    {.control = Lbl(1), .caption = Msg{1639}, .place = {75, 75, 5490, 285}, .tab = 0, .help = 2381},
    {.control = Combo(1), .place = {75, 315, 4200, kNoHeight}, .tab = 1, .help = 2381},
    // Removes the chosen definition.
    {.control = Cmd(1), .caption = Msg{825}, .place = {4425, 300, 1100, 345}, .tab = 2,
     .help = 2382},
    {.control = Lbl(2), .caption = Msg{1640}, .place = {75, 990, 1650, 315}, .tab = 3, .help = 2383},
    {.control = Txt(1), .place = {1785, 960, 3735, 315}, .tab = 4, .help = 2383,
     .binding = Shows(&PriorityDefinition::PriorityName, Shown::Text)},
    {.control = Lbl(3), .caption = Msg{1641}, .place = {75, 1455, 1665, 315}, .tab = 5,
     .help = 2384},
    {.control = Combo(2), .place = {1785, 1410, 3750, kNoHeight}, .tab = 6, .help = 2384,
     .binding = Shows(&PriorityDefinition::TaskPriority, Shown::ListData),
     .list = kPriorityClasses},
    // The delay's caption, in two lines.
    {.control = Lbl(4), .caption = Msg{1642}, .place = {75, 1860, 3510, 240}, .tab = 7,
     .help = 2385},
    {.control = Lbl(5), .caption = Msg{1643}, .place = {75, 2055, 3510, 240}, .tab = 8,
     .help = 2385},
    {.control = Txt(2), .place = {3630, 1890, 975, 315}, .tab = 9, .help = 2385,
     .binding = Shows(&PriorityDefinition::EventDelay, Shown::Duration),
     .style = {.alignment = kw::align::Right}},
    {.control = VScroll(1), .place = {4605, 1890, 240, 315}, .tab = 10, .help = 2385,
     .style = {.noTabStop = true, .upDown = true}},
    // The load's caption, in two lines.
    {.control = Lbl(6), .caption = Msg{1644}, .place = {75, 2385, 3510, 240}, .tab = 11,
     .help = 2386},
    {.control = Lbl(7), .caption = Msg{1645}, .place = {75, 2580, 3510, 240}, .tab = 12,
     .help = 2386},
    {.control = Txt(3), .place = {3630, 2400, 975, 315}, .tab = 13, .help = 2386,
     .binding = Shows(&PriorityDefinition::MaxNetLoad, Shown::Percent),
     .style = {.alignment = kw::align::Right}},
    {.control = Chk(3), .caption = Msg{1646}, .place = {75, 2955, 4170, 315}, .tab = 14,
     .help = 2387, .binding = Shows(&PriorityDefinition::PriorityID, Shown::CheckIsDefault)},
    // Opens the QoS dialog for the definition on show.
    {.control = Cmd(2), .caption = Msg{1647}, .place = {4425, 2925, 1100, 345}, .tab = 15,
     .help = 2388},
    {.control = LineAt(1), .place = LinePoints(90, 780, 5510, 780), .style = kShadowLine},
    {.control = LineAt(2), .place = LinePoints(90, 795, 5510, 795), .style = kHighlightLine},
};
static_assert(RowsAreSound(kRows));

// Fills the list of definitions (the new-definition entry first, item data 0; then each definition
// with its position) and chooses the one to show: the one chosen before, else the default for new
// jobs, else the first. A position that no longer names a definition counts as none chosen. With
// no definitions at all, the new-definition entry is chosen and its defaults are shown.
void ChoosePriority(TabContext& context) {
    kw::ComboBox& list = context.form.comboProperty(1);
    OptionsState& state = context.options;
    const OptionRecord& options = state.EditedOptions;
    const std::int32_t count =
        FillEntryList(list, Msg{1648}, options.Priorities, options.PriorityCount,
                      &PriorityDefinition::PriorityName, state.CurrentPriority);
    if (state.CurrentPriority != 0) {
        list.SetListIndex(state.CurrentPriority);
    } else {
        int chosen = count > 0 ? 1 : 0;
        for (std::int32_t i = 1; i <= count; ++i) {
            if (options.Priorities[static_cast<std::size_t>(i - 1)].PriorityID ==
                options.DefaultPriorityId) {
                chosen = i;
                break;
            }
        }
        list.SetListIndex(chosen);
        state.CurrentPriority = static_cast<std::int16_t>(list.ItemData(chosen));
    }
    context.priority = CurrentPriorityOf(state);
}

constexpr TabDeclaration kTab{
    .key = "Priorities",
    .caption = Msg{482},
    .image = kw::StandardImage::Information,
    .helpContext = 2380,
    .rows = kRows,
    .beforeValues = ChoosePriority,
};

}  // namespace

void DisplayPriority(TabContext& context, std::int32_t priorityId) {
    context.priority = priorityId == 0 ? nullptr : CurrentPriorityOf(context.options);
    ShowValues(context, kRows, BindSource::Priority);
}

const TabDeclaration& PrioritiesTab() {
    return kTab;
}

}  // namespace kor
