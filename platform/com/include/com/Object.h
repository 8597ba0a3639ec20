#pragma once
// Late-bound objects, in the manner of IDispatch: a member name is looked up once
// (getIdsOfNames) and the dispid is then used for every call (invoke).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "com/Variant.h"

namespace com {

using DispId = std::int32_t;
inline constexpr DispId kDispIdValue = 0;  // the default member

enum class InvokeKind : int { Method = 1, PropertyGet = 2, PropertyPut = 4, PropertyPutRef = 8 };

// One argument of a call: a value of its own, or a reference to the caller's variable,
// which the callee may change.
class Arg {
public:
    Arg() = default;
    Arg(Variant v) : value_(std::move(v)) {}
    template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&>>>
    Arg(T&& v) : value_(std::forward<T>(v)) {}
    static Arg byRef(Variant& target) {
        Arg a;
        a.ref_ = &target;
        return a;
    }
    Variant& get() { return ref_ ? *ref_ : value_; }
    const Variant& get() const { return ref_ ? *ref_ : value_; }
    bool isByRef() const { return ref_ != nullptr; }
    // An omitted optional argument.
    bool isMissing() const { return get().isMissing(); }

private:
    Variant value_;
    Variant* ref_ = nullptr;
};

using Args = std::span<Arg>;

// A member of a late-bound object's dispatch table.
struct Member {
    std::string_view name;
    DispId id;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;

    // The dispid of a member, found without regard to ASCII letter case; 438 when unknown.
    virtual DispId getIdsOfNames(std::string_view name) const;
    // Calls a member. Arguments come in their natural order; for a property put the
    // last argument is the new value. Raises 438 for a dispid it does not have.
    virtual Variant invoke(DispId id, InvokeKind kind, Args args) = 0;
    // The same call with its result written into `result`, whose room a text result may
    // take over: a caller that reads text after text into one variant makes no new block
    // for each. Objects whose results are made for the call need not do more than this.
    virtual void invokeInto(DispId id, InvokeKind kind, Args args, Variant& result) {
        result = invoke(id, kind, args);
    }
    // The name used as the source of errors this object raises.
    virtual std::string_view className() const { return "Object"; }
    // A property get with two 32-bit integer arguments, such as a worksheet's
    // Cells(row, column), answered without an argument list: the same value invoke would
    // answer is stored into `result` (and the same errors are raised). False: this object
    // has no such short way for the member; the caller calls invoke. For members a caller
    // reads a great many times, like the cells of a sheet.
    virtual bool getByIndexes(DispId id, std::int32_t first, std::int32_t second, Variant& result);

protected:
    // The dispatch table the default getIdsOfNames searches.
    virtual std::span<const Member> members() const { return {}; }
    [[noreturn]] void raiseMemberNotFound() const;
    // Checks the argument count of a call; raises 450 otherwise.
    void expectArgs(Args args, std::size_t minCount, std::size_t maxCount) const;
};

// Convenience for callers: look up by name and call in one go.
Variant invokeByName(const ObjectPtr& obj, std::string_view name, InvokeKind kind, Args args);
Variant callMethod(const ObjectPtr& obj, std::string_view name, std::vector<Arg> args = {});
Variant getProperty(const ObjectPtr& obj, std::string_view name, std::vector<Arg> args = {});
void putProperty(const ObjectPtr& obj, std::string_view name, Variant value);

// A bound member: the dispid is looked up once, later calls cost one virtual call.
class BoundMember {
public:
    BoundMember() = default;
    BoundMember(ObjectPtr obj, std::string_view name);
    Variant operator()(InvokeKind kind, Args args) const;
    // The call's result into `result` (Object::invokeInto).
    void into(InvokeKind kind, Args args, Variant& result) const;
    const ObjectPtr& object() const { return obj_; }

private:
    ObjectPtr obj_;
    DispId id_ = 0;
};

// Raises 91 when the object is none; otherwise returns it.
const ObjectPtr& requireObject(const ObjectPtr& obj);

}  // namespace com
