/*
 * Connects the edited options to the QoS settings dialog. EditPriorityQOS copies a definition's
 * key and flow fields into the dialog's record through QosValuesOf and shows the dialog modally
 * with an OptionsQosOwner. When the user applies, that owner calls ApplyPriorityQOS, which copies
 * UseQOS and the flow fields back through CopyFlow. The values go into the definition at
 * CurrentPriority, which need not be the definition that was passed in.
 */
#include "component/priority_qos.h"

#include "component/tabs/tab_binding.h"
#include "diag/routine_stack.h"
#include "platform/winui/form.h"

namespace kor {

namespace {

// The flow fields the dialog hands back, in both records; UseQOS goes with them.
struct FlowField {
    std::int32_t PriorityDefinition::*definition;
    std::int32_t PriorityQosValues::*values;
};
// Each pair names the same field in both records, so one entry here serves both copy directions.
// PriorityID is not listed, so copying back never changes the key.
constexpr FlowField kFlowFields[] = {
    {&PriorityDefinition::TokenRate, &PriorityQosValues::TokenRate},
    {&PriorityDefinition::TokenBucketSize, &PriorityQosValues::TokenBucketSize},
    {&PriorityDefinition::PeakBandwidth, &PriorityQosValues::PeakBandwidth},
    {&PriorityDefinition::Latency, &PriorityQosValues::Latency},
    {&PriorityDefinition::DelayVariation, &PriorityQosValues::DelayVariation},
    {&PriorityDefinition::ServiceType, &PriorityQosValues::ServiceType},
    {&PriorityDefinition::MaxSduSize, &PriorityQosValues::MaxSduSize},
    {&PriorityDefinition::MinPolicedSize, &PriorityQosValues::MinPolicedSize},
};

void CopyFlow(const PriorityQosValues& from, PriorityDefinition& to) {
    to.UseQOS = from.UseQOS;
    for (const FlowField& f : kFlowFields) to.*f.definition = from.*f.values;
}

// The options object as the dialog's owner.
class OptionsQosOwner : public PriorityQosOwner {
  public:
    explicit OptionsQosOwner(OptionsState& options) : options_(options) {}
    bool ApplyPriorityQOS(const PriorityQosValues& Values) override {
        return kor::ApplyPriorityQOS(options_, Values);
    }

  private:
    OptionsState& options_;
};

}  // namespace

PriorityQosValues QosValuesOf(const PriorityDefinition& definition) {
    PriorityQosValues values;
    values.PriorityID = definition.PriorityID;
    values.UseQOS = definition.UseQOS;
    for (const FlowField& f : kFlowFields) values.*f.values = definition.*f.definition;
    return values;
}

void EditPriorityQOS(OptionsState& options, PriorityDefinition& Definition, kw::Form* ownerWindow) {
    RoutineGuard routine("KORSyncOptions.EditPriorityQOS");
    // With QosApplied false, the defaults are written into the definition before the dialog reads
    // it. They stay there even when the user cancels.
    if (options.QosApplied == kFalse) CopyFlow(DefaultPriorityQos(), Definition);
    OptionsQosOwner owner(options);
    FQOSSettings dialog;
    // The dialog is shown only when InitFromPriority succeeds. `owner` lives only until this
    // function returns.
    if (dialog.InitFromPriority(QosValuesOf(Definition), &owner)) dialog.ShowModal(ownerWindow);
}

void EditCurrentPriorityQOS(OptionsState& options, kw::Form* ownerWindow) {
    if (PriorityDefinition* definition = CurrentPriorityOf(options)) {
        EditPriorityQOS(options, *definition, ownerWindow);
    }
}

bool ApplyPriorityQOS(OptionsState& options, const PriorityQosValues& Values) {
    RoutineGuard routine("KORSyncOptions.ApplyPriorityQOS");
    // The target is looked up again at Apply time rather than taken from the edited definition.
    PriorityDefinition* definition = CurrentPriorityOf(options);
    if (definition == nullptr) return false;
    CopyFlow(Values, *definition);
    // From now on EditPriorityQOS shows the definition's own flow fields instead of the defaults.
    options.QosApplied = kTrue;
    return true;
}

}  // namespace kor
