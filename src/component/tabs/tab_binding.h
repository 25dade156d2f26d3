// Reading and writing the value a row's binding points at (tab_declaration.h), in the edited and
// in the stored copies of the options, so that showing, taking back and comparing use one
// definition of where each control's value lives.
//
// Promises:
//  - EditedValue gives the value as a Variant of the field's own type (16-bit as Integer, 32-bit
//    as Long, texts as String, dates as Date; option-array elements as they are held). A binding
//    without a source, and a priority or FTP column while no entry is on show (position 0 or out of
//    range), give Empty.
//  - StoredValue gives the value of the same setting as last read or stored: StoredOptions, the
//    process's option array, and for a priority or FTP column the stored entry with the same id
//    (Empty when the entry on show is new or was never stored).
//  - SetEditedValue converts the Variant to the field's type with the runtime's conversion errors
//    (Overflow 6, Type mismatch 13) and writes it into the edited copy; a failed conversion leaves
//    the field as it was. Writing a priority or FTP column while no entry is on show raises
//    Invalid procedure call (5).
//  - BoundValueChanged is true when the edited value differs from the stored one (an option-array
//    element compared by type and value).
#pragma once

#include "component/option_record.h"
#include "component/tabs/tab_declaration.h"
#include "platform/automation/variant.h"

namespace kor {

// The priority definition / FTP profile on show (nullptr: none, the placeholder).
const PriorityDefinition* CurrentPriorityOf(const OptionsState& state);
const FtpProfile* CurrentFtpProfileOf(const OptionsState& state);
PriorityDefinition* CurrentPriorityOf(OptionsState& state);
FtpProfile* CurrentFtpProfileOf(OptionsState& state);

// The fields a new priority definition and a new FTP profile show before the user types anything.
PriorityDefinition NewPriorityDefinition();
FtpProfile NewFtpProfile();

// A field of a record, read as a Variant of its type / written with conversion.
template <class R>
kw::Variant FieldValue(const FieldRef<R>& field, const R& record);
template <class R>
void SetFieldValue(const FieldRef<R>& field, R& record, const kw::Variant& value);

kw::Variant EditedValue(const Binding& binding, const OptionsState& state);
kw::Variant StoredValue(const Binding& binding, const OptionsState& state);
void SetEditedValue(const Binding& binding, OptionsState& state, const kw::Variant& value);
bool BoundValueChanged(const Binding& binding, const OptionsState& state);

}  // namespace kor
