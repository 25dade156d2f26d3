// FQOSSettings: the modal dialog that edits the network flow settings of one priority
// definition: a check box that switches quality of service on or off, seven numbers (token rate,
// token bucket size, peak bandwidth, latency, delay variation, maximum SDU size, minimum policed
// size) and the service type.
//
// The dialog works on a copy of the definition's flow fields (PriorityQosValues). Each field is
// checked when the focus leaves its control; Apply checks the control that has the focus, then
// hands the copy to its owner (the options object), which takes it into the edited definition.
// Cancel and the window's close box unload the dialog without handing anything back.
//
// Promises:
//  - Layout in twips as designed: client area 5445 x 3090; the seven rows of caption label, text
//    box and unit label 240 twips apart from the top 408/444; the service-type list at 2208; Apply
//    (default button) and Cancel (cancel button) at 2628. Tab order 0 to 25 runs check box, the
//    seven rows (caption, box, unit), service type, Apply, Cancel.
//  - Every text is a catalogue message; each text box and the list are named, for assistive
//    technology, by their caption label.
//  - The text boxes and the list are enabled exactly when the check box is checked; their values
//    stay when it is cleared.
//  - A text box's value is taken when the focus leaves it: an empty box gives the field's empty
//    value (81920, 8192, 81920, or -1 = not specified); the "use default" text (message 271, in
//    any case) gives -1 in the four optional fields; a number by the user's locale from 1 to
//    2147483647 gives that number, fractions rounded half to even. Anything else shows the field's
//    message (exclamation box), keeps the focus in the box and leaves the field as it was.
//  - Apply with a refused value in the focused box shows the message and keeps the dialog open;
//    the owner refusing the values keeps it open too.
//  - F1 shows the dialog's help topic (context 2390).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "locale/message_id.h"
#include "platform/winui/controls.h"
#include "platform/winui/form.h"

namespace kor {

// The dialog's working copy: the key and the flow fields of a priority definition, in the order of
// the definition's fields. Booleans are 16-bit (-1 / 0); -1 in a number means "not specified".
struct PriorityQosValues {
    std::int32_t PriorityID = 0;
    std::int16_t UseQOS = 0;
    std::int32_t TokenRate = 0;
    std::int32_t TokenBucketSize = 0;
    std::int32_t PeakBandwidth = 0;
    std::int32_t Latency = 0;
    std::int32_t DelayVariation = 0;
    std::int32_t ServiceType = 0;
    std::int32_t MaxSduSize = 0;
    std::int32_t MinPolicedSize = 0;

    bool operator==(const PriorityQosValues&) const = default;
};

// The flow field that stands for "not specified" (the network's default).
inline constexpr std::int32_t kQosNotSpecified = -1;

// The service types the list offers, in its order, with their numbers (the list's item data).
struct QosServiceType {
    Msg caption;
    std::int32_t serviceType;
};
std::span<const QosServiceType> QosServiceTypes();
// The service type taken when the list has no selection (controlled load).
inline constexpr std::int32_t kQosDefaultServiceType = 2;

// The flow settings a definition gets before the dialog first shows it for a new definition.
PriorityQosValues DefaultPriorityQos();

// The dialog's help context.
inline constexpr std::int32_t kQosHelpContext = 2390;

// What the dialog hands its values to.
class PriorityQosOwner {
  public:
    virtual ~PriorityQosOwner() = default;
    // Takes UseQOS and the eight flow fields into the definition being edited; false when they
    // could not be taken (the dialog then stays open).
    virtual bool ApplyPriorityQOS(const PriorityQosValues& Values) = 0;
};

class FQOSSettings;

// One text-box row of the dialog: the field it edits, its controls, its messages and its place.
struct QosFieldRow {
    std::string_view field;  // the field's name, as the definition names it
    std::int32_t PriorityQosValues::*value;
    kw::Label FQOSSettings::*caption;
    kw::TextBox FQOSSettings::*text;
    kw::Label FQOSSettings::*unit;
    Msg captionText;
    Msg unitText;
    std::int32_t emptyValue;  // what an empty box gives
    bool acceptsUseDefault;   // the "use default" text gives kQosNotSpecified
    Msg notNumberText, notNumberTitle;
    Msg outOfRangeText, outOfRangeTitle;
    double labelTop;  // caption and unit label; the text box sits 36 twips higher
};
// The seven rows in the order of the dialog.
std::span<const QosFieldRow> QosFieldRows();

class FQOSSettings : public kw::Form {
  public:
    FQOSSettings();
    ~FQOSSettings() override;

    // Remembers the owner, copies the key and the flow fields of `Definition` and shows them.
    // Returns true (the dialog is ready to be shown).
    bool InitFromPriority(const PriorityQosValues& Definition, PriorityQosOwner* Owner);

    // Puts the working copy into the controls.
    void LoadFields();
    // Enables the eight value controls exactly when the check box is checked.
    void EnableFields();

    // The working copy as the dialog holds it now.
    const PriorityQosValues& Values() const { return values_; }
    PriorityQosOwner* Owner() const { return owner_; }

    kw::CheckBox chkEnableQOS;
    kw::Label lblTokenRate;
    kw::TextBox txtTokenRate;
    kw::Label lblBytesSecond1;
    kw::Label lblTokenBucketSize;
    kw::TextBox txtTokenBucketSize;
    kw::Label lblBytes1;
    kw::Label lblPeakBandwidth;
    kw::TextBox txtPeakBandwidth;
    kw::Label lblBytesSecond2;
    kw::Label lblLatency;
    kw::TextBox txtLatency;
    kw::Label lblMicroseconds1;
    kw::Label lblDelayVariation;
    kw::TextBox txtDelayVariation;
    kw::Label lblMicroseconds2;
    kw::Label lblMaxSduSize;
    kw::TextBox txtMaxSduSize;
    kw::Label lblBytes2;
    kw::Label lblMinPolicedSize;
    kw::TextBox txtMinPolicedSize;
    kw::Label lblBytes3;
    kw::Label lblServiceType;
    kw::ComboBox comboServiceType;
    kw::CommandButton cmdApply;
    kw::CommandButton cmdCancel;

  private:
    void Form_Load();
    void WireEvents();
    // The validation handlers; each returns false when the value was refused.
    bool ValidateEnableQOS();
    bool ValidateServiceType();
    bool ValidateField(const QosFieldRow& row);
    // Runs the validation handler of the control with this window handle (true when none).
    bool ValidateControl(kw::Hwnd hWnd);
    void cmdApply_Click();

    PriorityQosOwner* owner_ = nullptr;
    PriorityQosValues values_;
};

}  // namespace kor
