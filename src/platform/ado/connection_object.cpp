/*
 * Exposes a shared Connection to late-bound callers. The constructor registers the "State",
 * "ConnectionString", "DefaultDatabase" and "Close" members, and each one reads through
 * connection_. ConnectionVariant wraps a new object in an Object Variant, and ConnectionOf later
 * unwraps and checks it. With a null connection, the properties report a closed, empty connection
 * and Close does nothing.
 */
#include "platform/ado/connection_object.h"

#include <utility>

#include "platform/ado/connection.h"
#include "platform/ado/types.h"
#include "platform/automation/error.h"

namespace kw::ado {

namespace {
// The runtime's "Object variable or With block variable not set".
constexpr std::int32_t kObjectNotSet = 91;
}  // namespace

ConnectionObject::ConnectionObject(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)) {
    RegisterProperty("State", [this] {
        return Variant(connection_ ? connection_->State() : std::int32_t{adStateClosed});
    });
    RegisterProperty("ConnectionString", [this] {
        // Reads the masked form, so a password in the string never reaches a caller of this
        // property.
        return Variant(connection_ ? connection_->MaskedConnectionString() : std::string());
    });
    RegisterProperty("DefaultDatabase", [this] {
        return Variant(connection_ ? connection_->DefaultDatabase() : std::string());
    });
    RegisterMethod("Close", [this](std::vector<Variant>& args) {
        RequireArgumentCount(args, 0, 0);
        if (connection_) connection_->Close();
        return Variant();
    });
}

// Defined here so that the class's type information lives in this shared library only.
ConnectionObject::~ConnectionObject() = default;

std::string ConnectionObject::ClassName() const {
    return "Connection";
}

Variant ConnectionVariant(std::shared_ptr<Connection> connection) {
    return Variant(
        std::shared_ptr<Dispatch>(std::make_shared<ConnectionObject>(std::move(connection))));
}

std::shared_ptr<Connection> ConnectionOf(const Variant& value) {
    if (!value.isObject()) Raise(err::TypeMismatch, "Connection");
    // A Variant holding some other automation object fails this cast and is reported as a type
    // mismatch, the same as a Variant that is not an object at all.
    auto object = std::dynamic_pointer_cast<ConnectionObject>(value.toObject());
    if (object == nullptr) Raise(err::TypeMismatch, "Connection");
    if (object->connection() == nullptr) Raise(kObjectNotSet, "Connection");
    return object->connection();
}

}  // namespace kw::ado
