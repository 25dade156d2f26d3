// KORAdoUtility: reading a value of the control-value table KOR_Control.
#include <string>

#include "db/ado_utility.h"
#include "diag/error_record.h"
#include "diag/routine_stack.h"
#include "platform/ado/command.h"
#include "platform/ado/recordset.h"
#include "platform/automation/error.h"

namespace kor {
namespace {

// The column that holds an item of the default's type.
std::string_view ValueColumn(kw::VarType type) {
    switch (type) {
        case kw::VarType::Integer:
        case kw::VarType::Long:
        case kw::VarType::Boolean:
            return "IntegerValue";
        case kw::VarType::Single:
        case kw::VarType::Double:
            return "FloatValue";
        case kw::VarType::Currency:
            return "CurrencyValue";
        case kw::VarType::Date:
            return "DateValue";
        default:
            return "StringValue";
    }
}

}  // namespace

kw::Variant KORAdoUtility::AdoControlValueGet(std::string_view ItemName,
                                              const kw::Variant& DefaultValue) {
    RoutineGuard routine("KORAdoUtility.AdoControlValueGet");
    std::shared_ptr<kw::ado::Recordset> rs;
    try {
        if (!adoConnection_) kw::Raise(3709, "KORAdoUtility", "The connection is not open.");
        // The item name travels as a parameter: it never changes what the statement does.
        kw::ado::Command command;
        command.SetActiveConnection(*adoConnection_);
        command.SetCommandType(kw::ado::adCmdText);
        command.SetCommandText("SELECT * FROM KOR_Control WHERE ItemName = ?");
        command.Parameters().Append(command.CreateParameter(
            {}, kw::ado::adVarWChar, kw::ado::adParamInput,
            static_cast<std::int32_t>(ItemName.size()) + 1, kw::Variant(ItemName)));
        rs = command.Execute();
    } catch (const std::exception& e) {
        kw::CurrentError().Catch(e);
        AdoErrAttach(kErrAdoUtility, "Unable to get value from KOR_Control table. ");
        KOR_ErrRaiseAgain();
    }
    if (!rs || rs->State() == kw::ado::adStateClosed)
        KOR_ErrRaise(kErrAdoUtility, "Unable to get value from KOR_Control table. ");
    if (rs->Eof()) return DefaultValue;

    const kw::VarType type = DefaultValue.type();
    const kw::Variant& stored = rs->Fields().Item(ValueColumn(type)).Value();
    switch (type) {
        case kw::VarType::Integer:
        case kw::VarType::Long:
        case kw::VarType::Boolean:
        case kw::VarType::Single:
        case kw::VarType::Double:
        case kw::VarType::Currency:
        case kw::VarType::Date:
            return stored.isNull() ? DefaultValue : stored.changeType(type);
        default:
            return stored.isNull() ? kw::Variant(std::string())
                                   : stored.changeType(kw::VarType::String);
    }
}

}  // namespace kor
