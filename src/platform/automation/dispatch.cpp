/*
 * Routes late-bound calls. CallByName checks that a Variant holds a live object and forwards the
 * call to that object's Invoke. DispatchObject keeps one table keyed by the lower-cased name. Each
 * entry holds a callable for calls and reads, and an optional writer for assignments. Property
 * readers are stored as zero-argument methods, so reads and method calls share one path.
 */
#include "platform/automation/dispatch.h"

#include <utility>

#include "platform/automation/error.h"
#include "platform/system/ascii.h"

namespace kw {

Dispatch::~Dispatch() = default;

Variant CallByName(const Variant& object, std::string_view name, std::vector<Variant>& args,
                   CallKind kind) {
    if (!object.isObject()) Raise(err::ObjectRequired);
    const auto target = object.toObject();
    // An object Variant that holds no object raises 91. A value that is no object at all raises
    // 424 instead.
    if (!target) Raise(91);  // Nothing: object variable not set
    return target->Invoke(name, args, kind);
}

void RequireArgumentCount(const std::vector<Variant>& args, std::size_t min, std::size_t max) {
    if (args.size() < min || args.size() > max) Raise(err::WrongArgumentCount);
}

std::string DispatchObject::Key(std::string_view name) {
    return AsciiLower(name);
}

void DispatchObject::RegisterMethod(std::string_view name, Member member) {
    // Registering a name again replaces its callable but keeps any writer already stored under it.
    members_[Key(name)].method = std::move(member);
}

void DispatchObject::RegisterProperty(std::string_view name, std::function<Variant()> get,
                                      std::function<void(const Variant&)> put) {
    Entry& entry = members_[Key(name)];
    // Without a reader the entry keeps whatever callable it had, so reading a write-only property
    // raises 438.
    if (get) {
        entry.method = [get = std::move(get)](std::vector<Variant>& args) {
            RequireArgumentCount(args, 0, 0);
            return get();
        };
    }
    entry.put = std::move(put);
}

bool DispatchObject::HasMember(std::string_view name) const {
    return members_.find(Key(name)) != members_.end();
}

Variant DispatchObject::Invoke(std::string_view name, std::vector<Variant>& args, CallKind kind) {
    const auto found = members_.find(Key(name));
    if (found == members_.end()) Raise(err::MemberNotFound);
    const Entry& entry = found->second;
    if (kind == CallKind::PropertyPut) {
        if (!entry.put) Raise(err::MemberNotFound);
        RequireArgumentCount(args, 1, 1);
        entry.put(args.back());
        return Variant();
    }
    if (!entry.method) Raise(err::MemberNotFound);
    return entry.method(args);
}

}  // namespace kw
