// The Reporting tab: the severity thresholds of the job log and of the event log (the system log:
// the systemd journal or syslog), the purging of old job-log entries, and the trace files of the
// user interface, the jobs and the scheduler.
#include "component/tabs/option_tabs.h"

#include "component/option_catalogue.h"
#include "ui/fsync_options.h"

namespace kor {

namespace {

// The job-log levels, most severe first, with the level as item data.
constexpr ListEntry kJobLogLevels[] = {
    {Msg{852}, 90}, {Msg{853}, 70}, {Msg{854}, 50}, {Msg{856}, 30},
    {Msg{861}, 20}, {Msg{862}, 10}, {Msg{870}, 6},
};
// The event-log levels: "nothing" (100) first, then the same names as the job-log list.
constexpr ListEntry kEventLogLevels[] = {
    {Msg{872}, 100}, {Msg{852}, 90}, {Msg{853}, 70}, {Msg{854}, 50}, {Msg{856}, 30}, {Msg{861}, 20},
};

// The number of days shown when purging is off.
constexpr const char* kPurgeDaysWhenOff = "14";
// Event-log levels above this one all mean "nothing".
constexpr std::int32_t kHighestEventLevel = 90;

constexpr TabRow kRows[] = {
    {.control = Lbl(1), .caption = Msg{1708}, .place = {90, 60, 5475, 285},
     .tab = 0, .help = 2301},
    {.control = Combo(1), .place = {90, 330, 4125, kNoHeight}, .tab = 1, .help = 2301,
     .binding = Shows(&OptionRecord::JobLogLevel, Shown::ListData), .list = kJobLogLevels},
    {.control = Lbl(3), .caption = Msg{1709},
     .place = {96, 720, 5472, 252}, .tab = 2, .help = 2304},
    {.control = Combo(2), .place = {90, 996, 4128, kNoHeight}, .tab = 3, .help = 2304,
     .binding = Shows(&OptionRecord::NTLogLevel, Shown::ListData), .list = kEventLogLevels},
    {.control = Chk(5), .caption = Msg{1710}, .place = {90, 1395, 5430, 315},
     .tab = 4, .help = 2303, .binding = Shows(&OptionRecord::PurgeLogInterval, Shown::CheckPositive)},
    {.control = Txt(1), .place = {360, 1725, 630, 312}, .tab = 5, .help = 2303,
     .binding = Shows(&OptionRecord::PurgeLogInterval, Shown::Number)},
    {.control = VScroll(1), .place = {990, 1725, 228, 315}, .tab = 6, .help = 2303,
     .style = {.noTabStop = true, .upDown = true}},
    {.control = Lbl(2), .caption = Msg{1711}, .place = {1320, 1785, 1065, 270}, .tab = 7,
     .help = 2303},
    // Opens the runtime-versions dialog; laid out, never shown.
    {.control = Cmd(1), .caption = Msg{1712}, .place = {4140, 1785, 1400, 315}, .tab = 8,
     .help = 2305, .hidden = true},
    {.control = Frm(1), .caption = Msg{1713}, .place = {120, 2175, 5412, 1140}, .tab = 9},
    {.control = Chk(1), .caption = Msg{1714}, .place = {180, 240, 2436, 315}, .tab = 10,
     .help = 2302, .inFrame = true,
     .binding = ShowsElement(kDebugLogElement, Shown::CheckPositive)},
    {.control = Chk(2), .caption = Msg{1715}, .place = {2820, 240, 2436, 315}, .tab = 11,
     .help = 2302, .inFrame = true,
     .binding = Shows(&OptionRecord::FileSyncTrace, Shown::CheckPositive)},
    {.control = Chk(3), .caption = Msg{1716}, .place = {180, 480, 2436, 315}, .tab = 12,
     .help = 2302, .inFrame = true,
     .binding = Shows(&OptionRecord::SchedTrace, Shown::CheckPositive)},
    // One wrap choice for the three traces (a hook shows it).
    {.control = Chk(4), .caption = Msg{1717}, .place = {2820, 480, 2490, 315}, .tab = 13,
     .inFrame = true},
    {.control = Lbl(4), .caption = Msg{1718},
     .place = {180, 825, 5115, 240}, .tab = 14, .inFrame = true},
};
static_assert(RowsAreSound(kRows));

// The wrap box shows whether any trace is a wrap trace; purging off shows the usual 14 days
// greyed; levels above the most severe event-log level all select "nothing".
void ShowReportingDetails(TabContext& context) {
    FSyncOptions& form = context.form;
    const OptionRecord& options = context.options.EditedOptions;
    const kw::Variant& debugLog = context.options.EditedSyncOptions.array()[kDebugLogElement];
    const bool wrap = options.FileSyncTrace == 2 || debugLog.toLong() == 2 || options.SchedTrace == 2;
    form.chkProperty(4).SetValue(wrap ? kw::check::Checked : kw::check::Unchecked);

    if (options.PurgeLogInterval < 1) form.txtProperty(1).SetText(kPurgeDaysWhenOff);
    const bool purge = form.chkProperty(5).Value() == kw::check::Checked;
    form.txtProperty(1).SetEnabled(purge);
    form.lblProperty(2).SetEnabled(purge);

    if (options.NTLogLevel > kHighestEventLevel) form.comboProperty(2).SetListIndex(0);
}

constexpr TabDeclaration kTab{
    .key = "Reporting",
    .caption = Msg{481},
    .image = kw::StandardImage::File,
    .helpContext = 2300,
    .rows = kRows,
    .afterValues = ShowReportingDetails,
};

}  // namespace

const TabDeclaration& ReportingTab() {
    return kTab;
}

}  // namespace kor
