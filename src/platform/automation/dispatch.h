// Dispatch: late-bound calls by name, as the host's form callback and other automation objects are
// called. A caller names a member and hands its arguments; the object finds the member by name
// without regard to case.
//
// Promises:
//  - Invoke() runs the named member. Arguments are passed by reference: a member may write back
//    into them (the runtime's ByRef arguments).
//  - A name the object does not have raises AutomationError 438 ("Object doesn't support this
//    property or method"); a wrong argument count raises 450.
//  - DispatchObject lets a C++ class register its members by name once (functions, member
//    functions, property readers and writers) and answers Invoke() from that table.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/variant.h"

namespace kw {

// How a member is called: a method or property read (the runtime does not tell them apart), or a
// property assignment (the value is the last argument).
enum class CallKind { Method, PropertyGet, PropertyPut };

class Dispatch {
  public:
    virtual ~Dispatch();

    // Calls member `name` with `args`; the result is Empty for members without one.
    virtual Variant Invoke(std::string_view name, std::vector<Variant>& args,
                           CallKind kind = CallKind::Method) = 0;

    // The class name as the runtime's TypeName gives it for an object.
    virtual std::string ClassName() const { return "Object"; }
};

// Calls `name` on the object a Variant holds: 424 (Object required) unless it holds an object.
Variant CallByName(const Variant& object, std::string_view name, std::vector<Variant>& args,
                   CallKind kind = CallKind::Method);

// Raises 450 unless min <= args.size() <= max.
void RequireArgumentCount(const std::vector<Variant>& args, std::size_t min, std::size_t max);

// Base for C++ classes that answer late-bound calls from a table of members.
class DispatchObject : public Dispatch {
  public:
    using Member = std::function<Variant(std::vector<Variant>&)>;

    Variant Invoke(std::string_view name, std::vector<Variant>& args,
                   CallKind kind = CallKind::Method) override;

    // True when a method or property of that name (any case) is registered.
    bool HasMember(std::string_view name) const;

  protected:
    // A method (or property reader) under `name`.
    void RegisterMethod(std::string_view name, Member member);
    // A member function of the derived class: Variant Derived::fn(std::vector<Variant>&).
    template <class Derived>
    void RegisterMethod(std::string_view name, Variant (Derived::*fn)(std::vector<Variant>&)) {
        auto* self = static_cast<Derived*>(this);
        RegisterMethod(name, [self, fn](std::vector<Variant>& args) { return (self->*fn)(args); });
    }
    // A property: `get` answers reads (no arguments), `put` receives the assigned value.
    void RegisterProperty(std::string_view name, std::function<Variant()> get,
                          std::function<void(const Variant&)> put = {});

  private:
    struct Entry {
        Member method;
        std::function<void(const Variant&)> put;
    };
    static std::string Key(std::string_view name);

    std::unordered_map<std::string, Entry> members_;
};

}  // namespace kw
