// The FTP tab: the list of FTP profiles (with an entry for a new one) and the fields of the profile
// chosen: name, access method, proxy, ports, passive transfers, the delimiters of the user id and
// the port, and the hosts reached without the proxy.
#include "component/tabs/option_tabs.h"

#include "component/tabs/entry_list.h"
#include "component/tabs/tab_binding.h"
#include "component/tabs/tab_layout.h"
#include "locale/catalogue.h"
#include "ui/fsync_options.h"

namespace kor {

namespace {

// The access methods, with the stored method as item data.
constexpr ListEntry kAccessMethods[] = {
    {Msg{1664}, 0},  // the system's Internet settings
    {Msg{1665}, 1},  // direct connection
    {Msg{1666}, 2},  // FTP proxy, user@host
    {Msg{1667}, 3},  // FTP proxy, SITE host
};

constexpr RowStyle kUpDown{.noTabStop = true, .upDown = true};
constexpr RowStyle kShadowLine{.lineColor = 0x80000010u};
constexpr RowStyle kHighlightLine{.lineColor = 0x80000014u};

constexpr TabRow kRows[] = {
    {.control = Lbl(1), .caption = Msg{1654}, .place = {75, 75, 3915, 285}, .tab = 0, .help = 2351},
    {.control = Combo(1), .place = {75, 315, 4200, kNoHeight}, .tab = 1, .help = 2351},
    // Removes the chosen profile.
    {.control = Cmd(1), .caption = Msg{825}, .place = {4425, 300, 1100, 345}, .tab = 2,
     .help = 2352},
    {.control = Lbl(2), .caption = Msg{1655}, .place = {75, 990, 1650, 315}, .tab = 3, .help = 2353},
    {.control = Txt(1), .place = {1785, 960, 3735, 315}, .tab = 4, .help = 2353,
     .binding = Shows(&FtpProfile::ProfileName, Shown::Text)},
    {.control = Lbl(3), .caption = Msg{1656}, .place = {75, 1395, 1650, 285}, .tab = 5,
     .help = 2354},
    {.control = Combo(2), .place = {1785, 1335, 3735, kNoHeight}, .tab = 6, .help = 2354,
     .binding = Shows(&FtpProfile::AccessMethod, Shown::ListData), .list = kAccessMethods},
    {.control = Lbl(4), .caption = Msg{1657}, .place = {75, 1785, 1650, 285}, .tab = 7,
     .help = 2355},
    {.control = Txt(2), .place = {1785, 1725, 3360, 315}, .tab = 8, .help = 2355,
     .binding = Shows(&FtpProfile::ProxyName, Shown::Text), .style = {.maxLength = 50}},
    // Browses for the proxy computer.
    {.control = Cmd(2), .caption = "...", .place = {5190, 1725, 314, 315}, .tab = 9, .help = 2356,
     .style = {.toolTip = Msg{1082}, .fontName = "Arial", .fontBold = true}},
    {.control = Lbl(5), .caption = Msg{1658}, .place = {75, 2175, 1650, 285}, .tab = 10,
     .help = 2357},
    {.control = Txt(3), .place = {1785, 2115, 810, 315}, .tab = 11, .help = 2357,
     .binding = Shows(&FtpProfile::LocalPort, Shown::Number), .style = {.maxLength = 6}},
    {.control = VScroll(1), .place = {2610, 2115, 228, 315}, .tab = 12, .help = 2357,
     .style = kUpDown},
    {.control = Lbl(6), .caption = Msg{1659}, .place = {3075, 2175, 1395, 285}, .tab = 13,
     .help = 2358},
    {.control = Txt(4), .place = {4450, 2115, 810, 315}, .tab = 14, .help = 2358,
     .binding = Shows(&FtpProfile::RemotePort, Shown::Number), .style = {.maxLength = 6}},
    {.control = VScroll(2), .place = {5280, 2115, 228, 315}, .tab = 15, .help = 2358,
     .style = kUpDown},
    // The caption of both delimiters; each box is named for what it holds.
    {.control = Lbl(7), .caption = Msg{1660}, .place = {75, 2565, 1650, 285}, .tab = 16,
     .help = 2359},
    {.control = Txt(5), .place = {1785, 2505, 360, 315}, .tab = 17, .help = 2359,
     .binding = Shows(&FtpProfile::UserIdDelimiter, Shown::Text),
     .style = {.alignment = kw::align::Center, .maxLength = 1, .accessibleName = Msg{1730}}},
    {.control = Txt(6), .place = {2235, 2505, 360, 315}, .tab = 18, .help = 2359,
     .binding = Shows(&FtpProfile::PortDelimiter, Shown::Text),
     .style = {.alignment = kw::align::Center, .maxLength = 1, .accessibleName = Msg{1731}}},
    {.control = Chk(1), .caption = Msg{1661}, .place = {3075, 2550, 2355, 255}, .tab = 19,
     .help = 2360, .binding = Shows(&FtpProfile::Passive, Shown::CheckNonZero)},
    {.control = Lbl(8), .caption = Msg{1662}, .place = {75, 2955, 1650, 285}, .tab = 20,
     .help = 2361},
    {.control = Txt(7), .place = {1785, 2895, 3735, 315}, .tab = 21, .help = 2361,
     .binding = Shows(&FtpProfile::ProxyBypass, Shown::Text), .style = {.maxLength = 255}},
    {.control = LineAt(1), .place = LinePoints(90, 780, 5510, 780), .style = kShadowLine},
    {.control = LineAt(2), .place = LinePoints(90, 795, 5510, 795), .style = kHighlightLine},
};
static_assert(RowsAreSound(kRows));

// Fills the list of profiles (the new-profile entry first, item data 0; then each profile with its
// position) and chooses the one to show: the one chosen before, else the first, else the
// new-profile entry. A position that no longer names a profile counts as none chosen.
void ChooseFtpProfile(TabContext& context) {
    kw::ComboBox& list = context.form.comboProperty(1);
    OptionsState& state = context.options;
    const OptionRecord& options = state.EditedOptions;
    const std::int32_t count =
        FillEntryList(list, Msg{1663}, options.FtpProfiles, options.FtpProfileCount,
                      &FtpProfile::ProfileName, state.CurrentFtpProfile);
    if (state.CurrentFtpProfile != 0) {
        list.SetListIndex(state.CurrentFtpProfile);
    } else {
        list.SetListIndex(count > 0 ? 1 : 0);
        state.CurrentFtpProfile = static_cast<std::int16_t>(list.ListIndex());
    }
    context.profile = CurrentFtpProfileOf(state);
}

// The access method the fields are enabled for: the one chosen in the list, or the profile's own
// when the list shows none of the four.
std::int32_t ChosenAccessMethod(TabContext& context) {
    const kw::ComboBox& methods = context.form.comboProperty(2);
    if (methods.ListIndex() >= 0) return methods.ItemData(methods.ListIndex());
    return context.profile != nullptr ? context.profile->AccessMethod : 0;
}

void EnableChosenFields(TabContext& context) {
    EnableFtpFields(context, ChosenAccessMethod(context));
}

constexpr TabDeclaration kTab{
    .key = "FTP",
    .caption = Msg{1852},
    .image = kw::StandardImage::Network,
    .helpContext = 2350,
    .rows = kRows,
    .beforeValues = ChooseFtpProfile,
    .afterValues = EnableChosenFields,
};

}  // namespace

void DisplayFtpProfile(TabContext& context, std::int32_t profileId) {
    context.profile = profileId == 0 ? nullptr : CurrentFtpProfileOf(context.options);
    ShowValues(context, kRows, BindSource::FtpProfile);
    EnableChosenFields(context);
}

void EnableFtpFields(TabContext& context, std::int32_t accessMethod) {
    FSyncOptions& form = context.form;
    kw::Control* const proxyFields[] = {
        &form.txtProperty(2), &form.cmdProperty(2),     &form.txtProperty(3), &form.vscrollProperty(1),
        &form.txtProperty(4), &form.vscrollProperty(2), &form.txtProperty(5), &form.txtProperty(6),
        &form.chkProperty(1), &form.txtProperty(7),
    };
    for (kw::Control* field : proxyFields) field->SetEnabled(false);
    if (accessMethod == 0) return;
    if (accessMethod == 1) {
        // A direct connection uses only the local port and passive transfers.
        form.txtProperty(3).SetEnabled(true);
        form.vscrollProperty(1).SetEnabled(true);
        form.chkProperty(1).SetEnabled(true);
        return;
    }
    for (kw::Control* field : proxyFields) field->SetEnabled(true);
}

const TabDeclaration& FtpTab() {
    return kTab;
}

}  // namespace kor
