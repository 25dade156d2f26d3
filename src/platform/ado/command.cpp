/*
 * Parameters keeps parameter objects in a vector, found by zero-based index or by the first name
 * that KeyEquals matches. A Command does not keep its Connection; SetActiveConnection copies the
 * connection's shared core. Execute builds the argument list from the parameters and any values
 * passed in, adds the option bits to the command type, and gives the session the command's timeout
 * only for this run. It then sends the statement through the core's Run and wraps any rows in a
 * new Recordset.
 */
#include "platform/ado/command.h"

#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/core.h"
#include "platform/ado/recordset.h"

namespace kw::ado {

Parameter& Parameters::Item(std::int32_t index) {
    // Indexes from 0 to Count()-1 are valid; any other index raises ItemNotFound.
    if (index < 0 || index >= Count()) RaiseAdo(errnum::ItemNotFound, "ADODB.Parameters");
    return items_[static_cast<std::size_t>(index)];
}

Parameter& Parameters::Item(std::string_view name) {
    for (auto& p : items_)
        if (KeyEquals(p.Name(), name)) return p;
    RaiseAdo(errnum::ItemNotFound, "ADODB.Parameters", name);
}

void Parameters::Append(Parameter p) {
    items_.push_back(std::move(p));
}

void Parameters::Delete(std::int32_t index) {
    // Item checks the index and raises ItemNotFound, so erase is never handed an iterator outside
    // the vector.
    Item(index);
    items_.erase(items_.begin() + index);
}

void Parameters::Delete(std::string_view name) {
    // When several parameters share a name, only the first match is removed.
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (KeyEquals(it->Name(), name)) {
            items_.erase(it);
            return;
        }
    }
    RaiseAdo(errnum::ItemNotFound, "ADODB.Parameters", name);
}

void Command::SetActiveConnection(Connection& connection) {
    core_ = connection.core();
}

std::shared_ptr<Recordset> Command::Execute(std::int32_t* recordsAffected,
                                            std::span<const Variant> values, std::int32_t options) {
    if (recordsAffected) *recordsAffected = 0;
    if (!core_) RaiseAdo(errnum::ConnectionUnusable, "ADODB.Command");
    // With parameters defined, fewer values are allowed because the rest come from the parameters'
    // own values, but more values raise. With no parameters, the values are passed as they are,
    // with no coercion.
    if (parameters_.Count() > 0 && values.size() > static_cast<std::size_t>(parameters_.Count()))
        RaiseAdo(errnum::InvalidArgument, "ADODB.Command", "more values than parameters");
    std::vector<Variant> args;
    if (parameters_.Count() == 0) {
        args.assign(values.begin(), values.end());
    } else {
        // For example, with two parameters and one value, arg 0 is values[0] and arg 1 is
        // parameter 1's Value; each is coerced to its parameter's Type.
        for (std::int32_t i = 0; i < parameters_.Count(); ++i) {
            const Parameter& p = parameters_.Item(i);
            const Variant& v = static_cast<std::size_t>(i) < values.size()
                                   ? values[static_cast<std::size_t>(i)]
                                   : p.Value();
            args.push_back(detail::CoerceToType(v, static_cast<DataTypeEnum>(p.Type())));
        }
    }
    // Option bits are ORed into the command type rather than replacing it. A negative options
    // value adds nothing.
    std::int32_t kind = type_ < 0 ? adCmdUnknown : type_;
    if (options >= 0)
        kind |= options & (adCmdText | adCmdTable | adCmdStoredProc | adCmdTableDirect);
    const std::int32_t saved = core_->commandTimeout;
    // The old timeout is restored both after a throw and after success, so later statements on the
    // connection keep the connection's CommandTimeout.
    if (core_->session && timeout_ != saved) core_->session->SetCommandTimeout(timeout_);
    detail::ExecOutcome out;
    try {
        out = core_->Run(text_, kind, args);
    } catch (...) {
        if (core_->session && timeout_ != saved) core_->session->SetCommandTimeout(saved);
        throw;
    }
    if (core_->session && timeout_ != saved) core_->session->SetCommandTimeout(saved);
    if (recordsAffected)
        *recordsAffected = out.returnsRows ? -1 : static_cast<std::int32_t>(out.rowsAffected);
    // With adExecuteNoRecords no Recordset is returned. Otherwise one is always returned, and it
    // is left unattached (closed) when the statement gave no rows.
    if (options >= 0 && (options & adExecuteNoRecords)) return nullptr;
    auto rs = std::make_shared<Recordset>();
    rs->SetCursorLocation(core_->cursorLocation);
    if (out.returnsRows) rs->Attach(core_, std::move(out), text_, kind);
    return rs;
}

}  // namespace kw::ado
