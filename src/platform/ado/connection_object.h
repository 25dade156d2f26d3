// ConnectionObject: an open database connection as an automation object, so that a host can hand
// its connection to a component through a late-bound call (an Object Variant), as hosts hand an
// ADO connection to the options component's Initialize.
//
// Promises:
//  - The object shares the connection (it never opens or closes it); ConnectionOf() gives the
//    connection back on the component's side. Host and component share this library, so the
//    object is recognised on both sides of the component boundary.
//  - ConnectionOf() raises Type mismatch (13) for a Variant that holds anything but a
//    ConnectionObject, and Object variable not set (91) for an object without a connection.
//  - Late-bound members: "State" (adStateOpen / adStateClosed), "ConnectionString" (with the
//    password masked: the clear text never leaves the connection through this object),
//    "DefaultDatabase" and "Close".
#pragma once

#include <memory>

#include "platform/automation/dispatch.h"

namespace kw::ado {

class Connection;

class ConnectionObject : public DispatchObject {
  public:
    explicit ConnectionObject(std::shared_ptr<Connection> connection);
    ~ConnectionObject() override;

    const std::shared_ptr<Connection>& connection() const { return connection_; }
    std::string ClassName() const override;

  private:
    std::shared_ptr<Connection> connection_;
};

// An Object Variant wrapping the connection.
Variant ConnectionVariant(std::shared_ptr<Connection> connection);

// The connection a Variant carries (see the promises above).
std::shared_ptr<Connection> ConnectionOf(const Variant& value);

}  // namespace kw::ado
