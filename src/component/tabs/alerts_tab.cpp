// The Alerts tab: the defaults that new schedules take for alerting (the alert definition, the
// severity from which alerts are sent, and whether missed jobs raise an alert).
#include "component/tabs/option_tabs.h"

#include <cmath>

#include "common/named_statements.h"
#include "component/sync_options.h"
#include "locale/catalogue.h"
#include "platform/winui/application.h"
#include "ui/fsync_options.h"
#include "ui/window_routines.h"

namespace kor {

namespace {

constexpr ListEntry kThresholds[] = {
    {Msg{852}, 90}, {Msg{853}, 70}, {Msg{854}, 50}, {Msg{856}, 30}, {Msg{1627}, 10},
};

constexpr TabRow kRows[] = {
    // Laid out first, so it takes the first tab position although it stands at the bottom.
    {.control = Cmd(1), .caption = Msg{1094}, .place = {4140, 2970, 1400, 315}, .tab = 0,
     .help = 2334},
    {.control = Lbl(1), .caption = Msg{880}, .place = {90, 90, 5460, 465}, .tab = 1},
    {.control = Lbl(2), .caption = Msg{1092}, .place = {90, 690, 1410, 285}, .tab = 2,
     .help = 2331},
    {.control = Combo(1), .place = {1560, 660, 3975, kNoHeight}, .tab = 3, .help = 2331,
     .binding = Shows(&OptionRecord::AlertName, Shown::ListText)},
    {.control = Lbl(3), .caption = Msg{1093}, .place = {90, 1050, 1410, 285}, .tab = 4,
     .help = 2332},
    {.control = Combo(2), .place = {1560, 1020, 3975, kNoHeight}, .tab = 5, .help = 2332,
     .binding = Shows(&OptionRecord::AlertThreshold, Shown::ListData), .list = kThresholds},
    {.control = Chk(1), .caption = Msg{1530}, .place = {90, 1404, 5460, 315}, .tab = 6,
     .help = 2333, .binding = Shows(&OptionRecord::Flags, Shown::CheckFlag, kAlertOnMissed)},
    {.control = Lbl(4),
     .caption = Msg{1719},
     .place = {90, 1800, 5415, 915}, .tab = 7},
};
static_assert(RowsAreSound(kRows));

void FillAlertNames(TabContext& context) {
    FillAlertNameList(context.form.comboProperty(1), true,
                      context.options.EditedOptions.AlertName);
}

// The threshold names are long: the drop-down part is two thirds as wide as the tab's frame.
void WidenThresholdList(TabContext& context) {
    const double twips = 2 * context.form.framePropContainer.Width() / 3;
    // Nearest pixel, halves to even (the default rounding mode).
    const int pixels = static_cast<int>(std::nearbyint(twips / kw::TwipsPerPixelX()));
    context.form.comboProperty(2).SetDroppedWidth(pixels);
}

constexpr TabDeclaration kTab{
    .key = "Alerts",
    .caption = Msg{1069},
    .image = kw::StandardImage::Warning,
    .helpContext = 2330,
    .rows = kRows,
    .beforeValues = FillAlertNames,
    .afterValues = WidenThresholdList,
};

}  // namespace

void FillAlertNameList(kw::ComboBox& combo, bool keepText, const std::string& selectName) {
    const std::string kept = keepText ? combo.Text() : std::string();
    combo.Clear();
    combo.AddItem(KOR_Message(171));
    if (!AlertNames()) AlertNames() = GetAlertNames();
    for (const std::string& name : *AlertNames()) combo.AddItem(name);
    if (!kept.empty()) {
        int found = combo.FindString(kept, true, 0);
        if (found < 0) {
            combo.AddItem(kept);
            found = combo.NewIndex();
        }
        combo.SetListIndex(found);
    }
    if (combo.ListIndex() < 0 && !selectName.empty()) {
        combo.SetListIndex(combo.FindString(selectName, true, 0));
    }
    if (combo.ListIndex() < 0) combo.SetListIndex(0);
}

const TabDeclaration& AlertsTab() {
    return kTab;
}

}  // namespace kor
