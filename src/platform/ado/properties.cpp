/*
 * Properties keeps its items in insertion order in a vector and finds them by a linear search
 * through KeyEquals. Find reports absence with nullptr while Item raises, and the const overloads
 * reuse the non-const code.
 */
#include "platform/ado/properties.h"

#include "platform/ado/connection_string.h"
#include "platform/ado/errors.h"

namespace kw::ado {

void Property::SetValue(const Variant& v) {
    if (!writable_) RaiseAdo(errnum::OperationNotAllowed, "ADODB.Property", name_);
    value_ = v;
}

Property* Properties::Find(std::string_view name) {
    for (auto& p : items_)
        if (KeyEquals(p.Name(), name)) return &p;
    return nullptr;
}

const Property* Properties::Find(std::string_view name) const {
    return const_cast<Properties*>(this)->Find(name);
}

Property& Properties::Item(std::string_view name) {
    if (Property* p = Find(name)) return *p;
    RaiseAdo(errnum::ItemNotFound, "ADODB.Properties", name);
}

const Property& Properties::Item(std::string_view name) const {
    return const_cast<Properties*>(this)->Item(name);
}

Property& Properties::Item(std::int32_t index) {
    if (index < 0 || index >= Count()) RaiseAdo(errnum::ItemNotFound, "ADODB.Properties");
    return items_[static_cast<std::size_t>(index)];
}

// A name already present is overwritten in place. It keeps its position but takes the new name's
// spelling and writability; any other name is appended.
void Properties::Define(std::string name, Variant value, bool writable) {
    for (auto& p : items_) {
        if (KeyEquals(p.Name(), name)) {
            p = Property(std::move(name), std::move(value), writable);
            return;
        }
    }
    items_.emplace_back(std::move(name), std::move(value), writable);
}

}  // namespace kw::ado
