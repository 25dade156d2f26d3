// Dynamic properties of a connection or recordset, found by name ("DBMS Name", "Data Source", ...).
//
// Promises:
//  - Names are compared without regard to case; asking Item for a name the provider does not have
//    raises errnum::ItemNotFound (3265), so that a caller can tell "absent" from "empty". Find asks
//    for a property that a provider may lack without raising: it gives nullptr instead.
//  - A read-only property raises errnum::OperationNotAllowed (3219) when set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace kw::ado {

class Property {
  public:
    Property(std::string name, Variant value, bool writable)
        : name_(std::move(name)), value_(std::move(value)), writable_(writable) {}
    const std::string& Name() const { return name_; }
    const Variant& Value() const { return value_; }
    void SetValue(const Variant& v);
    bool Writable() const { return writable_; }

  private:
    std::string name_;
    Variant value_;
    bool writable_;
};

class Properties {
  public:
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    // The property of that name, or nullptr when there is none.
    Property* Find(std::string_view name);
    const Property* Find(std::string_view name) const;
    Property& Item(std::string_view name);
    const Property& Item(std::string_view name) const;
    Property& Item(std::int32_t index);
    // Adds or replaces a property (used by providers when they describe themselves).
    void Define(std::string name, Variant value, bool writable = false);
    void Clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<Property> items_;
};

}  // namespace kw::ado
