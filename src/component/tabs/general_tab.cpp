// The General tab: how the scheduler starts (at logon or as a service), the one-hour time
// difference, the beep after a synchronisation and the progress window.
#include "component/tabs/option_tabs.h"

#include "base/routines.h"
#include "component/tabs/tab_declaration.h"
#include "diag/message_box.h"
#include "locale/catalogue.h"
#include "ui/fsync_options.h"

namespace kor {

namespace {

constexpr TabRow kRows[] = {
    {.control = Chk(1), .caption = Msg{555}, .place = {90, 90, 5304, 315}, .tab = 0, .help = 2231,
     .binding = Shows(&OptionRecord::SchedulerAtLogon, Shown::CheckAbs)},
    {.control = Chk(2), .caption = Msg{579}, .place = {90, 396, 5304, 315}, .tab = 1, .help = 2232,
     .binding = Shows(&OptionRecord::ServiceInstalled, Shown::CheckAbs)},
    // The explanation under the service box, indented.
    {.control = Lbl(1), .caption = Msg{602}, .place = {360, 690, 5190, 390}, .tab = 2, .help = 2232},
    {.control = Chk(3), .caption = Msg{604}, .place = {90, 1110, 5304, 315}, .tab = 3, .help = 2233,
     .binding = Shows(&OptionRecord::OneHrDifferential, Shown::CheckAbs)},
    // The help ids skip 2234.
    {.control = Chk(4), .caption = Msg{605}, .place = {90, 1440, 5304, 315}, .tab = 4, .help = 2235,
     .binding = ShowsElement(24, Shown::CheckAbs)},  // BeepAfterSync
    {.control = Chk(5), .caption = Msg{609}, .place = {90, 1770, 5304, 315}, .tab = 5, .help = 2236,
     .binding = ShowsElement(21, Shown::CheckAbs)},  // ShowProgress
};
static_assert(RowsAreSound(kRows));

// The logon entry and the service are two ways of starting the scheduler: while one is set, the
// box of the other is disabled. Both set is a state to warn about, and both boxes stay usable so
// that the user can clear one. With neither set, the service box is usable only where services
// exist.
void EnableSchedulerStart(TabContext& context) {
    kw::CheckBox& logon = context.form.chkProperty(1);
    kw::CheckBox& service = context.form.chkProperty(2);
    const bool atLogon = logon.Value() == kw::check::Checked;
    const bool asService = service.Value() == kw::check::Checked;
    if (atLogon && asService) {
        KORMsgBox(KOR_Message(626) + KOR_Message(627), mb::OkOnly, {}, {}, 0, 0, answer::Cancel);
        logon.SetEnabled(true);
        service.SetEnabled(true);
    } else if (atLogon) {
        logon.SetEnabled(true);
        service.SetEnabled(false);
    } else if (asService) {
        service.SetEnabled(true);
        logon.SetEnabled(false);
    } else {
        logon.SetEnabled(true);
        service.SetEnabled(KOR_IsWinNT() != 0);
    }
}

constexpr TabDeclaration kTab{
    .key = "General",
    .caption = Msg{1066},
    .image = kw::StandardImage::Computer,
    .helpContext = 2230,
    .rows = kRows,
    .afterValues = EnableSchedulerStart,
};

}  // namespace

const TabDeclaration& GeneralTab() {
    return kTab;
}

}  // namespace kor
