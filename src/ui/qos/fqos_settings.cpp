#include "ui/qos/fqos_settings.h"

#include <cctype>
#include <wctype.h>
#include <locale.h>
#include <string>

#include "diag/message_box.h"
#include "diag/report_and_continue.h"
#include "diag/routine_stack.h"
#include "diag/text_util.h"
#include "locale/catalogue.h"
#include "platform/automation/number_text.h"
#include "platform/automation/variant.h"
#include "platform/winui/types.h"
#include "ui/window_routines.h"

namespace kor {

namespace {

// The designed layout, in twips.
struct Placement {
    double left, top, width, height;
};
constexpr double kClientWidth = 5445;
constexpr double kClientHeight = 3090;
constexpr Placement kEnableQOS{75, 75, 5316, 315};
constexpr double kCaptionLeft = 60;
constexpr double kCaptionWidth = 2352;
constexpr double kTextLeft = 2520;
constexpr double kTextWidth = 1215;
constexpr double kUnitLeft = 3840;
constexpr double kUnitWidth = 1512;
constexpr double kRowHeight = 252;
// A text box sits this much above the labels of its row, so that their texts line up.
constexpr double kTextRaise = 36;
constexpr Placement kServiceTypeLabel{60, 2244, 2352, 252};
constexpr Placement kServiceTypeList{2520, 2208, 2772, 0};  // the list's height follows its font
constexpr Placement kApply{2988, 2628, 1140, 345};
constexpr Placement kCancel{4200, 2628, 1140, 345};

// The largest value a flow field holds.
constexpr double kLargestFlowValue = 2147483647.0;

// The text shown for, and typed as, "not specified".
constexpr Msg kUseDefaultText{271};
// The style of every refusal: OK button, exclamation icon.
constexpr std::int32_t kRefusalStyle = mb::OkOnly + mb::Exclamation;

using F = FQOSSettings;
using V = PriorityQosValues;

constexpr QosFieldRow kFieldRows[] = {
    // field, value, caption, text box, unit label, caption, unit, empty gives, "use default",
    // not a number (text, title), out of range (text, title), label top
    {"TokenRate", &V::TokenRate, &F::lblTokenRate, &F::txtTokenRate, &F::lblBytesSecond1,
     Msg{2452}, Msg{322}, 81920, false, Msg{402}, Msg{403}, Msg{404}, Msg{330}, 444},
    {"TokenBucketSize", &V::TokenBucketSize, &F::lblTokenBucketSize, &F::txtTokenBucketSize,
     &F::lblBytes1, Msg{2453}, Msg{317}, 8192, false, Msg{398}, Msg{399}, Msg{400}, Msg{330}, 684},
    {"PeakBandwidth", &V::PeakBandwidth, &F::lblPeakBandwidth, &F::txtPeakBandwidth,
     &F::lblBytesSecond2, Msg{2454}, Msg{322}, 81920, false, Msg{387}, Msg{388}, Msg{394},
     Msg{330}, 924},
    {"Latency", &V::Latency, &F::lblLatency, &F::txtLatency, &F::lblMicroseconds1, Msg{2455},
     Msg{2456}, kQosNotSpecified, true, Msg{331}, Msg{332}, Msg{336}, Msg{330}, 1164},
    {"DelayVariation", &V::DelayVariation, &F::lblDelayVariation, &F::txtDelayVariation,
     &F::lblMicroseconds2, Msg{299}, Msg{2456}, kQosNotSpecified, true, Msg{327}, Msg{328},
     Msg{329}, Msg{330}, 1404},
    {"MaxSduSize", &V::MaxSduSize, &F::lblMaxSduSize, &F::txtMaxSduSize, &F::lblBytes2,
     Msg{316}, Msg{317}, kQosNotSpecified, true, Msg{337}, Msg{338}, Msg{340}, Msg{330}, 1644},
    {"MinPolicedSize", &V::MinPolicedSize, &F::lblMinPolicedSize, &F::txtMinPolicedSize,
     &F::lblBytes3, Msg{318}, Msg{317}, kQosNotSpecified, true, Msg{341}, Msg{358}, Msg{359},
     Msg{330}, 1884},
};

constexpr QosServiceType kServiceTypes[] = {
    {Msg{323}, 1},   // best effort
    {Msg{324}, 13},  // qualitative
    {Msg{325}, 2},   // controlled load
    {Msg{326}, 3},   // guaranteed
};

// The texts that the form shows before LoadFields puts the values in.
constexpr std::string_view kDesignTexts[] = {"1310720", "8192", "1310720"};

void Place(kw::Control& control, const Placement& p) {
    if (p.height > 0) {
        control.Move(p.left, p.top, p.width, p.height);
    } else {
        control.Move(p.left, p.top);
        control.SetWidth(p.width);
    }
}

// A field's value as its box shows it: "not specified" as the use-default text where the field
// offers it, any other value in decimal.
std::string FieldText(const QosFieldRow& row, std::int32_t value) {
    if (row.acceptsUseDefault && value == kQosNotSpecified) return KOR_Message(kUseDefaultText);
    return std::to_string(value);
}

// Whether two texts are equal without regard to case, letters of every script included (the
// use-default text is a translated message).
bool SameTextAnyCase(const std::string& a, const std::string& b) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    auto decode = [](const std::string& text) {
        std::u32string out;
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
            for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            out.push_back(code);
            i += static_cast<std::size_t>(length);
        }
        return out;
    };
    auto fold = [](char32_t code) -> char32_t {
        if (utf8 != nullptr) {
            return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), utf8));
        }
        return code < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(code))) : code;
    };
    const std::u32string left = decode(a);
    const std::u32string right = decode(b);
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (fold(left[i]) != fold(right[i])) return false;
    }
    return true;
}

}  // namespace

std::span<const QosFieldRow> QosFieldRows() {
    return kFieldRows;
}

std::span<const QosServiceType> QosServiceTypes() {
    return kServiceTypes;
}

PriorityQosValues DefaultPriorityQos() {
    PriorityQosValues values;
    values.UseQOS = 0;
    for (const QosFieldRow& row : kFieldRows) values.*row.value = row.emptyValue;
    values.ServiceType = kQosDefaultServiceType;
    return values;
}

FQOSSettings::FQOSSettings()
    : kw::Form("FQOSSettings"),
      chkEnableQOS(*this, "chkEnableQOS"),
      lblTokenRate(*this, "lblTokenRate"),
      txtTokenRate(*this, "txtTokenRate"),
      lblBytesSecond1(*this, "lblBytesSecond1"),
      lblTokenBucketSize(*this, "lblTokenBucketSize"),
      txtTokenBucketSize(*this, "txtTokenBucketSize"),
      lblBytes1(*this, "lblBytes1"),
      lblPeakBandwidth(*this, "lblPeakBandwidth"),
      txtPeakBandwidth(*this, "txtPeakBandwidth"),
      lblBytesSecond2(*this, "lblBytesSecond2"),
      lblLatency(*this, "lblLatency"),
      txtLatency(*this, "txtLatency"),
      lblMicroseconds1(*this, "lblMicroseconds1"),
      lblDelayVariation(*this, "lblDelayVariation"),
      txtDelayVariation(*this, "txtDelayVariation"),
      lblMicroseconds2(*this, "lblMicroseconds2"),
      lblMaxSduSize(*this, "lblMaxSduSize"),
      txtMaxSduSize(*this, "txtMaxSduSize"),
      lblBytes2(*this, "lblBytes2"),
      lblMinPolicedSize(*this, "lblMinPolicedSize"),
      txtMinPolicedSize(*this, "txtMinPolicedSize"),
      lblBytes3(*this, "lblBytes3"),
      lblServiceType(*this, "lblServiceType"),
      comboServiceType(*this, "comboServiceType"),
      cmdApply(*this, "cmdApply"),
      cmdCancel(*this, "cmdCancel") {
    Form_Load();
    WireEvents();
}

FQOSSettings::~FQOSSettings() {
    // Events that the teardown of the widgets raises must not reach the owner.
    owner_ = nullptr;
    QueryUnload = nullptr;
    Unloaded = nullptr;
}

void FQOSSettings::Form_Load() {
    RoutineGuard routine("FQOSSettings.Form_Load");
    SetClientSize(kClientWidth, kClientHeight);
    SetHelpContextID(kQosHelpContext);
    SetKeyPreview(true);
    SetCaption(KOR_Message(2444));

    // Tab order: the check box, each row's caption, box and unit, the service type, the buttons.
    int tabIndex = 0;
    Place(chkEnableQOS, kEnableQOS);
    chkEnableQOS.SetCaption(KOR_Message(2447));
    chkEnableQOS.SetTabIndex(tabIndex++);
    std::size_t designText = 0;
    for (const QosFieldRow& row : kFieldRows) {
        kw::Label& caption = this->*row.caption;
        kw::TextBox& text = this->*row.text;
        kw::Label& unit = this->*row.unit;
        Place(caption, {kCaptionLeft, row.labelTop, kCaptionWidth, kRowHeight});
        Place(text, {kTextLeft, row.labelTop - kTextRaise, kTextWidth, kRowHeight});
        Place(unit, {kUnitLeft, row.labelTop, kUnitWidth, kRowHeight});
        caption.SetAlignment(kw::align::Right);
        caption.SetCaption(KOR_Message(row.captionText));
        unit.SetCaption(KOR_Message(row.unitText));
        text.SetText(designText < std::size(kDesignTexts) ? std::string(kDesignTexts[designText])
                                                          : KOR_Message(kUseDefaultText));
        ++designText;
        text.SetBuddyLabel(&caption);
        caption.SetTabIndex(tabIndex++);
        text.SetTabIndex(tabIndex++);
        unit.SetTabIndex(tabIndex++);
    }
    Place(lblServiceType, kServiceTypeLabel);
    lblServiceType.SetAlignment(kw::align::Right);
    lblServiceType.SetCaption(KOR_Message(315));
    lblServiceType.SetTabIndex(tabIndex++);
    Place(comboServiceType, kServiceTypeList);
    comboServiceType.SetStyle(kw::combostyle::DropdownList);
    comboServiceType.SetBuddyLabel(&lblServiceType);
    comboServiceType.SetTabIndex(tabIndex++);

    Place(cmdApply, kApply);
    cmdApply.SetCaption(KOR_Message(258));
    cmdApply.SetDefault(true);
    cmdApply.SetTabIndex(tabIndex++);
    Place(cmdCancel, kCancel);
    cmdCancel.SetCaption(KOR_Message(3));
    cmdCancel.SetCancel(true);
    // Cancel drops every edit, so a value refused in the box being left must not hold it up.
    cmdCancel.SetCausesValidation(false);
    cmdCancel.SetTabIndex(tabIndex++);
}

void FQOSSettings::WireEvents() {
    chkEnableQOS.Click = [this] { EnableFields(); };
    chkEnableQOS.Validate = [this](bool& cancel) { cancel = !ValidateEnableQOS(); };
    comboServiceType.Validate = [this](bool& cancel) { cancel = !ValidateServiceType(); };
    for (const QosFieldRow& row : kFieldRows) {
        kw::TextBox& text = this->*row.text;
        text.GotFocus = [&text] { KOR_SelectAll(&text); };
        text.Validate = [this, &row](bool& cancel) { cancel = !ValidateField(row); };
    }
    cmdApply.Click = [this] { cmdApply_Click(); };
    cmdCancel.Click = [this] {
        RoutineGuard routine("FQOSSettings.cmdCancel_Click");
        // Nothing goes back to the owner: the edits made here are dropped.
        Unload();
    };
    KeyDown = [this](int& keyCode, int) {
        if (keyCode != kw::key::F1) return;
        KOR_ShowHelp(this, HelpContextID());
        keyCode = 0;
    };
}

bool FQOSSettings::InitFromPriority(const PriorityQosValues& Definition, PriorityQosOwner* Owner) {
    RoutineGuard routine("FQOSSettings.InitFromPriority");
    owner_ = Owner;
    KOR_SetFormIcon(*this, false);
    values_ = Definition;
    LoadFields();
    return true;
}

void FQOSSettings::LoadFields() {
    RoutineGuard routine("FQOSSettings.LoadFields");
    // A cleared flag leaves the box as it is (clear in a new dialog).
    if (values_.UseQOS != 0) chkEnableQOS.SetValue(kw::check::Checked);
    for (const QosFieldRow& row : kFieldRows) {
        (this->*row.text).SetText(FieldText(row, values_.*row.value));
    }
    comboServiceType.Clear();
    for (const QosServiceType& type : kServiceTypes) {
        comboServiceType.AddItem(KOR_Message(type.caption));
        const int added = comboServiceType.NewIndex();
        comboServiceType.SetItemData(added, type.serviceType);
        if (type.serviceType == values_.ServiceType) comboServiceType.SetListIndex(added);
    }
    EnableFields();
}

void FQOSSettings::EnableFields() {
    RoutineGuard routine("FQOSSettings.EnableFields");
    const bool enabled = chkEnableQOS.Value() == kw::check::Checked;
    for (const QosFieldRow& row : kFieldRows) (this->*row.text).SetEnabled(enabled);
    comboServiceType.SetEnabled(enabled);
}

bool FQOSSettings::ValidateEnableQOS() {
    RoutineGuard routine("FQOSSettings.chkEnableQOS_Validate");
    values_.UseQOS = chkEnableQOS.Value() != kw::check::Unchecked ? -1 : 0;
    return true;
}

bool FQOSSettings::ValidateServiceType() {
    RoutineGuard routine("FQOSSettings.comboServiceType_Validate");
    const int selected = comboServiceType.ListIndex();
    values_.ServiceType =
        selected >= 0 ? comboServiceType.ItemData(selected) : kQosDefaultServiceType;
    return true;
}

bool FQOSSettings::ValidateField(const QosFieldRow& row) {
    RoutineGuard routine("FQOSSettings.ValidateField");
    kw::TextBox& box = this->*row.text;
    std::int32_t& field = values_.*row.value;
    const std::string text = TrimBlanks(box.Text());
    if (text.empty()) {
        field = row.emptyValue;
        return true;
    }
    auto refuse = [&](Msg message, Msg title) {
        KORMsgBox(KOR_Message(message), kRefusalStyle, KOR_Message(title), {}, 0, hWnd());
        return false;
    };
    double number = 0;
    const kw::NumberRead read = kw::ReadNumberText(text, number);
    if (read == kw::NumberRead::NotNumber) {
        if (row.acceptsUseDefault && SameTextAnyCase(text, KOR_Message(kUseDefaultText))) {
            field = kQosNotSpecified;
            return true;
        }
        return refuse(row.notNumberText, row.notNumberTitle);
    }
    // A number too large for any reading is out of range like any other too large number.
    if (read == kw::NumberRead::Overflow || !(number >= 1 && number <= kLargestFlowValue)) {
        return refuse(row.outOfRangeText, row.outOfRangeTitle);
    }
    // The runtime's conversion: to the nearest whole number, halves to even.
    field = kw::Variant(number).toLong();
    return true;
}

bool FQOSSettings::ValidateControl(kw::Hwnd hWnd) {
    if (hWnd == chkEnableQOS.hWnd()) return ValidateEnableQOS();
    if (hWnd == comboServiceType.hWnd()) return ValidateServiceType();
    for (const QosFieldRow& row : kFieldRows) {
        if (hWnd == (this->*row.text).hWnd()) return ValidateField(row);
    }
    return true;
}

void FQOSSettings::cmdApply_Click() {
    RoutineGuard routine("FQOSSettings.cmdApply_Click");
    // The control that has the focus was not left, so its value has not been taken yet.
    const kw::Control* focused = ActiveControl();
    if (focused != nullptr && !ValidateControl(focused->hWnd())) return;
    bool taken = false;
    ReportAndContinue([&] { taken = owner_ != nullptr && owner_->ApplyPriorityQOS(values_); });
    if (taken) Unload();
}

}  // namespace kor
