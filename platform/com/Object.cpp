#include "com/Object.h"

#include "com/AsciiText.h"
#include "com/AutomationError.h"

namespace com {

// ASCII case is ignored, and the first match in members() order wins if two names differ only in
// case.
DispId Object::getIdsOfNames(std::string_view name) const {
    for (const Member& m : members())
        if (equalsAsciiNoCase(m.name, name)) return m.id;
    raiseMemberNotFound();
}

bool Object::getByIndexes(DispId, std::int32_t, std::int32_t, Variant&) { return false; }

void Object::raiseMemberNotFound() const { throw AutomationError(err::MemberNotFound, std::string(className())); }

void Object::expectArgs(Args args, std::size_t minCount, std::size_t maxCount) const {
    if (args.size() < minCount || args.size() > maxCount)
        throw AutomationError(err::WrongArgumentCount, std::string(className()));
}

const ObjectPtr& requireObject(const ObjectPtr& obj) {
    if (!obj) throw AutomationError(err::ObjectNotSet, "Automation");
    return obj;
}

Variant invokeByName(const ObjectPtr& obj, std::string_view name, InvokeKind kind, Args args) {
    requireObject(obj);
    return obj->invoke(obj->getIdsOfNames(name), kind, args);
}

Variant callMethod(const ObjectPtr& obj, std::string_view name, std::vector<Arg> args) {
    return invokeByName(obj, name, InvokeKind::Method, args);
}

Variant getProperty(const ObjectPtr& obj, std::string_view name, std::vector<Arg> args) {
    return invokeByName(obj, name, InvokeKind::PropertyGet, args);
}

// The new value travels as the sole argument.
void putProperty(const ObjectPtr& obj, std::string_view name, Variant value) {
    std::vector<Arg> args;
    args.emplace_back(std::move(value));
    invokeByName(obj, name, InvokeKind::PropertyPut, args);
}

BoundMember::BoundMember(ObjectPtr obj, std::string_view name) : obj_(std::move(obj)) {
    // Checks obj_, not obj, because the parameter has already been moved from.
    requireObject(obj_);
    id_ = obj_->getIdsOfNames(name);
}

Variant BoundMember::operator()(InvokeKind kind, Args args) const {
    return requireObject(obj_)->invoke(id_, kind, args);
}

void BoundMember::into(InvokeKind kind, Args args, Variant& result) const {
    requireObject(obj_)->invokeInto(id_, kind, args, result);
}

}  // namespace com
