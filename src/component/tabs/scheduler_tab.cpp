// The Scheduler tab: what the scheduler does with jobs missed while it was not running, how many
// jobs may run at once, whether jobs are held, and the default time of day for new schedules.
#include "component/tabs/option_tabs.h"

#include "component/option_catalogue.h"
#include "ui/fsync_options.h"

namespace kor {

namespace {

constexpr RowStyle kUpDown{.noTabStop = true, .upDown = true};

constexpr TabRow kRows[] = {
    // The missed-jobs group; the rows marked inFrame are placed inside it.
    {.control = Frm(1), .caption = Msg{1630}, .place = {90, 90, 5490, 1710}, .tab = 0, .help = 2261},
    {.control = Radio(1), .caption = Msg{1631}, .place = {120, 225, 4305, 315}, .tab = 1,
     .help = 2261, .inFrame = true,
     .binding = Shows(&OptionRecord::RunMissedJobs, Shown::Choice, 0)},
    {.control = Radio(2), .caption = Msg{1632}, .place = {120, 525, 4305, 315}, .tab = 2,
     .help = 2261, .inFrame = true,
     .binding = Shows(&OptionRecord::RunMissedJobs, Shown::Choice, 1)},
    {.control = Radio(3), .caption = Msg{1633}, .place = {120, 855, 4305, 315}, .tab = 3,
     .help = 2261, .inFrame = true,
     .binding = Shows(&OptionRecord::RunMissedJobs, Shown::Choice, 2)},
    {.control = Txt(1), .place = {390, 1185, 645, 315}, .tab = 4, .help = 2261, .inFrame = true,
     .binding = Shows(&OptionRecord::RunMissedJobsMax, Shown::HoursMinutes),
     .style = {.alignment = kw::align::Left}},
    {.control = VScroll(1), .place = {1050, 1185, 228, 315}, .tab = 5, .help = 2261,
     .inFrame = true, .style = kUpDown},
    {.control = kTxtAsLabel, .caption = Msg{1634}, .place = {1350, 1230, 3225, 285}, .tab = 6,
     .help = 2261, .inFrame = true, .style = {.noTabStop = true}},
    {.control = Chk(1), .caption = Msg{1635}, .place = {90, 1890, 3285, 315}, .tab = 7,
     .help = 2262, .binding = Shows(&OptionRecord::MaxJobs, Shown::CheckPositive)},
    {.control = Txt(2), .place = {360, 2220, 630, 312}, .tab = 8, .help = 2262,
     .binding = Shows(&OptionRecord::MaxJobs, Shown::Number),
     .style = {.alignment = kw::align::Left}},
    {.control = VScroll(2), .place = {990, 2220, 228, 315}, .tab = 9, .help = 2262,
     .style = kUpDown},
    {.control = Lbl(2), .caption = Msg{1636}, .place = {1290, 2280, 4185, 285}, .tab = 10,
     .help = 2262},
    {.control = Chk(2), .caption = Msg{1637}, .place = {90, 2640, 5415, 315}, .tab = 11,
     .help = 2263, .binding = Shows(&OptionRecord::HoldJobs, Shown::CheckAbs)},
    {.control = Lbl(3), .caption = Msg{1638}, .place = {90, 3060, 2880, 285}, .tab = 12,
     .help = 2264},
    {.control = Txt(3), .place = {3000, 3030, 1395, 315}, .tab = 13, .help = 2264,
     .binding = ShowsElement(kDefaultTimeElement, Shown::TimeOfDay),
     .style = {.alignment = kw::align::Right}},
    {.control = VScroll(3), .place = {4404, 3030, 228, 315}, .tab = 14, .help = 2264,
     .style = kUpDown},
};
static_assert(RowsAreSound(kRows));

// The number of jobs is typed only while the limit is on; the time limit for missed jobs only
// while its option button is chosen, and that button is chosen only with a limit of a minute or
// more (otherwise, and for unknown choices, missed jobs are not run).
void EnableSchedulerFields(TabContext& context) {
    FSyncOptions& form = context.form;
    const OptionRecord& options = context.options.EditedOptions;
    const bool limitJobs = options.MaxJobs >= 1;
    form.txtProperty(2).SetEnabled(limitJobs);
    form.lblProperty(2).SetEnabled(limitJobs);

    int chosen = 1;
    if (options.RunMissedJobs == 1) chosen = 2;
    if (options.RunMissedJobs == 2 && options.RunMissedJobsMax >= 1) chosen = 3;
    form.radioProperty(chosen).SetValue(true);

    const bool limitMissed = form.radioProperty(3).Value();
    form.txtProperty(1).SetEnabled(limitMissed);
    form.vscrollProperty(1).SetEnabled(limitMissed);
}

constexpr TabDeclaration kTab{
    .key = "Scheduler",
    .caption = Msg{480},
    .image = kw::StandardImage::Drive,
    .helpContext = 2260,
    .rows = kRows,
    .afterValues = EnableSchedulerFields,
};

}  // namespace

const TabDeclaration& SchedulerTab() {
    return kTab;
}

}  // namespace kor
