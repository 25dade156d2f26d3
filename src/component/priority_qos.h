// The options object's side of the QoS dialog: opening the dialog for a priority definition of the
// edited options, and taking what the user applied there back into the definition shown on the
// Priorities tab.
//
// Promises:
//  - EditPriorityQOS first writes the default flow settings into the definition when the
//    flow fields of the current definition are not to be shown as they are (QosApplied false);
//    those defaults stay even when the user then cancels. It returns when the dialog is closed.
//  - Only Apply changes the definition, and then only UseQOS and the eight flow fields; id, name,
//    task priority, delay and network load are never touched. Cancel and the close box change
//    nothing more.
//  - EditCurrentPriorityQOS, the QoS button's action, does nothing unless CurrentPriority names an
//    existing definition (the entry for a new definition has none yet).
//  - ApplyPriorityQOS answers false (and changes nothing) when CurrentPriority names no
//    definition; otherwise it sets QosApplied true and answers true.
#pragma once

#include "component/option_record.h"
#include "ui/qos/fqos_settings.h"

namespace kw {
class Form;
}

namespace kor {

// The key and the flow fields of a definition, as the dialog edits them.
PriorityQosValues QosValuesOf(const PriorityDefinition& definition);

// Opens the dialog modally for `Definition` (a definition of options.EditedOptions, normally the
// one at CurrentPriority). With `ownerWindow` the dialog stays above that window.
void EditPriorityQOS(OptionsState& options, PriorityDefinition& Definition,
                     kw::Form* ownerWindow = nullptr);

// The QoS button: the dialog for the definition at CurrentPriority; nothing for none.
void EditCurrentPriorityQOS(OptionsState& options, kw::Form* ownerWindow = nullptr);

// Takes UseQOS and the eight flow fields of `Values` into the definition at CurrentPriority.
bool ApplyPriorityQOS(OptionsState& options, const PriorityQosValues& Values);

}  // namespace kor
